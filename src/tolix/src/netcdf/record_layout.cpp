// Where a classic-format netCDF file's records lie, laid out from its header
// as netCDF lays them out.
#include "tolix/record_layout.h"

#include <sys/stat.h>

#include <vector>

#include "errors/checked_count.h"
#include "netcdf/classic_header.h"

namespace {

// The header of the regular file open as `fd`, where it is whole and of a form that is read.
std::optional<TXClassicHeader> WholeHeaderOf(int fd) {
    struct stat status;
    // The header is walked against the file's size, so only a regular file will do.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::optional<TXClassicHeader> header =
        TXWalkClassicHeader(fd, static_cast<uint64_t>(status.st_size));
    if (!header || !header->whole || header->refused)
        return std::nullopt;
    return header;
}

} // namespace

// The offset just past the last value of a record numbered from 0, or nothing on overflow. With
// begin 100, size 16 and dataEnd 14, record 2 ends at 100 + 32 + 14 = 146.
std::optional<int64_t> TXRecordLayout::EndOf(int64_t record) const {
    const std::optional<int64_t> skipped = txCheckedProduct({record, size});
    int64_t end = 0;
    if (!skipped || __builtin_add_overflow(begin, *skipped, &end) ||
        __builtin_add_overflow(end, dataEnd, &end))
        return std::nullopt;
    return end;
}

// Collects the record variables in header order, then derives the records' start, their stride and
// the end of the values within one. Gives nothing for a header that cannot be laid out, and for a
// file without record variables.
std::optional<TXRecordLayout> TXReadRecordLayout(int fd) {
    const std::optional<TXClassicHeader> header = WholeHeaderOf(fd);
    if (!header)
        return std::nullopt;

    // Of each record variable (its first dimension the record dimension): the
    // offset of its first value, its bytes in one record and those bytes
    // padded to four, as a record lays them out.
    struct RecordVariable {
        int64_t begin;
        int64_t bytes;
        int64_t padded;
    };
    std::vector<RecordVariable> recordVariables;
    const std::vector<uint64_t>& lengths = header->dimensionLengths;
    for (const TXClassicHeader::Variable& variable : header->variables) {
        const uint64_t typeSize = TXClassicTypeSize(variable.type);
        if (typeSize == 0)
            return std::nullopt;
        std::optional<int64_t> bytes = static_cast<int64_t>(typeSize);
        for (size_t d = 0; d < variable.dimensions.size(); ++d) {
            const uint64_t id = variable.dimensions[d];
            if (id >= lengths.size() || lengths[id] > static_cast<uint64_t>(INT64_MAX))
                return std::nullopt;
            // The record dimension is stored with length 0; multiplying by it would make the
            // variable's size 0.
            if (d == 0 && lengths[id] == 0)
                continue; // the record dimension
            if (bytes)
                bytes = txCheckedProduct({*bytes, static_cast<int64_t>(lengths[id])});
        }
        const bool isRecord =
            !variable.dimensions.empty() && lengths[variable.dimensions.front()] == 0;
        // Fixed variables leave here before the overflow check, so a product too large for one of
        // them does not refuse the record layout.
        if (!isRecord)
            continue;
        // The margin of 3 keeps the rounding below from overflowing: 6 bytes become (6 + 3) / 4 *
        // 4 = 8, while 8 stay 8.
        if (!bytes || *bytes > INT64_MAX - 3 || variable.begin > static_cast<uint64_t>(INT64_MAX))
            return std::nullopt;
        recordVariables.push_back(
            {static_cast<int64_t>(variable.begin), *bytes, (*bytes + 3) / 4 * 4});
    }
    if (recordVariables.empty())
        return std::nullopt;

    // A record holds each record variable's padded values in turn; the
    // records of a lone record variable follow one another without padding.
    TXRecordLayout layout;
    layout.begin = recordVariables.front().begin;
    for (const RecordVariable& variable : recordVariables)
        if (__builtin_add_overflow(layout.size, variable.padded, &layout.size))
            return std::nullopt;
    // The sum equals the last padded size when that variable is alone, or the others take no
    // bytes; three shorts then step by 6 bytes, not 8.
    if (layout.size == recordVariables.back().padded)
        layout.size = recordVariables.back().bytes;
    for (const RecordVariable& variable : recordVariables) {
        int64_t end = 0;
        // Offsets are counted from the first record variable in the header, so one that lies
        // before it is refused.
        if (variable.begin < layout.begin ||
            __builtin_add_overflow(variable.begin - layout.begin, variable.bytes, &end))
            return std::nullopt;
        // Padding after the last value is left out: a double at offset 0 and three shorts at 8
        // give dataEnd 14 in a record of 16.
        if (end > layout.dataEnd)
            layout.dataEnd = end;
    }
    return layout;
}

