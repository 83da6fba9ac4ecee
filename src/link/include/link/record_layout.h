#pragma once

// Where the fields of a record of the link lie in a payload, declared once per record: a list of
// its members with their offsets (QUOR_FIELDS of QUOR_FIELD entries), from which the record is
// encoded, decoded and checked, and which the tests read to compare the layouts with the peer's
// tables. Numbers travel in the machine's byte order (little-endian on every machine the link
// runs on), arrays of numbers one after the other, records inside records at their offset. A
// list that leaves a member out, puts a field beyond the record's size or lets two fields overlap
// does not compile.
//
// A text member (std::string) names its field's size: `.Text(n)` packs at most n - 1 characters
// and keeps the field's last byte zero, `.FilledText(n)` lets a text fill the field, and
// `.Packing(k)` packs at most k characters where a sender leaves more of the field zero. A text is
// read up to its first zero byte or the end of its field. A field that travels only for some
// values of an earlier one (a sub-kind, a flag) says so with `.When(&Self::member, values...)` or
// `.Unless(...)`: it is neither written nor read otherwise. A number field (or each number of an
// array) names the values it may hold with `.In(range)` (link/field_range.h); a field without one
// takes any value of its type, and a float field any finite one. The ranges change nothing of
// what travels: a reader of a record from a file checks it with FirstOutOfRange.

#include "link/field_range.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>

