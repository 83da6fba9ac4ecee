#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Derived-variable jobs: runs of the calculator `derived` for one data set of
// a loaded Tolix data file, whose output (a data file with one derived scheme)
// is merged into the data set: its variables join the data set's own, new
// names announced to the front end, known names taking the derived data.
// Jobs come from the front end's command 17, running on a worker thread while
// the server goes on, and from a configuration file's derived definitions,
// running to completion on the main thread. The main loop merges finished
// jobs once a turn. Merged jobs keep their output open until their data set
// goes or the server ends; then the output's files are deleted. Outputs and
// definition files live in the server's private folder
// (DerivedTempFolder); the calculator is the one beside the server.

class DataSet;
class TXDataSet;
class TXScheme;
struct DerivedRequestCmd;

class DerivedJob {
public:
    DerivedJob();
    ~DerivedJob();
    DerivedJob(const DerivedJob&) = delete;
    DerivedJob& operator=(const DerivedJob&) = delete;

    // Adds the output's variables to the base data set: 1 when merged, 0 (after
    // a pop-up) when the base is gone or the output cannot be used.
    int Merge();
    // Closes the output and deletes its files.
    void Discard();

    std::string programPath;
    std::string programName;
    std::string baseFile;
    std::string schemeNumber;
    std::string output;
    std::string definitionFile;
    int definitionFileFlag = 0;
    // The base data file and data set, by their program-wide ids.
    int32_t dataFileId = -1;
    int32_t dataSetId = -1;
    std::unique_ptr<TXDataSet> outputDataSet;
    std::unique_ptr<TXScheme> outputScheme;
};

// Command 17: a job for the data set of the front end's file, run on a
// worker thread.
void DerivedRequest(const DerivedRequestCmd& command);
// Runs the calculator for the job and hands the outcome to the main thread
// (the job, when an output was written, and the message of a failure). Takes
// the job.
void DerivedWorker(DerivedJob* job);
// Main thread, once a turn: reports the finished runs and merges their jobs.
void DerivedCollect();
// The merged job whose output scheme that is: discarded and forgotten.
void DerivedForgetScheme(TXScheme* scheme);
// The way out of the server: calculators still running are ended, their
// workers waited for, and the private folder with every output in it is
// removed. Library objects are left to the end of the process.
void DerivedExitCleanup();

// Definitions of one data set read from a configuration file, run together.
void DerivedAddPendingScalar(DataSet* dataSet, const char* definition);
void DerivedAddPendingVector(DataSet* dataSet, const char* definition);
// -1 when the definition file cannot be written (the definitions stay),
// else 0.
int DerivedRunPending();

// For inspection and tests: jobs merged, runs finished and not collected,
// definitions pending; and waiting for every worker to finish.
int DerivedMergedCount();
int DerivedFinishedCount();
int DerivedPendingCount();
void DerivedWaitForWorkers();
