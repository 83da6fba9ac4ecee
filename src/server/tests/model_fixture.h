#pragma once

// Fixtures of the data model's tests: the server with its link (so that the
// back-messages the model sends can be read), a recording drawing table, and
// a small data-file kind of the tests' own that builds data classes and data
// sets of every kind from a text file:
//
//   test-data
//   set <grid|tin|discrete|particle> <name> [class=<name>] [dims=<n>]
//       [scalars=a,b] [vectors=w] [static=a] [times=t0,t1,...]
//
// (one line per data set). A missing class= leaves the class without a name.
// A file that does not exist, or whose first line is not "test-data", fails
// to load with the data library's error for a file that is not a data file.

#include "drawing_recorder.h"
#include "listed_operators.h"
#include "object_kinds_fixture.h"
#include "record_writes.h"
#include "server_fixture.h"

#include "server/config_blocks.h"
#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_containers.h"
#include "server/data_discrete.h"
#include "server/data_file.h"
#include "server/data_grid.h"
#include "server/data_model_services.h"
#include "server/data_set.h"
#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/message_output.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/start_up.h"
#include "server/time_line.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/path_names.h"
#include "link/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace model_test {

inline std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// What the tests' data sets answer; bounds are fixed.
template <class Base> class BoundedSet : public Base {
public:
    using Base::Base;
    void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                   float& zmin) override {
        xmax = bounds[0];
        xmin = bounds[1];
        ymax = bounds[2];
        ymin = bounds[3];
        zmax = bounds[4];
        zmin = bounds[5];
    }
    void SetDimensions(int dims) { this->dims_ = dims; }
    float bounds[6] = {1, -1, 1, -1, 1, -1};
};

class TestGrid : public BoundedSet<DataGridded> {
public:
    using BoundedSet<DataGridded>::BoundedSet;
    int GetPointIndex(int, int i, int j, int k) override { return (k * ny + j) * nx + i; }
    float CellSize(int) override { return MeanSpacing(100, 0, 50, 0, 0, 0); }
    int GetNX(int) override { return nx; }
    int GetNY(int) override { return ny; }
    int GetNZ(int) override { return nz; }
    void SplitPointIndex(int index, int, int& i, int& j, int& k) override {
        i = index % nx;
        j = index / nx % ny;
        k = index / (nx * ny);
    }
    int GetMaxMinPointIndex(int i, int j, int k) override { return GetPointIndex(0, i, j, k); }
    void GetScalarMaxMinFields(int scalar, DataContainXD_c** first,
                               DataContainXD_c** second) override {
        fieldsFetched.push_back(scalar);
        *first = maximum.get();
        *second = minimum.get();
    }
    void ReleaseScalarMaxMinFields(int) override {}
    void GetVectorMaxMinFields(int vector, DataContainXD_c** first,
                               DataContainXD_c** second) override {
        fieldsFetched.push_back(100 + vector);
        *first = maximum.get();
        *second = minimum.get();
    }
    void ReleaseVectorMaxMinFields(int) override {}
    // The points of the block are (i, j, k) moved by 100 * frame along x.
    DataContainXD_c* GetCoordinates(int part, int frame) override {
        coordinateCalls.push_back("get " + std::to_string(part) + " " + std::to_string(frame));
        points = std::make_unique<DataPoints_c>(ordering, nx, ny, nz);
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                    points->data[(k * ny + j) * nx + i] = {static_cast<float>(i + 100 * frame),
                                                           static_cast<float>(j),
                                                           static_cast<float>(k)};
        return points.get();
    }
    void ReleaseCoordinates(int part, int frame) override {
        coordinateCalls.push_back("release " + std::to_string(part) + " " + std::to_string(frame));
    }
    // The values a test put in place (the same for every scalar and frame),
    // their update time and range.
    DataContainXD_c* GetScalarData(int scalar, int frame) override {
        valueCalls.push_back("get " + std::to_string(scalar) + " " + std::to_string(frame));
        return values.get();
    }
    void ReleaseScalarData(int scalar, int frame) override {
        valueCalls.push_back("release " + std::to_string(scalar) + " " + std::to_string(frame));
    }
    double GetVarUpdateTime(int) override { return updateTime; }
    void GetScalarGlobalMaxMin(int, float& max, float& min) override {
        max = range[0];
        min = range[1];
    }
    void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                   float& zmin) override {
        BoundedSet<DataGridded>::GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
    }

    int nx = 10, ny = 10, nz = 1;
    int ordering = DataOrderIJK;
    std::unique_ptr<DataPoints_c> points;
    std::unique_ptr<DataValues_c> maximum, minimum;
    std::vector<std::string> coordinateCalls;
    std::vector<int> fieldsFetched;
    std::unique_ptr<DataValues_c> values;
    std::vector<std::string> valueCalls;
    double updateTime = 0.0;
    float range[2] = {1.0f, 0.0f};
};

