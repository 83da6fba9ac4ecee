// Writes the seed inputs of the front end's fuzz targets: files made by the
// front end's and the calculator's own writers, start-up configurations in
// the text language, soundings in every unit the server's sounding tool
// reports, and back-messages of every type packed by the link's records.
//
// usage: quor_fuzz_frontend_seeds <folder>
#include "frontend_setup.h"
#include "fuzz_targets.h"
#include "seed_files.h"

#include "colour/colour_controls.h"
#include "colour/colour_files.h"
#include "data/macro_list_file.h"

#include "link/back_messages.h"
#include "link/message_records.h"
#include "link/object_classes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using quor_fuzz::Load;
using quor_fuzz::Save;

// Empties and remakes one target's subfolder, so seeds of an earlier run do not mix with the new
// ones. A failed removal is ignored, but create_directories is called without an error code and
// throws when the folder cannot be made.
fs::path Target(const fs::path& root, const char* name) {
    std::error_code ignored;
    fs::remove_all(root / name, ignored);
    fs::create_directories(root / name);
    return root / name;
}

// Saves each text as config0 to config5. The first four are well-formed settings; the last two mix
// separators on one line, negative numbers, an unknown word, a doubled and an absent equals sign
// and a quote that is not closed.
bool StartupSeeds(const fs::path& folder) {
    const char* configurations[] = {
        "# the sample scene\ndatafile = Sample.TLX\nanimation = forward\naspeed = 2.5\n",
        "coords = cartesian\nxmax = 100\nxmin = -100\nymax = 50.5\nymin = -50.5\nzmax = 2e4\n"
        "zmin = 0\ninitzstretch = 3.5\nbounds = on\n",
        "coords = sphericalcoords\ntoppartclip = 1000\nbtmpartclip = -10\nmsync = off\n"
        "tzone = \"EST5EDT\"\nsignificant_digits = 6\nmem_max = 64\n",
        "tzone = local_tzone\nanimation = stop\nanimation = on\nbounds = off\n",
        "mem_max = -1; aspeed = -2, datafile = \"two words.tlx\"\nunknown_word = 3\n",
        "xmax = = 3\nzmin 4\n\"open text\n",
    };
    // The results are gathered with &=, so one failed save does not stop the later ones from being
    // tried, yet still makes the function return false.
    bool saved = true;
    int n = 0;
    for (const char* text : configurations)
        saved &= Save(folder / ("config" + std::to_string(n++)), text);
    return saved;
}

// Writes three lists that grow by one macro each: list1 holds the first, list2 the first two,
// list3 all three. The last macro has no items, and the second has an empty description and a path
// with backslashes.
bool MacroListSeeds(const fs::path& folder, const fs::path& work) {
    MacroEntries entries;
    const struct {
        const char* name;
        const char* file;
        const char* description;
        std::vector<MacroItem_c> items;
    } macros[] = {
        {"Plume view",
         "plume.mcr",
         "The plume and its slice",
         {{"Plume", 1}, {"    Plume::Isosurface", 1}, {"Terrain", 0}}},
        {"Coast", "C:\\macros\\coast.mcr", "", {{"Coast.map", 1}, {"    Coast.map::Plot Map", 1}}},
        {"Empty", "empty.mcr", "no objects", {}},
    };
    for (const auto& macro : macros) {
        auto entry = std::make_unique<MacroEntry_c>();
        entry->name = macro.name;
        entry->path = (work / macro.file).string();
        entry->description = macro.description;
        entry->items = macro.items;
        // The list takes ownership of the entry here, before the file name is formed, so size()
        // already counts it and the names start at list1.
        entries.push_back(std::move(entry));
        const fs::path list = folder / ("list" + std::to_string(entries.size()));
        if (WriteMacroList(list.string(), entries) != 1)
            return false;
    }
    return true;
}

