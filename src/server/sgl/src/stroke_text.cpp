/*
 * Draws text as polylines from fonts held as pen strokes in a table, under one shared set of text
 * settings. STFontLoad fills a font's row, STFontSet picks the row that later calls use, and the
 * setters store values that are read when something is drawn or measured. A string is laid out in
 * text space, glyph by glyph, and its points are then turned, moved to the origin and passed to
 * the SGL drawing calls. The advance links one draw to the next: uncentred strings follow each
 * other until the position is set or read.
 */
#include "sgl/stroke_text.h"

#include "sgl/server_hooks.h"
#include "sgl/sgl.h"

#include "picture/geometry.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "ssclib/ss_error.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// Only the value 2 is tested here: STDrawText then returns before laying out or drawing. The two
// box functions do not look at it.
int STDrawMode = 0;

namespace {

constexpr int fontCount = 32;
constexpr int glyphCount = 128;
// The lowest value a signed byte can hold, so stroke x runs from -127 to 127. As an x it ends the
// current stroke and adds no point.
constexpr int penUp = -128;

struct Glyph {
    int count = 0; // stroke words
    // Extents to either side of the glyph's own origin, in font units. Either may be negative:
    // layout and width use their magnitudes.
    int left = 0;
    int right = 0;
    std::vector<uint8_t> words; // x byte, y byte each, as in the file
    // Valid for 0 <= i < count. The cast brings back the sign: byte 0xFE reads as -2, not 254.
    int X(int i) const { return static_cast<int8_t>(words[2 * i]); }
    int Y(int i) const { return static_cast<int8_t>(words[2 * i + 1]); }
};

struct TextState {
    int font = 0;
    float size = 1.0f;
    int colour = -1; // the server's foreground colour until set
    float origin[3] = {0, 0, 0};
    // Distance along the text's x axis from the origin to the next glyph cell, already scaled by
    // size. It outlives a draw call, which is how a second string continues the first.
    float advance = 0;
    float orientation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float textDepth = 0;
    float boxDepth = 0;
    int glyphBoxes = 0;
    int centred = 0;
    int billboard = 0;
    // Reused from glyph to glyph and string to string: the strokes' points
    // and lengths, the boxes' corners, and for each glyph of a string the
    // number of strokes up to its end.
    std::vector<SGLPoint3> points;
    std::vector<int> strokeLengths;
    std::vector<SGLPoint3> boxes;
    std::vector<int> glyphStrokes;
};

// Slot 0 holds character 32, so 'A' (65) is in slot 33 and strings reach slots 0 to 95. Slots
// never loaded are empty glyphs: they draw no strokes and have no width.
Glyph glyphs[fontCount][glyphCount];

TextState& Text() {
    static TextState state;
    return state;
}

const char* ProgramNameText() {
    const char* name = ServerProgramName();
    return name != nullptr ? name : "";
}

// Resolved at each draw, so text with a negative colour follows later changes of the server's
// foreground.
int TextColour() {
    TextState& text = Text();
    return text.colour >= 0 ? text.colour : SGLServer().foregroundColorIndex();
}

// A text-space point (x, y, z) turned by the orientation and moved to the
// origin; the origin's z is stretched as 3-D points are.
SGLPoint3 Place(float x, float y, float z, float stretch) {
    TextState& text = Text();
    // The fourth component is 0 because this is an offset to be turned; the position is added
    // afterwards.
    float v[4] = {x, y, z, 0.0f};
    VecTransform(v, text.orientation);
    // Only the origin's z takes the stretch, which keeps the glyphs' own proportions. With origin
    // z 10, stretch 3 and an offset of 1 the result is 31, not 33.
    return {text.origin[0] + v[0], text.origin[1] + v[1], text.origin[2] * stretch + v[2]};
}

// Switches the table's vertical stretch off for a scope and answers the
// factor that was in force.
class StretchOff {
public:
    // The scope must cover the drawing as well as the layout: Place has already applied the
    // factor, and drawing with the stretch on would apply it twice.
    StretchOff() : saved_(SGLGetZStretch()) {
        factor_ = saved_ ? SGLServer().verticalStretch() : 1.0f;
        SGLSetZStretch(0);
    }
    ~StretchOff() { SGLSetZStretch(saved_); }
    float Factor() const { return factor_; }

private:
    int saved_;
    float factor_;
};

// An identity model matrix for a scope while billboard text is drawn.
class BillboardMatrix {
public:
    // The choice is remembered so that the closing call matches the opening one, whatever the
    // setting has become by then.
    BillboardMatrix() : pushed_(Text().billboard != 0) {
        if (pushed_)
            SGLIdentityMatrix(1);
    }
    ~BillboardMatrix() {
        if (pushed_)
            SGLIdentityMatrix(0);
    }

private:
    bool pushed_;
};

const Glyph* CurrentGlyph(int glyph) {
    if (glyph < 0 || glyph >= glyphCount)
        return nullptr;
    return &glyphs[Text().font][glyph];
}

// Adds the right extent after a glyph, also when its drawing fails.
class AdvancePastGlyph {
public:
    explicit AdvancePastGlyph(const Glyph& glyph) : glyph_(glyph) {}
    ~AdvancePastGlyph() { Text().advance += std::abs(glyph_.right * Text().size); }

private:
    const Glyph& glyph_;
};

float GlyphWidth(const Glyph& glyph, float size) {
    // With left -2, right 6 and size 2 the width is (2 + 6) * 2 = 16.
    return static_cast<float>(std::abs(glyph.left) + std::abs(glyph.right)) * size;
}

} // namespace

