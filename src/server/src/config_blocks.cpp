/*
 * Ties kinds of configuration block to the functions that load and save them. Owners register
 * first; reading then walks the records of a file, picks out block starts and hands the file to
 * the loader of that kind, while saving calls the saver with a mode. Only kinds in
 * kConfigWriteOrder can be given an owner. The callbacks of the current scene services are merged
 * and handed out here as well.
 */
#include "server/config_blocks.h"

#include "server/message_output.h"
#include "server/program_name.h"

#include "link/record_file.h"

#include "ssclib/debug_log.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Only the top-level kinds, those the configuration writer saves, have owners.
constexpr int kHighestKind = std::ranges::max(kConfigWriteOrder);

struct BlockOwner {
    ConfigBlockLoader loader;
    ConfigBlockSaver saver;
};

// The array is built on the first call, so it is ready even for a registration that runs during
// static initialization. It is indexed by kind, and slots of kinds outside the write order stay
// empty.
std::array<BlockOwner, kHighestKind + 1>& Owners() {
    static std::array<BlockOwner, kHighestKind + 1> owners;
    return owners;
}

SceneServices& Services() {
    return SceneServicePart::Current().services;
}

bool TopLevelKind(int kind) {
    return ConfigFileKind(kind);
}

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

} // namespace

bool ConfigFileKind(int kind) {
    return std::ranges::find(kConfigWriteOrder, kind) != std::ranges::end(kConfigWriteOrder);
}

bool MacroFileKind(int kind) {
    return ConfigFileKind(kind) && kind != kDataFileBlock && kind != kBoundsBlock;
}

bool RegisterConfigBlock(int kind, ConfigBlockLoader loader, ConfigBlockSaver saver) {
    // This test must come before the index: the array ends at kHighestKind, and a kind beyond it
    // would write outside.
    if (!TopLevelKind(kind))
        return false;
    Owners()[static_cast<size_t>(kind)] = {std::move(loader), std::move(saver)};
    return true;
}

bool RegisterConfigBlocks(std::span<const ConfigBlockOwner> owners) {
    bool all = true;
    for (const ConfigBlockOwner& owner : owners) {
        ConfigBlockLoader loader;
        if (owner.load != nullptr)
            loader = owner.load;
        ConfigBlockSaver saver;
        // With neither function given the saver stays empty, and SaveConfigBlocks passes the kind
        // over.
        if (owner.saveConfiguration != nullptr || owner.saveMacro != nullptr) {
            saver = [configuration = owner.saveConfiguration,
                     macro = owner.saveMacro](RecordFile_c& file, int mode) {
                // Any mode other than kSaveConfiguration selects the macro function; a null choice
                // writes nothing.
                ConfigBlockSaveFn save = mode == kSaveConfiguration ? configuration : macro;
                if (save != nullptr)
                    save(file);
            };
        }
        // The call stands before "&& all" so that the owners after a refused one are still
        // registered.
        all = RegisterConfigBlock(owner.kind, std::move(loader), std::move(saver)) && all;
    }
    return all;
}

void UnregisterConfigBlock(int kind) {
    if (TopLevelKind(kind))
        Owners()[static_cast<size_t>(kind)] = {};
}

void ResetConfigBlocks() {
    Owners().fill({});
}

const ConfigBlockLoader& ConfigBlockLoaderOf(int kind) {
    // A static empty loader lets the function return a reference that outlives the call.
    static const ConfigBlockLoader none;
    return TopLevelKind(kind) ? Owners()[static_cast<size_t>(kind)].loader : none;
}

const ConfigBlockSaver& ConfigBlockSaverOf(int kind) {
    static const ConfigBlockSaver none;
    return TopLevelKind(kind) ? Owners()[static_cast<size_t>(kind)].saver : none;
}

SceneReadEnd ReadSceneBlocks(RecordFile_c& file, bool (*allowed)(int kind)) {
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        // A block start carries three 16-bit integers, hence 6 bytes: kind, id and counter.
        // Records of another shape are passed over here.
        if (tag != RecordBlockStart || type != RecordInt16 || length != 6)
            continue;
        int16_t start[3];
        std::memcpy(start, data, sizeof start);
        const int kind = start[0], id = start[1], counter = start[2];
        if (!allowed(kind))
            return SceneReadEnd::UnrecognizedKind;
        const ConfigBlockLoader& loader = ConfigBlockLoaderOf(kind);
        if (loader) {
            loader(file, id, counter);
            continue;
        }
        // A kind this file may hold whose owner is not part of the server:
        // its block is passed over like an unknown code.
        file.SetUnknownCode();
        ssDebugPrintf("Unknown Code was %d.", kind);
        file.SkipToBlockEnd(kind, id, counter);
    }
    return SceneReadEnd::Normal;
}

void SaveConfigBlocks(RecordFile_c& file, int kind, int mode) {
    const ConfigBlockSaver& saver = ConfigBlockSaverOf(kind);
    if (saver)
        saver(file, mode);
}

// Only callbacks that are set get copied, so several callers can each install their part. An empty
// one leaves the installed callback in place and cannot clear it.
void InstallSceneServices(const SceneServices& services) {
    SceneServices& installed = Services();
    if (services.setColorAllocation)
        installed.setColorAllocation = services.setColorAllocation;
    if (services.timeLineTime)
        installed.timeLineTime = services.timeLineTime;
    if (services.timeLineSetTime)
        installed.timeLineSetTime = services.timeLineSetTime;
    if (services.objectScaling)
        installed.objectScaling = services.objectScaling;
    if (services.setObjectScaling)
        installed.setObjectScaling = services.setObjectScaling;
}

const SceneServices& InstalledSceneServices() {
    return Services();
}

void ReportBadRecord(const RecordFile_c& file, const char* block, int tag, int type, int length) {
    msgprintf(0, 0, "%s: Damaged record %d (type %d, %d bytes) in the %s of '%s'; skipped\n",
              Name(), tag, type, length, block, file.Path());
}