class TestTIN : public BoundedSet<TINGrid> {
public:
    using BoundedSet<TINGrid>::BoundedSet;
    int GetPointIndex(int, int i, int, int k) override { return k * 4 + i; }
    float CellSize(int) override { return 25.0f; }
    int GetNX(int) override { return 4; }
    int GetNY(int) override { return 1; }
    int GetNZ(int) override { return 2; }
    void SplitPointIndex(int index, int, int& i, int& j, int& k) override {
        i = index % 4;
        j = 0;
        k = index / 4;
    }
    void DrawCurrentOutline() override {}
    void DrawOutline(int, int) override {}
    int GetMaxMinPointIndex(int i, int, int k) override { return k * 4 + i; }
    void GetScalarMaxMinFields(int, DataContainXD_c**, DataContainXD_c**) override {}
    void ReleaseScalarMaxMinFields(int) override {}
    void GetVectorMaxMinFields(int, DataContainXD_c**, DataContainXD_c**) override {}
    void ReleaseVectorMaxMinFields(int) override {}
    DataContainXD_c* GetCoordinates(int, int) override { return nullptr; }
    void ReleaseCoordinates(int, int) override {}
    DataContainXD_c* GetScalarData(int, int) override { return nullptr; }
    void ReleaseScalarData(int, int) override {}
    TINTriangle* GetTriangles(int, int, int& count) override {
        count = 0;
        return nullptr;
    }
    void ReleaseTriangles(int, int) override {}
    TINPrism* GetIsoData(int, int, int& prisms, TINEdge** edges, int& edgeCount) override {
        prisms = edgeCount = 0;
        *edges = nullptr;
        return nullptr;
    }
    void ReleaseIsoData(int, int) override {}
    int GetNodesPerLayer(int, int) override { return 4; }
    int GetNumNodes(int, int) override { return 8; }
    int GetNumLayers(int, int) override { return 2; }
    int GetNumTriangles(int, int) override { return 4; }
    int GetTrianglesPerLayer(int, int) override { return 2; }
};

class TestDiscrete : public BoundedSet<DataDiscrete> {
public:
    using BoundedSet<DataDiscrete>::BoundedSet;
    DataTagRecord* GetTagData(int) override { return nullptr; }
    void ReleaseTagData(int) override {}
    DataLineRecord* GetLineData(int) override { return nullptr; }
    void ReleaseLineData(int) override {}
    float* GetLocations(int, int, int& count) override {
        count = 0;
        return nullptr;
    }
    void ReleaseLocations(int, int) override {}
    int GetNumPoints(int, int) override { return 0; }
    float* GetScalarData(int, int) override { return nullptr; }
    void ReleaseScalarData(int, int) override {}
    void GetScalarMaxMinFields(int, int& count, float**, float**) override { count = 0; }
    void ReleaseScalarMaxMinFields(int) override {}
    void GetVectorMaxMinFields(int, int& count, float**, float**) override { count = 0; }
    void ReleaseVectorMaxMinFields(int) override {}
    int GetMaxPoints(int) override { return 0; }
};

// The data-file kind of the tests.
class TestDataFile : public DataFile {
public:
    TestDataFile(int32_t frontEndId, const char* path) : DataFile(frontEndId, path, kFileTolix) {
        Build();
    }

