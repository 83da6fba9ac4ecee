#include "definitions.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "base_data_set.h"
#include "calculation.h"
#include "formula_parser.h"
#include "messages.h"
#include "platform/signal_cleanup.h"
#include "ssclib/nanq.h"

std::vector<std::unique_ptr<ScalarDef_c>> ScalarDefs;
std::vector<std::unique_ptr<VectorDef_c>> VectorDefs;

namespace {

// Points evaluated together, and how often the evaluation looks at its
// status window.
constexpr int64_t BlockPoints = 500;
constexpr int64_t LookEvery = 500;
// Steps of the progress line of one frame.
constexpr int64_t ProgressSteps = 31;

// Frames of at least this many points are shared out between threads.
constexpr int64_t SharedFramePoints = 65536;
int evaluationThreads = 0;

// What one thread needs to evaluate blocks.
struct BlockWorker {
    ValueStack stack;
    std::vector<int32_t> coordinates = std::vector<int32_t>(3 * BlockPoints);
};

// The evaluation's own buffers, reused from frame to frame.
struct FrameEvaluation {
    std::vector<float> values;
    BlockWorker worker;
};
FrameEvaluation evaluation;

int ThreadCount() {
    if (evaluationThreads > 0)
        return evaluationThreads;
    // The cores this process may run on: a run held to fewer cores than the
    // machine has starts no more threads than it can use.
    int machine = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        machine = CPU_COUNT(&cores);
    return std::clamp(machine, 1, 8);
}

// Threads kept for evaluating blocks beside the calling thread, each with
// its own worker.  Start hands them a job; Wait returns when all are done.
class BlockPool {
public:
    explicit BlockPool(int helpers) {
        try {
            // Helpers never take an interrupt or a termination request: the thread that writes
            // the output takes it and cleans up.
            const platform::SignalsHeld held;
            for (int n = 0; n < helpers; ++n) {
                workers_.push_back(std::make_unique<BlockWorker>());
                threads_.emplace_back(&BlockPool::Serve, this, workers_.back().get());
            }
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~BlockPool() { Stop(); }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    int Helpers() const { return static_cast<int>(threads_.size()); }

    void Start(const std::function<void(BlockWorker&)>& job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            busy_ = Helpers();
            ++generation_;
        }
        wake_.notify_all();
    }

    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        job_ = nullptr;
    }

private:
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

    void Serve(BlockWorker* worker) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(BlockWorker&)>* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_)
                    return;
                seen = generation_;
                job = job_;
            }
            (*job)(*worker);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --busy_;
            }
            done_.notify_all();
        }
    }

    std::vector<std::unique_ptr<BlockWorker>> workers_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(BlockWorker&)>* job_ = nullptr;
    uint64_t generation_ = 0;
    int busy_ = 0;
    bool quit_ = false;
};

// The pool of the present thread count, made on first use; null when no
// thread can be started (the frame is then evaluated by this one alone).
BlockPool* Pool(int threads) {
    static std::unique_ptr<BlockPool> pool;
    if (pool == nullptr || pool->Helpers() != threads - 1) {
        pool.reset();
        try {
            pool = std::make_unique<BlockPool>(threads - 1);
        } catch (const std::system_error&) {
            return nullptr;
        }
    }
    return pool.get();
}

// Evaluates the block of points from `first` into the frame's values.
void EvaluateBlock(Program& program, BlockWorker& worker, int32_t frame, int64_t first, int64_t n,
                   int32_t ni, int32_t nj, int32_t nk) {
    PointBlock block;
    block.frame = frame;
    block.count = static_cast<int>(std::min(BlockPoints, n - first));
    block.first = first;
    block.ni = ni;
    block.nj = nj;
    block.nk = nk;
    block.scratch = worker.coordinates.data();
    const double* results = EvaluateProgram(program, worker.stack, block);
    float* out = evaluation.values.data() + first;
    // A result at or beyond the limit of valid data (an infinity among them) is one that every
    // reader takes as missing: it is written as missing, NaN, as the results that cannot be
    // computed are, so that the run counts it too. A result below the limit stays below it as a
    // float.
    for (int p = 0; p < block.count; ++p)
        out[p] = NANQ_c::IsMissing(results[p]) ? NANQ_c::NaN.f : static_cast<float>(results[p]);
}

