// The graphics server set up inside a fuzz target, and the seeds of its
// targets written by the server's own writers.
#include "server_setup.h"

#include "private_scratch.h"
#include "run_names.h"
#include "sample_data.h"

#include "server/annotations.h"
#include "server/colour_manager.h"
#include "server/config_file.h"
#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/derived_jobs.h"
#include "server/interrupt_holds.h"
#include "server/macro_file.h"
#include "server/main_loop.h"
#include "server/map_object.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/object_model.h"
#include "server/operators.h"
#include "server/program_name.h"
#include "server/scale_color_block.h"
#include "server/scene.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/slice.h"
#include "server/slicer.h"
#include "server/start_up.h"
#include "server/tolix_data_file.h"
#include "server/view_settings.h"

#include "link/command_messages.h"
#include "link/link_event.h"
#include "link/shm_link.h"
#include "picture/palette.h"
#include "sgl/sgl.h"
#include "sgl/stroke_text.h"

#include "ssclib/debug_log.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Empty until MakeScratch runs. Both set-up functions return a reference to it, so it must not be
// reassigned later.
std::string scratch;
// A bare file name, which LoadSampleScene can open because the scratch folder is the working
// folder.
std::string sceneHeader;
int setUp = 0; // 1 stand-alone, 2 linked
ColorRecord colorTable[256];
// The drawing table as it was before InstallDrawing replaced two entries. The replacements call
// through this copy.
SGLTable_t layer;
ShmComm_c frontEnd;
LinkEvent_c linkEvent;
Scene* scene = nullptr;

// Windows are drawn off-screen at a modest size, whatever is asked.
int OpenOffScreen(int id, int x, int y, int width, int height, SGLWindowHandle parent, int) {
    // A request of 0 x 5000 becomes 1 x 480, so an input can ask for neither an empty nor a huge
    // picture.
    width = std::clamp(width, 1, 640);
    height = std::clamp(height, 1, 480);
    return layer.OpenWindow(id, x, y, width, height, parent, 0);
}

// Pictures go into the scratch folder under the last part of their name.
int DumpIntoScratch(int mode, const char* name) {
    // A null name is treated as an empty one, for which ScratchPath returns the file "named".
    return layer.DumpGif(mode, quor_fuzz::ScratchPath(name ? name : "").c_str());
}

void MakeScratch() {
    // The folder becomes the working folder before anything is made in it, so relative names used
    // later land there too. A failure aborts, since no target could run without the folder and the
    // sample.
    scratch = quor_fuzz::MakeScratchFolder("quor-fuzz-server-");
    if (chdir(scratch.c_str()) != 0)
        std::abort();
    fs::create_directories(fs::path(scratch) / "macros");
    fs::create_directories(fs::path(scratch) / "folder");
    sceneHeader = quor_fuzz::WriteSceneDataFile(scratch);
    if (sceneHeader.empty())
        std::abort();
}

void SetFolders() {
    ServerState& server = Server();
    server.rootFolder = scratch;
    server.macrosFolder = scratch + "/macros";
    server.outputFolder = scratch;
    server.inputFolder.clear();
}

// This is the part both kinds of server share. The scratch folder comes first because SetFolders
// copies its path into the server state. It must run once only, as a second run would replace the
// scene and the folder.
void Install() {
    MakeScratch();
    SetHoldsMainThread();
    SetServerProgramName("quorWIN");
    scene = new Scene;
    // The server's log, for a look at what an input did: QUOR_FUZZ_LOG names it.
    const char* log = std::getenv("QUOR_FUZZ_LOG");
    // An unset or empty variable sends the log to /dev/null. A relative name ends up in the
    // scratch folder, as the working folder has already changed.
    ssDebugWriteTo(log != nullptr && *log != '\0' ? log : "/dev/null");
    SetFolders();
    SetMessageOutputSink(&BackMessageOutputSink());
    InstallTolixAdapters();
    InstallMaps();
}

void InstallDrawing() {
    InstallServerParts();
    Server().colorTable = colorTable;
#ifdef QUOR_FUZZ_FONTS
    STFontLoad(QUOR_FUZZ_FONTS "/meteo.fnt", 0);
    STFontLoad(QUOR_FUZZ_FONTS "/romancs.fnt", 1);
#endif
    // The copy must be taken before the two entries are replaced. Taken afterwards, or in a second
    // call, it would hold OpenOffScreen itself, which would then call itself without end.
    layer = SGLTable;
    SGLTable.OpenWindow = OpenOffScreen;
    SGLTable.DumpGif = DumpIntoScratch;
}

void OpenWindow() {
    SGLOpenWindow(1, 0, 0, 320, 240, 0, 0);
    Redraws().windowCount = 1;
}

} // namespace

