/*
 * Computes derived variables by running an external calculator and attaching its output to the
 * data set it was computed from. A request, or a batch of definitions from a configuration file,
 * becomes a job. DerivedWorker runs the calculator for it and queues the outcome, on a thread of
 * its own for a request and on the caller's thread for a batch. DerivedCollect then empties that
 * queue, reports failures and merges the outputs, so it has to be called again and again for
 * results to appear. Merged jobs stay listed because they own the schemes the data sets use, until
 * a scheme is forgotten or the process cleans up.
 */
#include "server/derived_jobs.h"

#include "server/data_file.h"
#include "server/data_set.h"
#include "server/derived_calculator.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/server_link.h"
#include "server/tolix_adapter.h"
#include "server/tolix_data_file.h"

#include "link/back_messages.h"
#include "link/command_messages.h"

#include "sgl/sgl.h"

#include "ssclib/debug_log.h"

#include "tolix/data_set.h"
#include "tolix/discrete.h"
#include "tolix/grid.h"
#include "tolix/scheme.h"
#include "tolix/tin.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Longest definition text taken from a configuration file.
constexpr size_t kDefinitionLength = 2500;

// How one run of the calculator ended, handed from its worker to the main
// thread, which alone writes to the front end and the log.
struct FinishedRun {
    std::unique_ptr<DerivedJob> job; // the job when its output is to be merged
    std::string popup;               // the failure's message
    int exitCode = 0;
    bool ended = false; // the calculator's end was seen
};

// One definition waiting for DerivedRunPending. It holds the data set's id, not a pointer, so a
// data set that goes away in the meantime is simply not found; -1 stands for no data set given.
struct PendingDerivedDef {
    int32_t dataSetId;
    std::string text;
    int scalar; // 1 scalar, 0 vector
};

// A calculator thread with the flag it raises as its last step. The flag is shared between the
// thread and this entry, so it stays valid whichever of the two goes first.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// The lists live as long as the process: the way out still finds them,
// whatever else has gone.
std::vector<FinishedRun>& Finished() {
    static auto* finished = new std::vector<FinishedRun>;
    return *finished;
}
// Jobs whose schemes are in use by a data set. Unlike Finished and Workers, this list and Pending
// are used without a lock, so they must stay on one thread.
std::vector<std::unique_ptr<DerivedJob>>& Merged() {
    static auto* merged = new std::vector<std::unique_ptr<DerivedJob>>;
    return *merged;
}
std::vector<PendingDerivedDef>& Pending() {
    static auto* pending = new std::vector<PendingDerivedDef>;
    return *pending;
}
// Guards the list of workers only. The queue of finished runs is guarded by MLLockGuard instead.
std::mutex& WorkersLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::vector<Worker>& Workers() {
    static auto* workers = new std::vector<Worker>;
    return *workers;
}

// Searches by the server's own file id. DerivedRequest searches by the front end's id, which is a
// different number, so the two lookups cannot stand in for each other.
DataFile* LoadedFileById(int32_t id) {
    const ssInfArray<DataFile*>& files = DataFile::Loaded();
    for (int i = 0; i < files.Count(); ++i)
        if (files[i]->GetId() == id)
            return files[i];
    return nullptr;
}

DataSet* DataSetById(int32_t id) {
    const ssInfArray<DataSet*>& sets = DataSet::All();
    for (int i = 0; i < sets.Count(); ++i)
        if (sets[i]->GetId() == id)
            return sets[i];
    return nullptr;
}

// Gives an empty string when the object holds no error, so the result can go straight into a
// message.
std::string LatestEntry(const TXErr& errors) {
    char text[TXErrMessageBufferSize] = "";
    if (errors.Is_Err() > 0)
        errors.GetErr(text, nullptr, nullptr, nullptr, -1);
    return text;
}

