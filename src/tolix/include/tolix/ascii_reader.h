#pragma once

// Readers of plain text data files (model input tables, station lists,
// columns of numbers).  A reader moves through its file by line, by column,
// by value (word) and by byte, converts the text it finds into a value of a
// netCDF type (see data_file_readers.h), scans forward for a word or a byte
// and backs up over words.
//
// Positions are byte offsets from the start of the file; line, column and
// value indexes count from 0 and are relative to the current line.  Results
// are 1 or a position for success and -1 for failure; failures write their
// message on the standard output (a few on the standard error) and keep the
// reader's current line.  No operation throws.  Files are read up to 2 GiB:
// a position beyond that is a failure.
//
// Values are split by the value separators (blank and comma to begin with)
// and line feeds; columns by the column separators (tab to begin with), or by
// the value separators in column-separator mode 2.  A text value read into a
// destination of its own (ReadValue, GetVal, GetString with type 2) takes up
// to MaxValueLength characters and a closing zero byte: such a destination
// needs MaxValueLength + 1 bytes.  In arrays of values (hyperslabs, bunches)
// a type-2 value is one character.

#include <cstdint>
#include <fstream>
#include <ios>

#include "ssclib/inf_array.h"
#include "tolix/data_file_readers.h"

// The byte positions of the starts of the lines a reader has reached.
class PositionSave_c {
public:
    PositionSave_c();
    // Keeps the pair unless the line is already known.
    void Add(int32_t line, int32_t position);
    // The saved position of the line's start, or -1.
    int32_t GetLine(int32_t line) const;
    // The position of the latest saved line at or before line, with that
    // line's number in savedLine (may be null), or -1 when there is none.
    int32_t GetNearestLine(int32_t line, int32_t* savedLine) const;
    int Count() const { return lines_.Count(); }

private:
    ssInfArray<int32_t> lines_;
    ssInfArray<int32_t> positions_;
};

class AsciiFile_c : public BaseDataFile_c {
public:
    static constexpr int MaxValueLength = 255;
    // Longest line that SkipLines passes over as one line.
    static constexpr int MaxSkippedLineLength = 1000;

    // Opens the file for reading (mode is added to std::ios_base::in):
    // state 1, or state -1 after "Error Opening File: %s\n".
    AsciiFile_c(const char* tag, const char* name,
                std::ios_base::openmode mode = std::ios_base::in);
    // A copy opens the file again for itself at the same position, with its
    // own separators and line cache.
    AsciiFile_c(const AsciiFile_c& other);
    AsciiFile_c& operator=(const AsciiFile_c& other);
    ~AsciiFile_c() override;

    // Checks the stream without reopening it: 0 and state 1, or "Error
    // Opening File: %s\n", state -1 and -1 when it failed or is closed.
    int Open() override;
    // Closes the stream; state -1; 0.
    int Close() override;

    // Separator sets.  Adding a byte already present changes nothing;
    // removing keeps the others' order and answers -1 for a byte not in the
    // set.
    int AddSeparator(int byte);
    int RemoveSeparator(int byte);
    int AddColSeparator(int byte);
    int RemoveColSeparator(int byte);
    // 1 when the byte separates values, else 0.
    virtual int IsSeparator(int byte) const;
    // 1 when the byte separates columns, else 0.
    int IsColSeparator(int byte) const;
    // 1: columns split at the column separators; 2: at the value separators.
    void SetColSep(int mode);
    // 1 for the line feed only.
    int IsEndLine(int byte) const;

    // Navigation; each answers the position reached.
    int32_t GoToLine(int32_t line);
    // Moves count lines from the current one (backwards too, ending at line 0
    // at the most); a line of more than MaxSkippedLineLength bytes counts as
    // ended there.
    int32_t SkipLines(int32_t count);
    int32_t GoToRow(int32_t row, int32_t line);
    int32_t GoToColumn(int32_t column, int32_t offset);
    // With stopAtLineEnd non-zero the value must lie on the current line;
    // otherwise values run on across lines.
    int32_t GoToValue(int32_t value, int stopAtLineEnd);
    int32_t GoToByte(int32_t position);

    // Reads the next value from the current position and converts it; 1, or
    // -1 at the end of the file, for a value of more than MaxValueLength
    // characters or an unknown type.
    int ReadValue(int type, void* destination);
    // Reads the value of a column of a row (a line counted from the start).
    int GetVal(int32_t row, int32_t column, int type, void* destination);
    int GetFloat(int32_t row, int32_t column, float* destination);
    int GetDouble(int32_t row, int32_t column, double* destination);
    int GetString(int32_t row, int32_t column, char* destination);
    int GetLong(int32_t row, int32_t column, int32_t* destination);
    int GetShort(int32_t row, int32_t column, int16_t* destination);
    // The values of rows firstRow..lastRow and, in each, columns
    // firstColumn..lastColumn into buffer, row after row, GetVarTypeSize(type)
    // bytes each.  A value that cannot be read is zero bytes and makes the
    // answer -1; the others are still read.
    int GetHyperSlab(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn,
                     int type, void* buffer);
    int GetHyperSlab2(int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow,
                      int type, void* buffer);

