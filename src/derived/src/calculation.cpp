#include "calculation.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>

#include "base_data_set.h"
#include "command_line.h"
#include "definitions.h"
#include "link/derived_exit_codes.h"
#include "messages.h"
#include "output_staging.h"
#include "platform/held_folder.h"
#include "platform/signal_cleanup.h"
#include "ssclib/debug_log.h"
#include "ssclib/path_forms.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/index_markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/scheme_kinds.h"
#include "tolix/tin.h"
#include "tolix/tolixc.h"

namespace fs = std::filesystem;

namespace {

CalcStatusWindow_c* theStatusWindow = nullptr;

constexpr const char* WriteErrorCaption = "File Write Error";
constexpr int MaxProgressSteps = 31;

// Where the data library puts the files of a new output: its header file,
// and the base of the file names of its one scheme.
struct OutputNames {
    fs::path header;
    std::string schemeBase;
};

bool FormOutputNames(const std::string& outputName, OutputNames& names) {
    const int longNames = TXFileFormatFlags & 1;
    char header[TX_HEADER_NAME_SIZE] = {};
    if (FormatTolixFileName(header, longNames, outputName.c_str(), TXLibraryFormatVersion) != 1)
        return false;
    names.header = HostPath(header);
    const std::string file = names.header.filename().string();
    const std::string stem = file.substr(0, file.find('.'));
    char scheme[TX_FILE_NAME_SIZE] = {};
    if (stem.empty() || FormatSchemeFileName(scheme, longNames, stem.c_str(), 0, -10, nullptr,
                                             TXLibraryFormatVersion) != 1)
        return false;
    names.schemeBase = scheme;
    return true;
}

// The text with the output's files named where they go: the library names them where the run
// writes them meanwhile, in a folder reached through its descriptor (/proc/self/fd/N), a path no
// user can use; each is named in the output's own folder, as the run was given it.
std::string InOutputFolder(std::string text, const OutputStaging* staging,
                           const std::string& outputName) {
    OutputNames names;
    if (staging == nullptr || !staging->Made() || !FormOutputNames(outputName, names))
        return text;
    const fs::path folder = names.header.parent_path();
    const std::string given = folder.empty() ? "" : (folder / "").string();
    // The library joins a folder and a name with "/./" where the name has no folder of its own,
    // and names some files in its own form, with backslashes.
    const std::string folderWritten = staging->Folder().string();
    const std::string folderBackslashed = StoredPath(folderWritten);
    for (const std::string& written : {folderWritten + "/./", folderWritten + "/",
                                       folderBackslashed + "\\.\\", folderBackslashed + "\\"})
        for (size_t at = text.find(written); at != std::string::npos;
             at = text.find(written, at + given.size()))
            text.replace(at, written.size(), given);
    return text;
}

// Values of each derived scalar that are written as missing (NaN: missing base data, x/0,
// results at or beyond the limit of valid data and the like), told once the calculation is done.
class NonFiniteCounts {
public:
    void Count(const std::string& name, const float* values, int64_t n) {
        Tally& tally = tallies_[name];
        tally.all += n;
        for (int64_t i = 0; i < n; ++i)
            if (!std::isfinite(values[i]))
                ++tally.nonFinite;
    }
    void Report(int frames) const {
        for (const auto& [name, tally] : tallies_)
            if (tally.nonFinite > 0)
                ReportMessage("Non-finite Values",
                              FormatText("%s: %lld of %lld values over %d frames are missing, "
                                         "written as NaN (missing data, x/0, results at or "
                                         "beyond the limit of valid data, 9.95e36, and the like)",
                                         name.c_str(), static_cast<long long>(tally.nonFinite),
                                         static_cast<long long>(tally.all), frames));
    }

private:
    struct Tally {
        int64_t all = 0;
        int64_t nonFinite = 0;
    };
    std::map<std::string, Tally> tallies_;
};

std::unique_ptr<TXScheme> SchemeOfType(const std::string& type) {
    if (type == "Discrete")
        return std::make_unique<TXDiscrete>();
    if (type == "Gridded")
        return std::make_unique<TXGrid>();
    if (type == "Particle")
        return std::make_unique<TXParticle>();
    if (type == "TIN")
        return std::make_unique<txTIN_c>();
    return nullptr;
}

// Reads a closed output back as a reader will: its header, its scheme, the frames written and
// each scalar's overall max/min. The library closes its files without telling whether the last
// of their data reached the disk, and a disk that filled just then leaves a file short or
// missing: such an output is found here. Empty when whole, else what is wrong.
std::string CheckClosedOutput(const fs::path& header, int frames,
                              const std::vector<std::string>& scalars) {
    const std::string unreadable = "the output written cannot be read back";
    TXDataSet dataSet(header.string().c_str(), 2);
    if (dataSet.err.Is_Err() != 0 || dataSet.Is_Valid() != 1 || dataSet.GetNumSchemes() < 1) {
        const std::string reason = LibraryErrorText(&dataSet.err);
        return reason.empty() ? unreadable : reason;
    }
    const char* type = dataSet.GetSchemeType(0);
    const char* name = dataSet.GetSchemeName(0);
    std::unique_ptr<TXScheme> scheme = SchemeOfType(type != nullptr ? type : "");
    if (scheme == nullptr || name == nullptr || dataSet.OpenScheme(name, scheme.get(), -1) == 0)
        return unreadable;
    std::string wrong;
    if (scheme->NumFrames() != frames)
        wrong = FormatText("the output holds %d of its %d frames", scheme->NumFrames(), frames);
    for (const std::string& scalar : scalars) {
        float max = 0, min = 0;
        if (wrong.empty() && frames > 0 &&
            scheme->GetGlobalMaxMin(scalar.c_str(), &max, &min) == -1)
            wrong = FormatText("the output's max/min of %s cannot be read", scalar.c_str());
    }
    scheme.reset();
    return wrong;
}

// Works out the max/mins of every frame written into the output's max/min file and puts them on
// disk while the run can still tell why that fails: the library would do it as it closes the
// scheme, where a full disk's reason is lost and the output is found broken only as it is read
// back. False with the reason on the scheme's error stack.
bool FinishMaxMins(TXScheme& scheme, int frames) {
    int mode = 0;
    const bool made = scheme.MaxMinInq(&mode, nullptr) == 1;
    if (frames <= 0 || mode != 2)
        return true;
    if ((made ? scheme.DoMaxMins(0, TXLastIndex) : scheme.Create_N_DoMaxMins()) == -1)
        return false;
    if (TXFileFlush(scheme.GetMaxMinFileID()) == -1) {
        scheme.ErrorHandler("Unable to sync file", __FILE_NAME__, __LINE__,
                            TXFrameInvalidReferences);
        return false;
    }
    // Done: closing the scheme syncs the file and computes nothing again.
    scheme.ConfigureMaxMins(1);
    return true;
}

// What a signal that ends the run asks for, in the words of a message.
const char* SignalName(int signalNumber) {
    switch (signalNumber) {
    case SIGINT:
        return "An interrupt";
    case SIGHUP:
        return "A hang-up";
    case SIGQUIT:
        return "A quit request";
    default:
        return "A termination request";
    }
}

} // namespace

