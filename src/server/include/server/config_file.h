#pragma once

// Configuration files: a whole scene of the server (data files, bounds boxes,
// data objects with their operators, the view, annotations, parameter
// scalings, scaled colour blocks, reserved colours) as a record file behind a
// 42-byte header: "{Quor_Config}" in a 32-byte field and the version "{1.1}"
// ("{1.0}" is read too) in a 10-byte field, both NUL-padded.

#include "link/record_file.h"

#include <string>
#include <vector>

// The header shared by configuration and macro files: a magic text in 32
// bytes and a version text in 10, the unused bytes zero. "{1.1}" is stored
// version 2 (big-endian records), "{1.0}" version 1 (the writer's
// little-endian order).
class SceneFile_c : public RecordFile_c {
public:
    static constexpr size_t kMagicSize = 32;
    static constexpr size_t kVersionSize = 10;
    static constexpr size_t kHeaderSize = kMagicSize + kVersionSize;

    // A header that cannot be written is reported ("Unable to write
    // configuration file. Reason: '%s'") in the messages window and as a
    // pop-up, and the stream is given up.
    void WriteHeader() override;
    int CheckHeader() override;

    // True when loading adds to the scene as a unit that is taken out again:
    // the object loaders then leave the operators an object shows as they
    // are and make their own beside them (configuring only operators that
    // are switched off).
    virtual bool AddsAlongside() const { return false; }
    // The objects that the file asks for and that could not be made, each as told ("Object
    // 'Winds' is left out: ..."), in the order met.
    void NoteObjectLeftOut(const std::string& told) { objectsLeftOut_.push_back(told); }
    const std::vector<std::string>& ObjectsLeftOut() const { return objectsLeftOut_; }
    // Ends a save: closes the file, which then takes the target's place. When the file could not
    // be written whole the target stays as it was and the user is told why, once, in the messages
    // window and a pop-up ("Unable to write configuration file. Reason: '%s'"). 1 when written.
    int FinishSave();
    // Gives up a save that an error cut short: the target stays as it was and the user is told,
    // with the error's text as the reason.
    void AbandonSave(const char* reason);

protected:
    explicit SceneFile_c(const char* magic) : magic_(magic) {}

private:
    void TellSaveFailed(const char* reason);

    const char* magic_;
    bool told_ = false;
    std::vector<std::string> objectsLeftOut_;
};

// The configuration kind: every object and operator is written, and loading
// notes nothing.
class ConfigFile_c : public SceneFile_c {
public:
    ConfigFile_c() : SceneFile_c("{Quor_Config}") {}

    int Includes(const char*) override { return 1; }
    void NoteNewObject(int) override {}
    void NoteUsedObject(int) override {}
    void NoteNewOperator(int) override {}
};

// The words for a scene file, just opened, whose end comes inside a block or a record: it was
// cut short. They name the file as `shownPath` ("The configuration file 'cut.cfg' is incomplete:
// it was cut short at byte 700, inside a block that begins at byte 612."), `kind` being
// "configuration" or "macro". Empty when the records are whole.
std::string CutShortText(const RecordFile_c& file, const char* kind, const char* shownPath);

// Tells a scene file whose reading a loader refused (RecordFile_c::Refuse) in the log and a
// pop-up, naming the file as `shownPath` ("The configuration file 'scene.cfg' is refused: the
// field lengthScale of ... Unable to continue."), and ends a stand-alone run with `exitCode`:
// whether the file was refused.
bool TellRefusal(const RecordFile_c& file, const char* kind, const char* shownPath, int exitCode);

// Loads the scene of a configuration file into the running server, adding to
// what is loaded. Palette redistribution is off while the file is read. A
// normal end is told to the front end (back-message 10); a block kind a
// configuration cannot hold stops the reading with "Unrecognized Start Code
// in '%s'. Unable to continue." (blocks before it stay loaded); an error of a
// block's loader ends the reading with its text; a file a loader refused (a nested block of a kind
// it may not hold, a number outside the range of its field) is told as TellRefusal says, in the
// messages window and a pop-up, and a stand-alone run ends with the code of a configuration that
// cannot be read (blocks before the refused one stay loaded). A file cut short inside a
// block or a record (CutShortText) is loaded as far as it goes and then told
// in the messages window and a pop-up, without back-message 10; a stand-alone
// run loads nothing of it and ends with the code of a configuration that
// cannot be read.
void ReadConfigFile(const char* path);

// Writes the current scene: scaled colour blocks, data files, bounds boxes,
// data objects, the view, annotations, parameter scalings, reserved colours.
// The file replaces an older one only once it is written whole; a save that
// fails leaves the older file as it was and tells the user why.
void WriteConfigFile(const char* path);
