#pragma once

// Operators for tests that need the factory's lists whole without the real
// operator kinds they leave out.

#include "server/data_objects.h"
#include "server/memory_manager.h"
#include "server/object_config.h"
#include "server/operators.h"
#include "server/server_link.h"

#include "link/record_file.h"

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

// Puts a listed operator's maker wherever the factory's table allows a type
// on a class and no maker is in place yet.
inline void InstallListedOperatorMakers() {
    constexpr OperatorMakerFn makers[] = {
        MakeListedOperator<0>,  MakeListedOperator<1>,  MakeListedOperator<2>,
        MakeListedOperator<3>,  MakeListedOperator<4>,  MakeListedOperator<4>,
        MakeListedOperator<4>,  MakeListedOperator<4>,  MakeListedOperator<4>,
        MakeListedOperator<9>,  MakeListedOperator<10>, MakeListedOperator<11>,
        MakeListedOperator<12>, MakeListedOperator<13>, MakeListedOperator<13>,
        MakeListedOperator<13>, MakeListedOperator<13>, MakeListedOperator<17>,
        MakeListedOperator<18>, MakeListedOperator<19>, MakeListedOperator<20>};
    for (int32_t type = 0; type < 21; ++type)
        for (int32_t objectClass = 0; objectClass < 5; ++objectClass)
            if (OperatorAllowed(objectClass, type) && FindOperatorMaker(type, objectClass) == nullptr)
                SetOperatorMaker(type, objectClass, makers[type]);
}

} // namespace server_test
