// The front end's readers fed arbitrary bytes: the start-up configuration
// language, the macro list file, the colour files and soundings through the
// Skew-T diagram. A file that is
// read, written back and read again must give what the first read gave; a
// difference ends the run as a crash does.
#include "frontend_setup.h"
#include "fuzz_targets.h"

#include "colour/colour_controls.h"
#include "colour/colour_files.h"
#include "core/startup_config.h"
#include "data/macro_list_file.h"
#include "data/skew_diagram.h"
#include "data/sounding_columns.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These targets turn input bytes into files or columns, hand them to the front end's readers and
// abort the process when a round trip loses something. The file targets first reset the front end,
// because it outlives each call and state left by one input would colour the next. MacroList and
// ColourFile then read, write to a second file, read that one and compare both results with the
// Same... helpers. Sounding needs no file: it cuts its input into column messages and draws each
// completed sounding on a canvas that discards the drawing. Targets() gives the drivers these
// functions by name.
[[noreturn]] void Differs(const char* what) {
    std::fprintf(stderr, "quor fuzz: %s\n", what);
    std::abort();
}

// Floats compared by their bits, so that a NaN read back as the same NaN is
// the same value.
bool SameBits(float a, float b) {
    // Equality by bits is also stricter than == for zeros: 0.0 and -0.0 count as different, so a
    // writer that drops the sign is noticed.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Passing both end iterators makes std::equal compare the lengths too, so a lost or added entry is
// a difference, and so is a changed order.
bool SameEntries(const std::vector<ColorEntry>& a, const std::vector<ColorEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ColorEntry& x, const ColorEntry& y) {
                          return x.red == y.red && x.green == y.green && x.blue == y.blue &&
                                 x.hold == y.hold && SameBits(x.position, y.position);
                      });
}

// The value is compared even where both entries are unset, so a reader has to leave the same bits
// in unused entries both times.
bool SameScales(const ScaleTable& a, const ScaleTable& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ScaleEntry& x, const ScaleEntry& y) {
                          return x.set == y.set && SameBits(x.value, y.value);
                      });
}

// The entries are reached through pointers, so their contents are compared and not their
// addresses, which differ between two reads. The item lists must agree in length, order and
// selection.
bool SameMacros(const MacroEntries& a, const MacroEntries& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x->name == y->name && x->path == y->path && x->description == y->description &&
               x->missing == y->missing &&
               std::equal(x->items.begin(), x->items.end(), y->items.begin(), y->items.end(),
                          [](const MacroItem_c& i, const MacroItem_c& j) {
                              return i.text == j.text && i.selected == j.selected;
                          });
    });
}

// The canvas of the diagram without pixels: texts are 7 by 12 pixels a
// character.
class NullCanvas : public SkewCanvas {
public:
    NullCanvas(int width, int height) : width_(width), height_(height) {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // The length is counted in bytes: "850" measures 21 by 12, while a two-byte UTF-8 sign alone
    // is 14 wide. The size depends on nothing but the text, so a layout repeats exactly on a
    // replay.
    void TextExtent(const std::string& text, int& width, int& height) const override {
        width = 7 * static_cast<int>(text.size());
        height = 12;
    }
    void Fill(SkewColour) override {}
    void Line(SkewPoint, SkewPoint, SkewColour, bool) override {}
    void Polygon(const std::vector<SkewPoint>&, SkewColour, bool) override {}
    void Text(int, int, const std::string&, SkewColour) override {}

private:
    int width_;
    int height_;
};

} // namespace

