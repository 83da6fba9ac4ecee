// The French ASCII line format: a header of fixed records, then sections of
// elements, each element a name and a code, a point count and its pairs on a
// Lambert kilometre grid (or Cartesian kilometres).
#include "maplib/dlgmap.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct CodeEntry {
    const char* key;
    int value;
};

// Names from a file are padded to eight characters before the lookup, so the keys are padded too.
// The lower-case words are also set by ReadFrenchSegment after the padding, which is why
// "rivercode" may have nine letters and "unknown" seven.
constexpr CodeEntry kFrenchCodes[] = {
    {"AUTRE   ", 1},   {"RIVIERE ", 2},   {"ROUTENAT", 3},    {"VILLE   ", 1}, {"frontier", 1},
    {"roadcode", 205}, {"towncode", 101}, {"rivercode", 200}, {"unknown", 0},
};

// A text shorter than the prefix does not match; starting at position 0 is valid even for an empty
// text.
bool Begins(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Packs four characters into one integer in the machine's byte order, so the number differs
// between byte orders although the characters are the same. The caller must supply four readable
// bytes.
int32_t Word(const char* four) {
    int32_t value;
    std::memcpy(&value, four, 4);
    return value;
}

} // namespace

// Reports no failure: it returns at the first record that cannot be kept, before the code table is
// filled. FrenchCode then starts from an empty table and gives 0 for each name.
void dlgmap::ReadFrenchHeader() {
    if (!ReadKeptRecord())
        return;
    // This leading record is optional; when present, one more is read so that the six below count
    // from the same place.
    if (std::strncmp(record_.c_str(), " $$$$", 5) == 0 && !ReadKeptRecord())
        return;
    for (int i = 0; i < 6; ++i)
        if (!ReadKeptRecord())
            return;
    // Without COORD here the header is the long form, with ten more records, the fourth of which
    // holds the zone. A zone below 99 selects Cartesian unless a mode was given; 99 or more leaves
    // the mode alone.
    if (std::strncmp(record_.c_str() + 2, "COORD", 5) != 0) {
        for (int i = 0; i < 4; ++i)
            if (!ReadKeptRecord())
                return;
        int32_t zone = 0;
        if (ReadInt(4, 5, zone) == 0 && zone < 99 && !modeGiven_)
            mode_ = MapCartesian;
        for (int i = 0; i < 6; ++i)
            if (!ReadKeptRecord())
                return;
    }
    for (int i = 0; i < 5; ++i)
        if (!ReadKeptRecord())
            return;
    // A fresh table for each header, without the names that FrenchCode added for an earlier one.
    frenchCodes_ = std::make_unique<ssAssocArray<ssString, int>>(512);
    for (const CodeEntry& entry : kFrenchCodes)
        (*frenchCodes_)[ssString(entry.key)] = entry.value;
}

// The table value of a name or code; one not in the table joins it with 0.
int32_t dlgmap::FrenchCode(const std::string& key) {
    if (!frenchCodes_)
        frenchCodes_ = std::make_unique<ssAssocArray<ssString, int>>(512);
    const ssString text(key.c_str());
    if (auto* entry = frenchCodes_->FindEntry(text))
        return entry->value;
    (*frenchCodes_)[text] = 0;
    return 0;
}

