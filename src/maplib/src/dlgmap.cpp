/*
 * Opens a map file, works out its layout and turns its contents into segments of points and
 * attribute pairs. Both constructors go through Open, which detects the kind, lets the header
 * reader for that kind run, builds the projections and then, for kinds whose extent is not taken
 * from a header, reads all it can once in ExtentPass before rewinding to the first segment.
 * Segments for the caller and for that pass alike come from ReadSegmentD, which picks the reader
 * by kind_. Bytes are taken straight from the file buffer, so position_ is advanced by hand and
 * must stay exact: Remaining relies on it to refuse counts the file cannot hold. The column
 * readers share record_, column_ and valuesLeft_, and valuesLeft_ has to be zeroed before each new
 * run of pairs.
 */
#include "maplib/dlgmap.h"

#include "number_fields.h"

#include "ssclib/angles.h"
#include "ssclib/regular_file.h"
#include "ssclib/ss_error.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

using namespace maplib_detail;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kFloatMax = 3.4028234663852886e38;
// Has to exceed the 255 characters ReadRecord may copy from a text line plus the terminator, since
// record_ is written in place and not grown there.
constexpr size_t kRecordSize = 1024;
constexpr size_t kStreamBufferSize = 1 << 16;
constexpr int kHeaderRecordWidth = 80;
// The "{NEWMAP}" mark takes 8 bytes, the title 40, the kind 4, the four extent values 32 and the
// segment count 4. These make 88; the other 20 are read but not interpreted.
constexpr size_t kNewMapHeaderSize = 108;

uint32_t FromBigEndian(uint32_t value) {
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap32(value);
    return value;
}

uint64_t FromBigEndian(uint64_t value) {
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(value);
    return value;
}

// Copying the bytes out first allows any alignment, which matters because the header fields start
// at offsets such as 44. Bytes 00 00 01 02 give 258.
int32_t BigInt32(const unsigned char* bytes) {
    uint32_t raw;
    std::memcpy(&raw, bytes, 4);
    return static_cast<int32_t>(FromBigEndian(raw));
}

// The swapped bits are reinterpreted, not converted: 3F 80 00 00 gives 1.0.
float BigFloat(const unsigned char* bytes) {
    uint32_t raw;
    std::memcpy(&raw, bytes, 4);
    return std::bit_cast<float>(FromBigEndian(raw));
}

double BigDouble(const unsigned char* bytes) {
    uint64_t raw;
    std::memcpy(&raw, bytes, 8);
    return std::bit_cast<double>(FromBigEndian(raw));
}

