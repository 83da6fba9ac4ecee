#pragma once

// The definitions of writing, reading and checking a record of the link (declared in
// record_layout.h), and the checks of a field list made when they are compiled: a list that
// leaves a member out, puts a field beyond the record's size or lets two fields overlap does not
// compile. They are compiled once per record in the link's own sources (QUOR_RECORD_CODEC), and
// included by those and by the tests that read the layouts; other units only declare them.

#include "link/field_range.h"
#include "link/record_layout.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace record_layout {

// ---- Checks made when a record's layout is used ----------------------------------------------

// Any member: counts the members of an aggregate by how many it can be initialised from.
struct AnyMember {
    template <class T> operator T() const;
};

template <class T, size_t... I> constexpr bool BracedFrom(std::index_sequence<I...>) {
    return requires {
        T{(static_cast<void>(I), AnyMember{})...};
    };
}

template <class T, size_t N = 0> constexpr size_t MemberCount() {
    if constexpr (N > 64 || !BracedFrom<T>(std::make_index_sequence<N + 1>()))
        return N;
    else
        return MemberCount<T, N + 1>();
}

// Whether there are as many fields as members, every field lies inside `size` bytes, texts name
// their size, and no two fields that always travel overlap.
template <class Record> constexpr bool LayoutIsSound(int32_t size) {
    constexpr auto fields = Record::Fields();
    constexpr size_t count = std::tuple_size_v<decltype(fields)>;
    if (MemberCount<Record>() != count)
        return false;
    bool sound = true;
    std::array<int32_t, count + 1> starts{};
    std::array<int32_t, count + 1> ends{};
    std::array<bool, count + 1> conditional{};
    size_t index = 0;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    if (field.size <= 0 || field.offset < 0 || field.offset + field.size > size)
                        sound = false;
                    if (field.packed > field.size)
                        sound = false;
                    starts[index] = field.offset;
                    ends[index] = field.offset + field.size;
                    conditional[index] = field.when.member != nullptr;
                    ++index;
                }(),
                ...);
        },
        fields);
    for (size_t a = 0; a < count; ++a)
        for (size_t b = a + 1; b < count; ++b)
            if (!conditional[a] && !conditional[b] && starts[a] < ends[b] && starts[b] < ends[a])
                sound = false;
    return sound;
}

// Whether the layouts of every record of a list (a std::tuple of records) are sound.
template <class... Records> constexpr bool AllLayoutsSound(const std::tuple<Records...>*) {
    return (LayoutIsSound<Records>(SizeOf<Records>()) && ...);
}

// ---- Reading and writing ---------------------------------------------------------------------

// A field outside the bytes handed is a programming error: it aborts, as the frame's own
// accessors do.
inline void CheckPlace(size_t available, int32_t offset, int32_t size) {
    if (offset < 0 || size < 0 ||
        static_cast<size_t>(offset) + static_cast<size_t>(size) > available) {
        std::fprintf(stderr,
                     "record layout: a field of %d bytes at offset %d lies outside %zu bytes\n",
                     size, offset, available);
        std::abort();
    }
}

template <class Member>
void WriteValue(const Member& value, std::span<unsigned char> bytes, int32_t offset, int32_t size,
                int32_t packed) {
    if constexpr (std::is_arithmetic_v<Member>) {
        CheckPlace(bytes.size(), offset, size);
        std::memcpy(bytes.data() + offset, &value, sizeof value);
    } else if constexpr (std::is_same_v<Member, std::string>) {
        CheckPlace(bytes.size(), offset, size);
        // Up to the first zero character, at most `packed` of them; zero to the field's end.
        const size_t length = std::min(std::strlen(value.c_str()), static_cast<size_t>(packed));
        std::memcpy(bytes.data() + offset, value.data(), length);
        std::memset(bytes.data() + offset + length, 0, static_cast<size_t>(size) - length);
    } else if constexpr (NestedRecord<Member>) {
        Write(value, bytes, offset);
    } else if constexpr (std::is_arithmetic_v<typename Member::value_type>) {
        CheckPlace(bytes.size(), offset, size);
        std::memcpy(bytes.data() + offset, value.data(), sizeof value);
    } else {
        constexpr int32_t step = WidthOf<typename Member::value_type>();
        for (size_t i = 0; i < value.size(); ++i)
            WriteValue(value[i], bytes, offset + step * static_cast<int32_t>(i), step, 0);
    }
}