CalcStatusWindow_c* TheStatusWindow() {
    return theStatusWindow;
}

void SetStatusWindow(CalcStatusWindow_c* window) {
    theStatusWindow = window;
}

std::vector<std::string> OutputOverwrites(const CalcStatusWindow_c& window,
                                          const std::vector<std::string>& files) {
    std::vector<std::string> overwritten;
    OutputNames names;
    const platform::HeldFolder* folder = window.OutputFolder();
    if (!FormOutputNames(window.OutputName(), names) || folder == nullptr || !folder->IsOpen())
        return overwritten;
    // The names the output takes in the folder the run holds, which is where it goes: its
    // scheme's files, as many as there are, and its header.
    std::vector<std::string> written;
    folder->NamesBeginningWith(names.schemeBase + ".", written);
    written.push_back(names.header.filename().string());
    for (const std::string& file : files)
        for (const std::string& output : written)
            if (folder->LeadsToFileOf(output, file)) {
                overwritten.push_back(file);
                break;
            }
    return overwritten;
}

int RefuseOutputOver(const CalcStatusWindow_c& window, const std::vector<std::string>& files) {
    const std::vector<std::string> over = OutputOverwrites(window, files);
    if (over.empty())
        return 0;
    ReportMessage(WriteErrorCaption,
                  FormatText("Error: the output %s would write over %s of the base data file; "
                             "nothing is written\n",
                             window.OutputName().c_str(), over.front().c_str()));
    return kExitOutputUnwritable;
}

