// The formula language: what records and formulas parse to, the values that
// formulas give, and the Definition Errors of those that do not parse.
#include <cmath>
#include <string>

#include "derived_fixture.h"

namespace {

using derived_test::CalculatorTest;
using derived_test::CaughtMessages;

// The 24 points, numbered 0 to 23, stay below 100, so a value of x tells where it was read: 217 is
// point 17 of frame 2. Six frames make Tn frame 5.
constexpr int NX = 4, NY = 3, NZ = 2, Frames = 6;

// x = 100 * frame + point, a = frame + 1, b = 10, x-y = 7, Temp = 300,
// temp = 1 (names differ only in case).
class FormulaTest : public CalculatorTest {
protected:
    void SetUp() override {
        CalculatorTest::SetUp();
        const std::string path = derived_test::WriteGrid(
            scratch_.file("Formulas"), NX, NY, NZ, Frames,
            {{"x", [](int f, int p) { return static_cast<float>(100 * f + p); }},
             {"a", [](int f, int) { return static_cast<float>(f + 1); }},
             {"b", [](int, int) { return 10.0f; }},
             {"x-y", [](int, int) { return 7.0f; }},
             {"Temp", [](int, int) { return 300.0f; }},
             {"temp", [](int, int) { return 1.0f; }}});
        OpenBase(path);
    }

    // Wraps a formula in a complete scalar record, between "$" and "#". The count of required
    // scalars stays 0 even for formulas with references, since the parser does not hold it against
    // them. Messages quote the formula's line from its "$" on, which shifts the columns by one.
    static std::string Record(const std::string& formula) {
        return "!\n{NAME}=t[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$" + formula +
               "#\n@\n";
    }

    // The formula's value at a point; false when it does not parse.
    static bool Evaluate(const std::string& formula, int frame, int i, int j, int k,
                         double& value) {
        // Without check mode a reference to a missing scalar still parses and gives NaN later.
        // When the parse fails, value keeps what the caller put in it.
        if (!ParseDefinition(Record(formula), false))
            return false;
        // The parse leaves its result in the shared CurrentProgram, so the evaluation must come
        // before any other parse.
        value = EvaluateProgramAt(CurrentProgram, frame, i, j, k);
        return true;
    }