namespace quor_fuzz {

// The outcome of applying the configuration is not looked at: refusing bad text is ordinary, and
// only a crash or an escaping exception counts.
int StartupConfig(const uint8_t* data, size_t size) {
    ResetFrontEnd();
    ApplyStartupConfig(SaveInScratch("start.cfg", data, size));
    return 0;
}

int MacroList(const uint8_t* data, size_t size) {
    ResetFrontEnd();
    const std::string list = SaveInScratch("list.mcl", data, size);
    MacroEntries first;
    // The result does not decide anything, since arbitrary bytes may be only partly readable.
    // Whatever entries did arrive in first must still survive being written and read.
    const int whole = ReadMacroList(list, first);
    // Saving zero bytes yields the path for the second file and empties what an earlier input left
    // there, so stale content cannot pass for the new output.
    const std::string again = SaveInScratch("again.mcl", "", 0);
    if (WriteMacroList(again, first) != 1)
        Differs("a macro list that was read could not be written");
    MacroEntries second;
    if (ReadMacroList(again, second) != 1)
        Differs("a macro list written from a read one cannot be read");
    if (!SameMacros(first, second))
        Differs("a macro list read back differs from what was written");
    (void)whole;
    return 0;
}

int ColourFile(const uint8_t* data, size_t size) {
    // The selector byte must exist before data[0] is read. An input of one byte is valid and gives
    // an empty file.
    if (size < 1)
        return 0;
    ResetFrontEnd();
    const std::string file = SaveInScratch("colours", data + 1, size - 1);
    const std::string again = SaveInScratch("again", "", 0);
    // The remainder spreads all byte values over the three formats: 7 % 3 is 1, so a first byte of
    // 7 picks reserved colours.
    switch (data[0] % 3) {
    case 0: {
        std::vector<ColorEntry> first;
        // A refused file ends the case without complaint; the demands below hold only for input
        // that the reader accepted.
        if (!ReadColorMapFile(file, first))
            break;
        std::vector<ColorEntry> second;
        // The second read runs only if the write succeeded, and either failure is reported the
        // same way.
        if (!WriteColorMapFile(again, first) || !ReadColorMapFile(again, second))
            Differs("a colour map that was read cannot be saved and read again");
        if (!SameEntries(first, second))
            Differs("a colour map read back differs from what was saved");
        break;
    }
    case 1: {
        ReservedColors first;
        if (!ReadReservedColorFile(file, first))
            break;
        ReservedColors second;
        if (!WriteReservedColorFile(again, first) || !ReadReservedColorFile(again, second))
            Differs("reserved colours that were read cannot be saved and read again");
        if (!(first == second))
            Differs("reserved colours read back differ from what was saved");
        break;
    }
    default: {
        // Both tables start value-initialised, so entries that a reader leaves alone compare
        // equal.
        ScaleTable first{};
        if (!ReadScaleFile(file, first))
            break;
        ScaleTable second{};
        if (!WriteScaleFile(again, first) || !ReadScaleFile(again, second))
            Differs("a value scale that was read cannot be saved and read again");
        if (!SameScales(first, second))
            Differs("a value scale read back differs from what was saved");
        break;
    }
    }
    return 0;
}

int Sounding(const uint8_t* data, size_t size) {
    // Five bytes choose the units and the sixth the time of day and canvas width; columns start at
    // byte 6.
    if (size < 6)
        return 0;
    SoundingUnits units;
    // Each number from 0 to the largest of its set, named or not.
    units.pressureUnit = static_cast<PressureUnit>(data[0] % 3);
    units.temperatureKind = static_cast<TemperatureKind>(data[1] % 3);
    units.temperatureUnit = static_cast<SoundingUnit>(data[2] % 6);
    units.moistureKind = static_cast<MoistureKind>(data[3] % 7);
    units.moistureUnit = static_cast<SoundingUnit>(data[4] % 10);
    const bool morning = data[5] & 1;
    // The low bit is already used for morning, so the other seven give widths from 200 to 1216. A
    // byte of 11 means morning and 200 + 5 * 8 = 240, with a height of 180.
    const int width = 200 + (data[5] >> 1) * 8;
    size_t at = 6;
    SoundingColumns columns;
    columns.Accept(units);
    SkewDiagram diagram;
    diagram.SetMorning(morning);
    diagram.SetTitle("sounding");
    // Columns: sequence (0 first, 1 more, 2 closing), kind and level count,
    // then the levels' values as far as the input has them.
    for (int message = 0; message < 64 && at + 3 <= size; ++message) {
        const int32_t sequence = data[at] % 3;
        const int32_t kind = data[at + 1] % 8;
        // The count is clamped before it sizes the vector, and the clamped count also decides how
        // many bytes are consumed.
        const int32_t n = std::min<int32_t>(data[at + 2], SoundingColumns::kMaxLevels);
        at += 3;
        std::vector<float> values(static_cast<size_t>(n), 0.0f);
        // A short tail leaves the remaining levels at zero: with n = 4 and 10 bytes left, two
        // floats and half of the third are filled. Taking the minimum also keeps at from passing
        // size, so size - at cannot wrap.
        const size_t bytes = std::min(size - at, values.size() * sizeof(float));
        // With no levels the vector's data() may be null, which memcpy must not be given even for
        // zero bytes. Copying also avoids reading floats from an unaligned address.
        if (bytes > 0)
            std::memcpy(values.data(), data + at, bytes);
        at += bytes;
        const SoundingColumns::Result result = columns.Receive(sequence, kind, n, values.data());
        if (result == SoundingColumns::Result::PressureRefused)
            return 0;
        // Any other result means the sounding is not complete yet, so the next message is read.
        if (result != SoundingColumns::Result::Complete)
            continue;
        // As the Skew-T dialog hands a complete sounding to its diagram.
        const auto& P = columns.Column(SoundingColumns::kPressure);
        const auto& T = columns.Column(SoundingColumns::kTemperature);
        const auto& Td = columns.Column(SoundingColumns::kMoisture);
        const auto& H = columns.Column(SoundingColumns::kHeight);
        const auto& U = columns.Column(SoundingColumns::kWindX);
        const auto& V = columns.Column(SoundingColumns::kWindY);
        // Columns may arrive with different level counts, so each pair is cut to its shorter
        // member; the diagram would otherwise be told of values that one array lacks.
        diagram.SetTemperature(T.data(), P.data(), static_cast<int>(std::min(T.size(), P.size())));
        diagram.SetDewPoint(Td.data(), P.data(), static_cast<int>(std::min(Td.size(), P.size())));
        diagram.SetHeight(H.data(), static_cast<int>(H.size()));
        diagram.SetWind(U.data(), V.data(), static_cast<int>(std::min(U.size(), V.size())));
        NullCanvas canvas(width, width * 3 / 4);
        diagram.Render(canvas);
        diagram.IndexLines();
        // The collected columns go, so that later messages build a new sounding; the diagram
        // itself is kept and drawn again with the next one.
        columns.Clear();
    }
    return 0;
}

// The table is built on first use and lives until the process ends, so the returned reference
// stays valid. FindTarget searches it by exact name.
const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"startup", StartupConfig}, {"macrolist", MacroList},  {"colour", ColourFile},
        {"sounding", Sounding},     {"backmsg", BackMessages},
    };
    return targets;
}

} // namespace quor_fuzz
