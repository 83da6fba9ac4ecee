// Random and mutated records through the parser and, when they parse, the
// evaluation: nothing may crash, overrun or hang.  The run is brief here;
// DERIVED_FUZZ_ITERATIONS and DERIVED_FUZZ_SEED make it longer or another.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "derived_fixture.h"

namespace {

using derived_test::CalculatorTest;
using derived_test::CaughtMessages;

// The text is read in base 10. A variable set to text with no digits counts as 0 and not as the
// fallback, which serves only when the variable is not set at all.
unsigned long Setting(const char* name, unsigned long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtoul(value, nullptr, 10) : fallback;
}

// Pieces of the language, and some that it does not have.
const char* const Pieces[] = {
    "!",
    "@",
    "$",
    "#",
    "\n",
    " ",
    "\t",
    "\r",
    "{NAME}",
    "{UNITS}",
    "{COMMENT}",
    "{NUMRSCALARS}",
    "{RSCALAR}",
    "{START_FILE}",
    "{END_FILE}",
    "=",
    "\"",
    "\"m/s\"",
    "x[",
    "y-z[",
    "-x[",
    "Sin[",
    "]",
    "[",
    ",",
    "(",
    ")",
    "+",
    "-",
    "*",
    "/",
    "^",
    "...",
    "..",
    ".",
    "0",
    "1",
    "7",
    "2.5",
    ".5",
    "1e5",
    "1.5e-3",
    "99999999999999999999",
    "I",
    "J",
    "K",
    "T",
    "I1",
    "In",
    "J1",
    "Jn",
    "K1",
    "Kn",
    "T1",
    "Tn",
    "Sin",
    "Cos",
    "Tan",
    "aSin",
    "ACos",
    "aTan",
    "Max",
    "Min",
    "Sum",
    "SUM",
    "Avg",
    "Log10",
    "Ln",
    "Sqrt",
    "x",
    "e",
    "%s",
    "\\",
    "", // stands for the zero byte
};

// Strings together 0 to 40 pieces picked with equal chance and with nothing between them, so
// neighbours can merge: "1" and ".5" read as "1.5".
std::string RandomTokens(std::mt19937& random) {
    std::uniform_int_distribution<size_t> piece(0, std::size(Pieces) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    std::string text;
    for (int n = length(random); n > 0; --n) {
        const size_t p = piece(random);
        // The zero byte piece is empty as a text: add it as a byte.
        if (Pieces[p][0] == '\0')
            text += '\0';
        else
            text += Pieces[p];
    }
    return text;
}

// An index expression of one family, at the start of a position.
std::string RandomIndex(std::mt19937& random) {
    static const char* const letters[] = {"I", "J", "K", "T"};
    // A constant goes up to 3, past the last 0-based index of each axis of the 3 by 2 by 2 grid
    // and of its 3 frames, so evaluation also meets references outside the data.
    std::uniform_int_distribution<int> family(0, 3), shape(0, 5), constant(0, 3);
    // One letter serves the whole expression, since the language refuses a mix such as "I+J". With
    // "K" the shapes are K, K1, Kn, K+2 and (Kn-K); the last shape is a bare constant without a
    // letter.
    const std::string letter = letters[family(random)];
    switch (shape(random)) {
    case 0:
        return letter;
    case 1:
        return letter + "1";
    case 2:
        return letter + "n";
    case 3:
        return letter + "+" + std::to_string(constant(random));
    case 4:
        return "(" + letter + "n-" + letter + ")";
    default:
        return std::to_string(constant(random));
    }
}

// Builds a reference such as "y-z[Jn,T+2]". Without range it has 0 to 4 positions and no "...";
// with range it has 1 to 4 and the first is a range, as the aggregates need. The family is drawn
// anew for each index, so repeated ones and ranges from "I1" to "Tn" turn up too.
std::string RandomReference(std::mt19937& random, bool range) {
    static const char* const names[] = {"x", "y-z", "U", "V", "nothere"};
    std::uniform_int_distribution<int> name(0, 4), positions(0, 4), coin(0, 1);
    std::string text = std::string(names[name(random)]) + "[";
    const int n = range ? 1 + positions(random) % 4 : positions(random);
    for (int p = 0; p < n; ++p) {
        if (p > 0)
            text += ",";
        text += RandomIndex(random);
        if (range && (p == 0 || coin(random)))
            text += "..." + RandomIndex(random);
    }
    return text + "]";
}

// A formula that mostly follows the grammar.
std::string RandomExpression(std::mt19937& random, int depth) {
    static const char* const functions[] = {"Sin",  "Cos",   "Tan", "aSin", "aCos",
                                            "aTan", "Log10", "Ln",  "Sqrt"};
    static const char* const aggregates[] = {"Max", "Min", "Sum", "Avg"};
    static const char* const operators[] = {" + ", " - ", " * ", " / ", " ^ "};
    // At depth 0 only shapes 0 to 2 can be drawn, a number or a reference, and this ends the
    // recursion. The draw of pick covers the nine functions exactly and is reduced by a remainder
    // for the four aggregates and five operators.
    std::uniform_int_distribution<int> shape(0, depth > 0 ? 7 : 2), pick(0, 8), number(0, 9);
    switch (shape(random)) {
    case 0:
        return std::to_string(number(random)) + (number(random) < 3 ? ".5" : "");
    case 1:
    case 2:
        return RandomReference(random, false);
    case 3:
        return "(" + RandomExpression(random, depth - 1) + ")";
    case 4:
        // The blank matters: "-x[" without it would be read as the name of a scalar.
        return "- " + RandomExpression(random, depth - 1);
    case 5:
        return std::string(functions[pick(random)]) + "(" + RandomExpression(random, depth - 1) +
               ")";
    case 6:
        return std::string(aggregates[pick(random) % 4]) + "(" + RandomReference(random, true) +
               ")";
    default:
        return RandomExpression(random, depth - 1) + operators[pick(random) % 5] +
               RandomExpression(random, depth - 1);
    }
}

const char* const Seeds[] = {
    "!\n{NAME}=WindSpeed[\n{UNITS}=\"m/s\"\n{COMMENT}=\"speed\"\n{NUMRSCALARS}=2\n"
    "{RSCALAR}=\"V\"\n{RSCALAR}=\"U\"\n$Sqrt( U[] ^ 2 + V[] ^ 2 )#\n@\n",
    "!\n{NAME}=A[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=1\n{RSCALAR}=\"x\"\n"
    "$x[] - Avg(x[T1...Tn]) + Max(x[I-1...I+1, J1...Jn, K]) * -2^x[T-1,5]#\n@\n",
    "!\n{NAME}=V[\n{UNITS}=\"\"\n{COMMENT}=\"\"\nx[] y[] x[] @\n",
};

// Makes 1 to 6 random edits, each on the result of the one before. The text is taken by value, so
// the entry of Seeds stays as it is for later rounds.
std::string Mutate(std::string text, std::mt19937& random) {
    std::uniform_int_distribution<int> edits(1, 6);
    std::uniform_int_distribution<int> kind(0, 4);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = edits(random); n > 0; --n) {
        // Drawn over the present size, as each edit can change it. The position just past the end
        // is allowed so that an insertion can append; the edits that erase or overwrite a byte
        // skip it.
        std::uniform_int_distribution<size_t> at(0, text.size());
        const size_t where = at(random);
        switch (kind(random)) {
        case 0:
            text.insert(where, 1, static_cast<char>(byte(random)));
            break;
        case 1:
            if (where < text.size())
                text.erase(where, 1);
            break;
        case 2:
            if (where < text.size())
                text[where] = static_cast<char>(byte(random));
            break;
        case 3:
            text.insert(where, RandomTokens(random));
            break;
        default: {
            // Repeat a piece of the text.
            const size_t from = at(random) % (text.size() + 1);
            // At most 64 bytes are repeated, which bounds the growth of this edit.
            const size_t length = std::min<size_t>(text.size() - from, 64);
            text.insert(where, text.substr(from, length));
            break;
        }
        }
    }
    return text;
}

class FormulaFuzz : public CalculatorTest {};

TEST_F(FormulaFuzz, RandomAndMutatedRecordsNeitherCrashNorHang) {
    const std::string path = derived_test::WriteGrid(
        scratch_.file("Fuzz"), 3, 2, 2, 3,
        {{"x", [](int f, int p) { return static_cast<float>(p - f); }},
         {"y-z", [](int, int p) { return p % 3 == 0 ? 9.96921e36f : 0.5f * p; }},
         {"U", [](int f, int p) { return static_cast<float>(f * p) - 3.0f; }},
         {"V", [](int, int p) { return static_cast<float>(p % 4); }}});
    OpenBase(path);

    const unsigned long iterations = Setting("DERIVED_FUZZ_ITERATIONS", 5000);
    std::mt19937 random(static_cast<unsigned>(Setting("DERIVED_FUZZ_SEED", 20251212)));
    // Of twelve draws, on average three put loose tokens in a scalar record's formula, three put
    // an expression there, five mutate a seed and one gives bare tokens.
    std::uniform_int_distribution<int> source(0, 11);
    std::uniform_int_distribution<size_t> seed(0, std::size(Seeds) - 1);
    // Valid frames are 0 to 2, so a draw can lie one below or one past them; coordinates likewise
    // leave the grid.
    std::uniform_int_distribution<int> frame(-1, 3), coordinate(-1, 3);
    // Counts the parsed texts for the check at the end: with 5000 rounds more than 250 must parse.
    unsigned long parsed = 0;
    for (unsigned long n = 0; n < iterations; ++n) {
        const int from = source(random);
        std::string text;
        if (from < 3) {
            text = "!\n{NAME}=f[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$" +
                   RandomTokens(random) + "#\n@\n";
        } else if (from < 6) {
            text = "!\n{NAME}=f[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$" +
                   RandomExpression(random, 4) + "#\n@\n";
        } else if (from < 11) {
            text = Mutate(Seeds[seed(random)], random);
        } else {
            text = RandomTokens(random);
        }
        SCOPED_TRACE(::testing::PrintToString(text));
        // Every seventh text is parsed in check mode, where the program lists references only, so
        // both kinds of program are evaluated.
        const bool check = n % 7 == 0;
        if (ParseDefinition(text, check)) {
            ++parsed;
            for (int point = 0; point < 3; ++point)
                EvaluateProgramAt(CurrentProgram, frame(random), coordinate(random),
                                  coordinate(random), coordinate(random));
        }
        // The record readers take any text too.
        if (n % 5 == 0) {
            ReadScalarRecord(text);
            ReadVectorRecord(text);
            for (const auto& definition : ScalarDefs)
                ASSERT_NE(definition->EvaluateFrame(1, 3, 3, 2, 2), nullptr);
            // Emptied so that the loop above sees only the definitions of the present text.
            ClearDefinitions();
        }
        // Refused texts leave messages behind, which would otherwise pile up over the whole run.
        CaughtMessages().clear();
    }
    // Enough of them parse for the evaluation to be reached.
    EXPECT_GT(parsed, iterations / 20);
}

} // namespace
