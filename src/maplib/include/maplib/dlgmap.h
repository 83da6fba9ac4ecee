#pragma once

#include "maplib/map_projections.h"

#include "ssclib/assoc_array.h"
#include "ssclib/ss_string.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// The background-map reader. One dlgmap opens one map file, recognises its
// layout from its first bytes, reads its header, makes one pass over the file
// to count its line segments and find their extent, and then hands the
// segments out one by one, each as a list of (x, y) points with a list of
// attribute pairs. Coordinates come out Cartesian (the file's own units) or
// spherical (longitude and latitude in radians); projected grids are turned
// into longitude and latitude by the built-in inverse projections.
//
// The reader is an input file stream: its state after each read tells success
// (any state but good is a failure), and the caller reads segments until the
// state fails.

// Layouts of map files.
enum MapFileKind : int32_t {
    MapBinarySegments = 0, // first byte 0
    MapNewMapFloat = 1,    // "{NEWMAP}" with float points and attributes
    MapNewMapDouble = 2,   // "{NEWMAP}" with double points and attributes
    MapNewMapOther = 3,    // "{NEWMAP}" kind 3: no point layout is defined
    MapDlg = 4,            // DLG optional format, 80-column records
    MapFrenchAscii = 5,    // French ASCII line format
    MapUnusable = 6,       // a header that could not be parsed
    MapDxf = 7,            // DXF release 12
    MapPointList = 8,      // a plain list of points
};

// Coordinate modes.
enum MapCoordinateMode : int32_t {
    MapCartesian = 0,
    MapSpherical = 1,
};

// Results of ReadSegment besides 0 (success).
enum MapReadResult : int {
    MapReadOk = 0,
    MapReadEnd = 1,        // DXF "EOF" met: no points
    MapReadFailed = -1,    // a failed read
    MapReadBadData = -2,   // bad record, count out of range, data ended inside a record
    MapReadFrench = -10,   // not the French layout where it was expected
    MapReadNoSpace = -100, // the point array could not be allocated
    MapReadDxfX = -800,    // DXF: expected an x group
    MapReadDxfY = -810,    // DXF: expected a y group
    MapReadDxfArc = -811,  // DXF: circle or arc groups out of order
};

template <class T> struct MapPoint {
    T x = 0;
    T y = 0;
};

struct MapAttribute {
    int32_t first = 0;
    int32_t second = 0;
};

// One segment handed out. The caller owns the arrays; handing the record
// back in frees what it still holds first.
template <class T> struct MapSegmentOf {
    std::vector<MapPoint<T>> points;
    std::vector<MapAttribute> attributes;

    int32_t PointCount() const { return static_cast<int32_t>(points.size()); }
    int32_t AttributeCount() const { return static_cast<int32_t>(attributes.size()); }
    void Free() {
        points = {};
        attributes = {};
    }
};
using MapSegment = MapSegmentOf<float>;
using MapSegmentD = MapSegmentOf<double>;

// A DXF layer of the file's layer table.
struct DxfLayer {
    std::string name; // at most 63 characters
    int32_t colour = 0;
    int32_t secondColour = 0;
};

// Points a segment has room for, besides the DXF limits.
inline constexpr int32_t kMapMaxPoints = 10000;
// Points of one DXF polyline segment; a longer polyline goes on in the next.
inline constexpr int32_t kDxfMaxPoints = 9999;

class dlgmap : public std::ifstream {
public:
    // Opens the file and prepares it: detects its layout, reads its header
    // and runs the extent pass. A given coordinate mode is never changed by
    // detection. A file that cannot be opened leaves the stream failed and
    // nothing else set up. Throws dlgmap_Alloc when memory runs out.
    explicit dlgmap(const char* fileName);
    dlgmap(const char* fileName, MapCoordinateMode mode);
    ~dlgmap() override;
    dlgmap(const dlgmap&) = delete;
    dlgmap& operator=(const dlgmap&) = delete;

    // Reads the next segment into the record (float points); 0 on success,
    // otherwise a MapReadResult, with the record emptied.
    int ReadSegment(MapSegment& segment);
    int ReadSegment(MapSegmentD& segment);
    // Reads one record into the record buffer; returns the stream state.
    std::ios_base::iostate ReadRecord();

    // Column readers of the current record, columns counted from 1; the end
    // column bounds the field. A field wider than 80 columns, or ending before
    // it starts, or holding no number, gives 0 and -1; else 0.
    int ReadInt(int first, int last, int32_t& value) const;
    int ReadDouble(int first, int last, double& value) const;
    // Copies columns first..last (at most 80 characters) into text.
    int ReadText(int first, int last, std::string& text) const;