// A text shorter than the prefix simply differs at its terminator, so nothing beyond its end is
// read.
bool Begins(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// ---- Construction ---------------------------------------------------------------------------

dlgmap::dlgmap(const char* fileName) {
    Open(fileName, false, MapSpherical);
}

dlgmap::dlgmap(const char* fileName, MapCoordinateMode mode) {
    Open(fileName, true, mode);
}

dlgmap::~dlgmap() = default;

void dlgmap::Open(const char* fileName, bool modeGiven, MapCoordinateMode mode) {
    modeGiven_ = modeGiven;
    mode_ = mode;
    std::memset(title_, ' ', 40);
    title_[40] = '\0';
    try {
        streamBuffer_.reset(new char[kStreamBufferSize]);
        // The buffer is handed over before the file is opened, because a file buffer may ignore
        // one it is given after input has begun.
        rdbuf()->pubsetbuf(streamBuffer_.get(), kStreamBufferSize);
        // Only a regular file is a map: a folder fails on its first read and
        // a pipe or device may never answer.
        ssRegularFileOpening opening;
        std::FILE* probe =
            fileName != nullptr ? ssOpenRegularFileStream(fileName, opening) : nullptr;
        if (probe == nullptr) {
            setstate(std::ios::failbit);
            return;
        }
        // The probe only shows that the name leads to a regular file; the stream opens the file
        // itself below.
        std::fclose(probe);
        open(fileName, std::ios::in | std::ios::binary);
        if (!is_open()) {
            setstate(std::ios::failbit);
            return;
        }
        // The size is the basis of all later count checks through Remaining. If it cannot be found
        // it becomes 0, and nonzero counts are then refused.
        const auto end = rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
        fileSize_ = end < 0 ? 0 : static_cast<int64_t>(end);
        SeekTo(0);

        // Sized once here; the record readers afterwards write by index and mark the end with a
        // terminator, so record_.size() says nothing about the length of a record.
        record_.assign(kRecordSize, ' ');
        albers_ = std::make_unique<AlbersInverse_c>();
        BuildDxfTables();

        // A file of fewer than 8 bytes ends here with the stream failed and kind_ still
        // MapUnusable.
        if (DetectKind() < 0)
            return;
        switch (kind_) {
        case MapDlg:
            if (ReadDlgHeader() != 0)
                kind_ = MapUnusable;
            break;
        case MapFrenchAscii:
            ReadFrenchHeader();
            break;
        case MapDxf:
            if (ReadDxfHeader() != 0)
                kind_ = MapUnusable;
            break;
        default:
            break;
        }
        // Comes after the header because the Lambert constants depend on the final kind_, and
        // before the extent pass because that pass already projects points.
        lambert_ = std::make_unique<LambertInverse_c>(kind_);
        utm_ = std::make_unique<UtmInverse_c>(17);
        if (kind_ == MapUnusable) {
            segmentCount_ = 0;
            setstate(std::ios::failbit);
        } else if (kind_ == MapBinarySegments || kind_ == MapDlg || kind_ == MapFrenchAscii ||
                   kind_ == MapDxf || kind_ == MapPointList) {
            // The other "{NEWMAP}" kinds are left out: their extent and segment count were taken
            // from the header.
            ExtentPass();
        }
        // Only the top bit is changed, so a blank title byte 0x20 becomes 0xA0. Text taken from
        // Title() needs that bit masked off first.
        if (mode_ == MapCartesian)
            title_[0] = static_cast<char>(static_cast<unsigned char>(title_[0]) | 0x80u);
    } catch (const std::bad_alloc&) {
        throw dlgmap_Alloc(__FILE__, __LINE__);
    }
}

// ---- Reading the file -----------------------------------------------------------------------

int64_t dlgmap::Remaining() {
    return std::max<int64_t>(0, fileSize_ - position_);
}

// Clearing the state lets reading go on after an end of file, and a DXF group that was pushed back
// is dropped because it belongs to the old position.
void dlgmap::SeekTo(int64_t position) {
    clear();
    rdbuf()->pubseekpos(position, std::ios::in);
    position_ = position;
    pushedBack_ = false;
}

// A failed read of the file (the system's error, which the file buffer
// throws) ends the reading as the end of the file does, with the stream
// marked bad.
bool dlgmap::ReadBytes(void* data, size_t size) {
    std::streamsize got = 0;
    try {
        got = rdbuf()->sgetn(static_cast<char*>(data), static_cast<std::streamsize>(size));
    } catch (const std::ios_base::failure&) {
        setstate(std::ios::badbit);
        got = 0;
    }
    // Bytes of a short read count too, so position_ matches the buffer even when the call fails.
    position_ += got;
    if (got < static_cast<std::streamsize>(size)) {
        setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }
    return true;
}

// Does not advance position_; each caller adds one itself for a byte it really got.
int dlgmap::NextByte() {
    try {
        return rdbuf()->sbumpc();
    } catch (const std::ios_base::failure&) {
        setstate(std::ios::badbit);
        return std::char_traits<char>::eof();
    }
}

bool dlgmap::ReadBigInt32(int32_t& value) {
    unsigned char bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    value = BigInt32(bytes);
    return true;
}

// Reads up to a line feed, keeping at most limit characters of the line (the
// rest of a longer line is passed over). False at the end of the file with
// nothing read. complete tells whether the line ended within the limit.
bool dlgmap::ReadLine(size_t limit, std::string& line, bool& complete) {
    line.clear();
    complete = false;
    bool any = false;
    for (;;) {
        const int c = NextByte();
        if (c == std::char_traits<char>::eof()) {
            // A last line without a line feed is complete when it stayed below the limit. At a
            // limit of 255, one of 100 characters passes, while one that filled all 255 does not,
            // as its tail may have been dropped.
            complete = line.size() < limit || !any;
            if (!any) {
                setstate(std::ios::eofbit | std::ios::failbit);
                return false;
            }
            return true;
        }
        ++position_;
        any = true;
        if (c == '\n') {
            complete = true;
            return true;
        }
        if (line.size() < limit)
            line.push_back(static_cast<char>(c));
    }
}

// Fills record_ in one of two ways, by lines in text mode and by a fixed length otherwise, and
// ends it with blanks and a terminator in both. Old error bits are cleared first, so the returned
// state speaks of this read alone.
std::ios_base::iostate dlgmap::ReadRecord() {
    clear();
    if (textMode_) {
        std::string line;
        bool complete = false;
        if (!ReadLine(255, line, complete))
            return rdstate();
        ++recordCounter_;
        // Cuts the carriage return of CR LF line ends, along with anything after it.
        const size_t cr = line.find('\r');
        if (cr != std::string::npos)
            line.resize(cr);
        recordLength_ = static_cast<int>(line.size());
        std::memcpy(record_.data(), line.data(), line.size());
        // A line of 30 characters is padded with blanks to 80, so column fields past its end read
        // as blank; one of 120 keeps its full length. recordLength_ stays at the unpadded 30 or
        // 120.
        const size_t padded = std::max<size_t>(line.size(), kHeaderRecordWidth);
        std::fill(record_.begin() + static_cast<std::ptrdiff_t>(line.size()),
                  record_.begin() + static_cast<std::ptrdiff_t>(padded), ' ');
        record_[padded] = '\0';
        return rdstate();
    }
    // Fixed-length records: 81 characters (82 for the French and DXF
    // layouts), ended early by a line feed.
    const int limit = (kind_ == MapFrenchAscii || kind_ == MapDxf) ? 82 : 81;
    int kept = 0;
    int consumed = 0;
    bool lineFeed = false;
    while (consumed < limit) {
        const int c = NextByte();
        if (c == std::char_traits<char>::eof())
            break;
        ++position_;
        ++consumed;
        if (c == '\n') {
            lineFeed = true;
            break;
        }
        // Carriage returns and characters past column 80 are dropped but still count towards the
        // limit, which keeps the reader in step with the record length.
        if (c != '\r' && kept < kHeaderRecordWidth)
            record_[static_cast<size_t>(kept++)] = static_cast<char>(c);
    }
    // Only an end of file before the first byte is a failure. A record cut short by the end is
    // padded and handed out as good, and the next call then fails.
    if (consumed == 0) {
        setstate(std::ios::eofbit | std::ios::failbit);
        return rdstate();
    }
    // With 80 characters and CR LF, the limit of 81 is reached on the carriage return, so the line
    // feed is the next byte. With a bare line feed that is the 81st byte, and the loop has already
    // ended on it.
    if (!lineFeed && consumed == limit) {
        // The line feed after a record of full length.
        if (NextByte() != std::char_traits<char>::eof())
            ++position_;
    }
    ++recordCounter_;
    // Holds the nominal length, not the number of characters read, so the short-record test in
    // ReadColumnPair passes for every fixed-length record.
    recordLength_ = limit;
    std::fill(record_.begin() + kept, record_.begin() + kHeaderRecordWidth, ' ');
    record_[kHeaderRecordWidth] = '\0';
    return rdstate();
}

void dlgmap::KeepHeaderRecord() {
    // ReadRecord pads to at least 80 characters, so this many can always be copied; the tail of a
    // longer text line is not kept.
    headerRecords_.emplace_back(record_.data(), kHeaderRecordWidth);
}

bool dlgmap::ReadKeptRecord() {
    if (ReadRecord() != std::ios::goodbit)
        return false;
    KeepHeaderRecord();
    return true;
}

// The pointer leads into headerRecords_, which goes on owning the text.
const char* dlgmap::HeaderRecord(int index) const {
    if (index < 0 || index >= static_cast<int>(headerRecords_.size()))
        return nullptr;
    return headerRecords_[static_cast<size_t>(index)].c_str();
}

// ---- Column readers -------------------------------------------------------------------------

namespace {

// The field of columns first..last of a record, or false when it is not a
// field.
bool Field(const std::string& record, int first, int last, size_t& begin, size_t& end) {
    if (last < first || first < 1 || last - first + 1 > kHeaderRecordWidth)
        return false;
    // The length is taken up to the terminator, because record_ has a fixed size and may hold
    // remains of longer records behind it. Columns 7 to 12 become offsets 6 to 12, and a field
    // wholly past the end becomes empty.
    const size_t size = std::strlen(record.c_str());
    begin = std::min(static_cast<size_t>(first - 1), size);
    end = std::min(static_cast<size_t>(last), size);
    return true;
}

} // namespace

int dlgmap::ReadInt(int first, int last, int32_t& value) const {
    // Set before anything can fail, so callers that ignore the result, as the DLG header reader
    // does, work with 0 and not with an old value.
    value = 0;
    size_t begin = 0;
    size_t end = 0;
    if (!Field(record_, first, last, begin, end))
        return -1;
    size_t pos = 0;
    int32_t parsed = 0;
    if (!ParseInt(record_.data() + begin, end - begin, pos, parsed))
        return -1;
    value = parsed;
    return 0;
}

int dlgmap::ReadDouble(int first, int last, double& value) const {
    value = 0.0;
    size_t begin = 0;
    size_t end = 0;
    if (!Field(record_, first, last, begin, end))
        return -1;
    size_t pos = 0;
    double parsed = 0.0;
    if (!ParseDouble(record_.data() + begin, end - begin, pos, parsed))
        return -1;
    value = parsed;
    return 0;
}

int dlgmap::ReadText(int first, int last, std::string& text) const {
    text.clear();
    size_t begin = 0;
    size_t end = 0;
    if (!Field(record_, first, last, begin, end))
        return -1;
    // Blanks are copied as they stand, so a short name in a wide field keeps its padding.
    text.assign(record_.data() + begin, end - begin);
    return 0;
}

// ---- Kind detection -------------------------------------------------------------------------

int dlgmap::DetectKind() {
    // The tests run from the most specific mark to the least. The binary marks are compared on raw
    // bytes first, then the first line decides among the text layouts, and DLG takes whatever is
    // left.
    SeekTo(0);
    unsigned char head[8];
    if (!ReadBytes(head, sizeof head))
        return -1;
    // Such a file starts directly with a big-endian point count, whose top byte is 0 for counts
    // below 16777216. The byte belongs to the first segment, hence the rewind.
    if (head[0] == 0) {
        kind_ = MapBinarySegments;
        SeekTo(0);
        return 0;
    }
    if (std::memcmp(head, "{NEWMAP}", 8) == 0) {
        // Goes on reading at byte 8, right behind the mark. A bad header is reported through kind_
        // and not through the result, and Open checks that afterwards.
        ReadNewMapHeader();
        return 0;
    }
    SeekTo(0);
    std::string line;
    bool complete = false;
    ReadLine(255, line, complete);
    // Decides how ReadRecord splits the whole file: by line feeds when the first line ended
    // properly, by fixed record lengths otherwise.
    textMode_ = complete ? 1 : 0;
    SeekTo(0);
    recordCounter_ = 0;
    const char* text = line.c_str();
    if (Begins(text, "  0")) {
        kind_ = MapDxf;
        if (!modeGiven_)
            mode_ = MapCartesian;
    } else if (Begins(text, " $$$$")) {
        kind_ = MapFrenchAscii;
        if (!modeGiven_ && line.size() > 5 && line[5] == 'C')
            mode_ = MapCartesian;
    } else if (Begins(text, " * --")) {
        kind_ = MapFrenchAscii;
        if (!modeGiven_)
            mode_ = MapSpherical;
    } else {
        // A first line holding one token made of digits only, such as "250", is the count of a
        // point list. "250 3", "12.5" and an empty line all fall through to DLG. The carriage
        // return is treated as a blank, so a CR LF file gives the same answer.
        int tokens = 0;
        bool digitsOnly = true;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            if (i >= line.size())
                break;
            ++tokens;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                if (!IsDigit(line[i]))
                    digitsOnly = false;
                ++i;
            }
        }
        if (tokens == 1 && digitsOnly) {
            kind_ = MapPointList;
            // Point lists are free format whatever their first line.
            textMode_ = 1;
            if (!modeGiven_)
                mode_ = MapCartesian;
        } else {
            kind_ = MapDlg;
        }
    }
    return 0;
}

