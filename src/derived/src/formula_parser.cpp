#include "formula_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base_data_set.h"
#include "formula_actions.h"
#include "messages.h"
#include "ssclib/debug_log.h"

int formula_parse();

std::string ParsedName;
std::string ParsedUnits;
std::string ParsedComment;
std::vector<std::string> ParsedRScalars;
std::string ParsedRScalarCount;
size_t ParsedRScalarNames = 0;
Program CurrentProgram;

namespace {

// Longest line shown with a Definition Error.
constexpr size_t LineSize = 500;

struct ParserState {
    bool checkOnly = false;
    bool failed = false;
    // The reference that index items are being added to.
    std::unique_ptr<ScalarRefNode_c> reference;
    // The text being scanned, and where the next token begins.
    std::string text;
    size_t position = 0;
    // Line bookkeeping: the line counter, the column after the last token and
    // the current line.
    int line = 0;
    size_t column = 0;
    std::string currentLine;
};

ParserState state;

void SetCurrentLine(size_t from) {
    const size_t end = std::min(state.text.find('\n', from), state.text.size());
    state.currentLine = state.text.substr(from, std::min(end - from, LineSize - 1));
    // A carriage return is told, not shown: it would send the rest of the line shown back over
    // its start. One that ends the line (a Windows line end) goes; another stands as a blank, so
    // that the caret keeps its column.
    if (!state.currentLine.empty() && state.currentLine.back() == '\r')
        state.currentLine.pop_back();
    std::replace(state.currentLine.begin(), state.currentLine.end(), '\r', ' ');
}

void Append(std::unique_ptr<ExprNode_c> node) {
    if (node != nullptr)
        CurrentProgram.push_back(std::move(node));
}

} // namespace

// ---- Parsing -------------------------------------------------------------------------

bool ParseDefinition(std::string_view text, bool checkOnly) {
    state.checkOnly = checkOnly;
    state.failed = false;
    state.reference.reset();
    // The nodes go from the last to the first.
    while (!CurrentProgram.empty())
        CurrentProgram.pop_back();
    ParsedRScalars.clear();
    ParsedRScalarCount.clear();
    ParsedRScalarNames = 0;

    state.text.assign(text);
    state.position = 0;
    state.column = 0;
    SetCurrentLine(0);
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 2)) {
        DefinitionError("Definition text too long");
        return false;
    }
    FormulaScanText(state.text.data(), state.text.size());
    formula_parse();
    FormulaScanEnd();
    state.reference.reset();
    return !state.failed;
}

void DefinitionError(const std::string& message) {
    const std::string caret(state.column, ' ');
    const std::string text =
        "Definition Error: " + message + ":\n" + state.currentLine + "\n" + caret + "^";
    ReportMessage("Definition Error", text);
    state.failed = true;
}

std::string StripChar(const std::string& text, char character) {
    if (text.find(character) == std::string::npos)
        return text;
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != character)
            result += c;
    return result;
}

// ---- Scanner bookkeeping -----------------------------------------------------------------

void FormulaTokenScanned(size_t length) {
    state.position += length;
    state.column += length;
}

void FormulaNewline() {
    ++state.line;
    state.column = 0;
    SetCurrentLine(state.position);
}

void FormulaBadRange() {
    DefinitionError("Bad syntax for decimal point or index range");
}

bool FormulaTakeText(FormulaToken* value, const char* text, size_t length) {
    if (length > MaxTokenLength) {
        DefinitionError("Name or quoted text longer than " + std::to_string(MaxTokenLength) +
                        " characters");
        value->text[0] = '\0';
        return false;
    }
    std::memcpy(value->text, text, length);
    value->text[length] = '\0';
    value->number = 0.0;
    return true;
}