void STUnloadFonts() {
    // The selected font index stays as it is, so text drawn before the next load has no strokes
    // and zero width.
    for (auto& font : glyphs)
        for (Glyph& glyph : font)
            glyph = Glyph{};
}

// Returns 0 for a bad index, a file that does not open or a failed allocation, otherwise 1, even
// when the file ends early: the glyphs read by then stay and the rest are empty.
int STFontLoad(const char* path, int index) {
    SGLHoldScope hold;
    if (index < 0 || index >= fontCount) {
        msgprintf(0, 0, "%s: STFontLoad: font index %d out of range\n", ProgramNameText(), index);
        return 0;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file)
        return 0;
    // Cleared only once the file is open, so a wrong path leaves the font that was there.
    for (Glyph& glyph : glyphs[index])
        glyph = Glyph{};
    for (int k = 0; k < glyphCount; ++k) {
        unsigned char head[4];
        if (std::fread(head, 1, 4, file.get()) != 4)
            break;
        // The count is stored high byte first and includes one word for the header: bytes 0 and 5
        // give n = 5, so 4 stroke words, or 8 bytes, follow.
        const int n = head[0] << 8 | head[1];
        Glyph glyph;
        glyph.right = static_cast<int8_t>(head[2]);
        glyph.left = static_cast<int8_t>(head[3]);
        glyph.count = n - 1;
        // A glyph without strokes is still stored for its extents, as a space needs. An n of 0
        // would give -1, which becomes 0 below.
        if (glyph.count > 0) {
            try {
                glyph.words.resize(static_cast<size_t>(glyph.count) * 2);
            } catch (const std::bad_alloc& error) {
                std::fprintf(stderr, "%s\n", error.what());
                msgprintf(0, 0, "%s: STFontLoad: Unable to allocate memory\n", ProgramNameText());
                return 0;
            }
            if (std::fread(glyph.words.data(), 1, glyph.words.size(), file.get()) !=
                glyph.words.size())
                break;
        } else {
            glyph.count = 0;
        }
        glyphs[index][k] = std::move(glyph);
    }
    return 1;
}

void STFontSet(int index) {
    SGLHoldScope hold;
    // A bad index leaves the current font selected.
    if (index < 0 || index >= fontCount) {
        msgprintf(0, 0, "%s: STFontSet: font index %d out of range\n", ProgramNameText(), index);
        return;
    }
    Text().font = index;
}

void STPrintf(const char* format, ...) {
    SGLHoldScope hold;
    char text[1024] = "";
    va_list args;
    va_start(args, format);
    // Output beyond 1023 characters is cut off, with the terminator kept.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    STDrawText(text);
}

float STTextWidth(const char* text) {
    float width = 0;
    if (text == nullptr)
        return 0;
    const float size = Text().size;
    // Bytes are read unsigned so that those from 128 up fail the range test instead of turning
    // negative. The advance is not touched.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        if (*c >= 32 && *c <= 127)
            width += GlyphWidth(glyphs[Text().font][*c - 32], size);
    return width;
}