void dlgmap::ReadNewMapHeader() {
    unsigned char header[kNewMapHeaderSize - 8];
    if (!ReadBytes(header, sizeof header)) {
        kind_ = MapUnusable;
        return;
    }
    std::memcpy(title_, header, 40);
    // The file marks Cartesian coordinates with the same title bit that Open sets. A mode given by
    // the caller wins over it.
    if ((header[0] & 0x80u) && !modeGiven_)
        mode_ = MapCartesian;
    const int32_t kind = BigInt32(header + 40);
    north_ = segNorth_ = BigDouble(header + 44);
    south_ = segSouth_ = BigDouble(header + 52);
    east_ = segEast_ = BigDouble(header + 60);
    west_ = segWest_ = BigDouble(header + 68);
    segmentCount_ = BigInt32(header + 76);
    SeekTo(static_cast<int64_t>(kNewMapHeaderSize));
    // A kind outside the four, or more segments than the rest of the file can
    // hold (each needs its counts at least), refuses the file.
    const int64_t smallest = kind == MapBinarySegments ? 4 : 8;
    // Kind 0 stores one four-byte count per segment and the others two, so 1000 segments of kind 1
    // need at least 8000 bytes after the header. The product is made in 64 bits so that a large
    // count cannot wrap.
    if (kind < 0 || kind > 3 || segmentCount_ < 0 ||
        static_cast<int64_t>(segmentCount_) * smallest > Remaining()) {
        kind_ = MapUnusable;
        segmentCount_ = 0;
        return;
    }
    // Kind 0 becomes MapBinarySegments here, and Open then replaces the header's count and extent
    // with those of the extent pass.
    kind_ = kind;
}