// Reads one element: a section heading if there is one, the element heading, the record with name
// and code, the count and then the pairs.
int dlgmap::ReadFrenchSegment(MapSegmentD& segment) {
    if (ReadRecord() != std::ios::goodbit)
        return MapReadFailed;
    // A section heading takes three more records whichever branch is used, and the third must be
    // the element heading tested below. After "  FIL" the second holds the number of elements to
    // add; otherwise it is passed over.
    if (std::strncmp(record_.c_str(), " *", 2) == 0) {
        if (ReadRecord() != std::ios::goodbit)
            return MapReadFailed;
        if (std::strncmp(record_.c_str(), "  FIL", 5) == 0) {
            if (ReadRecord() != std::ios::goodbit)
                return MapReadFailed;
            int32_t added = 0;
            // The comparison is made by subtraction, since the sum itself could overflow; a total
            // too large stays at INT32_MAX.
            if (ReadInt(2, 5, added) == 0 && added > 0)
                segmentCount_ =
                    added > INT32_MAX - segmentCount_ ? INT32_MAX : segmentCount_ + added;
        } else if (ReadRecord() != std::ios::goodbit) {
            return MapReadFailed;
        }
        if (ReadRecord() != std::ios::goodbit)
            return MapReadFailed;
    }
    if (std::strncmp(record_.c_str(), "  E", 3) != 0) {
        std::printf("\n\n%s\n%s\n%s%s%s\n",
                    "Failure in dlgmap.  Expected a French_ascii file format",
                    "Expected a field ELEMENT NUMERO as a segment list header", " FOUND #",
                    record_.c_str(), "#");
        ReadRecord();
        return MapReadFrench;
    }
    if (ReadRecord() != std::ios::goodbit)
        return MapReadFailed;
    std::string name;
    std::string code;
    ReadText(3, 10, name);
    ReadText(12, 19, code);
    // Both must have exactly eight characters: the branch for numbers below reads bytes at fixed
    // offsets up to the eighth.
    name.resize(8, ' ');
    code.resize(8, ' ');
    // A name that starts with a letter is turned into table values. "N00" with the code "rn"
    // becomes "unknown" and "roadcode", stored as 0 and 205.
    if (!(name[0] >= '0' && name[0] <= '9')) {
        if (Begins(name, "VILLE"))
            code = "towncode";
        if (Begins(name, "N00"))
            name = "unknown";
        if (Begins(name, "RIVIERE"))
            code = "rivercode";
        if (Begins(code, "rn") || Begins(code, "nat"))
            code = "roadcode";
        segment.attributes.push_back({FrenchCode(name), FrenchCode(code)});
    } else {
        // A numeric name is stored as raw characters in two attribute pairs. "12345678" with code
        // "ABCDEFGH" gives "123 " and "4567", then "ABCD" and "EFGH"; the eighth character of the
        // name is not stored.
        char first[4] = {name[0], name[1], name[2], ' '};
        segment.attributes.push_back({Word(first), Word(name.c_str() + 3)});
        segment.attributes.push_back({Word(code.c_str()), Word(code.c_str() + 4)});
    }
    if (ReadRecord() != std::ios::goodbit)
        return MapReadFailed;
    int32_t points = 0;
    ReadInt(2, 5, points);
    // The count comes from the file, so it has to pass this check before it sizes the reserve and
    // the loop.
    if (CheckCount(points, kMapMaxPoints) != 0)
        return MapReadBadData;
    // The record layout for ReadPair: eight fields of nine columns, so four pairs in 72 columns.
    // valuesLeft_ is cleared before and after the loop so that nothing left in one element's last
    // record is taken for the next.
    valuesPerRecord_ = 8;
    fieldWidth_ = 9;
    attributeWidth_ = 8;
    attributeValuesPerRecord_ = 2;
    valuesLeft_ = 0;
    segment.points.reserve(static_cast<size_t>(points));
    for (int32_t i = 0; i < points; ++i) {
        double first = 0.0;
        double second = 0.0;
        const int result = ReadPair(first, second);
        if (result != 0)
            return result;
        MapPoint<double> point;
        // Cartesian kilometres become metres with x moved by 200, so (1.5, 2) gives (1300, 2000).
        // Otherwise the pair goes on in kilometres, which lambert_ has to be set up for, and comes
        // back as longitude in x and latitude in y.
        if (mode_ == MapCartesian)
            point = {first * 1000.0 - 200.0, second * 1000.0};
        else
            lambert_->Inverse(first, second, point.x, point.y);
        segment.points.push_back(point);
    }
    valuesLeft_ = 0;
    return 0;
}