template <class Member>
void ReadValue(Member& value, std::span<const unsigned char> bytes, int32_t offset, int32_t size) {
    if constexpr (std::is_arithmetic_v<Member>) {
        CheckPlace(bytes.size(), offset, size);
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    } else if constexpr (std::is_same_v<Member, std::string>) {
        CheckPlace(bytes.size(), offset, size);
        const auto* field = reinterpret_cast<const char*>(bytes.data() + offset);
        const auto* end =
            static_cast<const char*>(std::memchr(field, 0, static_cast<size_t>(size)));
        value.assign(field, end != nullptr ? end : field + size);
    } else if constexpr (NestedRecord<Member>) {
        value = Read<Member>(bytes, offset);
    } else if constexpr (std::is_arithmetic_v<typename Member::value_type>) {
        CheckPlace(bytes.size(), offset, size);
        std::memcpy(value.data(), bytes.data() + offset, sizeof value);
    } else {
        constexpr int32_t step = WidthOf<typename Member::value_type>();
        for (size_t i = 0; i < value.size(); ++i)
            ReadValue(value[i], bytes, offset + step * static_cast<int32_t>(i), step);
    }
}

// A record's fields as a constant: the conditions the writes and reads test are then known where
// they are compiled, and a field without one costs no test.
template <class Record> inline constexpr auto kFieldsOf = Record::Fields();

template <class Record>
void Write(const Record& record, std::span<unsigned char> bytes, int32_t offset) {
    static_assert(LayoutIsSound<Record>(SizeOf<Record>()), "a field list that does not fit");
    std::apply(
        [&](const auto&... field) {
            ((field.when.Holds(record) ? WriteValue(record.*field.member, bytes,
                                                    offset + field.offset, field.size, field.packed)
                                       : void()),
             ...);
        },
        kFieldsOf<Record>);
}

template <class Record> Record Read(std::span<const unsigned char> bytes, int32_t offset) {
    static_assert(LayoutIsSound<Record>(SizeOf<Record>()), "a field list that does not fit");
    Record record{};
    std::apply(
        [&](const auto&... field) {
            ((field.when.Holds(record)
                  ? ReadValue(record.*field.member, bytes, offset + field.offset, field.size)
                  : void()),
             ...);
        },
        kFieldsOf<Record>);
    return record;
}

// ---- Ranges ----------------------------------------------------------------------------------

template <class Member>
std::optional<FieldFault> MemberOutOfRange(const Member& value, const std::string& name,
                                           const field_range::Range& range);

template <class Record> std::optional<FieldFault> FirstOutOfRange(const Record& record) {
    std::optional<FieldFault> fault;
    std::apply(
        [&](const auto&... field) {
            ((fault || !field.when.Holds(record)
                  ? void()
                  : void(fault = MemberOutOfRange(record.*field.member, field.name, field.range))),
             ...);
        },
        kFieldsOf<Record>);
    return fault;
}

template <class Member>
std::optional<FieldFault> MemberOutOfRange(const Member& value, const std::string& name,
                                           const field_range::Range& range) {
    if constexpr (std::is_arithmetic_v<Member>) {
        if (field_range::Judge(range, value) == field_range::Verdict::Taken)
            return std::nullopt;
        return FieldFault{name, field_range::ValueText(value),
                          field_range::Describe<Member>(range)};
    } else if constexpr (std::is_same_v<Member, std::string>) {
        return std::nullopt;
    } else if constexpr (NestedRecord<Member>) {
        std::optional<FieldFault> fault = FirstOutOfRange(value);
        if (fault)
            fault->field = name + "." + fault->field;
        return fault;
    } else if constexpr (std::is_same_v<typename Member::value_type, char>) {
        return std::nullopt;
    } else {
        for (size_t i = 0; i < value.size(); ++i) {
            std::optional<FieldFault> fault =
                MemberOutOfRange(value[i], name + "[" + std::to_string(i) + "]", range);
            if (fault)
                return fault;
        }
        return std::nullopt;
    }
}

} // namespace record_layout

// Compiles the writing, reading and range check of a record once, for every unit of the program
// (in a source of the link, for each record its units use).
#define QUOR_RECORD_CODEC(...)                                                                     \
    template void record_layout::Write<__VA_ARGS__>(const __VA_ARGS__&, std::span<unsigned char>,  \
                                                    int32_t);                                      \
    template __VA_ARGS__ record_layout::Read<__VA_ARGS__>(std::span<const unsigned char>, int32_t); \
    template std::optional<record_layout::FieldFault> record_layout::FirstOutOfRange<__VA_ARGS__>( \
        const __VA_ARGS__&)