    int32_t Kind() const { return kind_; }
    MapCoordinateMode Mode() const { return mode_; }
    bool IsCartesian() const { return mode_ == MapCartesian; }
    int32_t SegmentCount() const { return segmentCount_; }
    double North() const { return north_; }
    double South() const { return south_; }
    double East() const { return east_; }
    double West() const { return west_; }
    // The 40-character title; the top bit of its first byte is set when the
    // coordinates are Cartesian.
    const char* Title() const { return title_; }
    // A header record kept while the header was read (80 characters), or
    // null for an index outside them.
    const char* HeaderRecord(int index) const;
    int HeaderRecordCount() const { return static_cast<int>(headerRecords_.size()); }
    const std::vector<DxfLayer>& Layers() const { return layers_; }
    // DLG header values.
    int32_t Zone() const { return zone_; }
    const double* Transform() const { return transform_; }
    // The current record (padded with blanks to 80 characters).
    const char* Record() const { return record_.data(); }

private:
    struct DxfGroup {
        int kind = 0; // DxfGroupKind
        int code = -1;
        std::string value;
        int64_t start = 0; // file position of the code line
    };
    struct DxfContinuation {
        bool pending = false;
        bool closed = false;
        int entity = 0;
        MapAttribute attribute;
        MapPoint<double> first;
        MapPoint<double> last;
    };

    void Open(const char* fileName, bool modeGiven, MapCoordinateMode mode);
    int DetectKind();
    void ReadNewMapHeader();
    void ExtentPass();
    void ResetExtent(double& north, double& south, double& east, double& west) const;
    int ReadSegmentD(MapSegmentD& segment);

    // Reading the file.
    int64_t Remaining();
    bool ReadBytes(void* data, size_t size);
    // The next byte, or end of file (also after a failed read).
    int NextByte();
    bool ReadBigInt32(int32_t& value);
    bool ReadLine(size_t limit, std::string& line, bool& complete);
    void SeekTo(int64_t position);
    void KeepHeaderRecord();
    bool ReadKeptRecord();

    // Binary segments.
    int ReadBinarySegment(MapSegmentD& segment);
    // Column pairs of text layouts: coordinates, and the integer pairs of attributes.
    int ReadPair(double& x, double& y);
    int ReadIntPair(int32_t& a, int32_t& b);
    // The next pair of values `width` columns wide from records of `valuesPerRecord` values
    // (blank-separated in text mode); a new record's 'D' exponent letters read as 'E', and
    // French records keep two columns between pairs.
    template <class Number>
    int ReadColumnPair(Number& a, Number& b, int width, int valuesPerRecord);
    int CheckCount(int32_t count, int32_t limit);
    // DLG.
    int ReadDlgHeader();
    int ReadDlgSegment(MapSegmentD& segment);
    // French.
    void ReadFrenchHeader();
    int ReadFrenchSegment(MapSegmentD& segment);
    int32_t FrenchCode(const std::string& key);
    // Point lists.
    int ReadPointListSegment(MapSegmentD& segment);
    // DXF.
    void BuildDxfTables();
    int DxfKeyword(const std::string& value) const;
    bool NextGroup(DxfGroup& group);
    void PushBack(const DxfGroup& group);
    int ReadDxfHeader();
    int ReadDxfSegment(MapSegmentD& segment);
    int ReadDxfPoints(MapSegmentD& segment, int entity, bool closed);
    int ReadDxfArc(MapSegmentD& segment, int entity);
    MapAttribute LayerColours(const std::string& name) const;
    DxfLayer& LayerAt(size_t index);
    void StorePoint(MapSegmentD& segment, double x, double y);

    int32_t kind_ = MapUnusable;
    MapCoordinateMode mode_ = MapSpherical;
    bool modeGiven_ = false;
    int textMode_ = 0;
    std::string record_;
    int recordLength_ = 0;
    int recordCounter_ = 0;
    int64_t position_ = 0;
    int64_t fileSize_ = 0;
    std::vector<std::string> headerRecords_;
    char title_[41] = {};

    int32_t referenceSystem_ = 0;
    int32_t zone_ = 0;
    int32_t controlPoints_ = 0;
    int32_t categories_ = 0;
    int32_t nodeCount_ = 0;
    int32_t areaCount_ = 0;
    double transform_[4] = {1.0, 0.0, 0.0, 0.0};

    int32_t segmentCount_ = 0;
    double north_ = 0, south_ = 0, east_ = 0, west_ = 0;
    double segNorth_ = 0, segSouth_ = 0, segEast_ = 0, segWest_ = 0;

    // Column-reader state of fixed-column records.
    int valuesLeft_ = 0;
    int column_ = 0;
    int valuesPerRecord_ = 6;
    int attributeValuesPerRecord_ = 12;
    int fieldWidth_ = 12;
    int attributeWidth_ = 6;

    // DXF tables and state.
    std::vector<DxfLayer> layers_;
    std::vector<unsigned char> groupTable_;
    int keywordIndex_[256] = {};
    bool pushedBack_ = false;
    DxfGroup pushed_;
    DxfContinuation continuation_;

    std::unique_ptr<ssAssocArray<ssString, int>> frenchCodes_;

    std::unique_ptr<AlbersInverse_c> albers_;
    std::unique_ptr<UtmInverse_c> utm_;
    std::unique_ptr<LambertInverse_c> lambert_;
    std::unique_ptr<char[]> streamBuffer_;
};