// ---- Segments -------------------------------------------------------------------------------

void dlgmap::ResetExtent(double& north, double& south, double& east, double& west) const {
    // The extent starts inside out, with north and east at the lowest value and south and west at
    // the highest, so the first point replaces all four. In spherical mode a first y of 0.5 gives
    // north = max(-6.28, 0.5) and south = min(6.28, 0.5), both 0.5. Without points it stays
    // inverted.
    const double m = mode_ == MapCartesian ? kFloatMax : kTwoPi;
    north = -m;
    east = -m;
    south = m;
    west = m;
}

void dlgmap::ExtentPass() {
    const int64_t position = position_;
    const int counter = recordCounter_;
    // These kinds have their count built up here from 0; DLG and French files keep the one their
    // header reader left.
    if (kind_ == MapBinarySegments || kind_ == MapDxf || kind_ == MapPointList)
        segmentCount_ = 0;
    ResetExtent(north_, south_, east_, west_);
    MapSegmentD segment;
    while (good()) {
        const int result = ReadSegmentD(segment);
        if ((kind_ == MapBinarySegments || kind_ == MapDxf || kind_ == MapPointList) && good())
            ++segmentCount_;
        // A failed read hands back an empty segment, so only complete segments widen the extent.
        if (!segment.points.empty()) {
            north_ = std::max(north_, segNorth_);
            east_ = std::max(east_, segEast_);
            south_ = std::min(south_, segSouth_);
            west_ = std::min(west_, segWest_);
        }
        segment.Free();
        // Bad data ends the pass just as the end of the file does, and the extent then covers the
        // segments before it.
        if (result != 0)
            break;
    }
    // Returns to the first segment and clears the end-of-file state the pass ran into; without
    // that the caller would find the stream failed before reading anything.
    SeekTo(position);
    recordCounter_ = counter;
    // A polyline still marked as going on when the pass stopped must not carry over into the
    // caller's first segment.
    continuation_ = DxfContinuation{};
    valuesLeft_ = 0;
}