double FormulaNumber(const char* text, size_t length) {
    // The conversion does not depend on the locale; values beyond the range
    // of a double become infinite, as the standard conversion makes them.
    double value = 0.0;
    const auto [end, error] = std::from_chars(text, text + length, value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large or too small: tell the two apart by the exponent's sign.
        const char* exponent =
            std::find_if(text, text + length, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny =
            exponent != text + length && exponent + 1 < text + length && exponent[1] == '-';
        return tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return value;
}

void FormulaKeepDigits(FormulaToken* value, const char* text, size_t length) {
    const size_t kept = std::min(length, sizeof value->text - 1);
    std::memcpy(value->text, text, kept);
    value->text[kept] = '\0';
}

void FormulaGrammarError(const char* message) {
    if (std::strcmp(message, "memory exhausted") == 0)
        DefinitionError("parser stack overflow");
    // The token the parse stopped at ends where the scan stands: a carriage return is no
    // character of the language, and a file saved with Windows line ends has one before every
    // line feed.
    else if (state.position > 0 && state.text[state.position - 1] == '\r') {
        // The caret goes under the carriage return, at the end of the line shown.
        --state.column;
        DefinitionError(state.position < state.text.size() && state.text[state.position] == '\n'
                            ? "parse error: the line ends with a carriage return and a line feed "
                              "(a Windows line end), where a definition's lines end with a line "
                              "feed alone"
                            : "parse error: a carriage return, which no definition takes");
    } else
        DefinitionError("parse error");
}

// ---- Semantic actions --------------------------------------------------------------------

void FormulaName(const char* token) {
    if (!state.checkOnly)
        ParsedName = StripChar(token, '[');
}

void FormulaUnits(const char* token) {
    if (!state.checkOnly)
        ParsedUnits = StripChar(token, '"');
}

void FormulaComment(const char* token) {
    if (!state.checkOnly)
        ParsedComment = StripChar(token, '"');
}

void FormulaRequiredCount(const char* digits) {
    ParsedRScalarCount = digits;
}

void FormulaRequiredScalar(const char* token) {
    ++ParsedRScalarNames;
    if (!state.checkOnly)
        ParsedRScalars.push_back(StripChar(token, '"'));
}

void FormulaFunctionEnd() {
    if (!state.checkOnly) {
        ssDebugSetSource(__FILE_NAME__, __LINE__);
        ssDebugPrintf("%s", "");
    }
}

void FormulaOperator(int code) {
    if (!state.checkOnly)
        Append(MakeOperatorNode(code));
}

void FormulaConstant(double value) {
    if (!state.checkOnly)
        Append(std::make_unique<ConstantNode_c>(value));
}

void FormulaRangeOutsideAggregate() {
    if (!state.checkOnly)
        DefinitionError("Invalid operator for given scalar range");
}

void FormulaIndexItem(int dimension, int code, double value) {
    if (state.checkOnly)
        return;
    if (state.reference == nullptr)
        state.reference = std::make_unique<ScalarRefNode_c>();
    if (!state.reference->AddIndexItem(dimension, code, value))
        DefinitionError("Duplicate index error");
}

void FormulaEndPosition() {
    if (!state.checkOnly && state.reference != nullptr)
        state.reference->EndPosition();
}

void FormulaNonIntegerIndex() {
    if (!state.checkOnly)
        DefinitionError("Noninteger index value");
}

void FormulaReference(const char* token) {
    // The name is the token without its "[".
    std::string name(token, strnlen(token, MaxTokenLength));
    if (!name.empty())
        name.pop_back();
    if (state.checkOnly) {
        BaseDataSet_c* base = TheBaseDataSet();
        if (base == nullptr || base->FindScalar(name) == nullptr) {
            DefinitionError("Scalar '" + name + "' is not defined.");
            return;
        }
    }
    std::unique_ptr<ScalarRefNode_c> node = std::move(state.reference);
    if (node == nullptr)
        node = std::make_unique<ScalarRefNode_c>(name);
    else
        node->SetName(name);
    node->Complete();
    CurrentProgram.push_back(std::move(node));
}