    // Counting.  CountLinesinFile gives the number of line feeds and leaves
    // the reader where it was.  CountLinesInColumn counts the lines first,
    // first + 1, ... before end that exist and have the column, up to the
    // first that does not.  CountColumnsinLine gives the columns of the
    // current line, or -1 when it has maximum or more.
    int32_t CountLinesinFile();
    int32_t CountLinesInColumn(int column, int first, int end);
    int32_t CountColumnsinLine(int maximum);

    // Raw and strided reads from the current position.  The word reads take
    // blank-delimited words (blanks, tabs, line feeds) of at most
    // MaxValueLength characters; a longer word is refused.
    int Read(int32_t count, int size, void* buffer);
    int ReadEverySoOftenBinary(int32_t count, int size, int every, void* buffer);
    int ReadEverySoOftenAscii(int32_t count, int every, int type, void* buffer);
    int ReadThisBunchAscii(int32_t count, const int32_t* values, int type, void* buffer);
    int ReadNoSpaceBunchAscii(int32_t count, const int32_t* values, const int32_t* lengths,
                              int type, void* buffer);

    // The rest of the line, its first byte whatever it is, into a buffer of
    // maximum bytes; -1 (the text cut and closed) when the line does not fit.
    int GrabToEndOfLine(int32_t maximum, char* buffer);
    // The position just after the first later value equal to text (and the
    // byte that ended it); report non-zero writes a message when absent.
    int32_t ScanToString(const char* text, int report);
    // The position just after the next such byte.
    int32_t ScanToChar(int byte, int stopAtLineEnd);
    // The start of the nearest earlier word equal to text; the reader then
    // stands just after it.
    int32_t BackUpToWord(const char* text);
    // Backs over count words, leaving the reader on the separator before the
    // last one (or at the start of the file); 1 or -1.
    int BackUpWord(int count);
    int32_t SkipToEnd();
    int32_t GetPosition();
    // Non-zero when the stream failed or is not open.
    int fail() const;

private:
    enum class WordRead { Ok, End, TooLong };

    int get();
    void unget();
    std::streamoff tell();
    bool seek(std::streamoff position);
    bool isValueEnd(int byte) const { return byte == '\n' || IsSeparator(byte) != 0; }
    bool inSet(const ssInfArray<char>& set, int byte) const;
    int addTo(ssInfArray<char>& set, int byte);
    int removeFrom(ssInfArray<char>& set, int byte);
    void setLine(int32_t line, std::streamoff position);
    int32_t goToLineFrom(int32_t line, int32_t fromLine, std::streamoff fromPosition);
    int32_t reportEndOfFileAtLine(int32_t line);
    void reportColumnUnreachable(const char* prefix, int32_t column);
    WordRead readValueText(char* word);
    WordRead readBlankWord(char* word);
    bool skipBlankWord();
    bool storeInSlot(const char* word, int type, void* slot);
    int readValueInto(int type, void* destination, bool slot);
    int getValInto(int32_t row, int32_t column, int type, void* destination, bool slot);
    int readBunch(int32_t count, const int32_t* values, const int32_t* lengths, int type,
                  void* buffer);
    void copyFrom(const AsciiFile_c& other);

    std::ios_base::openmode mode_;
    int colSepMode_ = 1;
    int32_t line_ = 0;
    std::streamoff linePosition_ = 0;
    int32_t valueIndex_ = 0;
    std::streamoff valuePosition_ = 0;
    std::streamoff columnPosition_ = 0;
    int32_t columnIndex_ = 0;
    PositionSave_c lineCache_;
    std::ifstream stream_;
    ssInfArray<char> separators_;
    ssInfArray<char> colSeparators_;
};

// Words of letters: every byte but A-Z, a-z and the grave accent separates
// values.
class TextOnly_c : public AsciiFile_c {
public:
    using AsciiFile_c::AsciiFile_c;
    int IsSeparator(int byte) const override;
};

// Words of letters and digits: every byte but A-Z, a-z, the grave accent and
// 0-9 separates values.
class TextNNums_c : public AsciiFile_c {
public:
    using AsciiFile_c::AsciiFile_c;
    int IsSeparator(int byte) const override;
};