int dlgmap::ReadSegment(MapSegmentD& segment) {
    try {
        return ReadSegmentD(segment);
    } catch (const std::bad_alloc&) {
        segment.Free();
        return MapReadNoSpace;
    }
}

int dlgmap::ReadSegment(MapSegment& segment) {
    // Everything is read in double precision and narrowed at the end, so projection and scaling
    // lose nothing to float. The caller's record is emptied first and stays so on failure.
    MapSegmentD read;
    segment.Free();
    int result = ReadSegment(read);
    if (result != 0)
        return result;
    try {
        segment.points.resize(read.points.size());
        for (size_t i = 0; i < read.points.size(); ++i) {
            segment.points[i].x = static_cast<float>(read.points[i].x);
            segment.points[i].y = static_cast<float>(read.points[i].y);
        }
        segment.attributes = std::move(read.attributes);
    } catch (const std::bad_alloc&) {
        segment.Free();
        return MapReadNoSpace;
    }
    return 0;
}

int dlgmap::ReadSegmentD(MapSegmentD& segment) {
    segment.Free();
    // Done before reading, so that a failed or empty segment leaves an inverted extent and not
    // that of the segment before.
    ResetExtent(segNorth_, segSouth_, segEast_, segWest_);
    int result = MapReadFailed;
    switch (kind_) {
    case MapBinarySegments:
    case MapNewMapFloat:
    case MapNewMapDouble:
    case MapNewMapOther:
        result = ReadBinarySegment(segment);
        break;
    case MapDlg:
        result = ReadDlgSegment(segment);
        break;
    case MapFrenchAscii:
        result = ReadFrenchSegment(segment);
        break;
    case MapDxf:
        result = ReadDxfSegment(segment);
        break;
    case MapPointList:
        result = ReadPointListSegment(segment);
        break;
    default:
        // An unusable file sets the fail bit on every call, which ends loops that watch the stream
        // state.
        setstate(std::ios::failbit);
        break;
    }
    // Points gathered before an error are thrown away, so the readers may return in the middle of
    // a segment without cleaning up.
    if (result != 0) {
        segment.Free();
        return result;
    }
    for (const MapPoint<double>& point : segment.points) {
        segNorth_ = std::max(segNorth_, point.y);
        segSouth_ = std::min(segSouth_, point.y);
        segEast_ = std::max(segEast_, point.x);
        segWest_ = std::min(segWest_, point.x);
    }
    return 0;
}

