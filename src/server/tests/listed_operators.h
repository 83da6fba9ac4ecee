#pragma once

// Tables of operator kinds for tests: the server's kinds, with the makers of
// the kinds a test leaves out replaced.

#include "server/data_objects.h"
#include "server/memory_manager.h"
#include "server/object_config.h"
#include "server/operator_kind_table.h"
#include "server/operator_kinds.h"
#include "server/operators.h"
#include "server/server_link.h"

#include "link/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

namespace server_test {

// An operator of a type whose real kind a test leaves out: made, listed and
// announced under its type like any other, it draws nothing, answers option
// queries with zero words and writes nothing to configuration files.
class ListedOperator : public PlotOperator_c {
public:
    ListedOperator(const char* name, DataObject_c* object, int32_t type)
        : PlotOperator_c(name, object) {
        Announce(type);
    }
    void SetOptions(const OperatorOptionWords&) override {}
    void SendOptions(OperatorOptionsReply& reply) override { SndBackMsg(reply); }
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override {
        SkipBlock(file, 6, type, counter);
    }
    void SaveConfig(RecordFile_c&, int) override {}
};

template <int32_t Type> Operator_c* MakeListedOperator(DataObject_c* object, const char* name) {
    return new (ML_HERE) ListedOperator(name, object, Type);
}

template <int32_t... Types>
constexpr std::array<OperatorMakerFn, sizeof...(Types)>
ListedOperatorMakers(std::integer_sequence<int32_t, Types...>) {
    return {MakeListedOperator<Types>...};
}

// The listed operator's maker for a type number below kListedTypes.
inline constexpr int32_t kListedTypes = 64;
inline OperatorMakerFn ListedOperatorMaker(int32_t type) {
    static constexpr auto makers =
        ListedOperatorMakers(std::make_integer_sequence<int32_t, kListedTypes>{});
    if (type < 0 || type >= kListedTypes) {
        ADD_FAILURE() << "no listed operator for type " << type;
        return nullptr;
    }
    return makers[static_cast<size_t>(type)];
}

// What the kinds a test leaves out make.
enum class OtherKinds {
    Listed, // listed operators
    Unmade  // nothing: the factory knows them but makes none
};

// Puts the server's operator kinds in place for a test: the kinds whose
// types are in `real` keep their makers; `makers` gives kinds a test maker of
// its own; the others make what `others` says.
inline void
UseOperatorKinds(const std::vector<int32_t>& real, OtherKinds others = OtherKinds::Listed,
                 std::initializer_list<std::pair<int32_t, OperatorMakerFn>> makers = {}) {
    static std::vector<OperatorKind> table;
    const std::span<const OperatorKind> server = ServerOperatorKinds();
    table.assign(server.begin(), server.end());
    for (OperatorKind& kind : table) {
        if (std::find(real.begin(), real.end(), kind.type) != real.end())
            continue;
        kind.maker = others == OtherKinds::Listed ? ListedOperatorMaker(kind.type) : nullptr;
        for (const auto& [type, maker] : makers)
            if (type == kind.type)
                kind.maker = maker;
    }
    SetOperatorKinds(table);
}

} // namespace server_test