namespace {

// Holds the writer's lock on the output's header at its place, where there is one: 1 held (or no
// header there, `header` empty then), 0 when another process writes that data set (`holder`
// names it), -1 when the output's place is unknown.
int HoldOutputHeader(const CalcStatusWindow_c& window, TXWriterLock& lock, std::string& header,
                     std::string& holder) {
    OutputNames names;
    const platform::HeldFolder* folder = window.OutputFolder();
    if (!FormOutputNames(window.OutputName(), names) || folder == nullptr || !folder->IsOpen())
        return -1;
    header = names.header.string();
    const int taken = lock.Take(folder->FolderDescriptor(), names.header.filename().string());
    if (taken == 0) {
        holder = lock.Holder();
        return 0;
    }
    if (taken == -1)
        header.clear();
    return 1;
}

} // namespace

// What the output's place held as a run began: each of the output's files there (its header and
// its scheme's files) as its name shows it, and the file the name leads to, so that a data set made
// there, or written, replaced or removed and made again, while the run went on is told apart from
// the older output the run replaces.
struct OutputPlaceState {
    struct Seen {
        // The name itself (a link, or the file), and the file it leads to, where it leads to one.
        struct stat named {};
        bool leads = false;
        struct stat file {};
    };
    std::map<std::string, Seen> files;
    // Another process had the data set there open for writing: what it wrote later cannot be told
    // from what was seen, and whatever its header then is counts as changed.
    bool beingWritten = false;
    // Whether the place could be looked at.
    bool known = false;
};

