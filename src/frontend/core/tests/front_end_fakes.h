#pragma once

// Stand-ins for the control panel and the data tree that record what the core
// asks of them, and helpers that watch the commands the core packs.

#include "core/front_end_windows.h"
#include "core/program_globals.h"
#include "core/server_link.h"

#include "link/command_messages.h"
#include "ssclib/calendar_time.h"
#include "testing/record_kinds.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class FakeControlPanel : public ControlPanelWindow {
public:
    FakeControlPanel() : window_(std::make_unique<QWidget>()) { SetControlPanel(this); }
    ~FakeControlPanel() override { SetControlPanel(nullptr); }

    QWidget* Window() override { return window_.get(); }
    void SetView(float x, float y, float z, float rx, float ry, float rz) override {
        calls.push_back("SetView " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(z) + " " + std::to_string(rx) + " " + std::to_string(ry) +
                        " " + std::to_string(rz));
    }
    void ShowStatus(const std::string& text) override { calls.push_back("ShowStatus " + text); }
    void SetFrameTime(double seconds) override {
        frameTime.SetTimeGMT(seconds);
        calls.push_back("SetFrameTime " + std::to_string(seconds));
    }
    void ApplyTimeZone(int kind, const char* text) override {
        calls.push_back("ApplyTimeZone " + std::to_string(kind) + " " + (text ? text : "(none)"));
    }
    void ShowDateTime() override { calls.push_back("ShowDateTime"); }
    void AnimateForward() override { calls.push_back("AnimateForward"); }
    void AnimateBackward() override { calls.push_back("AnimateBackward"); }
    void StopAnimation() override { calls.push_back("StopAnimation"); }
    const ssCTime& FrameTime() const override { return frameTime; }

    std::vector<std::string> calls;
    ssCTime frameTime;

private:
    std::unique_ptr<QWidget> window_;
};

class FakeDataTree : public DataTreeWindow {
public:
    FakeDataTree() : window_(std::make_unique<QWidget>()) { SetDataTree(this); }
    ~FakeDataTree() override { SetDataTree(nullptr); }

    QWidget* Window() override { return window_.get(); }
    void AddFile(int32_t fileId, const std::string& path) override;
    void RemoveFile(int32_t fileId) override {
        calls.push_back("RemoveFile " + std::to_string(fileId));
    }
    std::string FilePath(int32_t fileId) const override {
        const auto found = paths.find(fileId);
        return found == paths.end() ? std::string() : found->second;
    }
    void AddClass(int32_t fileId, int32_t classId, const std::string& name) override {
        calls.push_back("AddClass " + std::to_string(fileId) + " " + std::to_string(classId) + " " +
                        name);
    }
    void AddDataSet(int32_t classId, int32_t dataSetId, const std::string& name,
                    DataSetMessageKind kind) override {
        calls.push_back("AddDataSet " + std::to_string(classId) + " " + std::to_string(dataSetId) +
                        " " + name + " " + std::to_string(kind));
    }
    void AddScalar(int32_t dataSetId, int32_t scalarId, int32_t word, const std::string& name,
                   const std::string& display) override {
        calls.push_back("AddScalar " + std::to_string(dataSetId) + " " + std::to_string(scalarId) +
                        " " + std::to_string(word) + " " + name + " [" + display + "]");
    }
    void AddVector(int32_t dataSetId, int32_t vectorId, const std::string& name) override {
        calls.push_back("AddVector " + std::to_string(dataSetId) + " " + std::to_string(vectorId) +
                        " " + name);
    }
    void RefreshLists() override { calls.push_back("RefreshLists"); }
    int32_t SelectedFileId() const override { return selectedFile; }
    void LoadFile(const std::string& path) override;
    void LoadFileDialog() override { calls.push_back("LoadFileDialog"); }
    void UnloadAll() override { calls.push_back("UnloadAll"); }

    std::vector<std::string> calls;
    std::map<int32_t, std::string> paths; // of the files added
    int32_t selectedFile = -1;
    bool throwOnAddFile = false;  // AddFile raises a container error
    bool throwOnLoadFile = false; // LoadFile raises an error of the standard library

private:
    std::unique_ptr<QWidget> window_;
};

struct WatchedCommand {
    MsgFrame_c frame;
    int32_t size = 0;
};

// Watches every command packed while it lives. With noServer, no-server mode is on meanwhile,
// so that nothing is queued.
class CommandWatch {
public:
    explicit CommandWatch(bool noServer = true) : previousFlags_(DebugFlags) {
        if (noServer)
            DebugFlags |= kDebugNoServer;
        SetCommandObserver([this](const MsgFrame_c& frame, int32_t size) {
            commands.push_back({frame, size});
        });
    }
    ~CommandWatch() {
        SetCommandObserver({});
        DebugFlags = previousFlags_;
    }
    std::vector<int> Types() const {
        std::vector<int> types;
        for (const WatchedCommand& c : commands)
            types.push_back(c.frame.type);
        return types;
    }
    // The command packed `index`th, read as its record; a command of another kind, or none,
    // fails the test and reads as a record left as made.
    template <class Record> Record Sent(size_t index) const {
        if (index >= commands.size()) {
            ADD_FAILURE() << "no command " << index << " was packed";
            return Record{};
        }
        const MsgFrame_c& frame = commands[index].frame;
        if (frame.type != Record::kType) {
            ADD_FAILURE() << "command " << index << " is of kind " << frame.type << ", not "
                          << Record::kType;
            return Record{};
        }
        return Record::From(frame);
    }
    std::vector<WatchedCommand> commands;

private:
    int32_t previousFlags_;
};

// The lines the messages window got while it lives (the window is made on first use); the
// window's oldest lines may go meanwhile.
class MessageLines {
public:
    MessageLines();
    ~MessageLines();
    MessageLines(const MessageLines&) = delete;
    MessageLines& operator=(const MessageLines&) = delete;
    // Appends what waits for the window's next batch first.
    std::vector<std::string> Lines() const;

private:
    QListWidget* list_ = nullptr;
    QMetaObject::Connection watch_;
    std::vector<std::string> lines_;
};