// The highest offset past a fixed variable's values, whatever their order in the file: five 4-byte
// values at 200 end at 220. A variable without dimensions counts as one value. Nothing is returned
// both for a refused header and for a file without fixed variables.
std::optional<int64_t> TXReadFixedDataEnd(int fd) {
    const std::optional<TXClassicHeader> header = WholeHeaderOf(fd);
    if (!header)
        return std::nullopt;
    const std::vector<uint64_t>& lengths = header->dimensionLengths;
    std::optional<int64_t> end;
    for (const TXClassicHeader::Variable& variable : header->variables) {
        if (!variable.dimensions.empty() && variable.dimensions.front() < lengths.size() &&
            lengths[variable.dimensions.front()] == 0)
            continue; // a record variable
        const uint64_t typeSize = TXClassicTypeSize(variable.type);
        if (typeSize == 0 || variable.begin > static_cast<uint64_t>(INT64_MAX))
            return std::nullopt;
        std::optional<int64_t> bytes = static_cast<int64_t>(typeSize);
        for (const uint64_t id : variable.dimensions) {
            if (id >= lengths.size() || lengths[id] > static_cast<uint64_t>(INT64_MAX))
                return std::nullopt;
            if (bytes)
                bytes = txCheckedProduct({*bytes, static_cast<int64_t>(lengths[id])});
        }
        int64_t last = 0;
        if (!bytes || __builtin_add_overflow(static_cast<int64_t>(variable.begin), *bytes, &last))
            return std::nullopt;
        if (!end || last > *end)
            end = last;
    }
    return end;
}

// Here records is a count, not an index as in TXRecordLayout: the last one starts records - 1
// strides in. With begin 100, recordSize 16 and 6 bytes, 3 records end at 100 + 32 + 6 = 138. For
// a fixed variable the count adds nothing.
std::optional<int64_t> TXValueLayout::EndOf(int id, int64_t records) const {
    if (id < 0 || static_cast<size_t>(id) >= variables.size() || records < 0)
        return std::nullopt;
    const Variable& variable = variables[static_cast<size_t>(id)];
    if (variable.record && records == 0)
        return variable.begin;
    const std::optional<int64_t> skipped =
        variable.record ? txCheckedProduct({records - 1, recordSize}) : 0;
    int64_t end = 0;
    if (!skipped || __builtin_add_overflow(variable.begin, *skipped, &end) ||
        __builtin_add_overflow(end, variable.bytes, &end))
        return std::nullopt;
    return end;
}

// Variables are kept in header order and a bad one refuses the whole file, so an index in the
// result is the netCDF variable id that EndOf takes. A file without variables gives an empty
// layout.
std::optional<TXValueLayout> TXReadValueLayout(int fd) {
    const std::optional<TXClassicHeader> header = WholeHeaderOf(fd);
    if (!header)
        return std::nullopt;
    const std::vector<uint64_t>& lengths = header->dimensionLengths;
    TXValueLayout layout;
    int recordVariables = 0;
    int64_t lastBytes = 0;
    for (const TXClassicHeader::Variable& stored : header->variables) {
        const uint64_t typeSize = TXClassicTypeSize(stored.type);
        if (typeSize == 0 || stored.begin > static_cast<uint64_t>(INT64_MAX))
            return std::nullopt;
        TXValueLayout::Variable variable;
        variable.begin = static_cast<int64_t>(stored.begin);
        // A first id outside the table counts as no record dimension here, so the loop below meets
        // it and refuses the file.
        variable.record = !stored.dimensions.empty() &&
                          stored.dimensions.front() < lengths.size() &&
                          lengths[stored.dimensions.front()] == 0;
        std::optional<int64_t> bytes = static_cast<int64_t>(typeSize);
        for (size_t d = variable.record ? 1 : 0; d < stored.dimensions.size(); ++d) {
            const uint64_t id = stored.dimensions[d];
            if (id >= lengths.size() || lengths[id] > static_cast<uint64_t>(INT64_MAX))
                return std::nullopt;
            if (bytes)
                bytes = txCheckedProduct({*bytes, static_cast<int64_t>(lengths[id])});
        }
        if (!bytes || *bytes > INT64_MAX - 3)
            return std::nullopt;
        variable.bytes = *bytes;
        if (variable.record) {
            // A record holds each record variable's values padded to four bytes; the records of
            // a lone record variable follow one another without padding.
            lastBytes = *bytes;
            if (__builtin_add_overflow(layout.recordSize, (*bytes + 3) / 4 * 4, &layout.recordSize))
                return std::nullopt;
            ++recordVariables;
        }
        layout.variables.push_back(variable);
    }
    // Until now recordSize holds the padded size; a lone variable's stride is its unpadded one.
    if (recordVariables == 1)
        layout.recordSize = lastBytes;
    return layout;
}