int dlgmap::ReadBinarySegment(MapSegmentD& segment) {
    int32_t points = 0;
    int32_t attributes = 0;
    if (!ReadBigInt32(points))
        return MapReadFailed;
    // Kind 0 has no attribute count; its zero here also skips the attribute loop below.
    if (kind_ != MapBinarySegments && !ReadBigInt32(attributes))
        return MapReadFailed;
    // A point is two doubles or two floats. For kind 2, 100 points and 3 attribute pairs need 100
    // * 16 + 3 * 8 = 1624 bytes.
    const int64_t pointSize = kind_ == MapNewMapDouble ? 16 : 8;
    // Counts the rest of the file cannot hold refuse the segment.
    if (points < 0 || attributes < 0 ||
        static_cast<int64_t>(points) * pointSize + static_cast<int64_t>(attributes) * 8 >
            Remaining())
        return MapReadBadData;
    // No point layout is defined for kind 3.
    if (kind_ == MapNewMapOther)
        return MapReadBadData;
    // The size check above has to come first: it keeps this allocation in proportion to the file.
    segment.points.resize(static_cast<size_t>(points));
    for (int32_t i = 0; i < points; ++i) {
        unsigned char bytes[16];
        if (!ReadBytes(bytes, static_cast<size_t>(pointSize)))
            return MapReadFailed;
        MapPoint<double>& point = segment.points[static_cast<size_t>(i)];
        if (kind_ == MapNewMapDouble) {
            point.x = BigDouble(bytes);
            point.y = BigDouble(bytes + 8);
        } else {
            point.x = BigFloat(bytes);
            point.y = BigFloat(bytes + 4);
        }
        // Only kind 0 is converted from degrees; the other kinds are handed out as stored,
        // whatever the mode.
        if (kind_ == MapBinarySegments && mode_ == MapSpherical) {
            point.x *= kRadiansPerDegree;
            point.y *= kRadiansPerDegree;
        }
    }
    segment.attributes.resize(static_cast<size_t>(attributes));
    for (int32_t i = 0; i < attributes; ++i) {
        unsigned char bytes[8];
        if (!ReadBytes(bytes, sizeof bytes))
            return MapReadFailed;
        segment.attributes[static_cast<size_t>(i)] = {BigInt32(bytes), BigInt32(bytes + 4)};
    }
    return 0;
}

// ---- Pairs of numbers in records ------------------------------------------------------------

namespace {
void ExponentLetters(std::string& record, int length) {
    for (int i = 0; i < length && i < static_cast<int>(record.size()); ++i)
        if (record[static_cast<size_t>(i)] == 'D')
            record[static_cast<size_t>(i)] = 'E';
}

// The two overloads let ReadColumnPair choose the parser by its number type.
bool ParseNumber(const char* text, size_t length, size_t& pos, double& value) {
    return ParseDouble(text, length, pos, value);
}

bool ParseNumber(const char* text, size_t length, size_t& pos, int32_t& value) {
    return ParseInt(text, length, pos, value);
}
} // namespace