// The box around the stroke points in text space, relative to the origin and before orientation.
// It starts from a fresh advance, not the one left by an earlier string. With no stroke points it
// returns false and leaves the outputs unwritten.
bool STTextExtent(const char* text, float* left, float* bottom, float* right, float* top) {
    if (text == nullptr)
        return false;
    const TextState& state = Text();
    const float size = state.size;
    // The advance moves as STDrawText moves it, glyph by glyph.
    float advance = state.centred ? -(STTextWidth(text) * 0.5f) : 0.0f;
    bool found = false;
    float box[4] = {0, 0, 0, 0};
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c < 32 || *c > 127)
            continue;
        const Glyph& glyph = glyphs[state.font][*c - 32];
        advance += std::abs(glyph.left * size);
        for (int i = 0; i < glyph.count; ++i) {
            if (glyph.X(i) == penUp)
                continue;
            const float x = advance + static_cast<float>(glyph.X(i)) * size;
            const float y = static_cast<float>(glyph.Y(i)) * size;
            if (!found) {
                box[0] = box[2] = x;
                box[1] = box[3] = y;
                found = true;
            }
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
        advance += std::abs(glyph.right * size);
    }
    if (!found)
        return false;
    *left = box[0];
    *bottom = box[1];
    *right = box[2];
    *top = box[3];
    return true;
}

namespace {

// The strokes of a glyph at the current advance, placed as text is; moves
// the advance past the glyph, also when the caller fails afterwards.
void LayOutGlyph(const Glyph& glyph, float stretch, std::vector<SGLPoint3>& points,
                 std::vector<int>& strokeLengths) {
    TextState& text = Text();
    text.advance += std::abs(glyph.left * text.size);
    // Created after the left extent is added, so the strokes are placed from the glyph's own
    // origin. With advance 10, left -3, right 5 and size 2, they are placed from 16 and the
    // advance ends at 26.
    AdvancePastGlyph after(glyph);
    int length = 0;
    for (int i = 0; i < glyph.count; ++i) {
        if (glyph.X(i) == penUp) {
            // Leading or repeated pen-ups would otherwise record strokes of no points.
            if (length > 0)
                strokeLengths.push_back(length);
            length = 0;
            continue;
        }
        points.push_back(Place(text.advance + glyph.X(i) * text.size, glyph.Y(i) * text.size,
                               text.textDepth, stretch));
        ++length;
    }
    if (length > 0)
        strokeLengths.push_back(length);
}

// The four corners of a glyph's background box at the current advance: the
// glyph's advance cell, padded at the ends of a string and above and below.
void LayOutGlyphBox(const Glyph& glyph, int first, int last, float stretch, SGLPoint3* corners) {
    TextState& text = Text();
    const float size = text.size;
    // The advance must still be at the cell's left edge, so the box is laid out before the
    // strokes. At advance 0 and size 1, a first glyph with left -2 and right 6 spans -4 to 8, or
    // to 12 if it is also the last.
    const float leftPad = first ? 4 * size : 0;
    const float rightPad = last ? 4 * size : 0;
    float ymin = 0, ymax = 0;
    for (int i = 0; i < glyph.count; ++i) {
        const float y = glyph.Y(i) * size;
        if (i == 0 || y < ymin)
            ymin = y;
        if (i == 0 || y > ymax)
            ymax = y;
    }
    const float bottom = ymin - 4 * size;
    const float top = ymax + 4 * size;
    const float left = text.advance - leftPad;
    const float right = text.advance + GlyphWidth(glyph, size) + rightPad;
    corners[0] = Place(left, bottom, text.boxDepth, stretch);
    corners[1] = Place(right, bottom, text.boxDepth, stretch);
    corners[2] = Place(right, top, text.boxDepth, stretch);
    corners[3] = Place(left, top, text.boxDepth, stretch);
}

// Puts the index write mask back when a scope ends.
class WriteMaskRestore {
public:
    explicit WriteMaskRestore(int mask) : saved_(SGLGetWriteMask()) { SGLSetWriteMask(mask); }
    ~WriteMaskRestore() { SGLSetWriteMask(saved_); }

private:
    int saved_;
};

} // namespace