// Has each writer fill the same work file, reads the bytes back and saves them behind one leading
// byte that tells the three formats apart: 0 for the colour map, 1 for the reserved colours, 2 for
// the scale.
bool ColourSeeds(const fs::path& folder, const fs::path& work) {
    const fs::path file = work / "colours";
    bool saved = true;
    std::vector<ColorEntry> map;
    // The divisor 63 makes the last field run from 0 to exactly 1 over the 64 entries. Entry 63
    // becomes 252, 3, 27, 1 and 1.0, since 63 * 37 is 2331, which leaves 27 modulo 256, and 63 is
    // divisible by 9.
    for (int32_t i = 0; i < 64; ++i)
        map.push_back({i * 4, 255 - i * 4, (i * 37) % 256, i % 9 == 0 ? 1 : 0, i / 63.0f});
    // The && lets the save run only after the writer succeeded; otherwise what an earlier step
    // left in the shared file could be saved under the wrong name. The zero byte is built by count
    // because a literal "\0" would convert to an empty string.
    saved &= WriteColorMapFile(file.string(), map) &&
             Save(folder / "colour-map", std::string(1, '\0') + Load(file));
    ReservedColors reserved;
    for (int i = 0; i < kReservedColors; ++i) {
        reserved.red[i] = i * 19;
        reserved.green[i] = 255 - i * 19;
        reserved.blue[i] = (i * 101) % 256;
    }
    saved &= WriteReservedColorFile(file.string(), reserved) &&
             Save(folder / "reserved", std::string(1, '\1') + Load(file));
    ScaleTable scale{};
    // Fills the first twelve rows with 200 to 282.5 in steps of 7.5; any further rows keep the
    // zeros of the initialisation.
    for (int i = 0; i < 12; ++i)
        scale[i] = {200.0f + 7.5f * i, 1};
    saved &= WriteScaleFile(file.string(), scale) &&
             Save(folder / "scale", std::string(1, '\2') + Load(file));
    return saved;
}

// A column message of the sounding target: sequence, kind, level count and
// the values.
std::string Column(int sequence, int kind, const std::vector<float>& values) {
    // The level count has a single byte, so a column can hold at most 255 values. An empty column
    // is just these three bytes.
    std::string bytes = {static_cast<char>(sequence), static_cast<char>(kind),
                         static_cast<char>(values.size())};
    // The floats go in as they lie in memory, in the machine's byte order and without padding
    // after the three-byte head.
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    return bytes;
}

bool SoundingSeeds(const fs::path& folder) {
    // A standard atmosphere from the ground to 100 mb with a moist layer and
    // a veering wind.
    std::vector<float> p, t, td, rh, h, u, v;
    // Twenty levels from 1000 down to 145 in steps of 45. The first lies at about 111 m; the last,
    // at about 13.7 km, is above the 11000 m cap, so its temperature stays at 15 - 71.5 = -56.5.
    for (int i = 0; i < 20; ++i) {
        const float pressure = 1000.0f - 45.0f * i;
        const float height = 44330.0f * (1.0f - std::pow(pressure / 1013.25f, 0.1903f));
        const float temperature = 15.0f - 0.0065f * std::min(height, 11000.0f);
        p.push_back(pressure);
        h.push_back(height);
        t.push_back(temperature);
        // The six lowest levels, 1000 to 775, are the moist layer: the dew point is 2 degrees
        // below the temperature there and 12 degrees below it higher up.
        td.push_back(temperature - (i < 6 ? 2.0f : 12.0f));
        rh.push_back(i < 6 ? 85.0f : 30.0f);
        u.push_back(2.0f + i);
        v.push_back(5.0f - 0.5f * i);
    }
    // Takes the column by value, so the base profile stays unchanged for the other seeds. With 1.8
    // and 32, a temperature of 15 becomes 59.
    auto scaled = [](std::vector<float> values, float times, float plus) {
        for (float& value : values)
            value = value * times + plus;
        return values;
    };
    struct Seed {
        const char* name;
        // These are five raw byte values, not digits, and go to the front of the seed unchanged.
        std::string units; // pressure unit, temperature kind and unit, moisture kind and unit
        std::vector<float> pressure, temperature, moisture;
    };
    const Seed seeds[] = {
        {"mb-celsius-dewpoint", {1, 1, 3, 4, 3}, p, t, td},
        {"pa-kelvin-dewpoint",
         {2, 1, 4, 4, 4},
         scaled(p, 100, 0),
         scaled(t, 1, 273.2f),
         scaled(td, 1, 273.2f)},
        {"mb-fahrenheit-humidity", {1, 1, 5, 3, 6}, p, scaled(t, 1.8f, 32), rh},
        {"mb-potential-mixing", {1, 2, 3, 6, 8}, p, t, scaled(rh, 0.1f, 0)},
    };
    bool saved = true;
    for (const Seed& seed : seeds) {
        std::string bytes = seed.units + std::string(1, '\x21');
        // The first column carries sequence 0, the following ones 1, and an empty column with
        // sequence 2 closes the message. With 20 levels a seed has 6 + 6 * 83 + 3 = 507 bytes.
        bytes += Column(0, 1, seed.pressure) + Column(1, 2, seed.temperature) +
                 Column(1, 3, seed.moisture) + Column(1, 4, h) + Column(1, 5, u) + Column(1, 6, v) +
                 Column(2, 0, {});
        saved &= Save(folder / seed.name, bytes);
    }
    return saved;
}