template <class Number>
int dlgmap::ReadColumnPair(Number& a, Number& b, int width, int valuesPerRecord) {
    // Nothing left means a new record is due, which is why callers zero valuesLeft_ to start a
    // run. Records too short for one pair, such as blank lines in text mode, are passed over, and
    // running out of data here is bad data because a segment is still open.
    if (valuesLeft_ <= 0) {
        do {
            if (ReadRecord() != std::ios::goodbit)
                return MapReadBadData;
        } while (recordLength_ < 2 * width);
        ExponentLetters(record_, recordLength_);
        column_ = 0;
        valuesLeft_ = valuesPerRecord;
    }
    const char* text = record_.c_str();
    const size_t length = std::strlen(text);
    size_t pos = static_cast<size_t>(column_);
    // Both parses share pos, so the second number is looked for where the first one ended.
    if (!ParseNumber(text, length, pos, a) || !ParseNumber(text, length, pos, b))
        return MapReadBadData;
    // In text mode valuesLeft_ counts characters, not values. In "1234.5 2345.6 3456.7 4567.8", 27
    // characters long, the first pair leaves column 14 and 27 - 14 = 13. After the second pair the
    // blank padding is skipped up to 80, and max(0, 27 - 80) = 0 asks for a new record.
    if (textMode_) {
        while (pos < length && IsBlank(text[pos]))
            ++pos;
        column_ = static_cast<int>(pos);
        valuesLeft_ = std::max(0, recordLength_ - column_);
    } else {
        // With width 12 and six values, pairs start at offsets 0, 24 and 48. In French records the
        // two extra columns make that 0, 26 and 52.
        column_ += 2 * width;
        valuesLeft_ -= 2;
        if (kind_ == MapFrenchAscii && valuesLeft_ > 0)
            column_ += 2;
    }
    return 0;
}

// Shares column_ and valuesLeft_ with ReadIntPair, so a caller going from coordinates to
// attributes must zero valuesLeft_ in between.
int dlgmap::ReadPair(double& x, double& y) {
    return ReadColumnPair(x, y, fieldWidth_, valuesPerRecord_);
}

int dlgmap::ReadIntPair(int32_t& a, int32_t& b) {
    return ReadColumnPair(a, b, attributeWidth_, attributeValuesPerRecord_);
}

// A count read from the file: within 0..limit, and no more values than the
// rest of the file can hold (each pair takes two bytes at the very least).
int dlgmap::CheckCount(int32_t count, int32_t limit) {
    if (count < 0 || count > limit || static_cast<int64_t>(count) * 2 > Remaining())
        return MapReadBadData;
    return 0;
}

// ---- Point lists ----------------------------------------------------------------------------

int dlgmap::ReadPointListSegment(MapSegmentD& segment) {
    if (ReadRecord() != std::ios::goodbit)
        return MapReadFailed;
    int32_t count = 0;
    size_t pos = 0;
    const char* text = record_.c_str();
    // A line without a readable count gives a segment with no points and still succeeds, so
    // reading goes on with the next line.
    if (!ParseInt(text, std::strlen(text), pos, count))
        count = 0;
    if (CheckCount(count, kMapMaxPoints) != 0)
        return MapReadBadData;
    // The layout has no attributes of its own, so each segment gets a single pair of zeros.
    segment.attributes.push_back({0, 0});
    segment.points.reserve(static_cast<size_t>(count));
    valuesLeft_ = 0;
    for (int32_t i = 0; i < count; ++i) {
        double x = 0.0;
        double y = 0.0;
        const int result = ReadPair(x, y);
        if (result != 0)
            return result;
        // Point lists are Cartesian unless the caller asked for spherical mode; the values are
        // then taken as degrees.
        if (mode_ == MapSpherical) {
            x *= kRadiansPerDegree;
            y *= kRadiansPerDegree;
        }
        segment.points.push_back({x, y});
    }
    // Drops the rest of the last record, so that no later run of pairs starts in the middle of it.
    valuesLeft_ = 0;
    return 0;
}