namespace {

// The names of the output's files in the folder the run holds (its scheme's files, as many as
// there are, and its header), and the folder as the output was given ("out/", or empty).
bool OutputFilesInPlace(const CalcStatusWindow_c& window, std::vector<std::string>& files,
                        std::string& given) {
    OutputNames names;
    const platform::HeldFolder* folder = window.OutputFolder();
    if (!FormOutputNames(window.OutputName(), names) || folder == nullptr || !folder->IsOpen() ||
        !folder->NamesBeginningWith(names.schemeBase + ".", files))
        return false;
    files.push_back(names.header.filename().string());
    const fs::path parent = names.header.parent_path();
    given = parent.empty() ? "" : (parent / "").string();
    return true;
}

// Whether `now` is the very file that `before` was, unchanged: the same name (a link or the file),
// leading to the same file, and a file's content and status untouched (its length, the times of
// its last change of content and of status).
bool Unchanged(const OutputPlaceState::Seen& before, const OutputPlaceState::Seen& now) {
    const auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
               (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
    };
    if (!same(before.named, now.named) || before.leads != now.leads)
        return false;
    if (!before.leads)
        return true;
    if (!same(before.file, now.file))
        return false;
    // A device or a pipe keeps nothing that a placement could lose.
    if (!S_ISREG(now.file.st_mode))
        return true;
    return before.file.st_size == now.file.st_size &&
           before.file.st_mtim.tv_sec == now.file.st_mtim.tv_sec &&
           before.file.st_mtim.tv_nsec == now.file.st_mtim.tv_nsec &&
           before.file.st_ctim.tv_sec == now.file.st_ctim.tv_sec &&
           before.file.st_ctim.tv_nsec == now.file.st_ctim.tv_nsec;
}

// What the output's place holds now: each of the output's files there.
std::map<std::string, OutputPlaceState::Seen> SeeOutputFiles(const CalcStatusWindow_c& window,
                                                             bool& known, std::string& given) {
    std::map<std::string, OutputPlaceState::Seen> seen;
    std::vector<std::string> files;
    known = OutputFilesInPlace(window, files, given);
    if (!known)
        return seen;
    const int folder = window.OutputFolder()->FolderDescriptor();
    for (const std::string& file : files) {
        OutputPlaceState::Seen entry;
        if (::fstatat(folder, file.c_str(), &entry.named, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entry.leads = ::fstatat(folder, file.c_str(), &entry.file, 0) == 0;
        seen[file] = entry;
    }
    return seen;
}

// The first of the output's files at its place that was made, or changed, since `before` was
// noted, in words ("out/Out.TLX was made while the run was under way, and is left as it is");
// empty where none was.
std::string OutputPlaceChange(const CalcStatusWindow_c& window, const OutputPlaceState& before) {
    bool known = false;
    std::string given;
    const std::map<std::string, OutputPlaceState::Seen> now = SeeOutputFiles(window, known, given);
    if (!before.known || !known)
        return "";
    OutputNames names;
    FormOutputNames(window.OutputName(), names);
    const std::string header = names.header.filename().string();
    // The header first: it is the data set that a reader opens.
    std::vector<std::string> order;
    if (now.count(header) != 0)
        order.push_back(header);
    for (const auto& [file, seen] : now)
        if (file != header)
            order.push_back(file);
    // A file gone since loses nothing: only one there now is looked at.
    for (const std::string& file : order) {
        const auto was = before.files.find(file);
        if (was == before.files.end())
            return given + file + " was made while the run was under way, and is left as it is";
        if ((file == header && before.beingWritten) || !Unchanged(was->second, now.at(file)))
            return given + file + " changed while the run was under way, and is left as it is";
    }
    return "";
}

} // namespace

void CalcStatusWindow_c::NoteOutputPlace(bool beingWritten) {
    placeAtStart_ = std::make_unique<OutputPlaceState>();
    std::string given;
    placeAtStart_->files = SeeOutputFiles(*this, placeAtStart_->known, given);
    placeAtStart_->beingWritten = beingWritten;
}

int RefuseOutputBeingWritten(CalcStatusWindow_c& window) {
    TXWriterLock lock;
    std::string header, holder;
    if (HoldOutputHeader(window, lock, header, holder) != 0) {
        // Seen while no writer may begin on it.
        window.NoteOutputPlace(false);
        return 0;
    }
    ReportMessage(WriteErrorCaption,
                  FormatText("Error: the output %s is being written by %s; nothing is written\n",
                             header.c_str(), holder.c_str()));
    return kExitOutputUnwritable;
}

int OpenRunBase(const std::string& baseFile, int schemeIndex, CalcStatusWindow_c& window,
                std::unique_ptr<BaseDataSet_c>& base) {
    if (const int refused = RefuseOutputBeingWritten(window))
        return refused;
    if (const int refused = RefuseOutputOver(window, {baseFile}))
        return refused;
    base = std::make_unique<BaseDataSet_c>(baseFile, schemeIndex);
    if (!base->IsOpen())
        return kExitBaseUnreadable;
    SetBaseDataSet(base.get());
    return RefuseOutputOver(window, base->Files());
}

// ---- The output being written ---------------------------------------------------------

struct CalcStatusWindow_c::Output {
    std::unique_ptr<TXDataSet> dataSet;
    std::unique_ptr<TXScheme> scheme;
    // The output is written into this folder beside its place, and its files
    // take their places only when it is complete.
    std::unique_ptr<OutputStaging> staging;
    // The header file's name in its place.
    std::string headerName;
    // What the output holds: its scalars and the frames written.
    std::vector<std::string> scalars;
    int frames = 0;
    // What the output's place held as the run began: a file made there, or changed, since is
    // never replaced.
    std::unique_ptr<OutputPlaceState> placeAtStart;
};

CalcStatusWindow_c::CalcStatusWindow_c(std::string outputName)
    : outputName_(std::move(outputName)) {
    OutputNames names;
    if (FormOutputNames(outputName_, names))
        outputFolder_ = std::make_unique<platform::HeldFolder>(names.header.parent_path().string());
}

CalcStatusWindow_c::~CalcStatusWindow_c() = default;

void CalcStatusWindow_c::SetStatus(const std::string& text, int steps) {
    if (Settings().displayMode != 0)
        return;
    if (text != statusText_) {
        ssDebugSetSource(__FILE_NAME__, __LINE__);
        ssDebugPrintf("%.900s", text.c_str());
    }
    const int shown = std::clamp(steps, 0, MaxProgressSteps);
    if (display_ != nullptr && (text != statusText_ || shown != progress_))
        display_->ShowStatus(text, shown);
    statusText_ = text;
    progress_ = shown;
}

bool CalcStatusWindow_c::KeepRunning() {
    if (display_ != nullptr && Settings().displayMode == 0)
        display_->HandlePendingEvents();
    return running_ != 0;
}

bool CalcStatusWindow_c::CreateOutput(Output& output, bool forScalars) {
    const auto createFailed = [&](const std::string& text) {
        const std::string reason = OutputFailure(output, text);
        ReportMessage(WriteErrorCaption,
                      forScalars ? FormatText("Error: Unable to create derived Tolix %s - %s\n",
                                              outputName_.c_str(), reason.c_str())
                                 : FormatText("Error: Unable to create derived Tolix - %s\n",
                                              reason.c_str()));
        return false;
    };
    // The data set is made in a folder of its own beside its place, under the same file names.
    std::string name = outputName_;
    OutputNames names;
    if (FormOutputNames(outputName_, names)) {
        output.headerName = names.header.filename().string();
        if (outputFolder_ == nullptr)
            outputFolder_ =
                std::make_unique<platform::HeldFolder>(names.header.parent_path().string());
        output.staging = std::make_unique<OutputStaging>(*outputFolder_, output.headerName,
                                                         names.schemeBase + ".");
        if (!output.staging->Made())
            return createFailed(output.staging->Error());
        name = (output.staging->Folder() / output.headerName).string();
    }
    output.dataSet = std::make_unique<TXDataSet>(name.c_str(), nullptr, nullptr, 1);
    if (output.dataSet->Is_Valid() != 1)
        return createFailed(LibraryErrorText(&output.dataSet->err));

    // The derived scheme takes its shape from the base's current read frame:
    // make that the first frame, whatever was read last.
    TXScheme* baseScheme = TheBaseDataSet()->Scheme();
    if (TheBaseDataSet()->NumFrames() > 0)
        baseScheme->ReadFrame(0, 2);
    TXScheme* derived = baseScheme->CreateDerivedDataset(output.dataSet.get(), nullptr, 0);
    if (derived == nullptr) {
        const TXErr* stack =
            output.dataSet->err.Is_Err() != 0 ? &output.dataSet->err : &baseScheme->err;
        const std::string reason = OutputFailure(output, LibraryErrorText(stack));
        ReportMessage(WriteErrorCaption,
                      FormatText("Error: Unable to create derived set - %s\n", reason.c_str()));
        return false;
    }
    output.scheme.reset(derived);
    return true;
}

std::string CalcStatusWindow_c::OutputFailure(const Output& output,
                                              const std::string& reason) const {
    // A folder the output goes through, removed meanwhile, is what the user can act on; else the
    // words name the output's files where they go.
    const std::string gone = output.staging != nullptr ? output.staging->WhyGone() : "";
    return gone.empty() ? InOutputFolder(reason, output.staging.get(), outputName_) : gone;
}

int CalcStatusWindow_c::WriteFailed(Output& output, const char* format, const TXErr* stack) {
    AwaitBaseReads();
    const std::string reason = OutputFailure(output, LibraryErrorText(stack));
    ReportMessage(WriteErrorCaption, FormatText(format, reason.c_str()));
    return Finish(output, false, kExitOutputUnwritable);
}

void CalcStatusWindow_c::AwaitBaseReads() {
    if (BaseDataSet_c* base = TheBaseDataSet())
        base->WaitForReadAhead();
}

int CalcStatusWindow_c::Finish(Output& output, bool keep, int exitCode) {
    // The output is closed, or removed, with no base frame being read.
    AwaitBaseReads();
    if (keep) {
        // A finished output is no longer written: readers wait for no more
        // frames of it.
        if (output.scheme != nullptr && output.scheme->GetModelRunning() == 1 &&
            output.scheme->EndModelling() == -1)
            return WriteFailed(output, "Error: Unable to end the output's run.  %s\n",
                               &output.scheme->err);
        SetStatus("Calculating Max/Mins", 0);
        if (output.scheme != nullptr && !FinishMaxMins(*output.scheme, output.frames))
            return WriteFailed(output, "Error: Unable to calculate max/mins.  %s\n",
                               &output.scheme->err);
    } else if (output.scheme != nullptr) {
        // A discarded output goes with its folder: closing its scheme does no more work on its
        // files (ending a frame that a full disk refused, reading back a header it left short),
        // which would only fail again and fill the output with the library's words for it.
        output.scheme->ConfigureMaxMins(1);
        output.scheme->InvalidateScheme();
        SetStatus("Removing Files", 0);
    } else {
        SetStatus("Removing Files", 0);
    }
    const bool made = output.dataSet != nullptr;
    output.scheme.reset();
    output.dataSet.reset();
    // A complete output takes its place, each file in the place of the file of its name; a
    // discarded one goes with its folder, and an older output of the name stays as it was.
    if (keep && made && output.staging != nullptr) {
        std::string wrong = CheckClosedOutput(output.staging->Folder() / output.headerName,
                                              output.frames, output.scalars);
        // The older output is held for writing while the new one takes its place: a data set
        // that another process writes is never replaced under it, and none starts writing the
        // older one meanwhile.
        TXWriterLock older;
        std::string header, holder;
        if (wrong.empty() && HoldOutputHeader(*this, older, header, holder) == 0)
            wrong = FormatText("%s is being written by %s", header.c_str(), holder.c_str());
        // A data set made at the output's place, or changed there, since the run began (a model
        // that wrote it and ended meanwhile) keeps its files: it is looked for once every file of
        // the output has noted what its name holds, as a file never goes over one that came into
        // its name after that.
        const auto changed = [&] {
            return output.placeAtStart == nullptr ? std::string()
                                                  : OutputPlaceChange(*this, *output.placeAtStart);
        };
        if (wrong.empty() && !output.staging->Place(output.headerName, changed))
            wrong = output.staging->Error();
        // A signal that came while the output moved into place did not end the run: the exit code
        // says what was left, and the log why the run went on.
        if (const int signalNumber = platform::SignalWhileFinishing())
            LogMessage("Signal", FormatText("%s came while the output was moved into place; %s\n",
                                            SignalName(signalNumber),
                                            wrong.empty() ? "the run finished with it in place"
                                                          : "the run ends without it"));
        if (!wrong.empty()) {
            wrong = OutputFailure(output, wrong);
            ReportMessage(WriteErrorCaption,
                          FormatText("Error: Unable to write derived Tolix %s - %s\n",
                                     outputName_.c_str(), wrong.c_str()));
            exitCode = kExitOutputUnwritable;
        }
    }
    output.staging.reset();
    return exitCode;
}

int CalcStatusWindow_c::Calculate() {
    struct Calculating {
        explicit Calculating(bool& flag) : flag_(flag) { flag_ = true; }
        ~Calculating() { flag_ = false; }
        bool& flag_;
    } calculating(calculating_);
    SetStatus("Setting up for calculations", 0);
    BaseDataSet_c* base = TheBaseDataSet();
    if (base == nullptr || !base->IsOpen())
        return kExitBaseUnreadable;
    // The library keeps its latest error text only once the text exists.
    mGetError();
    const int frames = base->NumFrames();
    running_ = 1;
    if (display_ != nullptr)
        display_->ShowWindow(Settings().displayMode == 0);

    Output output;
    // What the output's place holds as the run begins, where opening the base did not note it.
    if (placeAtStart_ == nullptr) {
        TXWriterLock lock;
        std::string header, holder;
        NoteOutputPlace(HoldOutputHeader(*this, lock, header, holder) == 0);
    }
    output.placeAtStart = std::move(placeAtStart_);
    bool anyScalar = false;
    for (const auto& definition : ScalarDefs) {
        if (definition->inUse == 0)
            continue;
        if (output.dataSet == nullptr && !CreateOutput(output, true))
            return Finish(output, false, kExitOutputUnwritable);
        TXScheme* scheme = output.scheme.get();
        scheme->ConfigureMaxMins(2);
        const int id =
            scheme->DefineScalar(definition->name.c_str(), definition->name.c_str(),
                                 definition->units.c_str(), definition->comment.c_str(), 1);
        if (id < 0)
            return WriteFailed(output, "Error: Unable to define scalars.  %s\n", &scheme->err);
        definition->outputVarId = id;
        output.scalars.push_back(definition->name);
        if (scheme->SetDerivedVarDefinition(id, definition->record.c_str()) == -1)
            return WriteFailed(output,
                               "Error: Unable to write scalar definition to tolix file.  %s\n",
                               &scheme->err);
        anyScalar = true;
    }
    for (const auto& definition : VectorDefs) {
        if (definition->inUse == 0)
            continue;
        if (output.dataSet == nullptr && !CreateOutput(output, false))
            return Finish(output, false, kExitOutputUnwritable);
        TXScheme* scheme = output.scheme.get();
        scheme->ConfigureMaxMins(2);
        const int id = scheme->DefineVector(definition->name.c_str(), definition->name.c_str(),
                                            definition->x.c_str(), definition->y.c_str(),
                                            definition->z.c_str());
        if (id < 0)
            return WriteFailed(output, "Error: Unable to define vector.  %s\n", &scheme->err);
        if (scheme->SetDerivedVarDefinition(id, definition->record.c_str()) == -1)
            return WriteFailed(output,
                               "Error: Unable to write vector definition to tolix file.  %s\n",
                               &scheme->err);
    }
    if (!anyScalar || frames <= 0)
        return Finish(output, true, kExitFinished);

    TXScheme* scheme = output.scheme.get();
    TXScheme* baseScheme = base->Scheme();
    // The data library serves one caller at a time: its calls here wait
    // while the worker reads the next frame's base frames.
    std::mutex& library = base->LibraryLock();
    NonFiniteCounts nonFinite;
    for (int frame = 0; frame < frames; ++frame) {
        // Only the base frames that this frame reads stay held, and those
        // of the next frame are read while this one is evaluated.
        base->Retain(FramesNeededFor(frame));
        if (frame + 1 < frames)
            base->ReadAhead(FramesNeededFor(frame + 1));
        int32_t ni = 0, nj = 0, nk = 0;
        base->GetPointCounts(frame, &ni, &nj, &nk);
        int started = 1;
        {
            std::lock_guard<std::mutex> lock(library);
            if (std::string(scheme->GetType()) == "TIN") {
                // A frame not written yet has no triangles in the derived
                // mesh: it has those of the base frame it mirrors.
                auto* mesh = static_cast<txTIN_c*>(scheme);
                int32_t triangles = mesh->GetNumTrianglesPerLayer(frame);
                if (triangles < 1)
                    triangles = static_cast<txTIN_c*>(baseScheme)->GetNumTrianglesPerLayer(frame);
                started = mesh->SetNextFrameSize(ni, triangles, frame);
                if (started != -1)
                    started = scheme->StartFrameWrite(frame, 0, 0, 0);
            } else {
                started = scheme->StartFrameWrite(frame, ni, nj, nk);
            }
            if (started != -1)
                started = scheme->ReSetTimeStamp(scheme->GetCurrentWriteFrame(),
                                                 baseScheme->GetTime(frame, nullptr));
        }
        if (started == -1)
            return WriteFailed(output, "Error: Unable to start timestep.  %s\n", &scheme->err);

        for (const auto& definition : ScalarDefs) {
            if (definition->inUse == 0)
                continue;
            // A frame too small for the evaluation to look at the window
            // still sees a press of Cancel here.
            if (!KeepRunning())
                return Finish(output, false, kExitFinished);
            const float* values = nullptr;
            try {
                values = definition->EvaluateFrame(frame, frames, ni, nj, nk);
            } catch (const FrameReadError& error) {
                ReportMessage("File Read Error", error.what());
                return Finish(output, false, kExitFrameUnreadable);
            }
            if (running_ == 0 || values == nullptr)
                return Finish(output, false, kExitFinished);
            nonFinite.Count(definition->name, values,
                            base->IsTIN() ? static_cast<int64_t>(ni) * nk
                                          : static_cast<int64_t>(ni) * nj * nk);
            SetStatus(FormatText("%s Frame %d: Writing", definition->name.c_str(), frame + 1), 0);
            int written = 0;
            {
                std::lock_guard<std::mutex> lock(library);
                written = base->IsTIN()
                              ? scheme->WriteScalarArray(definition->outputVarId, 0, ni * nk - 1, 0,
                                                         0, 0, 0, values)
                              : scheme->WriteScalarArray(definition->outputVarId, 0, ni - 1, 0,
                                                         nj - 1, 0, nk - 1, values);
            }
            if (written < 0)
                return WriteFailed(output, "Error: Unable to write scalars.  %s\n", &scheme->err);
        }
        int ended = 0;
        {
            std::lock_guard<std::mutex> lock(library);
            ended = scheme->EndCurrentFrame();
        }
        if (ended == -1)
            return WriteFailed(output, "Error: Unable to end current frame.  %s\n", &scheme->err);
        output.frames = frame + 1;
    }
    nonFinite.Report(frames);
    return Finish(output, true, kExitFinished);
}
