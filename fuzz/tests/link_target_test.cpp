// The link target sends the path of a file that a command names into its scratch folder whole,
// however short the input's payload, and takes away the scene each input made.
#include "fuzz_targets.h"
#include "server_setup.h"

#include "link/command_messages.h"
#include "link/message_frame.h"
#include "platform/private_folder.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/object_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Appends a command as the target reads one: type, 16-bit length, the first `length` bytes of
// the payload.
void Append(std::vector<uint8_t>& input, const MsgFrame_c& frame, size_t length) {
    input.push_back(static_cast<uint8_t>(frame.type));
    input.push_back(static_cast<uint8_t>(length & 0xFF));
    input.push_back(static_cast<uint8_t>(length >> 8));
    const auto* payload = reinterpret_cast<const uint8_t*>(frame.payload);
    input.insert(input.end(), payload, payload + length);
}

TEST(LinkTarget, AFileACommandNamesIsWrittenWholeInTheScratchFolder) {
    const fs::path temporary = std::getenv("TMPDIR");
    const fs::path scratch = quor_fuzz::LinkedServer();
    ASSERT_EQ(scratch.parent_path(), temporary);

    // Saves of the scene's configuration: whole, and with payloads that end inside the path the
    // target puts in place of the one given (just past the first letter of the scratch folder's
    // name, just past the folder, and before any of it).
    SaveFileCmd save;
    save.kind = kFileConfiguration;
    save.path = "saved.cfg";
    const MsgFrame_c frame = save.ToFrame();
    std::vector<uint8_t> input;
    Append(input, frame, SaveFileCmd::kPayloadSize);
    for (const size_t characters :
         {temporary.string().size() + 2, scratch.string().size() + 1, size_t{0}})
        Append(input, frame, 4 + characters);
    ASSERT_EQ(quor_fuzz::LinkCommands(input.data(), input.size()), 0);

    // The configuration is in the scratch folder, and nothing beside that folder.
    EXPECT_TRUE(fs::is_regular_file(scratch / "saved.cfg"));
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(temporary))
        beside.push_back(entry.path());
    EXPECT_EQ(beside, std::vector<fs::path>{scratch});
    // The input's scene is gone with it.
    EXPECT_EQ(ObjectCount(), 0);
    EXPECT_EQ(DataSet::All().Count(), 0);
    EXPECT_EQ(ONR_NameCount(), 0);

    for (const fs::path& path : beside)
        platform::RemovePrivateFolder(path.string());
}

} // namespace