// Joins the workers that have finished (all of them with `all`).
void JoinWorkers(bool all) {
    // The workers are moved out under the lock and joined after it is released. A join can last as
    // long as a calculator run, and holding the lock that long would block DerivedRequest from
    // adding a worker.
    std::vector<Worker> ending;
    {
        std::lock_guard<std::mutex> guard(WorkersLock());
        std::vector<Worker>& workers = Workers();
        for (size_t i = 0; i < workers.size();) {
            if (all || workers[i].done->load()) {
                ending.push_back(std::move(workers[i]));
                // Erasing shifts the next worker into position i, so i advances only when nothing
                // was taken. With workers A and B both done, A goes at 0 and B is then found at 0
                // too.
                workers.erase(workers.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    for (Worker& worker : ending)
        if (worker.thread.joinable())
            worker.thread.join();
}

} // namespace

// ---- A job -----------------------------------------------------------------------------------

DerivedJob::DerivedJob() = default;
DerivedJob::~DerivedJob() = default;

// Undoes a job completely. The scheme was opened through the data set, so it goes first, then the
// data set that has the output open, and only then the files on disk.
void DerivedJob::Discard() {
    outputScheme.reset();
    outputDataSet.reset();
    DerivedDeleteOutputFiles(output);
}

// Attaches the calculator's output to its base data set, on the thread that calls DerivedCollect.
// Returns 1 when the scheme is in use by the data set, or 0 after a popup has told the user why
// not. On 0 the job may hold a half opened output, which the caller clears with Discard.
int DerivedJob::Merge() {
    // The base data is looked up again by id because the file may have been unloaded while the
    // calculator ran. A pointer kept since the request could be dangling by now.
    DataFile* file = LoadedFileById(dataFileId);
    DataSet* dataSet = file ? DataSetById(dataSetId) : nullptr;
    TolixAdapter_c* adapter = dataSet ? TolixAdapterOf(dataSet) : nullptr;
    // The data set must still belong to the file the job was started for, and must have an adapter
    // to take the scheme.
    if (adapter == nullptr || dataSet->GetDataFile() != file) {
        puprintf(0, 0, kServerPopupFailure,
                 "Unable to load derived variables.  Base data is nolonger available.");
        return 0;
    }
    outputDataSet = std::make_unique<TXDataSet>(output.c_str(), 2);
    if (outputDataSet->err.Is_Err() > 0) {
        puprintf(0, 0, kServerPopupFailure, "Error opening file %s:\n %s.", output.c_str(),
                 LatestEntry(outputDataSet->err).c_str());
        return 0;
    }
    // Everything below reads scheme 0 alone, so an output with any other number of schemes is
    // refused.
    if (outputDataSet->GetNumSchemes() != 1) {
        puprintf(0, 0, kServerPopupFailure,
                 "Error reading derived tolix file %s:\n Multiple Schemes in file.",
                 output.c_str());
        return 0;
    }
    // The library may give a null name or type, and building a std::string from null is undefined,
    // so null becomes an empty string. An empty type matches no branch below and ends in the
    // unknown type message.
    const std::string name = outputDataSet->GetSchemeName(0) ? outputDataSet->GetSchemeName(0) : "";
    const std::string type = outputDataSet->GetSchemeType(0) ? outputDataSet->GetSchemeType(0) : "";
    const DataSetKind kind = dataSet->GetKind();
    // The type text in the output picks the scheme class, and it must agree with the kind of the
    // base data set. A gridded output for a TIN data set, for example, stops here with a popup.
    if (type == "Discrete") {
        if (kind != DataSetKind::Discrete) {
            puprintf(0, 0, kServerPopupFailure,
                     "Unable to load derived data. Derived scheme %s is not a discrete scheme",
                     name.c_str());
            return 0;
        }
        outputScheme = std::make_unique<TXDiscrete>();
    } else if (type == "Gridded") {
        if (kind != DataSetKind::Gridded) {
            puprintf(0, 0, kServerPopupFailure,
                     "Unable to load derived data. Derived scheme %s is not a grided scheme",
                     name.c_str());
            return 0;
        }
        outputScheme = std::make_unique<TXGrid>();
    } else if (type == "Particle") {
        puprintf(0, 0, kServerPopupFailure,
                 "Unable to load derived data. Derived scheme %s is a particle scheme which is "
                 "not supported",
                 name.c_str());
        return 0;
    } else if (type == "TIN") {
        if (kind != DataSetKind::TIN) {
            puprintf(0, 0, kServerPopupFailure,
                     "Unable to load derived data. Derived scheme %s is not a TIN scheme",
                     name.c_str());
            return 0;
        }
        outputScheme = std::make_unique<txTIN_c>();
    } else {
        // The message names the kind by the library's type bits.
        const TXSchemeInfo_c* info = outputDataSet->GetSchemeInfo(0);
        puprintf(0, 0, kServerPopupFailure,
                 "Error reading tolix file %s:\n Unknown data scheme type %d", output.c_str(),
                 info ? info->typeBits : 0);
        return 0;
    }
    if (outputScheme->err.Is_Err() > 0) {
        puprintf(0, 0, kServerPopupFailure,
                 "Error reading tolix file %s:\n Unable to create Scheme object: %s",
                 output.c_str(), name.c_str());
        return 0;
    }
    // The scheme object made above is still empty; this call ties it to the output file's only
    // scheme. -1 is the failure result.
    if (outputDataSet->OpenScheme(0, outputScheme.get(), -1) == -1) {
        puprintf(0, 0, kServerPopupFailure,
                 "Error reading tolix file %s:\n Unable to open Scheme %s", output.c_str(),
                 name.c_str());
        return 0;
    }
    // Masking is switched on before LoadVariables sees the scheme. The visual mask is turned on
    // only when the scheme names one, as -1 means it has none.
    if (outputScheme->ExistsMaskforScheme()) {
        outputScheme->ToggleAutomaticVarMasking(1);
        if (outputScheme->GetVisualMaskID() != -1)
            outputScheme->ToggleVisualMask(1);
    }
    // The adapter receives a plain pointer while the job keeps ownership. That is why a merged job
    // must be kept in Merged for as long as the data set can use the scheme.
    adapter->derivedSchemes.Append(outputScheme.get());
    // The index is taken after the append, so it is the new scheme's own position: with two
    // derived schemes already there the count is now 3 and the index 2.
    const int derivedIndex = adapter->derivedSchemes.Count() - 1;
    adapter->schemeRef.LoadVariables(outputScheme.get(), file->GetId(), dataSet->GetId(),
                                     dataSet->Scalars(), dataSet->Vectors(), derivedIndex);
    // The front end is told with its own file id, not the server's, that the file has been loaded,
    // so that it can learn of the added variables.
    FileLoadedMsg loaded;
    loaded.fileId = file->GetFrontEndId();
    loaded.loaded = 1;
    SndBackMsg(loaded);
    return 1;
}

// ---- Running jobs ----------------------------------------------------------------------------

void DerivedWorker(DerivedJob* taken) {
    // Ownership passes to this function at once, so the job is freed on every way out unless it is
    // handed on in the finished run.
    std::unique_ptr<DerivedJob> job(taken);
    // The first entry is the program's name as the calculator sees it, and the path to start is
    // passed separately. A request gives a command line like: derived -f base -o output -i 0 -m 1.
    // The -c pair is added only when a definition file was written.
    std::vector<std::string> arguments = {job->programName, "-f", job->baseFile, "-o", job->output};
    if (job->definitionFileFlag == 1) {
        arguments.push_back("-c");
        arguments.push_back(job->definitionFile);
    }
    arguments.insert(arguments.end(),
                     {"-i", job->schemeNumber, "-m", StandAloneMode() ? "1" : "0"});
    const DerivedRun run = DerivedRunCalculator(job->programPath, arguments);

    FinishedRun finished;
    // An empty popup text means the run succeeded. In that case the existence of the output file
    // decides whether there is anything to merge; after a failure whatever was written is deleted.
    finished.ended = run.waited == 1;
    finished.exitCode = run.exitCode;
    finished.popup = DerivedRunMessage(run);
    if (finished.popup.empty()) {
        std::error_code error;
        // Without an output the user ended the calculator without keeping
        // one: nothing to merge and nothing to say.
        if (fs::exists(job->output, error))
            finished.job = std::move(job);
        else
            DerivedDeleteOutputFiles(job->output);
    } else {
        DerivedDeleteOutputFiles(job->output);
    }
    // The lock is taken only now, after the calculator has ended, so a long run does not hold up
    // other threads that need it.
    MLLockGuard lock;
    Finished().push_back(std::move(finished));
}

// Takes over the runs that have ended since the last call. It does not wait for calculators still
// at work; their results come with a later call.
void DerivedCollect() {
    JoinWorkers(false);
    std::vector<FinishedRun> taken;
    {
        MLLockGuard lock;
        // Swapping empties the queue in one short step. Popups and merges then run without the
        // lock, and workers can go on queueing results meanwhile.
        taken.swap(Finished());
    }
    bool merged = false;
    for (FinishedRun& run : taken) {
        if (run.ended) {
            ssDebugSetSource(__FILE_NAME__, __LINE__);
            ssDebugPrintf("derived ExitCode = %d", run.exitCode);
        }
        if (!run.popup.empty())
            puprintf(0, 0, kServerPopupFailure, "%s", run.popup.c_str());
        // A run without a job either failed, with its popup just shown, or ended without an
        // output. Its files were already deleted by the worker.
        if (!run.job)
            continue;
        int done = 0;
        try {
            done = run.job->Merge();
        } catch (...) {
            // A merge that throws still gives up its scheme, data set and files before the
            // exception goes on to the caller.
            run.job->Discard();
            throw;
        }
        if (done) {
            Merged().push_back(std::move(run.job));
            merged = true;
        } else {
            run.job->Discard();
        }
    }
    // One repaint is posted after the loop, however many jobs were merged, and none when nothing
    // changed.
    if (merged)
        SGLPostEvent(SGLRepaint, 0);
}

// Starts a calculator for one data set and returns without waiting for it. The outcome reaches the
// user through DerivedCollect; only a request that cannot be started is reported from here.
void DerivedRequest(const DerivedRequestCmd& command) {
    DataFile* file = nullptr;
    const ssInfArray<DataFile*>& files = DataFile::Loaded();
    for (int i = 0; i < files.Count() && file == nullptr; ++i)
        if (files[i]->GetFrontEndId() == command.fileId)
            file = files[i];
    if (file == nullptr) {
        puprintf(0, 0, kServerPopupFailure, "Unable to find data file with an id of %d",
                 command.fileId);
        return;
    }
    if (file->GetFileKind() != kFileTolix) {
        puprintf(0, 0, kServerPopupFailure,
                 "The selected file is not a Tolix file.\nDerived variables are only available "
                 "for Tolix files.");
        return;
    }
    DataSet* dataSet = DataSet::Find(command.dataSetId);
    // The calculator runs beside the server, and its output goes to the
    // server's own folder, whatever program and output the request names:
    // the log names the program that runs.
    auto job = std::make_unique<DerivedJob>();
    job->programPath = DerivedProgramPath();
    ssDebugPrintf("Derived variables for data set %d: calculator %s, output asked as %s",
                  command.dataSetId, job->programPath.c_str(), command.outputPath.c_str());
    job->programName = "derived";
    job->baseFile = dataSet->GetDataFile() ? dataSet->GetDataFile()->GetNameText() : "";
    job->schemeNumber = std::to_string(dataSet->GetIndexInFile());
    job->output = DerivedNextOutputPath();
    // Ids are stored rather than pointers, so that Merge can find out whether the file and data
    // set are still loaded when the run ends.
    job->dataFileId = dataSet->GetDataFile() ? dataSet->GetDataFile()->GetId() : -1;
    job->dataSetId = dataSet->GetId();
    if (job->output.empty()) {
        puprintf(0, 0, kServerPopupFailure,
                 "Unable to start thread for calculating derived variables. %s",
                 "No folder for its output can be made");
        return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        // The lock is held from before the thread starts until it is listed, so JoinWorkers cannot
        // look at the list in between and miss a running worker.
        std::lock_guard<std::mutex> guard(WorkersLock());
        DerivedJob* taken = job.get();
        std::thread thread([taken, done] {
            // The flag is raised after DerivedWorker returns, so once it reads true the result is
            // already in the queue and a join takes next to no time.
            DerivedWorker(taken);
            done->store(true);
        });
        // Ownership is given up only once the thread exists. If starting it throws, the job is
        // still held here and is freed. The worker may already have deleted the job by now, which
        // does no harm because release does not touch it.
        job.release();
        Workers().push_back({std::move(thread), done});
    } catch (const std::system_error& error) {
        puprintf(0, 0, kServerPopupFailure,
                 "Unable to start thread for calculating derived variables. %s", error.what());
    }
}

// To be called when a data set drops a derived scheme: it destroys the scheme, its data set and
// its output files. A scheme that is not in the merged list is left alone.
void DerivedForgetScheme(TXScheme* scheme) {
    std::vector<std::unique_ptr<DerivedJob>>& merged = Merged();
    for (size_t i = 0; i < merged.size(); ++i) {
        if (merged[i]->outputScheme.get() == scheme) {
            // The job is moved out first because erasing its slot would otherwise destroy it
            // before Discard could delete the files.
            std::unique_ptr<DerivedJob> job = std::move(merged[i]);
            merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(i));
            job->Discard();
            return;
        }
    }
}

// The order matters: runs are terminated first so that the join does not wait for calculators to
// finish by themselves, and after the join no worker can add another output. The folder goes last,
// once the files in it have been deleted.
void DerivedExitCleanup() {
    DerivedTerminateRuns();
    JoinWorkers(true);
    {
        MLLockGuard lock;
        for (FinishedRun& run : Finished())
            if (run.job)
                DerivedDeleteOutputFiles(run.job->output);
    }
    for (auto& job : Merged())
        DerivedDeleteOutputFiles(job->output);
    DerivedRemoveTempFolder();
}

// ---- Definitions from a configuration file ---------------------------------------------------

void DerivedAddPendingScalar(DataSet* dataSet, const char* definition) {
    // A null definition is stored as empty text. Longer text is cut, so 3000 characters keep their
    // first 2500.
    const std::string text = definition ? definition : "";
    Pending().push_back({dataSet ? dataSet->GetId() : -1, text.substr(0, kDefinitionLength), 1});
}

void DerivedAddPendingVector(DataSet* dataSet, const char* definition) {
    const std::string text = definition ? definition : "";
    Pending().push_back({dataSet ? dataSet->GetId() : -1, text.substr(0, kDefinitionLength), 0});
}

// Writes the waiting definitions into one file and runs the calculator on it, returning after the
// result has been collected. Returns -1 when the definition file cannot be created, and the
// definitions then stay for another try. Returns 0 otherwise, even if the calculator failed, which
// is reported by popup.
int DerivedRunPending() {
    std::vector<PendingDerivedDef>& pending = Pending();
    if (pending.empty())
        return 0;
    // The first definition's data set is the one used for the whole batch. If it or its file is
    // gone, the batch is dropped.
    DataSet* dataSet = DataSetById(pending.front().dataSetId);
    if (dataSet == nullptr || dataSet->GetDataFile() == nullptr) {
        pending.clear();
        return 0;
    }
    const std::string folder = DerivedTempFolder();
    if (folder.empty()) {
        msgprintf(0, 0, "Unable to open %s: %s\n", "config.drvd", "no folder for it");
        return -1;
    }
    const std::string definitionFile = (fs::path(folder) / "config.drvd").string();
    std::FILE* out = std::fopen(definitionFile.c_str(), "w");
    if (out == nullptr) {
        msgprintf(0, 0, "Unable to open %s: %s\n", definitionFile.c_str(), std::strerror(errno));
        return -1;
    }
    // The text goes through "%s" so that a percent sign in a definition is written as it stands.
    // Nothing is put between definitions, so any separator has to be in the texts themselves.
    for (const PendingDerivedDef& definition : pending)
        std::fprintf(out, "%s", definition.text.c_str());
    std::fclose(out);
    pending.clear();

    auto job = std::make_unique<DerivedJob>();
    job->programPath = DerivedProgramPath();
    job->programName = "derived";
    job->baseFile = dataSet->GetDataFile()->GetNameText();
    job->schemeNumber = std::to_string(dataSet->GetIndexInFile());
    job->output = DerivedNextOutputPath();
    job->definitionFile = definitionFile;
    job->definitionFileFlag = 1;
    job->dataFileId = dataSet->GetDataFile()->GetId();
    job->dataSetId = dataSet->GetId();
    // Called directly, not on a thread, so the run is in the queue when DerivedCollect is called
    // next and the variables are in place on return.
    DerivedWorker(job.release());
    DerivedCollect();
    return 0;
}

// ---- Inspection ------------------------------------------------------------------------------

int DerivedMergedCount() {
    return static_cast<int>(Merged().size());
}

// Workers may be adding to this queue at the same moment, hence the lock.
int DerivedFinishedCount() {
    MLLockGuard lock;
    return static_cast<int>(Finished().size());
}

int DerivedPendingCount() {
    return static_cast<int>(Pending().size());
}

// Waits until every started calculator has ended. The results are only queued by then;
// DerivedCollect must still be called to merge them.
void DerivedWaitForWorkers() {
    JoinWorkers(true);
}