// A back-message of the target's input: type, 16-bit length, payload.
class Messages {
public:
    // Raw copies the payload before this full expression ends, so a frame that ToFrame returns by
    // value is still alive while it is read.
    template <class Message> Messages& Add(const Message& message) {
        return Raw(Message::kType, message.ToFrame().payload, Message::kPayloadSize);
    }
    // The length is stored low byte first: 300 becomes 0x2C, 0x01. The size must stay below 65536,
    // or the stored length no longer matches the payload that follows.
    Messages& Raw(int type, const void* payload, size_t size) {
        bytes_.push_back(static_cast<char>(type));
        bytes_.push_back(static_cast<char>(size & 0xFF));
        bytes_.push_back(static_cast<char>(size >> 8));
        bytes_.append(static_cast<const char*>(payload), size);
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

bool BackMessageSeeds(const fs::path& folder) {
    bool saved = true;
    auto save = [&](const char* name, const Messages& messages) {
        saved &= Save(folder / name, messages.Bytes());
    };
    // Every type with an empty, a short and a full payload of zeros.
    for (int type = 1; type <= 47; ++type) {
        // A negative size counts as 0, which gives three empty messages. A size of 24 gives
        // lengths 0, 4 and 24; a size of 2 gives 0, 2 and 2. The 64 extra zeros keep the buffer
        // from being empty.
        const int32_t full = std::max<int32_t>(BackMessagePayloadSize(type), 0);
        const std::vector<char> zeros(static_cast<size_t>(full) + 64, 0);
        Messages messages;
        messages.Raw(type, zeros.data(), 0)
            .Raw(type, zeros.data(), std::min<size_t>(4, full))
            .Raw(type, zeros.data(), static_cast<size_t>(full));
        save(("type" + std::to_string(type)).c_str(), messages);
    }
    {
        // A second data set, an object on it, its operators' states, then
        // its removal.
        Messages messages;
        // The ids tie these messages together: the list, state and removal records repeat object
        // 32, and operator 120 appears in both the list and the state. A changed id must be
        // changed in each of them.
        NewDataSetMsg dataSet;
        dataSet.name = "Points";
        dataSet.classId = 10;
        dataSet.dataSetId = 21;
        dataSet.kind = DataSetOfPoints;
        NewObjectMsg object;
        object.name = "Slice 2";
        object.objectClass = ObjectSlice;
        object.objectId = 32;
        object.dataSetId = 20;
        object.pointSetId = -1;
        OperatorListMsg added;
        added.objectClass = ObjectSlice;
        added.objectId = 32;
        added.operatorKind = 2;
        added.operatorId = 120;
        added.name = "Contours";
        OperatorStateMsg state;
        state.objectClass = ObjectSlice;
        state.objectId = 32;
        state.operatorKind = 2;
        state.operatorId = 120;
        state.shown = 1;
        state.dataSetId = 20;
        state.variableId = 1;
        RemoveObjectMsg removed;
        removed.objectClass = ObjectSlice;
        removed.objectId = 32;
        messages.Add(dataSet).Add(object).Add(added).Add(state);
        // Add has already packed the first copy, so changing the record now affects only the
        // second one, which is sent after the state and before the object's removal.
        added.subKind = 1;
        messages.Add(added).Add(removed);
        save("objects", messages);
    }
    {
        // Messages about objects, operators, data sets and colour blocks
        // that do not exist.
        Messages messages;
        RemoveObjectMsg removed;
        removed.objectClass = ObjectIsosurface;
        removed.objectId = 999;
        OperatorStateMsg state;
        state.objectClass = ObjectSlice;
        state.objectId = 30;
        state.operatorId = 999;
        state.dataSetId = -1;
        state.variableId = -1;
        NewScalarMsg scalar;
        scalar.name = "Lost";
        scalar.dataSetId = 999;
        ColorBlockMsg block;
        block.subKind = 6;
        block.blockId = 77;
        block.operatorId = 999;
        block.objectId = 999;
        FileLoadedMsg loaded;
        loaded.fileId = 42;
        messages.Add(removed).Add(state).Add(scalar).Add(block).Add(loaded);
        save("missing-ids", messages);
    }
    {
        // Settings, times and view values, some not finite.
        Messages messages;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float infinity = std::numeric_limits<float>::infinity();
        SettingMsg setting;
        setting.settingId = 0;
        setting.floatValue = 2.5f;
        messages.Add(setting);
        FrameTimeMsg time;
        time.time = 1.0e9;
        messages.Add(time);
        TimeRangeMsg range;
        messages.Add(range);
        // These payloads are set field by field, an integer at byte 0 and a float at byte 4, and
        // one frame serves them all. That works because Raw copies the bytes before the next
        // values overwrite them.
        MsgFrame_c frame;
        frame.SetInt32(0, 12);
        frame.SetFloat(4, nan);
        messages.Raw(15, frame.payload, 8);
        frame.SetInt32(0, 0);
        frame.SetFloat(4, infinity);
        messages.Raw(15, frame.payload, 8);
        frame.SetDouble(0, std::numeric_limits<double>::quiet_NaN());
        // The double covers the eight bytes of the earlier integer and float. The 24-byte message
        // therefore starts with the same NaN, followed by 16 bytes that this block has not set.
        messages.Raw(47, frame.payload, 8).Raw(6, frame.payload, 24);
        ViewStateMsg view;
        view.translation = {1.5f, -2.0f, 300.0f};
        view.rotation = {30.0f, 720.5f, -45.0f};
        messages.Add(view);
        save("values", messages);
    }
    return saved;
}

} // namespace

// Returns 2 for a wrong argument count, 1 when a seed could not be written and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);
    // The first call sets up the application and its windows and returns the scratch folder, which
    // holds the intermediate files that the macro and colour seeds need.
    const fs::path work = quor_fuzz::FrontEnd();
    // The chain stops at the first group that fails. Each Target call runs only when its group is
    // reached, so the folders of later groups are then neither emptied nor made.
    const bool saved =
        StartupSeeds(Target(root, "startup")) && MacroListSeeds(Target(root, "macrolist"), work) &&
        ColourSeeds(Target(root, "colour"), work) && SoundingSeeds(Target(root, "sounding")) &&
        BackMessageSeeds(Target(root, "backmsg"));
    if (!saved) {
        std::fprintf(stderr, "the seeds could not be written into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
