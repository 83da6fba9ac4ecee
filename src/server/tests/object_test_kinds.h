#pragma once

// A small data object kind and operator kind for the object model's tests,
// and data sets answered from a table the test fills.

#include "server/data_objects.h"
#include "server/interrupt_holds.h"
#include "server/object_data_sets.h"
#include "server/operators.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/command_messages.h"
#include "link/record_file.h"
#include "ssclib/ss_error.h"

#include <map>
#include <string>
#include <vector>

namespace server_test {

// One data set as the objects see it.
struct TestDataSet {
    DataSetKind kind = DataSetKind::Gridded;
    int32_t frameId = 0; // -1: the current time lies outside its frames
    int frameUsers = 0;
    std::vector<DataObject_c*> objects;
};

// The data sets of a test, installed for its lifetime.
class TestDataSets {
public:
    TestDataSets() {
        current = this;
        ObjectDataSetServices services{};
        services.kind = [](int32_t id) { return Find(id).kind; };
        services.attachObject = [](int32_t id, DataObject_c* object) {
            Find(id).objects.push_back(object);
        };
        services.detachObject = [](int32_t id, DataObject_c* object) {
            auto found = current->sets.find(id);
            if (found == current->sets.end())
                return;
            std::vector<DataObject_c*>& list = found->second.objects;
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (*it == object) {
                    list.erase(it);
                    break;
                }
            }
        };
        services.currentFrameId = [](int32_t id, const char* variable, int32_t) {
            current->frameQueries.push_back(variable ? variable : "(null)");
            return Find(id).frameId;
        };
        services.attachFrameUser = [](int32_t id) { ++Find(id).frameUsers; };
        services.detachFrameUser = [](int32_t id) {
            auto found = current->sets.find(id);
            if (found != current->sets.end() && found->second.frameUsers > 0)
                --found->second.frameUsers;
        };
        services.selectedScalar = [] { return current->scalar; };
        services.selectedVector = [] { return current->vector; };
        before_ = SetObjectDataSets(services);
    }
    // The services in use before (the server's own, every member set) are put back whole.
    ~TestDataSets() {
        SetObjectDataSets(before_);
        current = nullptr;
    }
    TestDataSets(const TestDataSets&) = delete;
    TestDataSets& operator=(const TestDataSets&) = delete;

    static TestDataSet& Find(int32_t id) {
        auto found = current->sets.find(id);
        if (found == current->sets.end())
            throw ErrData_NoScheme(__FILE__, __LINE__, id);
        return found->second;
    }

    std::map<int32_t, TestDataSet> sets;
    std::vector<std::string> frameQueries;
    const char* scalar = nullptr;
    const char* vector = nullptr;

    static inline TestDataSets* current = nullptr;

private:
    ObjectDataSetServices before_;
};

// What a test operator does when it draws.
enum class PlotFailure { None, ServerError, LibraryError, Interrupt };

// Everything the test kinds did, in order.
inline std::vector<std::string>& KindEvents() {
    static std::vector<std::string> events;
    return events;
}

// A data object of any class with a fixed set of values.
class TestObject : public DataObject_c {
public:
    TestObject(const char* name, int32_t objectClass, int32_t dataSetId)
        : DataObject_c(name, 3, objectClass, dataSetId) {}
    ~TestObject() override { KindEvents().push_back("~object " + std::string(GetNameText())); }

    void SaveConfig(RecordFile_c&, int) override {}
    void DrawOutline() override { KindEvents().push_back("outline " + std::string(GetNameText())); }
    float* AcquireXYZ(int, int) override { return nullptr; }
    float* AcquireValues(int, int variable) override {
        KindEvents().push_back("acquire " + std::to_string(variable));
        return values.empty() ? nullptr : values.data();
    }
    void ReleaseValues(int, int variable) override {
        KindEvents().push_back("release " + std::to_string(variable));
    }
    void ReleaseEdges(int) override {}
    DataEdges_t* AcquireEdges(int) override { return nullptr; }
    int32_t PointCount(int32_t, int) override { return static_cast<int32_t>(values.size()); }

    std::vector<float> values;
};

// An operator that records its calls and fails on request.
class TestOperator : public PlotOperator_c {
public:
    TestOperator(const char* name, DataObject_c* object, int32_t type)
        : PlotOperator_c(name, object) {
        Announce(type);
    }
    ~TestOperator() override { KindEvents().push_back("~operator " + std::string(GetNameText())); }

    // Records the object's data set id (a test's own data sets are no loaded
    // ones, so those are handed as null) and keeps what it was handed.
    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override {
        handed = dataSet;
        KindEvents().push_back("plot " + std::string(GetNameText()) + " " +
                               std::to_string(GetDataObject()->GetDataSetId()) + " " + variable +
                               " pass " + std::to_string(pass.pass) + " mode " +
                               std::to_string(mode));
        switch (failure) {
        case PlotFailure::ServerError:
            throw ErrIso_NoData(__FILE__, __LINE__, "surface");
        case PlotFailure::LibraryError:
            throw ssInfAry_BadEntry("ssClib\\ssInfArray", 261);
        case PlotFailure::Interrupt:
            throw Interupt_c();
        case PlotFailure::None:
            break;
        }
    }
    void Disable() override {
        KindEvents().push_back("disable " + std::string(GetNameText()));
        PlotOperator_c::Disable();
    }
    void SetOptions(const OperatorOptionWords& words) override { options = words; }
    void SendOptions(OperatorOptionsReply& reply) override {
        for (size_t i = 0; i < reply.words.size(); ++i)
            reply.words[i] = static_cast<int32_t>(1000 + i);
        SndBackMsg(reply);
    }
    void LoadConfig(RecordFile_c&, int32_t, int) override {}
    void SaveConfig(RecordFile_c&, int) override {}

    PlotFailure failure = PlotFailure::None;
    OperatorOptionWords options{};
    DataSet* handed = nullptr;
};

// An object of no kind: nothing to save, list or read; kinds of a test
// override what they need.
class BareObject : public AnalObject_c {
public:
    explicit BareObject(const char* name, int32_t objectClass = ObjectIsosurface)
        : AnalObject_c(name, objectClass) {}
    void SaveConfig(RecordFile_c&, int) override {}
    void ListForMacro() override {}
    const char* MacroName() override { return GetNameText(); }
};

// An operator with no options and no drawing of its own.
class BareOperator : public Operator_c {
public:
    BareOperator(const char* name, AnalObject_c* object) : Operator_c(name, object) {}
    void OnEnable() override {}
    void OnDisable() override {}
    void SetOptions(const OperatorOptionWords&) override {}
    void SendOptions(OperatorOptionsReply&) override {}
    void LoadConfig(RecordFile_c&, int32_t, int) override {}
    void SaveConfig(RecordFile_c&, int) override {}
    void ReportForMacro() override {}
};

} // namespace server_test