void STDrawText(const char* text) {
    SGLHoldScope hold;
    if (text == nullptr)
        return;
    TextState& state = Text();
    // Replaces whatever advance was left, so each centred string straddles the origin: a width of
    // 40 starts at -20.
    if (state.centred)
        state.advance = -(STTextWidth(text) * 0.5f);
    if (STDrawMode == 2)
        return;
    int last = -1;
    for (int i = 0; text[i] != '\0'; ++i)
        last = i;
    // The whole string is laid out first and then drawn with one change of
    // state for all its boxes and one for all its strokes, not one per
    // glyph: changes of state are what the renderer pays for.
    StretchOff stretch;
    // Clearing keeps the vectors' capacity, so later strings can reuse it.
    state.points.clear();
    state.strokeLengths.clear();
    state.boxes.clear();
    state.glyphStrokes.clear();
    for (int i = 0; text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The range test below is needed as well as the null check: byte 130 maps to slot 98,
        // which exists in the table but is no character of a string.
        const Glyph* glyph = CurrentGlyph(c - 32);
        if (c < 32 || c > 127 || glyph == nullptr)
            continue;
        if (state.glyphBoxes) {
            SGLPoint3 corners[4];
            LayOutGlyphBox(*glyph, i == 0, i == last, stretch.Factor(), corners);
            state.boxes.insert(state.boxes.end(), corners, corners + 4);
        }
        LayOutGlyph(*glyph, stretch.Factor(), state.points, state.strokeLengths);
        state.glyphStrokes.push_back(static_cast<int>(state.strokeLengths.size()));
    }
    // Declared after the stretch guard, so it is undone first, also when an error leaves the
    // function.
    BillboardMatrix billboard;
    if (!state.boxes.empty()) {
        // The boxes write depth only.
        WriteMaskRestore depthOnly(0);
        SGLSetColor(SGLServer().backgroundColorIndex());
        for (size_t k = 0; k + 3 < state.boxes.size(); k += 4) {
            try {
                SGLPolygon(4, state.boxes.data() + k);
            } catch (const ssError&) {
                // One glyph that fails leaves the rest of the string standing.
            }
        }
    }
    SGLSetColor(TextColour());
    size_t start = 0;
    size_t stroke = 0;
    // The entries are running totals: glyphs of 2, 0 and 3 strokes give 2, 2 and 5.
    for (int strokesUpTo : state.glyphStrokes) {
        try {
            // Both counters move only after SGLPolyline returns. When it throws, they still point
            // at the failing stroke, and the handler steps over it and the glyph's others so that
            // the next glyph finds its own points.
            for (; stroke < static_cast<size_t>(strokesUpTo); ++stroke) {
                const int length = state.strokeLengths[stroke];
                SGLPolyline(state.points.data() + start, length, nullptr);
                start += static_cast<size_t>(length);
            }
        } catch (const ssError&) {
            // The glyph's remaining strokes are skipped, the next glyph drawn.
            for (; stroke < static_cast<size_t>(strokesUpTo); ++stroke)
                start += static_cast<size_t>(state.strokeLengths[stroke]);
        }
    }
}

// Takes a table slot, not a character code, and leaves the advance alone. Unlike in STDrawText, an
// ssError from the polygon reaches the caller, after the guards have restored the state.
void STDrawGlyphBox(int index, int first, int last) {
    SGLHoldScope hold;
    const Glyph* glyph = CurrentGlyph(index);
    if (glyph == nullptr)
        return;
    WriteMaskRestore depthOnly(0);
    StretchOff stretch;
    SGLPoint3 corners[4];
    LayOutGlyphBox(*glyph, first, last, stretch.Factor(), corners);
    BillboardMatrix billboard;
    SGLSetColor(SGLServer().backgroundColorIndex());
    SGLPolygon(4, corners);
}