namespace quor_fuzz {

// Valid only after StandAloneServer or LinkedServer has run, as the pointer is null until then.
Scene& FuzzScene() {
    return *scene;
}

const std::string& StandAloneServer() {
    // This holds for a linked set-up as well: asking for the other kind later does not switch, it
    // just returns the folder.
    if (setUp != 0)
        return scratch;
    setUp = 1;
    Install();
    SetStandAloneMode(1);
    InstallDrawing();
    OpenWindow();
    ViewSettings::Current().displaySwitches[kSwitchBoundsBoxes] = 1;
    return scratch;
}

const std::string& LinkedServer() {
    if (setUp != 0)
        return scratch;
    setUp = 2;
    Install();
    const std::string suffix = OwnLinkSuffix("fuzz");
    // The suffix has to be set before either end of the link opens. The front end is opened first,
    // then the event is created, and LinkOpen follows for the server.
    setenv("QUOR_LINK_SUFFIX", suffix.c_str(), 1);
    frontEnd.Open(1);
    CreateCommEvent(linkEvent);
    LinkOpen();
    InstallDrawing();
    EnableHolds(1);
    SetMainHold(new SigHold);
    // All switches are cleared before the bounds boxes are turned on, so no other default switch
    // stays set here.
    ViewSettings::Current().displaySwitches = {};
    ViewSettings::Current().displaySwitches[kSwitchBoundsBoxes] = 1;
    OpenWindow();
    return scratch;
}

ShmComm_c& FuzzFrontEnd() {
    return frontEnd;
}

LinkEvent_c& FuzzLinkEvent() {
    return linkEvent;
}

// Needs a finished set-up, as it uses the scene pointer. What was built from the data goes first,
// then the global state is put back to defaults, and last come the few settings the set-up had
// changed.
void ResetServerScene() {
    DerivedExitCleanup();
    MLResetLimits();
    SetMemoryLimits(-1);
    scene->Macros() = MacroList();
    AnnoList_c::ClearAll();
    ResetSlicer();
    DeleteUserCoord();
    UnloadAllDataFiles();
    ResetColorBlockIds();
    // The registry may not exist, in which case there are no blocks to delete.
    if (ScaleBlockRegistry_c* blocks = ScaleBlockRegistryIfAny())
        blocks->DeleteAllBlocks();
    // Objects are deleted from the end of the list. The loop ends only because deleting an object
    // also takes it off the list.
    while (ObjectCount() > 0)
        delete ObjectAt(ObjectCount() - 1);
    // The object model as a new scene has it: the names the input registered go too (a slice
    // built by the slicer leaves the name it reserved), with the selection and the scaling.
    ObjectModel::Current().Clear();
    // The window outlives a reset, so its count is saved before Redraws() is replaced below and
    // put back afterwards.
    const int windows = Redraws().windowCount;
    ResetServerState();
    // The scene's view settings as at start.
    ViewSettings::Current() = ViewSettings();
    // The folders are set again after ResetServerState so that later writes keep going to the
    // scratch folder.
    SetFolders();
    ViewSettings::Current().displaySwitches[kSwitchBoundsBoxes] = 1;
    Redraws() = RedrawState();
    Redraws().windowCount = windows;
    // An input may have closed the window. An open one only gets its matrix and line width back,
    // otherwise a new one is opened and the count becomes 1.
    if (SGLHaveWindow()) {
        SGLResetModelMatrix();
        SGLSetLineWidth(1);
    } else {
        OpenWindow();
    }
}

std::vector<int32_t> LoadSampleScene() {
    // Indexes 0 to 8 follow the SceneId order of the seeds. An entry that is never filled stays
    // -1, so callers must expect that value.
    std::vector<int32_t> ids(9, -1);
    LoadDataFile({kFileTolix, sceneHeader, 1});
    const ssInfArray<DataSet*>& sets = DataSet::All();
    DataSet* grid = nullptr;
    for (int i = 0; i < sets.Count(); ++i) {
        DataSet* set = sets[i];
        const DataSetKind kind = set->GetKind();
        // The first data set of each kind wins, as a filled entry is no longer negative. Sets that
        // are neither gridded nor TIN count as points.
        if (kind == DataSetKind::Gridded && ids[1] < 0) {
            ids[1] = set->GetId();
            grid = set;
        } else if (kind == DataSetKind::TIN && ids[3] < 0) {
            ids[3] = set->GetId();
        } else if (kind != DataSetKind::Gridded && kind != DataSetKind::TIN && ids[2] < 0) {
            ids[2] = set->GetId();
        }
    }
    // Everything below is built on the gridded set and its class, so without them the other
    // entries stay -1.
    if (grid == nullptr || grid->GetDataClass() == nullptr)
        return ids;
    ids[0] = grid->GetDataClass()->GetId();
    CreateObjectCmd iso;
    iso.name = "plume";
    iso.objectClass = ObjectIsosurface;
    iso.dataClassId = ids[0];
    iso.dataSetId = ids[1];
    if (AnalObject_c* made = CreateObject(iso)) {
        ids[4] = made->GetId();
        if (made->Operators().Count() > 0)
            ids[5] = made->Operators()[0]->GetId();
        if (ColorBlock_c* block = made->Operators().Count() > 0
                                      ? made->Operators()[0]->GetColorBlock()
                                      : nullptr)
            ids[8] = block->GetId();
    }
    // The request is reused with a new name. The id is noted before the object is removed, so
    // ids[6] names something that did exist.
    iso.name = "gone";
    if (AnalObject_c* made = CreateObject(iso)) {
        ids[6] = made->GetId();
        RemoveObject(ids[6]);
    }
    CreateObjectCmd slice;
    slice.name = "cut";
    slice.objectClass = ObjectSlice;
    slice.dataClassId = ids[0];
    slice.dataSetId = ids[1];
    // Set up an index plane, keep it and build it, as the slicer dialog does.
    slice.request.requestKind = 5;
    slice.request.axis = 2;
    slice.request.sliceKind = SliceKindIndex;
    CreateObject(slice);
    slice.request.requestKind = 4;
    CreateObject(slice);
    slice.name = "";
    slice.request.requestKind = 2;
    if (AnalObject_c* made = CreateObject(slice))
        ids[7] = made->GetId();
    return ids;
}

std::string ScratchPath(const std::string& given) {
    std::string name = given;
    // Both kinds of slash count as separators: "a/b\c.gif" gives "c.gif". With no slash left the
    // name cannot be an absolute path, which would replace the scratch folder when joined to it.
    // "dir/" leaves nothing and becomes "named".
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos)
        name = name.substr(cut + 1);
    if (name.empty() || name == "." || name == "..")
        name = "named";
    return (fs::path(scratch) / name).string();
}

} // namespace quor_fuzz
