// Text data-file readers: construction, separators, and navigation by line,
// column, value and byte.
#include "tolix/ascii_reader.h"

#include <cstdio>
#include <string>

#include "readers/ascii_reader_stream.h"

// Moves a read position through a delimited text file and answers with byte offsets, or -1 when a
// target cannot be reached or does not fit in 32 bits. Lines are found by counting line feeds;
// setLine then records the line's start, offers it to the PositionSave_c cache and sets the value
// and column counters back to zero. GoToColumn and GoToValue walk on from the last column or value
// reached, or from the line's start for an earlier one, so the line has to be chosen first. The
// walks share one file buffer, and one that fails may move it but leaves its own counters
// unchanged.
PositionSave_c::PositionSave_c() : lines_(10, 0), positions_(10, 0) {}

// lines_ and positions_ are parallel: index i in both belongs to one line, so they must stay
// equally long, and a line whose position cannot be stored is taken out again. A line already
// saved keeps its first position.
void PositionSave_c::Add(int32_t line, int32_t position) {
    if (GetLine(line) != -1)
        return;
    // The cache only saves reading: a pair that cannot be kept is left out.
    try {
        lines_.Append(line);
        try {
            positions_.Append(position);
        } catch (const clibError&) {
            lines_.Pop();
        }
    } catch (const clibError&) {
    }
}

int32_t PositionSave_c::GetLine(int32_t line) const {
    for (int i = 0; i < lines_.Count(); ++i)
        if (lines_[i] == line)
            return positions_[i];
    return -1;
}

// Finds the closest saved line that does not lie beyond the given one. The scan covers the whole
// array because lines are stored in the order they were added: with 2, 9 and 5 saved, asking for 7
// picks 5. savedLine is written only when a line is found.
int32_t PositionSave_c::GetNearestLine(int32_t line, int32_t* savedLine) const {
    int found = -1;
    for (int i = 0; i < lines_.Count(); ++i)
        if (lines_[i] <= line && (found == -1 || lines_[i] > lines_[found]))
            found = i;
    if (found == -1)
        return -1;
    if (savedLine != nullptr)
        *savedLine = lines_[found];
    return positions_[found];
}

// Values are split at spaces and commas and columns at tabs until the separator calls change that.
// The stream has to be opened before Open is called, which only turns the stream's condition into
// state_.
AsciiFile_c::AsciiFile_c(const char* tag, const char* name, std::ios_base::openmode mode)
    : BaseDataFile_c(tag, name, 20), mode_(mode | std::ios_base::in), separators_(5, 0),
      colSeparators_(5, 0) {
    separators_.Append(' ');
    separators_.Append(',');
    colSeparators_.Append('\t');
    if (HasValidNames()) {
        stream_.open(fileName_, mode_);
        Open();
    }
}

AsciiFile_c::AsciiFile_c(const AsciiFile_c& other)
    : BaseDataFile_c(other), mode_(other.mode_), separators_(5, 0), colSeparators_(5, 0) {
    copyFrom(other);
}

AsciiFile_c& AsciiFile_c::operator=(const AsciiFile_c& other) {
    if (this != &other) {
        BaseDataFile_c::operator=(other);
        copyFrom(other);
    }
    return *this;
}

// The copied positions hold because the copy reads the same fileName_. Both callers copy the base
// part first, and with it that name, which the reopening below needs.
void AsciiFile_c::copyFrom(const AsciiFile_c& other) {
    mode_ = other.mode_;
    colSepMode_ = other.colSepMode_;
    line_ = other.line_;
    linePosition_ = other.linePosition_;
    valueIndex_ = other.valueIndex_;
    valuePosition_ = other.valuePosition_;
    columnPosition_ = other.columnPosition_;
    columnIndex_ = other.columnIndex_;
    lineCache_ = other.lineCache_;
    separators_ = other.separators_;
    colSeparators_ = other.colSeparators_;

    // The copy reads through a stream of its own, standing where the
    // original stands.
    stream_.close();
    stream_.clear();
    state_ = -1;
    if (other.stream_.is_open()) {
        const std::streamoff position =
            other.stream_.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        stream_.open(fileName_, mode_);
        if (stream_.is_open() && position >= 0)
            seek(position);
        if (stream_.is_open() && !stream_.fail())
            state_ = other.state_;
    }
}