void DiscardMessages(const char*, const std::string&) {}

// Gives the definition the wanted name, or that name with "_1", "_2" ... added
// while another definition of its list has it. False when the other of the
// name has the same text in `key`: the definition then takes that name and is
// not new.
template <class Definition>
bool TakeUniqueName(Definition& definition,
                    const std::vector<std::unique_ptr<Definition>>& definitions,
                    std::string Definition::*key, const std::string& wanted,
                    const std::string& keyText) {
    std::string candidate = wanted;
    int suffix = 1;
    for (bool clash = true; clash;) {
        clash = false;
        for (const auto& other : definitions) {
            if (other.get() == &definition || other->name != candidate)
                continue;
            if ((*other).*key == keyText) {
                definition.name = candidate;
                return false;
            }
            candidate += '_';
            candidate += std::to_string(suffix++);
            clash = true;
            break;
        }
    }
    definition.name = candidate;
    return true;
}

} // namespace

// ---- Scalar definitions ---------------------------------------------------------------

const float* ScalarDef_c::EvaluateFrame(int32_t frame, int32_t, int32_t ni, int32_t nj,
                                        int32_t nk) {
    static float noValues = 0.0f;
    const int64_t n =
        ni > 0 && nj > 0 && nk > 0 ? static_cast<int64_t>(ni) * nj * static_cast<int64_t>(nk) : 0;
    evaluation.values.resize(static_cast<size_t>(n));

    CalcStatusWindow_c* window = TheStatusWindow();
    const std::string status = FormatText("%s Frame %d: Calculating", name.c_str(), frame + 1);
    if (window != nullptr)
        window->SetStatus(status, 1);
    int64_t shown = 1;
    // The window is looked at after every 500 points; `done` points are
    // finished, and `from` were when the window was last looked at.  False
    // when the calculation was cancelled.
    auto look = [&](int64_t from, int64_t done) {
        const int64_t at = done - done % LookEvery;
        if (at <= from || window == nullptr)
            return true;
        if (!window->KeepRunning())
            return false;
        const int64_t steps = (at * ProgressSteps + n - 1) / n;
        if (steps > shown) {
            window->SetStatus(status, static_cast<int>(steps));
            shown = steps;
        }
        return true;
    };

    BlockPool* pool = n >= SharedFramePoints && ThreadCount() > 1 ? Pool(ThreadCount()) : nullptr;
    const int threads = pool != nullptr ? pool->Helpers() + 1 : 1;
    int64_t first = 0;
    // The first block is evaluated alone: every node then knows its scalar
    // and its indices, and the base frames that the frame needs are read.
    // The other blocks then go to the threads.
    for (; first < n && (first == 0 || threads == 1); first += BlockPoints) {
        EvaluateBlock(program, evaluation.worker, frame, first, n, ni, nj, nk);
        if (!look(first, std::min(first + BlockPoints, n)))
            return nullptr;
    }
    if (first < n) {
        std::atomic<int64_t> next{first};
        std::atomic<int64_t> finished{first};
        std::atomic<bool> stop{false};
        std::exception_ptr failure;
        std::mutex failureLock;
        auto work = [&](BlockWorker& worker) {
            try {
                for (int64_t at = next.fetch_add(BlockPoints); at < n && !stop;
                     at = next.fetch_add(BlockPoints)) {
                    EvaluateBlock(program, worker, frame, at, n, ni, nj, nk);
                    finished += std::min(BlockPoints, n - at);
                }
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
        };
        const std::function<void(BlockWorker&)> job = work;
        pool->Start(job);
        // This thread works too, and looks at the window between its blocks.
        int64_t looked = first;
        bool cancelled = false;
        try {
            for (int64_t at = next.fetch_add(BlockPoints); at < n && !stop;
                 at = next.fetch_add(BlockPoints)) {
                EvaluateBlock(program, evaluation.worker, frame, at, n, ni, nj, nk);
                finished += std::min(BlockPoints, n - at);
                const int64_t done = finished;
                if (!look(looked, done)) {
                    cancelled = true;
                    stop = true;
                }
                looked = std::max(looked, done - done % LookEvery);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
        pool->Wait();
        if (failure)
            std::rethrow_exception(failure);
        if (cancelled || !look(looked, n))
            return nullptr;
    }
    return n > 0 ? evaluation.values.data() : &noValues;
}

void ScalarDef_c::AddFrameNeeds(int32_t frame, FrameNeeds_c& needs) const {
    for (const auto& node : program)
        if (node->IsScalarRef())
            static_cast<ScalarRefNode_c*>(node.get())->AddFrameNeeds(frame, needs);
}

FrameNeeds_c FramesNeededFor(int32_t frame) {
    FrameNeeds_c needs;
    for (const auto& definition : ScalarDefs)
        if (definition->inUse != 0)
            definition->AddFrameNeeds(frame, needs);
    return needs;
}

void SetEvaluationThreads(int threads) {
    evaluationThreads = threads;
}

bool ScalarDef_c::RequiredScalarsExist() const {
    const BaseDataSet_c* base = TheBaseDataSet();
    if (base == nullptr)
        return false;
    return std::all_of(requiredScalars.begin(), requiredScalars.end(),
                       [base](const std::string& name) { return base->FindScalar(name); });
}

std::vector<std::string> ScalarDef_c::MissingScalars() const {
    const BaseDataSet_c* base = TheBaseDataSet();
    std::vector<std::string> missing;
    auto check = [&](const std::string& name) {
        if ((base == nullptr || base->FindScalar(name) == nullptr) &&
            std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
    };
    for (const std::string& name : requiredScalars)
        check(name);
    for (const auto& node : program)
        if (node->IsScalarRef())
            check(node->Name());
    return missing;
}

std::vector<std::string> ScalarDef_c::CircularReferences() const {
    // Breadth first from this definition, so that the round found is a shortest one; each
    // definition reached keeps the one it was reached from.
    std::map<const ScalarDef_c*, const ScalarDef_c*> reachedFrom{{this, nullptr}};
    std::deque<const ScalarDef_c*> next{this};
    while (!next.empty()) {
        const ScalarDef_c* at = next.front();
        next.pop_front();
        for (const std::string& name : at->MissingScalars()) {
            const ScalarDef_c* to = ScalarDefNamed(name);
            if (to == this) {
                std::vector<std::string> round;
                for (const ScalarDef_c* on = at; on != nullptr; on = reachedFrom[on])
                    round.push_back(on->name);
                std::reverse(round.begin(), round.end());
                return round;
            }
            if (to != nullptr && reachedFrom.emplace(to, at).second)
                next.push_back(to);
        }
    }
    return {};
}

bool ScalarDef_c::MakeUniqueName(const std::string& wanted, const std::string& functionText) {
    return TakeUniqueName(*this, ScalarDefs, &ScalarDef_c::function, wanted, functionText);
}

void ScalarDef_c::Define(const std::string& unitsText, const std::string& commentText,
                         const std::string& functionText, const std::string& recordText) {
    units = unitsText;
    comment = commentText;
    function = functionText;
    record = recordText;
    program = std::move(CurrentProgram);
    CurrentProgram.clear();
    requiredScalars = std::move(ParsedRScalars);
    ParsedRScalars.clear();
}

// ---- Vector definitions ---------------------------------------------------------------

bool VectorDef_c::ComponentsExist() const {
    const BaseDataSet_c* base = TheBaseDataSet();
    if (base == nullptr)
        return false;
    return IsComponentScalar(x) && IsComponentScalar(y) && IsComponentScalar(z);
}

bool VectorDef_c::MakeUniqueName(const std::string& wanted, const std::string& recordText) {
    return TakeUniqueName(*this, VectorDefs, &VectorDef_c::record, wanted, recordText);
}

// ---- Records ----------------------------------------------------------------------

std::string ReadScalarRecord(const std::string& text) {
    const size_t begin = text.find('$');
    const size_t end = begin == std::string::npos ? begin : text.find('#', begin + 1);
    if (end == std::string::npos)
        return NullParam;
    const std::string function = text.substr(begin + 1, end - begin - 1);
    if (function.size() > MaxRecordLength) {
        ReportMessage("Definition Error", "Definition Error: formula longer than 1023 characters");
        return NullParam;
    }
    // A record that does not parse would compute whatever its parse built
    // before it failed: it is not registered.
    if (!ParseDefinition(text, false)) {
        CurrentProgram.clear();
        return NullParam;
    }
    auto definition = std::make_unique<ScalarDef_c>();
    definition->Define(ParsedUnits, ParsedComment, function, text);
    const bool isNew = definition->MakeUniqueName(ParsedName, function);
    const std::string result = definition->name;
    if (isNew)
        ScalarDefs.push_back(std::move(definition));
    return result;
}

std::string ReadVectorRecord(const std::string& text) {
    const bool parsed = ParseDefinition(text, false);
    Program program = std::move(CurrentProgram);
    CurrentProgram.clear();
    // A vector has exactly three components, each a scalar reference.
    if (!parsed || program.size() != 3 ||
        !std::all_of(program.begin(), program.end(),
                     [](const auto& node) { return node->IsScalarRef() == 1; }))
        return NullParam;
    auto definition = std::make_unique<VectorDef_c>();
    definition->x = program[0]->Name();
    definition->y = program[1]->Name();
    definition->z = program[2]->Name();
    definition->record = text;
    const bool isNew = definition->MakeUniqueName(ParsedName, text);
    const std::string result = definition->name;
    if (isNew)
        VectorDefs.push_back(std::move(definition));
    return result;
}

const ScalarDef_c* ScalarDefNamed(const std::string& name) {
    const auto found =
        std::find_if(ScalarDefs.begin(), ScalarDefs.end(),
                     [&name](const auto& definition) { return definition->name == name; });
    return found == ScalarDefs.end() ? nullptr : found->get();
}

bool IsDerivedScalarInUse(const std::string& name) {
    return std::any_of(ScalarDefs.begin(), ScalarDefs.end(), [&name](const auto& definition) {
        return definition->inUse != 0 && definition->name == name;
    });
}

bool IsComponentScalar(const std::string& name) {
    const BaseDataSet_c* base = TheBaseDataSet();
    return (base != nullptr && base->FindScalar(name) != nullptr) || IsDerivedScalarInUse(name);
}

void ClearDefinitions() {
    ScalarDefs.clear();
    VectorDefs.clear();
}

std::string ComposeScalarRecord(const std::string& name, const std::string& units,
                                const std::string& comment, const std::string& formula,
                                const std::vector<std::string>& references) {
    std::string record = "!\n{NAME}=" + name + "[\n{UNITS}=\"" + units + "\"\n{COMMENT}=\"" +
                         comment + "\"\n{NUMRSCALARS}=" + std::to_string(references.size()) + "\n";
    for (auto reference = references.rbegin(); reference != references.rend(); ++reference)
        record += "{RSCALAR}=\"" + *reference + "\"\n";
    record += "$" + formula + "#\n@\n";
    return record;
}

std::string ComposeVectorRecord(const std::string& name, const std::string& x, const std::string& y,
                                const std::string& z) {
    const std::string record = "!\n{NAME}=" + name + "[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n" + x +
                               "[] " + y + "[] " + z + "[] @\n";
    // The record must read back as this vector: a name that the language
    // cuts apart or does not accept would be stored as something else.
    const MessageSink previous = SetMessageSink(DiscardMessages);
    const bool parsed = ParseDefinition(record, false);
    SetMessageSink(previous);
    const bool same = parsed && ParsedName == name && CurrentProgram.size() == 3 &&
                      CurrentProgram[0]->Name() == x && CurrentProgram[1]->Name() == y &&
                      CurrentProgram[2]->Name() == z;
    CurrentProgram.clear();
    if (!same || record.size() > MaxRecordLength) {
        ReportMessage("Vector Definition Error",
                      FormatText("The vector %s from %s, %s and %s cannot be stored: names may "
                                 "hold only letters, digits, '-', '.' and '_', and the record at "
                                 "most 1023 characters.",
                                 name.c_str(), x.c_str(), y.c_str(), z.c_str()));
        return "";
    }
    return record;
}