    static std::string LastMessage() {
        return CaughtMessages().empty() ? "" : CaughtMessages().back().text;
    }
};

// One formula, the point it is evaluated at and its value. An index left out is taken from the
// point: at frame 2, i 1, j 1, k 0, "x[K+1]" reads 200 + 1 + 4 + 12 = 217. A lone constant picks
// the frame, so "x[I,5]" gives 505, and "sum(x[T1...Tn])" adds 5, 105 and so on up to 505, which
// makes 1530.
struct ValueCase {
    const char* formula;
    int frame, i, j, k;
    double expected; // NaN: the value is NaN
};

// x at (frame, i, j, k) is 100 * frame + i + 4 * j + 12 * k.
const ValueCase valueCases[] = {
    // Precedence: unary minus binds tightest, "^" associates to the left.
    {"-2^2", 0, 0, 0, 0, 4},
    {"2^3^2", 0, 0, 0, 0, 64},
    {"2*-3", 0, 0, 0, 0, -6},
    {"2^-1", 0, 0, 0, 0, 0.5},
    {"1-2-3", 0, 0, 0, 0, -4},
    {"8/4/2", 0, 0, 0, 0, 1},
    {"(1+2)*3", 0, 0, 0, 0, 9},
    {"- a[]*b[]", 2, 0, 0, 0, -30},
    // "-a[" is a name, and so is "Sin[".
    {"-a[]", 2, 0, 0, 0, NAN},
    {"Sin[]", 0, 0, 0, 0, NAN},
    // A minus sign before a reference needs a blank or a parenthesis.
    {"a[] - b[]", 2, 0, 0, 0, -7},
    {"a[]-(b[])", 2, 0, 0, 0, -7},
    {"x-y[]", 0, 0, 0, 0, 7},
    // Numbers.
    {".5", 0, 0, 0, 0, 0.5},
    {"1.5e2", 0, 0, 0, 0, 150},
    // Indices: 0-based, in any order, moved by constants, ranges reduced.
    {"x[]", 2, 1, 1, 0, 205},
    {"x[I-1]", 2, 1, 1, 0, 204},
    {"x[(I)]", 2, 1, 1, 0, 205},
    {"x[J,I]", 2, 1, 1, 0, 205},
    {"x[I,J]", 2, 1, 1, 0, 205},
    {"x[5]", 2, 1, 1, 0, 505},
    {"x[I,5]", 2, 1, 1, 0, 505},
    {"x[T+(1)]", 2, 1, 1, 0, 305},
    {"x[T1]", 2, 1, 1, 0, 5},
    {"x[Tn]", 2, 1, 1, 0, 505},
    {"x[K+1]", 2, 1, 1, 0, 217},
    {"x[Kn-K, Jn, In]", 0, 0, 0, 0, 12 + 8 + 3},
    {"x[T-1]", 0, 1, 1, 0, NAN},
    {"x[I+1]", 2, 3, 1, 0, NAN},
    {"x[J+3]", 2, 0, 0, 0, NAN},
    {"x[99999999999999999999]", 2, 0, 0, 0, NAN},
    {"Max(x[I1...In])", 2, 1, 1, 0, 207},
    {"Max(x[In...I1])", 2, 1, 1, 0, 207},
    {"Min(x[I1...In])", 2, 1, 1, 0, 204},
    {"sum(x[T1...Tn])", 2, 1, 1, 0, 1530},
    {"SUm(x[T1...Tn])", 2, 1, 1, 0, 1530},
    {"Avg(x[T1...Tn])", 2, 1, 1, 0, 255},
    {"Avg(x[T-1...T+1])", 0, 1, 1, 0, NAN},
    {"Avg(x[T-1...T+1])", 2, 1, 1, 0, 205},
    {"Max(x[I1...In, T-1])", 2, 1, 1, 0, 107},
    {"Sum(x[I1...In, J1...Jn, K1...Kn])", 0, 0, 0, 0, 276},
    {"Max(x[I1...I+1])", 0, 3, 0, 0, NAN},
    // Operators outside their domain give NaN.
    {"1/0", 0, 0, 0, 0, NAN},
    {"0/0", 0, 0, 0, 0, NAN},
    {"0^0", 0, 0, 0, 0, NAN},
    {"0^-1", 0, 0, 0, 0, NAN},
    {"(-8)^(1/3)", 0, 0, 0, 0, NAN},
    {"(-2)^3", 0, 0, 0, 0, -8},
    {"aTan(10)", 0, 0, 0, 0, std::atan(10.0)},
    {"aSin(2)", 0, 0, 0, 0, NAN},
    {"aSin(-1.5)", 0, 0, 0, 0, NAN},
    {"aCos(2)", 0, 0, 0, 0, NAN},
    {"ACos(1)", 0, 0, 0, 0, 0},
    {"Log10(0)", 0, 0, 0, 0, NAN},
    {"Log10(1000)", 0, 0, 0, 0, 3},
    {"Ln(-1)", 0, 0, 0, 0, NAN},
    {"Ln(1)", 0, 0, 0, 0, 0},
    {"Sqrt(-1)", 0, 0, 0, 0, NAN},
    {"Sqrt(0)", 0, 0, 0, 0, 0},
    {"sqrt(16)", 0, 0, 0, 0, 4},
    {"SIN(0)+cos(0)+tAn(0)", 0, 0, 0, 0, 1},
    {"Sqrt(1/0)", 0, 0, 0, 0, NAN},
    {"-(1/0)", 0, 0, 0, 0, NAN},
    // Names are compared with their case; a missing scalar is NaN.
    {"Temp[]", 0, 0, 0, 0, 300},
    {"temp[]", 0, 0, 0, 0, 1},
    {"nothere[]", 0, 0, 0, 0, NAN},
    {"Max(nothere[I1...In])", 0, 0, 0, 0, NAN},
    {"2 + Max(nothere[I1...In])", 0, 0, 0, 0, NAN},
};

TEST_F(FormulaTest, FormulasGiveTheirValues) {
    for (const ValueCase& c : valueCases) {
        SCOPED_TRACE(c.formula);
        double value = 0.0;
        // A formula that does not parse ends the test here, as its value would mean nothing; the
        // last message caught tells why.
        ASSERT_TRUE(Evaluate(c.formula, c.frame, c.i, c.j, c.k, value)) << LastMessage();
        // NaN compares unequal even to itself, so it needs its own check. The other values may
        // differ from the expected ones by a few units in the last place, which EXPECT_DOUBLE_EQ
        // lets pass.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << value;
        else
            EXPECT_DOUBLE_EQ(value, c.expected);
    }
}

// The message is only the middle part of the text reported, without the "Definition Error: "
// before it and the quoted line after it.
struct ErrorCase {
    const char* formula;
    const char* message;
};

const ErrorCase errorCases[] = {
    {"a[]-b[]", "parse error"},
    {"x[2+T]", "parse error"},
    {"x[-1]", "parse error"},
    {"x[I+J]", "parse error"},
    {"x[5...Tn]", "parse error"},
    {"x[I,I]", "Duplicate index error"},
    {"x[T,J,T]", "Duplicate index error"},
    {"Max(x[])", "parse error"},
    {"x[T1...Tn]", "Invalid operator for given scalar range"},
    {"1 + x[I1...In]", "Invalid operator for given scalar range"},
    {"x[1.5]", "Noninteger index value"},
    {"SUM(x[T1...Tn])", "parse error"},
    {"atan(1)", "parse error"},
    {"acos(1)", "parse error"},
    {"1.", "parse error"},
    {"1e5", "parse error"},
    {"1 .. 2", "Bad syntax for decimal point or index range"},
    {"x[I..In]", "Bad syntax for decimal point or index range"},
    {"", "parse error"},
    {"x", "parse error"},
    {"x[I,J,K,T,I]", "parse error"},
    {"x[]\r", "parse error: a carriage return, which no definition takes"},
    {"{START_FILE}", "parse error"},
};

TEST_F(FormulaTest, BadFormulasReportTheirDefinitionError) {
    for (const ErrorCase& c : errorCases) {
        SCOPED_TRACE(c.formula);
        // Messages of earlier cases must go, since the checks below look at the first one caught.
        CaughtMessages().clear();
        double value = 0.0;
        EXPECT_FALSE(Evaluate(c.formula, 0, 0, 0, 0, value));
        ASSERT_FALSE(CaughtMessages().empty());
        EXPECT_EQ(CaughtMessages().front().caption, "Definition Error");
        // The closing colon and line end make the match cover the whole message: a plain "parse
        // error" would otherwise also be found in "parse error: a carriage return, which no
        // definition takes".
        EXPECT_NE(CaughtMessages().front().text.find(std::string("Definition Error: ") + c.message +
                                                     ":\n"),
                  std::string::npos)
            << CaughtMessages().front().text;
    }
}

TEST_F(FormulaTest, ErrorShowsTheLineWithACaretAfterTheToken) {
    // In the quoted line "$" is column 0 and the "*" that cannot follow "+" is column 8, so nine
    // blanks put the caret in column 9, just after it.
    EXPECT_FALSE(ParseDefinition(Record(" a[] + * b[]"), false));
    ASSERT_EQ(CaughtMessages().size(), 1u);
    EXPECT_EQ(CaughtMessages()[0].text,
              "Definition Error: parse error:\n$ a[] + * b[]#\n" + std::string(9, ' ') + "^");
    // A carriage return inside the line stands as a blank, so that the line shown is whole and
    // the caret stands under it.
    CaughtMessages().clear();
    // Here "+" is column 6 and the carriage return column 7, so seven blanks put the caret under
    // the blank that stands for it, not after it.
    EXPECT_FALSE(ParseDefinition(Record(" a[] +\r b[]"), false));
    ASSERT_EQ(CaughtMessages().size(), 1u);
    EXPECT_EQ(CaughtMessages()[0].text,
              "Definition Error: parse error: a carriage return, which no definition takes:\n"
              "$ a[] +  b[]#\n" +
                  std::string(7, ' ') + "^");
}

TEST_F(FormulaTest, RecordFieldsReachTheParseResults) {
    // The comment spans two lines, and the count of 5 differs from the two names listed. These
    // come as b, a while the formula uses a, b, which shows that the list keeps its own order.
    const std::string record = "!\n{NAME}=Wind.Speed_2[\n{UNITS}=\"m/s\"\n{COMMENT}=\"two\nlines\""
                               "\n{NUMRSCALARS}=5\n{RSCALAR}=\"b\"\n{RSCALAR}=\"a\"\n"
                               "$a[] + b[]#\n@\n";
    ASSERT_TRUE(ParseDefinition(record, false)) << Captions();
    // The name comes without its "[", and the texts below without their quotes.
    EXPECT_EQ(ParsedName, "Wind.Speed_2");
    EXPECT_EQ(ParsedUnits, "m/s");
    EXPECT_EQ(ParsedComment, "two\nlines");
    EXPECT_EQ(ParsedRScalars, (std::vector<std::string>{"b", "a"}));
    // a[] b[] + in postfix order.
    ASSERT_EQ(CurrentProgram.size(), 3u);
    EXPECT_EQ(CurrentProgram[0]->Name(), "a");
    EXPECT_EQ(CurrentProgram[1]->Name(), "b");
    EXPECT_EQ(CurrentProgram[2]->Code(), OpAdd);

    // An empty text empties the program and the required scalars and keeps
    // the texts.
    ASSERT_TRUE(ParseDefinition("", false));
    // This differs from an empty formula inside a record, which is a parse error.
    EXPECT_TRUE(CurrentProgram.empty());
    EXPECT_TRUE(ParsedRScalars.empty());
    EXPECT_EQ(ParsedName, "Wind.Speed_2");
    EXPECT_EQ(ParsedUnits, "m/s");
}

TEST_F(FormulaTest, RecordShapes) {
    const struct {
        const char* text;
        bool parses;
    } cases[] = {
        // A scalar record needs its count, which need not match its list.
        {"!\n{NAME}=s[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n$1#\n@\n", false},
        {"!\n{NAME}=s[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=7\n$1#\n@\n", true},
        // Vectors of two and of three components.
        {"!\n{NAME}=v[\n{UNITS}=\"\"\n{COMMENT}=\"\"\na[] b[] @\n", true},
        {"!\n{NAME}=v[\n{UNITS}=\"\"\n{COMMENT}=\"\"\na[] b[] x[] @\n", true},
        {"!\n{NAME}=v[\n{UNITS}=\"\"\n{COMMENT}=\"\"\na[] @\n", false},
        // Records follow one another; {START_FILE} is never accepted.
        {"!\n{NAME}=s[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$1#\n@\n"
         "!\n{NAME}=t[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$2#\n@\n",
         true},
        {"{START_FILE}\n!\n{NAME}=s[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$1#\n@\n",
         false},
        // Records use bare line ends.
        {"!\r\n{NAME}=s[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$1#\n@\n", false},
        // Keywords are upper case only.
        {"!\n{name}=s[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$1#\n@\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDefinition(c.text, false), c.parses);
    }
}

TEST_F(FormulaTest, CheckModeListsReferencesAndRefusesUnknownScalars) {
    // In check mode the program is a list of the references in order, without the "+", so it holds
    // two nodes where evaluation would need three. The same scalar is listed as often as it is
    // used.
    ASSERT_TRUE(ParseDefinition(Record("Temp[] + Temp[T-1]"), true)) << Captions();
    ASSERT_EQ(CurrentProgram.size(), 2u);
    for (const auto& node : CurrentProgram) {
        EXPECT_EQ(node->Name(), "Temp");
        auto* reference = dynamic_cast<ScalarRefNode_c*>(node.get());
        ASSERT_NE(reference, nullptr);
        // A reference has at most four index positions. All are empty in check mode, even for
        // "T-1", so such a node tells the name only.
        for (int position = 0; position < 4; ++position)
            EXPECT_TRUE(reference->Items(position).empty());
    }

    EXPECT_FALSE(ParseDefinition(Record("Temp[] + nope[]"), true));
    ASSERT_EQ(CaughtMessages().size(), 1u);
    EXPECT_NE(CaughtMessages()[0].text.find("Scalar 'nope' is not defined."), std::string::npos);
    // The refused parse leaves what it had collected: the reference to Temp, read before the
    // unknown name.
    EXPECT_EQ(CurrentProgram.size(), 1u);
}

TEST_F(FormulaTest, TokensLongerThan255CharactersAreRefused) {
    // Make the longest name a scalar reference may have: 254 characters and
    // its "[".
    const std::string longest(254, 'n');
    // The "[" belongs to the name's token: 254 + 1 makes exactly 255, which passes, and one more
    // letter below makes 256.
    ASSERT_TRUE(ParseDefinition(Record(longest + "[]"), false)) << Captions();
    EXPECT_EQ(CurrentProgram.at(0)->Name(), longest);

    EXPECT_FALSE(ParseDefinition(Record(longest + "n[]"), false));
    ASSERT_FALSE(CaughtMessages().empty());
    EXPECT_NE(CaughtMessages()[0].text.find("longer than 255 characters"), std::string::npos);

    CaughtMessages().clear();
    // The limit also holds for quoted texts, here 300 letters and their quotes.
    const std::string units = "!\n{NAME}=s[\n{UNITS}=\"" + std::string(300, 'u') +
                              "\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$1#\n@\n";
    EXPECT_FALSE(ParseDefinition(units, false));
    EXPECT_NE(Captions().find("longer than 255 characters"), std::string::npos);
}

TEST_F(FormulaTest, DeepNestingOverflowsTheParserStackWithoutHarm) {
    const std::string deep = std::string(12000, '(') + "1" + std::string(12000, ')');
    // 12000 open parentheses wait on the parser's stack before the first can be closed, more than
    // it takes. The refusal must come as a message and leave the parser usable, which the second
    // parse shows with a nesting of 50.
    EXPECT_FALSE(ParseDefinition(Record(deep), false));
    EXPECT_NE(Captions().find("parser stack overflow"), std::string::npos);

    const std::string nested = std::string(50, '(') + "2" + std::string(50, ')');
    double value = 0.0;
    ASSERT_TRUE(Evaluate(nested, 0, 0, 0, 0, value));
    EXPECT_EQ(value, 2.0);
}

// Needs no grid, so it runs without the fixture.
TEST(FormulaText, StripCharRemovesEveryOccurrence) {
    EXPECT_EQ(StripChar("Temp[", '['), "Temp");
    EXPECT_EQ(StripChar("\"m/s\"", '"'), "m/s");
    // A quote without its partner goes too, and line ends stay.
    EXPECT_EQ(StripChar("\"a\nb\n", '"'), "a\nb\n");
    EXPECT_EQ(StripChar("plain", '"'), "plain");
    EXPECT_EQ(StripChar("", '"'), "");
}

} // namespace