namespace record_layout {

template <class T> struct IsStdArray : std::false_type {};
template <class E, size_t N> struct IsStdArray<std::array<E, N>> : std::true_type {};

// A record of the link: a type with a field list and a size of its own (records inside records).
template <class T>
concept NestedRecord = requires {
    T::Fields();
    { T::kSize } -> std::convertible_to<int32_t>;
};

// The bytes a member of a type takes; 0 for a text, whose field names its size.
template <class Member> constexpr int32_t WidthOf() {
    if constexpr (std::is_arithmetic_v<Member>)
        return static_cast<int32_t>(sizeof(Member));
    else if constexpr (std::is_same_v<Member, std::string>)
        return 0;
    else if constexpr (NestedRecord<Member>)
        return Member::kSize;
    else {
        static_assert(IsStdArray<Member>::value, "a member of a kind the link does not carry");
        return static_cast<int32_t>(std::tuple_size_v<Member>) *
               WidthOf<typename Member::value_type>();
    }
}

// The values of an earlier int32 member for which a field travels (or, negated, does not).
template <class Record> struct Condition {
    int32_t Record::*member = nullptr;
    std::array<int32_t, 4> values{};
    int32_t count = 0;
    bool negated = false;

    constexpr bool Holds(const Record& record) const {
        if (member == nullptr)
            return true;
        bool listed = false;
        for (int32_t i = 0; i < count; ++i)
            listed = listed || record.*member == values[static_cast<size_t>(i)];
        return listed != negated;
    }
    // The record with the condition's member set so that the field travels: the first value
    // listed, or for a negated condition the least value from 0 up that is not listed.
    constexpr Record Satisfied(Record record) const {
        if (member == nullptr)
            return record;
        if (!negated) {
            record.*member = values[0];
            return record;
        }
        for (int32_t candidate = 0;; ++candidate) {
            record.*member = candidate;
            if (Holds(record))
                return record;
        }
    }
};

// One member of a record and its place: offset and width in bytes from the record's start (for a
// text, the field's size), the most characters a text is packed with, and when it travels.
template <class Record, class Member> struct Field {
    using RecordType = Record;
    using MemberType = Member;

    const char* name = "";
    Member Record::*member = nullptr;
    int32_t offset = 0;
    int32_t size = WidthOf<Member>();
    int32_t packed = 0;
    Condition<Record> when{};
    field_range::Range range{};

    // A text field of `bytes` bytes whose last byte stays zero.
    constexpr Field Text(int32_t bytes) const {
        Field field = *this;
        field.size = bytes;
        field.packed = bytes - 1;
        return field;
    }
    // A text field of `bytes` bytes that a text may fill.
    constexpr Field FilledText(int32_t bytes) const {
        Field field = *this;
        field.size = bytes;
        field.packed = bytes;
        return field;
    }
    // At most this many characters are packed; the rest of the field stays zero.
    constexpr Field Packing(int32_t characters) const {
        Field field = *this;
        field.packed = characters;
        return field;
    }
    // The values each number of the field may hold.
    constexpr Field In(field_range::Range values) const {
        Field field = *this;
        field.range = values;
        return field;
    }
    template <class... Values>
    constexpr Field When(int32_t Record::*condition, Values... values) const {
        return Conditioned(condition, false, values...);
    }
    template <class... Values>
    constexpr Field Unless(int32_t Record::*condition, Values... values) const {
        return Conditioned(condition, true, values...);
    }

private:
    template <class... Values>
    constexpr Field Conditioned(int32_t Record::*condition, bool negated, Values... values) const {
        static_assert(sizeof...(Values) >= 1 && sizeof...(Values) <= 4);
        Field field = *this;
        field.when = {condition, {static_cast<int32_t>(values)...}, sizeof...(Values), negated};
        return field;
    }
};

template <class Record, class Member>
constexpr Field<Record, Member> Place(const char* name, Member Record::*member, int32_t offset) {
    Field<Record, Member> field;
    field.name = name;
    field.member = member;
    field.offset = offset;
    return field;
}

// The bytes a record takes: a message's payload size, or a record's own size.
template <class Record> constexpr int32_t SizeOf() {
    if constexpr (requires { Record::kPayloadSize; })
        return Record::kPayloadSize;
    else
        return Record::kSize;
}

// The bytes from a record's start to the end of its furthest field (0 without fields).
template <class Record> constexpr int32_t FieldsEnd() {
    int32_t end = 0;
    std::apply(
        [&](const auto&... field) {
            ((end = field.offset + field.size > end ? field.offset + field.size : end), ...);
        },
        Record::Fields());
    return end;
}

// A number of a record outside the range its field declares: the field's name as the record
// spells it, with the element of an array and the path of records inside records
// ("axes[1].interval"), the value and what the field takes.
struct FieldFault {
    std::string field;
    std::string value;
    std::string takes;
};

// Writing, reading and checking a record, declared here and defined in link/record_codec.h:
// they are compiled once for every record of the link, in the link's own sources, so that a unit
// that sends or reads a few records does not compile their codecs again.

// Writes the record's fields at `offset` (those of a condition only when it holds); the bytes
// between its fields are left as they are.
template <class Record>
void Write(const Record& record, std::span<unsigned char> bytes, int32_t offset);
// The record read from its fields at `offset`; a field whose condition does not hold keeps its
// default.
template <class Record> Record Read(std::span<const unsigned char> bytes, int32_t offset);
// The first field of the record, in the order of its list, whose value its range refuses; a
// field whose condition does not hold is passed over. None when every field is in range.
template <class Record> std::optional<FieldFault> FirstOutOfRange(const Record& record);

} // namespace record_layout

// The list of a record's fields, in the order of its members. It is a template of the record
// (`Self`, its only argument), so that the list's types are made only where the list is used
// (the record's codec, its checks, its size) and not in every unit that names the record.
#define QUOR_FIELDS(...)                                                                           \
    template <class QuorFieldsOf = Self> static constexpr auto Fields() {                          \
        return std::tuple{__VA_ARGS__};                                                            \
    }

// One member of the record (`Self`) at an offset, named as it is spelled.
#define QUOR_FIELD(member, offset) ::record_layout::Place(#member, &QuorFieldsOf::member, offset)

// The members of a record carried inside others: its size and comparison.
#define QUOR_RECORD(Name, size)                                                                    \
    using Self = Name;                                                                             \
    static constexpr int32_t kSize = size;                                                         \
    bool operator==(const Name&) const = default
