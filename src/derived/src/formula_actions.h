#pragma once

// What the generated scanner and grammar share with the parsing module: the
// token value, the scanner's line bookkeeping and the semantic actions.

#include <cstddef>

// Longest token text (names and quoted texts) that a record may hold.
inline constexpr size_t MaxTokenLength = 255;

// The value of a token: the matched text (names and quoted texts, with their
// "[" or their quotes), or the number (integers and reals).
struct FormulaToken {
    char text[MaxTokenLength + 1];
    double number;
};

// Gives the scanner a text to scan, and takes it back.
void FormulaScanText(const char* text, size_t length);
void FormulaScanEnd();

// Line bookkeeping of the scanner.
void FormulaTokenScanned(size_t length);
void FormulaNewline();
// ".." that is neither a decimal point nor an index range.
void FormulaBadRange();
// Copies a token's text into its value; false (after a Definition Error) when
// it is longer than a token may be.
bool FormulaTakeText(FormulaToken* value, const char* text, size_t length);
// The value of a number token.
double FormulaNumber(const char* text, size_t length);
// Copies an integer's digits into its value's text: as many as the text holds, the rest cut.
void FormulaKeepDigits(FormulaToken* value, const char* text, size_t length);

// Semantic actions, in the order of the grammar's rules.
void FormulaName(const char* token);
void FormulaUnits(const char* token);
void FormulaComment(const char* token);
void FormulaRequiredCount(const char* digits);
void FormulaRequiredScalar(const char* token);
void FormulaFunctionEnd();
void FormulaOperator(int code);
void FormulaConstant(double value);
void FormulaRangeOutsideAggregate();
void FormulaReference(const char* token);
void FormulaIndexItem(int dimension, int code, double value);
void FormulaEndPosition();
void FormulaNonIntegerIndex();
// Reports the grammar's own errors ("syntax error", "memory exhausted").
void FormulaGrammarError(const char* message);
