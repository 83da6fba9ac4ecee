// The DLG optional format: 80-column records, a header with the reference
// system and the file-to-ground transformation, then line records each
// followed by its coordinate pairs and attribute pairs.
#include "maplib/dlgmap.h"
#include "ssclib/angles.h"

#include <climits>

// Any result but 0 makes Open mark the file unusable. A field that does not parse comes back from
// ReadInt as 0, so the tests below run on that value.
int dlgmap::ReadDlgHeader() {
    for (int i = 0; i < 4; ++i)
        if (!ReadKeptRecord())
            return -1;
    ReadInt(7, 12, referenceSystem_);
    // System 9 ends the header after four records. transform_ keeps its initial identity values,
    // and ReadDlgSegment hands such points out in the file's own units.
    if (referenceSystem_ == 9) {
        if (!modeGiven_)
            mode_ = MapCartesian;
        ReadInt(19, 24, segmentCount_);
        // More lines than the rest of the file has records for refuses it.
        if (segmentCount_ < 0 || segmentCount_ > Remaining())
            return -2;
        return 0;
    }
    if (referenceSystem_ == 7 && !modeGiven_)
        mode_ = MapCartesian;
    if (referenceSystem_ != 0 && referenceSystem_ != 3 && referenceSystem_ != 7 &&
        referenceSystem_ != 8)
        return -2;
    ReadInt(13, 18, zone_);
    ReadInt(55, 60, controlPoints_);
    ReadInt(61, 66, categories_);
    for (int i = 0; i < 5; ++i)
        if (!ReadKeptRecord())
            return -1;
    if (!ReadKeptRecord())
        return -1;
    // Exponents written as 0.1D+01 become 0.1E+01 before the four fields are parsed. The copy in
    // headerRecords_ was taken earlier and keeps its D.
    for (size_t i = 0; i < record_.size() && record_[i] != '\0'; ++i)
        if (record_[i] == 'D')
            record_[i] = 'E';
    ReadDouble(1, 18, transform_[0]);
    ReadDouble(19, 36, transform_[1]);
    ReadDouble(37, 54, transform_[2]);
    ReadDouble(55, 72, transform_[3]);
    for (int32_t i = 0; i < controlPoints_; ++i)
        if (!ReadKeptRecord())
            return -1;
    if (categories_ != 1)
        return 0;
    if (!ReadKeptRecord())
        return -1;
    ReadInt(31, 36, nodeCount_);
    ReadInt(63, 68, segmentCount_);
    ReadInt(47, 52, areaCount_);
    if (segmentCount_ < 0 || segmentCount_ > Remaining())
        return -2;
    // Node and area lists are read past: a record with the count n of its
    // references, then ceil(n / 12) records of them.
    for (int32_t node = 0; node < nodeCount_; ++node) {
        if (ReadRecord() != std::ios::goodbit)
            return -1;
        int32_t n = 0;
        ReadInt(37, 42, n);
        // Rounds up to whole records: n = 12 gives 23 / 12 = 1 and n = 13 gives 24 / 12 = 2. The
        // sum is made in 64 bits so that a count near the int32_t limit cannot wrap.
        const int64_t records = n > 0 ? (static_cast<int64_t>(n) + 11) / 12 : 0;
        for (int64_t r = 0; r < records; ++r)
            if (ReadRecord() != std::ios::goodbit)
                return -1;
    }
    for (int32_t area = 0; area < areaCount_; ++area) {
        if (ReadRecord() != std::ios::goodbit)
            return -1;
        int32_t n = 0;
        int32_t extra = 0;
        ReadInt(37, 42, n);
        ReadInt(49, 54, extra);
        int64_t records = n > 0 ? (static_cast<int64_t>(n) + 11) / 12 : 0;
        // A nonzero value in columns 49 to 54 stands for one more record, so n = 13 with extra = 1
        // passes over three.
        if (extra != 0)
            ++records;
        for (int64_t r = 0; r < records; ++r)
            if (ReadRecord() != std::ios::goodbit)
                return -1;
    }
    return 0;
}

int dlgmap::ReadDlgSegment(MapSegmentD& segment) {
    if (ReadRecord() != std::ios::goodbit)
        return MapReadFailed;
    if (record_[0] != 'L')
        return MapReadBadData;
    int32_t points = 0;
    int32_t attributes = 0;
    ReadInt(43, 48, points);
    ReadInt(49, 54, attributes);
    if (CheckCount(points, kMapMaxPoints) != 0 || CheckCount(attributes, INT32_MAX) != 0)
        return MapReadBadData;
    segment.points.reserve(static_cast<size_t>(points));
    // Makes the first ReadPair fetch a new record instead of going on in the line record just
    // parsed.
    valuesLeft_ = 0;
    const double a1 = transform_[0];
    const double a2 = transform_[1];
    const double a3 = transform_[2];
    const double a4 = transform_[3];
    for (int32_t i = 0; i < points; ++i) {
        double x = 0.0;
        double y = 0.0;
        const int result = ReadPair(x, y);
        if (result != 0)
            return result;
        // A scale and rotation by a1 and a2, then a shift by a3 and a4. With (2, 1, 500, 1000) the
        // point (10, 20) becomes x = 20 + 20 + 500 = 540 and y = 40 - 10 + 1000 = 1030.
        const double groundX = x * a1 + y * a2 + a3;
        const double groundY = y * a1 - x * a2 + a4;
        MapPoint<double> point{x, y};
        // Systems 7 and 9 take the default branch and keep the untransformed x and y set above;
        // the ground values are used for the other systems only.
        switch (referenceSystem_) {
        case 0:
            // The UTM inverse takes the northing first, so groundY goes before groundX here,
            // unlike in the Albers call.
            utm_->Inverse(groundY, groundX, point.x, point.y);
            break;
        case 3:
            albers_->Inverse(groundX, groundY, point.x, point.y);
            break;
        case 8:
            point = {groundX * kRadiansPerDegree, groundY * kRadiansPerDegree};
            break;
        default:
            break;
        }
        segment.points.push_back(point);
    }
    // Attribute pairs start on a record of their own, so whatever is left of the last coordinate
    // record is dropped.
    valuesLeft_ = 0;
    // The count is bounded only by the file size, so the reservation stops at 4096 pairs and the
    // vector grows beyond that as pairs are really read.
    segment.attributes.reserve(static_cast<size_t>(std::min<int32_t>(attributes, 4096)));
    for (int32_t i = 0; i < attributes; ++i) {
        int32_t a = 0;
        int32_t b = 0;
        const int result = ReadIntPair(a, b);
        if (result != 0)
            return result;
        segment.attributes.push_back({a, b});
    }
    valuesLeft_ = 0;
    return 0;
}
