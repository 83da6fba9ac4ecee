#pragma once

// The kinds of operator the factory knows, one declared row each.
//
// Start-up hands the factory the server's table (operator_kind_table.h); the
// factory's names and permissions, and the standard operators that new
// slices and point objects receive, are read from it. A type number and a
// configuration-tag range travel in messages and files and never change.

#include "server/operators.h"

#include <cstdint>
#include <span>

// Whether a kind belongs to an object's standard set, and on what condition.
enum class OperatorStandard : uint8_t {
    Never,
    Always,
    WithLines, // when the data set has lines
    WithTags,  // when the data set has tags
};

// The bit of an object class in an operator kind's classes.
constexpr uint8_t ClassBit(int32_t objectClass) {
    return static_cast<uint8_t>(1u << objectClass);
}

struct OperatorKind {
    // The type number of the operators made, in messages and files. The
    // name the factory gives them is the kind's operator name, in the row of
    // the kind's names (link/operator_names.h).
    int32_t type = -1;
    // The object classes it goes on (ClassBit each).
    uint8_t classes = 0;
    // Further type numbers, type+1 to lastAlias, that ask for this kind, and
    // the object classes they may ask for it on.
    int32_t lastAlias = -1;
    uint8_t aliasClasses = 0;
    // Makes an operator of the kind on an object of one of its classes.
    OperatorMakerFn maker = nullptr;
    // Its place in the standard set of a slice, of a set of points and of a
    // particle set; the sets are made in the order of the table's rows.
    OperatorStandard onSlices = OperatorStandard::Never;
    OperatorStandard onPoints = OperatorStandard::Never;
    OperatorStandard onParticles = OperatorStandard::Never;
    // The record tags of its operator block.
    int32_t firstTag = 0;
    int32_t lastTag = -1;
};

// Puts a table of operator kinds in place of the one before; the rows must
// outlive their use. Start-up hands over the server's table; tests hand over
// their own.
void SetOperatorKinds(std::span<const OperatorKind> kinds);
// The table in place (empty until one is set).
std::span<const OperatorKind> OperatorKinds();
// The kind an asked-for type number makes on an object class, or null when
// the class does not take it.
const OperatorKind* FindOperatorKind(int32_t type, int32_t objectClass);