AsciiFile_c::~AsciiFile_c() = default;

int AsciiFile_c::Open() {
    if (fail()) {
        std::printf("Error Opening File: %s\n", fileName_);
        state_ = -1;
        return -1;
    }
    state_ = 1;
    return 0;
}

int AsciiFile_c::Close() {
    stream_.close();
    state_ = -1;
    return 0;
}

int AsciiFile_c::fail() const {
    return (!stream_.is_open() || stream_.fail()) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Stream access.  Bytes are read through the file buffer, which keeps no
// error state: the end of the file is simply endOfFile.

int AsciiFile_c::get() {
    // sbumpc answers 0 to 255 for a byte and a negative value at the end, so the result must stay
    // an int until it has been compared with endOfFile.
    return stream_.rdbuf()->sbumpc();
}

void AsciiFile_c::unget() {
    stream_.rdbuf()->sungetc();
}

std::streamoff AsciiFile_c::tell() {
    return stream_.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
}

bool AsciiFile_c::seek(std::streamoff position) {
    if (position < 0)
        return false;
    return stream_.rdbuf()->pubseekpos(position, std::ios_base::in) == std::streampos(position);
}

// ---------------------------------------------------------------------------
// Separators.

bool AsciiFile_c::inSet(const ssInfArray<char>& set, int byte) const {
    // Both sides are brought into 0 to 255 because plain char may be signed: a stored 233 can read
    // back as -23. The mask would also turn an endOfFile of -1 into 255, so callers test for the
    // end of the file first.
    for (int i = 0; i < set.Count(); ++i)
        if (static_cast<unsigned char>(set[i]) == (byte & 0xff))
            return true;
    return false;
}

// A byte already in the set counts as added. The set therefore gains no duplicates, and removeFrom
// can stop at its first match. Only a failed Append gives -1.
int AsciiFile_c::addTo(ssInfArray<char>& set, int byte) {
    if (inSet(set, byte))
        return 1;
    try {
        set.Append(static_cast<char>(byte));
    } catch (const clibError&) {
        return -1;
    }
    return 1;
}

int AsciiFile_c::removeFrom(ssInfArray<char>& set, int byte) {
    for (int i = 0; i < set.Count(); ++i) {
        if (static_cast<unsigned char>(set[i]) == (byte & 0xff)) {
            set.RemoveAt(i);
            return 1;
        }
    }
    return -1;
}

int AsciiFile_c::AddSeparator(int byte) {
    return addTo(separators_, byte);
}

int AsciiFile_c::RemoveSeparator(int byte) {
    return removeFrom(separators_, byte);
}

int AsciiFile_c::AddColSeparator(int byte) {
    return addTo(colSeparators_, byte);
}

int AsciiFile_c::RemoveColSeparator(int byte) {
    return removeFrom(colSeparators_, byte);
}

int AsciiFile_c::IsSeparator(int byte) const {
    return inSet(separators_, byte) ? 1 : 0;
}

int AsciiFile_c::IsColSeparator(int byte) const {
    if (colSepMode_ == 2)
        return IsSeparator(byte);
    return inSet(colSeparators_, byte) ? 1 : 0;
}

void AsciiFile_c::SetColSep(int mode) {
    colSepMode_ = mode;
}

int AsciiFile_c::IsEndLine(int byte) const {
    return byte == '\n' ? 1 : 0;
}

namespace {

bool isLetter(int byte) {
    return (byte >= 65 && byte <= 90) || (byte >= 96 && byte <= 122);
}

bool isDigit(int byte) {
    return byte >= 48 && byte <= 57;
}

} // namespace

// Line feeds, digits and commas all separate here, so ab12cd holds the two words ab and cd, while
// TextNNums_c takes it as one.
int TextOnly_c::IsSeparator(int byte) const {
    return isLetter(byte) ? 0 : 1;
}

int TextNNums_c::IsSeparator(int byte) const {
    return (isLetter(byte) || isDigit(byte)) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Navigation.

void AsciiFile_c::setLine(int32_t line, std::streamoff position) {
    line_ = line;
    linePosition_ = position;
    lineCache_.Add(line, static_cast<int32_t>(position));
    valueIndex_ = 0;
    columnIndex_ = 0;
    valuePosition_ = position;
    columnPosition_ = position;
}

int32_t AsciiFile_c::reportEndOfFileAtLine(int32_t line) {
    std::printf("File: %s -- Unable to reach line %d -- End of File\n", fileName_, line);
    std::printf("Unable to reach Line:%d in %s", line, fileName_);
    return -1;
}

int32_t AsciiFile_c::GoToLine(int32_t line) {
    return goToLineFrom(line, 0, 0);
}

// Reaches a line by counting line feeds from the start of an earlier line
// whose position is known the same way (line 0 at position 0).
int32_t AsciiFile_c::goToLineFrom(int32_t line, int32_t fromLine, std::streamoff fromPosition) {
    stream_.clear();
    if (line < fromLine || !seek(fromPosition))
        return reportEndOfFileAtLine(line);
    for (int32_t reached = fromLine; reached < line;) {
        const int byte = get();
        if (byte == endOfFile)
            return reportEndOfFileAtLine(line);
        if (byte == '\n')
            ++reached;
    }
    const std::streamoff position = tell();
    if (!fitsPosition(position))
        return -1;
    setLine(line, position);
    return static_cast<int32_t>(position);
}

int32_t AsciiFile_c::SkipLines(int32_t count) {
    stream_.clear();
    int64_t target = static_cast<int64_t>(line_) + count;
    if (target > INT32_MAX)
        target = INT32_MAX;
    if (target < 0)
        target = 0;

    const int32_t cached = lineCache_.GetLine(static_cast<int32_t>(target));
    if (cached >= 0 && seek(cached)) {
        setLine(static_cast<int32_t>(target), cached);
        return cached;
    }

    // Forwards from the current line, or from the start for a line before it;
    // a saved line on the way shortens the walk.
    int32_t line = line_;
    std::streamoff start = linePosition_;
    if (target < line_) {
        line = 0;
        start = 0;
    }
    int32_t savedLine = 0;
    const int32_t saved = lineCache_.GetNearestLine(static_cast<int32_t>(target), &savedLine);
    if (saved >= 0 && savedLine > line) {
        line = savedLine;
        start = saved;
    }
    if (!seek(start)) {
        std::printf("File: %s -- Unable to reach value -- End of File\n", fileName_);
        return -1;
    }
    for (; line < target; ++line) {
        int length = 0;
        for (;;) {
            const int byte = get();
            if (byte == endOfFile) {
                std::printf("File: %s -- Unable to reach value -- End of File\n", fileName_);
                return -1;
            }
            if (byte == '\n')
                break;
            // A line of exactly this many bytes is still whole, so one more byte is read to see
            // whether its line feed follows. Any other byte is put back, and the piece read so far
            // counts as a line.
            if (++length == MaxSkippedLineLength) {
                // The rest of an over-long line is read as the next line.
                const int next = get();
                if (next == '\n')
                    break;
                if (next != endOfFile)
                    unget();
                std::printf("File: %s -- Line %d too long (MAX: %d)\n", fileName_, line,
                            MaxSkippedLineLength);
                break;
            }
        }
    }
    const std::streamoff position = tell();
    if (!fitsPosition(position))
        return -1;
    setLine(static_cast<int32_t>(target), position);
    return static_cast<int32_t>(position);
}

int32_t AsciiFile_c::GoToRow(int32_t row, int32_t line) {
    if (GoToLine(line) == -1)
        return -1;
    return SkipLines(row);
}

void AsciiFile_c::reportColumnUnreachable(const char* prefix, int32_t column) {
    std::fprintf(stderr, "%s%s  Line : %d  Unable to reach column: %d", prefix, fileName_, line_,
                 column);
}

int32_t AsciiFile_c::GoToColumn(int32_t column, int32_t offset) {
    stream_.clear();
    const int64_t wanted = static_cast<int64_t>(column) + offset;
    if (wanted < 0 || wanted > INT32_MAX) {
        reportColumnUnreachable(" File  ", static_cast<int32_t>(wanted));
        return -1;
    }
    const int32_t target = static_cast<int32_t>(wanted);
    int32_t index = columnIndex_;
    std::streamoff start = columnPosition_;
    if (target < columnIndex_) {
        index = 0;
        start = linePosition_;
    }
    if (!seek(start)) {
        reportColumnUnreachable("File  ", target);
        return -1;
    }
    for (; index < target; ++index) {
        // The column's own bytes, up to a separator.
        for (;;) {
            const int byte = get();
            if (byte == endOfFile) {
                reportColumnUnreachable("File  ", target);
                return -1;
            }
            if (byte == '\n') {
                reportColumnUnreachable(" File  ", target);
                unget();
                return -1;
            }
            if (IsColSeparator(byte))
                break;
        }
        // A run of separators ends one column.
        for (;;) {
            // Several separators in a row close one column, so empty columns between them are not
            // counted: in a, tab, tab, b, tab, c, column 1 starts at byte 3 and column 2 at byte
            // 5.
            const int byte = get();
            if (byte == endOfFile)
                break;
            // The line feed is tested by itself because it can also be in the separator set, and
            // the walk must not slip into the next line.
            if (byte == '\n' || !IsColSeparator(byte)) {
                unget();
                break;
            }
        }
    }
    const std::streamoff position = tell();
    if (!fitsPosition(position))
        return -1;
    columnIndex_ = target;
    columnPosition_ = position;
    return static_cast<int32_t>(position);
}

// With "1, 2", a line feed and "3", value 1 starts at byte 3 and value 2 at byte 5. With
// stopAtLineEnd set, value 2 gives -1 without a message and the buffer stands at the line feed.
// Crossing a line end does not change line_, so going back to an earlier value still starts from
// the line chosen before.
int32_t AsciiFile_c::GoToValue(int32_t value, int stopAtLineEnd) {
    stream_.clear();
    if (value < 0)
        return -1;
    int32_t index = valueIndex_;
    std::streamoff start = valuePosition_;
    if (value < valueIndex_) {
        index = 0;
        start = linePosition_;
    }
    auto reportEnd = [&] {
        std::printf("File: %s -- Unable to reach value # %d on line %d -- End of File\n", fileName_,
                    value, line_);
        std::printf("File: %s -- Unable to reach value # %d on line %d", fileName_, value, line_);
        return -1;
    };
    if (!seek(start))
        return reportEnd();

    for (; index < value; ++index) {
        // The value's bytes, up to a separator or a line end.
        bool ended = false;
        for (int length = 0; !ended;) {
            const int byte = get();
            if (byte == endOfFile)
                return reportEnd();
            if (byte == '\n' && stopAtLineEnd) {
                unget();
                return -1;
            }
            if (isValueEnd(byte))
                break;
            if (++length == MaxValueLength + 1) {
                std::printf("File: %s -- Line %d  Value %d -- Value Too Long (FilePosition %d)",
                            fileName_, line_, index, static_cast<int>(tell()));
                ended = true;
            }
        }
        // After an over-long value the buffer may still stand inside it, so no separators are
        // skipped. The continue still advances index, and what is left is read as the next value.
        if (ended)
            continue;
        // The run of separators after it; line ends too while values run on
        // across lines.
        for (;;) {
            const int byte = get();
            if (byte == endOfFile)
                break;
            // IsSeparator is not asked about a line feed: stopAtLineEnd alone decides whether it
            // ends the run or is passed over with it.
            if (byte == '\n' ? stopAtLineEnd != 0 : !IsSeparator(byte)) {
                unget();
                break;
            }
        }
    }
    const std::streamoff position = tell();
    if (!fitsPosition(position))
        return -1;
    valueIndex_ = value;
    valuePosition_ = position;
    return static_cast<int32_t>(position);
}

// Moves the buffer but not line_, valueIndex_ or columnIndex_, so a later SkipLines, GoToColumn or
// GoToValue starts from those and not from this byte.
int32_t AsciiFile_c::GoToByte(int32_t position) {
    stream_.clear();
    if (!seek(position)) {
        std::printf("File: %s error\n", fileName_);
        stream_.clear();
    }
    const std::streamoff reached = tell();
    return fitsPosition(reached) ? static_cast<int32_t>(reached) : -1;
}

int32_t AsciiFile_c::SkipToEnd() {
    stream_.clear();
    if (!stream_.is_open() || stream_.bad())
        return -1;
    // The offset of the end is the file's size in bytes. A size above INT32_MAX gives -1 although
    // the buffer has moved.
    const std::streamoff end =
        stream_.rdbuf()->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    return fitsPosition(end) ? static_cast<int32_t>(end) : -1;
}

int32_t AsciiFile_c::GetPosition() {
    const std::streamoff position = tell();
    return fitsPosition(position) ? static_cast<int32_t>(position) : -1;
}