// Lays one box behind a whole string at the text depth, in the server's text box colour. It moves
// the advance past the string, so uncentred text meant to lie on the box needs its position set
// again first.
void STDrawTextBox(const char* string) {
    SGLHoldScope hold;
    if (string == nullptr)
        return;
    TextState& text = Text();
    const float size = text.size;
    if (text.centred)
        text.advance = -(STTextWidth(string) * 0.5f);
    // Characters outside 32 to 127 are passed over, so the ends of the box come from the first and
    // last characters that have a glyph slot.
    int first = -1, last = -1;
    for (int i = 0; string[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(string[i]);
        if (c >= 32 && c <= 127) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // The y range gathers over the whole string in font units and is scaled at the end. The x
    // range restarts with each glyph, since only the end glyphs' values are used.
    bool haveY = false;
    float ymin = 0, ymax = 0, boxLeft = 0, boxRight = 0;
    for (int i = 0; string[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(string[i]);
        if (c < 32 || c > 127)
            continue;
        const Glyph& glyph = glyphs[text.font][c - 32];
        bool haveX = false;
        float xmin = 0, xmax = 0;
        for (int k = 0; k < glyph.count; ++k) {
            if (glyph.X(k) == penUp)
                continue;
            const float x = static_cast<float>(glyph.X(k));
            const float y = static_cast<float>(glyph.Y(k));
            if (!haveX || x < xmin)
                xmin = x;
            if (!haveX || x > xmax)
                xmax = x;
            haveX = true;
            if (!haveY || y < ymin)
                ymin = y;
            if (!haveY || y > ymax)
                ymax = y;
            haveY = true;
        }
        text.advance += std::abs(glyph.left) * size;
        if (i == first)
            boxLeft = text.advance + xmin * size;
        text.advance += std::abs(glyph.right) * size;
        if (i == last)
            boxRight = text.advance + (haveX ? xmax : 0) * size;
    }
    const float s = size;
    StretchOff stretch;
    const SGLPoint3 corners[4] = {
        Place(boxLeft - 4 * s, ymin * s - 4 * s, text.textDepth, stretch.Factor()),
        Place(boxLeft - 4 * s, ymax * s + 4 * s, text.textDepth, stretch.Factor()),
        Place(boxRight + 4 * s, ymax * s + 4 * s, text.textDepth, stretch.Factor()),
        Place(boxRight + 4 * s, ymin * s - 4 * s, text.textDepth, stretch.Factor()),
    };
    BillboardMatrix billboard;
    SGLSetColor(SGLServer().textBoxColorIndex());
    SGLPolygon(4, corners);
}

void STSetColor(int index) {
    Text().colour = index;
}

void STSetSize(float size) {
    Text().size = size;
}

void STSetTextDepth(float z) {
    Text().textDepth = z;
}

void STSetBoxDepth(float z) {
    Text().boxDepth = z;
}

void STSetGlyphBoxes(int on) {
    Text().glyphBoxes = on;
}

void STSetCentered(int on) {
    Text().centred = on;
}

void STSetBillboard(int on) {
    Text().billboard = on;
}

// With billboard on, the origin is transformed here and not at drawing, when the model matrix is
// the identity. Billboard must therefore be switched on before the position is set.
void STSetPosition(float x, float y, float z) {
    TextState& text = Text();
    text.origin[0] = x;
    text.origin[1] = y;
    text.origin[2] = z;
    text.advance = 0;
    if (text.billboard)
        SGLTransformPoint(text.origin, 1);
}

void STGetPosition(float* x, float* y, float* z) {
    TextState& text = Text();
    *x = text.origin[0];
    *y = text.origin[1];
    *z = text.origin[2];
    // Reading the position also rewinds the advance, so the next uncentred string starts at the
    // origin again.
    text.advance = 0;
}

void STSetOrientation(float angle, char axis) {
    // A letter other than x, y or z, in either case, leaves the orientation unchanged.
    float* m = Text().orientation;
    if (axis == 'x' || axis == 'X')
        MatRotateX(angle, m);
    else if (axis == 'y' || axis == 'Y')
        MatRotateY(angle, m);
    else if (axis == 'z' || axis == 'Z')
        MatRotateZ(angle, m);
}

// Font, size, colour, depths, centring and the advance keep their values.
void STResetTransform() {
    TextState& text = Text();
    text.billboard = 0;
    text.origin[0] = text.origin[1] = text.origin[2] = 0;
    MatIdentity(text.orientation);
}

void STRestoreMode(int saved) {
    STDrawMode = saved;
}