    void Build() override {
        // Stored paths keep their backslashes; the file is opened by the
        // host's form, as the data library does.
        std::ifstream in(HostPath(GetNameText()));
        std::string line;
        if (!in || !std::getline(in, line) || line != "test-data")
            throw ErrTOLIX_DataSet(__FILE__, __LINE__, GetNameText(), "Not a data file");
        int index = 0;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string keyword, kind, name;
            if (!(words >> keyword))
                continue;
            // "leftout NAME": a data set the file names and could not load.
            if (keyword == "leftout" && words >> name)
                LeftOut().push_back(name);
            if (keyword != "set")
                continue;
            words >> kind >> name;
            MakeSet(kind, name, words, index++);
        }
    }

private:
    void MakeSet(const std::string& kind, const std::string& name, std::istringstream& words,
                 int index) {
        bool hasClass = false;
        std::string className;
        int dims = 3;
        std::vector<std::string> scalars, vectors, statics;
        std::vector<double> times;
        std::string word;
        while (words >> word) {
            const size_t equals = word.find('=');
            const std::string key = word.substr(0, equals);
            const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
            if (key == "class") {
                hasClass = true;
                className = value;
            } else if (key == "dims") {
                dims = std::stoi(value);
            } else if (key == "scalars") {
                scalars = SplitList(value);
            } else if (key == "vectors") {
                vectors = SplitList(value);
            } else if (key == "static") {
                statics = SplitList(value);
            } else if (key == "times") {
                for (const std::string& t : SplitList(value))
                    times.push_back(std::stod(t));
            }
        }
        const char* classText = hasClass ? className.c_str() : nullptr;
        Dataclass* dataClass = FindClass(classText);
        if (dataClass == nullptr) {
            dataClass = new Dataclass(classText, this);
            Classes().Append(dataClass);
        }
        DataSet* dataSet = nullptr;
        int32_t messageKind = DataSetOfPoints;
        if (kind == "grid") {
            auto* grid = new TestGrid(name.c_str(), this, dataClass, index);
            grid->SetDimensions(dims);
            dataClass->gridded.Append(grid);
            dataSet = grid;
            messageKind = DataSetSolidGrid;
        } else if (kind == "tin") {
            auto* tin = new TestTIN(name.c_str(), this, dataClass, index);
            tin->SetDimensions(dims);
            dataClass->tins.Append(tin);
            dataSet = tin;
            messageKind = DataSetLayersMesh;
        } else {
            // Particle data is served as discrete data.
            auto* discrete = new TestDiscrete(name.c_str(), this, dataClass, index);
            discrete->SetDimensions(dims);
            dataClass->discrete.Append(discrete);
            dataSet = discrete;
        }
        dataClass->dataSets.Append(dataSet);
        NewDataSetMsg announced;
        announced.name = name;
        announced.classId = dataClass->GetId();
        announced.dataSetId = dataSet->GetId();
        announced.kind = messageKind;
        SndBackMsg(announced);
        for (const std::string& scalar : scalars) {
            const bool varies = std::find(statics.begin(), statics.end(), scalar) == statics.end();
            dataSet->Scalars().Append(
                new DataScalar(0, scalar.c_str(), "m", "", varies ? 1 : 0, nullptr, -1, 1));
        }
        for (const std::string& vector : vectors)
            dataSet->Vectors().Append(new DataVector(0, vector.c_str(), 1, nullptr, -1));
        if (!times.empty())
            dataSet->Frames() =
                new FrameList_c(static_cast<int>(times.size()), times.data(), name.c_str());
        if (kind == "discrete" || kind == "particle")
            static_cast<DataDiscrete*>(dataSet)->CreatePointSet(dataClass,
                                                                kind == "particle" ? 1 : 0);
    }
};

inline DataFile* MakeTestDataFile(int32_t frontEndId, const char* path) {
    return new TestDataFile(frontEndId, path);
}

