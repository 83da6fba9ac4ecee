#pragma once

// Reading and writing the texts of header and scheme files: text attributes
// hold the text and a zero byte; fixed rows are cut to one character less than
// their width and filled with zero bytes; texts read back end at the first zero
// byte.

#include <string>
#include <vector>

// Reads a text attribute; false when it is missing or not text.
bool txReadTextAttribute(int ncid, int varid, const char* name, std::string& out);
// Writes text and its terminating zero as a text attribute; 0 or -1.
int txWriteTextAttribute(int ncid, int varid, const char* name, const std::string& text);
// Writes text cut and zero-padded to `length` characters; 0 or -1.
int txWriteFixedTextAttribute(int ncid, int varid, const char* name, const char* text, int length);
// Reads the first value of a numeric attribute of any length; false when
// missing, text, or out of range.
bool txReadIntAttribute(int ncid, int varid, const char* name, int& value);
bool txReadShortAttribute(int ncid, int varid, const char* name, short& value);
// What is wrong with a text attribute a reader needs, as a message says it: "its attribute NAME
// is missing" or "its attribute NAME is a number, not a text"; empty when it is text.  `shownAs`
// names the attribute as ncdump does ("Scheme-2:SchemeType"); empty: its name.
std::string txTextAttributeFault(int ncid, int varid, const char* name,
                                 const std::string& shownAs = {});
// The same for a count: missing, "is text, not a number", or "is V, not <wanted> (<lowest> to
// <highest>)"; empty when its first value is a whole number in that range.
std::string txCountAttributeFault(int ncid, int varid, const char* name, long lowest, long highest,
                                  const char* wanted);
// Reads row `row` of a two-dimensional text variable `width` characters wide;
// false for a variable of another type or shape.
bool txReadTextRow(int ncid, int varid, int row, int width, std::string& out);
// Rows 0 .. rows - 1 of a two-dimensional text variable, `width` characters
// each, read in one access; each row ends at its first zero byte.
bool txReadTextRows(int ncid, int varid, int rows, int width, std::vector<std::string>& out);
// Reads value `index` of a one-dimensional numeric variable as a float; false
// for a variable of another shape.
bool txReadFloatValue(int ncid, int varid, int index, float& value);
// Writes text into row `row` as a zero-filled field of `width` bytes; 0 or -1.
int txWriteTextRow(int ncid, int varid, int row, int width, const char* text);
// Drops trailing blanks.
std::string txTrimTrailingBlanks(std::string text);

// Saves netCDF's options and last error, switches the messages off, and puts
// both back at the end of the scope.
class TXQuietNetcdf {
public:
    TXQuietNetcdf();
    ~TXQuietNetcdf();
    TXQuietNetcdf(const TXQuietNetcdf&) = delete;
    TXQuietNetcdf& operator=(const TXQuietNetcdf&) = delete;

private:
    int savedOptions;
    int savedError;
};

// Pushes a formatted message through a data set's error handler.
#define TX_FAIL(code, ...) Report(__FILE__, __LINE__, code, __VA_ARGS__)