// Writes a data file of the tests' kind; an entry "leftout NAME" is a data set the file names
// and leaves out.
inline void WriteDataFile(const std::string& path, const std::vector<std::string>& sets) {
    std::ofstream out(path);
    out << "test-data\n";
    for (const std::string& set : sets)
        out << (set.rfind("leftout ", 0) == 0 ? "" : "set ") << set << "\n";
}

// Puts the services the model's tests install back as at start; what the
// model holds, and the services its files call, go with the scene.
inline void ResetModelServices() {
    ModelServices() = DataModelServices();
    ResetConfigBlocks();
    InstallSceneBoxSources({});
}

// The server with its link; the tests' data-file kind builds kind-4 loads.
class ModelTest : public server_test::LinkedServerTest {
protected:
    void SetUp() override {
        LinkedServerTest::SetUp();
        ResetModelServices();
        InstallConfigBlocks();
        server_test::UseObjectKinds({ObjectParticles, ObjectSetOfPoints, ObjectSlice});
        SetMessageOutputSink(&BackMessageOutputSink());
        ModelServices().makeTolixDataFile = MakeTestDataFile;
        // Objects get their standard operators whichever kinds a test takes
        // real: the point objects' own kinds are real, the others listed.
        server_test::UseOperatorKinds({OperatorLabels, OperatorShowTags, OperatorParticles});
        // The clip planes take the scene's boxes into eye space.
        SGLTable.TransformPoint = [](float*, int) {};
    }
    void TearDown() override {
        // The data goes while the services it was loaded with are in place.
        EndScene();
        ResetModelServices();
        LinkedServerTest::TearDown();
    }

    // Loads a file of the tests' kind by a load request.
    DataFile* Load(const std::string& path, int32_t id) {
        return LoadDataFile({kFileTolix, path, id});
    }
    static std::vector<int32_t> Types(const std::vector<MsgFrame_c>& frames) {
        std::vector<int32_t> types;
        for (const MsgFrame_c& frame : frames)
            types.push_back(frame.type);
        return types;
    }
    static std::vector<std::string> Texts(const std::vector<MsgFrame_c>& frames) {
        std::vector<std::string> texts;
        for (const MsgFrame_c& frame : frames)
            if (frame.type == MessageTextMsg::kType)
                texts.push_back(MessageTextMsg::From(frame).text);
        return texts;
    }
    template <class Message> static std::vector<Message> Of(const std::vector<MsgFrame_c>& frames) {
        std::vector<Message> found;
        for (const MsgFrame_c& frame : frames)
            if (frame.type == Message::kType)
                found.push_back(Message::From(frame));
        return found;
    }
    // The texts of the pop-ups among the messages.
    static std::vector<std::string> Popups(const std::vector<MsgFrame_c>& frames) {
        std::vector<std::string> texts;
        for (const PopupMsg& popup : Of<PopupMsg>(frames))
            texts.push_back(popup.text);
        return texts;
    }

    server_test::DrawingRecorder drawing_;
};

} // namespace model_test

namespace model_test {

// The tests' record file, standing for a configuration file.
using SceneFile = record_test::TestRecordFile;

// Writes every loaded data file's block, as a configuration save does.
inline void SaveScene(const std::string& path) {
    SceneFile file;
    ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
    const ssInfArray<DataFile*>& files = DataFile::Loaded();
    for (int i = 0; i < files.Count(); ++i)
        files[i]->SaveConfig(file);
    ASSERT_EQ(file.Close(), 1);
}

// Reads the top-level blocks as a configuration load does: data-file blocks
// go to their loader, everything else is passed over. Returns the file's
// error flag.
inline bool LoadScene(const std::string& path) {
    SceneFile file;
    if (file.OpenRead(path.c_str()) != 1)
        return true;
    for (;;) {
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        if (tag == RecordEndOfData)
            break;
        int16_t values[3] = {0, 0, 0};
        if (tag == RecordBlockStart && RecordTake(type, length, data, RecordInt16, values, 3) &&
            values[0] == kDataFileBlock)
            LoadDataFilesBlock(file, values[1], values[2]);
    }
    return file.ErrorFlag();
}

} // namespace model_test
