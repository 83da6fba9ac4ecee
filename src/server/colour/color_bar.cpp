#include "server/color_bar.h"

#include "legend_layout.h"

#include "server/colour_manager.h"
#include "server/colour_model.h"
#include "server/data_objects.h"
#include "server/interrupt_holds.h"
#include "server/operators.h"
#include "server/parameter_scaling.h"
#include "server/scale_color_block.h"
#include "server/server_errors.h"
#include "server/server_state.h"
#include "server/tool_services.h"
#include "server/undrawn_parts.h"
#include "server/view_settings.h"

#include "sgl/sgl.h"
#include "sgl/stroke_text.h"

#include "ssclib/nanq.h"
#include "ssclib/nice_intervals.h"
#include "ssclib/significant_digits.h"
#include "ssclib/ss_error.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<ColorBar_c*>& Bars() {
    return ColourModel::Current().bars;
}

// Switches smooth shading off again however the strip ends.
struct SmoothShadingScope {
    SmoothShadingScope() { SGLSmoothShading(1); }
    ~SmoothShadingScope() { SGLSmoothShading(0); }
};

// Puts the text draw mode back however the drawing ends.
struct DrawModeScope {
    explicit DrawModeScope(int mode) : saved(STDrawMode) { STDrawMode = mode; }
    ~DrawModeScope() { STRestoreMode(saved); }
    int saved;
};

// The overlay's text depth for the bar's texts, and the depth of 3-D text
// again afterwards, however the drawing ends: texts drawn after the bar
// (the next picture's axis labels among them) keep their own place.
struct TextDepthScope {
    TextDepthScope() { STSetTextDepth(SGLOverlayDepth()); }
    ~TextDepthScope() { STSetTextDepth(0.0f); }
};

struct OverlayScope {
    OverlayScope() { SGLOverlay(1); }
    ~OverlayScope() { SGLOverlay(0); }
};

// What a bar whose variable has no value to show (every value missing) writes in place of the
// values: a range of the "not set" markers would label its ends as numbers far beyond any value.
constexpr const char* kNoValuesText = "  no values";

// Whether a variable's range holds values to label: both ends values of the data (none of them
// missing: NaN, an infinity, the fill value or the "not set" markers) and the lowest not above
// the highest.
bool RangeHasValues(float maximum, float minimum) {
    return !NANQ_c::IsMissing(maximum) && !NANQ_c::IsMissing(minimum) && minimum <= maximum;
}

// Normal text sizes of the title, the name and units, and the value labels.
constexpr float kTitleSize = 0.8f;
constexpr float kNameSize = 0.6f;
constexpr float kValueSize = 0.532f;

// One drawing of one bar. Everything is placed in window pixels, the
// overlay's coordinates, and so lands where the screen has it in a picture
// drawn at a larger size too; only line widths are the picture's pixels.
class BarDrawing {
public:
    explicit BarDrawing(const ColorBar_c& bar)
        : bar_(bar), minX_(bar.MinX()), maxX_(bar.MaxX()), minY_(bar.MinY()), maxY_(bar.MaxY()),
          length_(bar.Length()), room_(PictureRoom()) {}

    void Title(const std::string& name) {
        STFontSet(1);
        STSetSize(kTitleSize);
        const float f = 0.4f;
        const float k = bar_.Vertical() ? 160.0f : 50.0f;
        STSetCentered(1);
        const legend_layout::Spot spot = legend_layout::PlaceTitle(
            Shape(), Measure(name), {(minX_ + maxX_) / 2.0f, maxY_ + f * k}, room_, &headUnder_);
        STSetSize(kTitleSize * spot.scale);
        OverlayScope overlay;
        Halo(spot.x, spot.y, name);
        STSetCentered(0);
    }

    // The strip from the high end (index last) to the far end (first).
    void Strip(int last, int first) {
        SGLPoint2 c[5];
        Corners(c);
        const int steps = std::abs(last - first);
        {
            SmoothShadingScope smooth;
            if (steps > 1) {
                for (int k = 0; k < steps; ++k) {
                    const float near = static_cast<float>(k) / static_cast<float>(steps);
                    const float far = static_cast<float>(k + 1) / static_cast<float>(steps);
                    const SGLPoint2 quad[4] = {Along(c[0], c[3], near), Along(c[1], c[2], near),
                                               Along(c[1], c[2], far), Along(c[0], c[3], far)};
                    const int colours[4] = {last - k, last - k, last - k - 1, last - k - 1};
                    SGLOverlayColorPolygon(quad, colours, 4);
                }
            } else {
                const SGLPoint2 quad[4] = {c[0], c[1], c[2], c[3]};
                const int colours[4] = {last, last, first, first};
                SGLOverlayColorPolygon(quad, colours, 4);
            }
        }
        const int width = SGLGetLineWidth();
        SGLSetLineWidth(SGLPixelWidth(2));
        SGLSetColor(ViewSettings::Current().background);
        SGLOverlayPolyline(c, 5);
        SGLSetLineWidth(width);
    }

    // The labels of the values along the bar, with the variable's name and units; without a
    // scale (the variable has no value to show) one text says so at the bar's middle in place of
    // the values.
    void Labels(ColorScale_c* scale, const std::string& name, const std::string& units,
                float offset, int last, int first) {
        last_ = last;
        first_ = first;
        offset_ = offset;

        // The value labels' texts and where on the bar each belongs.
        values_.clear();
        if (scale != nullptr) {
            scale->ResetBands();
            float top = 0.0f, bottom = 0.0f;
            bool any = false;
            while (scale->NextBand(&top, &bottom)) {
                Band(*scale, top, bottom);
                any = true;
            }
            if (any)
                values_.push_back(top);
        }
        STFontSet(0);
        STSetSize(kValueSize);
        std::vector<std::string> valueTexts;
        std::vector<legend_layout::Ink> valueInks;
        std::vector<legend_layout::Point> valueAnchors;
        digits_.Significance(static_cast<int>(ServerNumberFormat()));
        digits_.ForceSpace(1);
        for (float value : values_) {
            digits_ = static_cast<double>(value);
            valueTexts.push_back("  " + std::string(static_cast<const char*>(digits_)));
            valueInks.push_back(Measure(valueTexts.back()));
            float x = 0.0f, y = 0.0f;
            Position(Distance(*scale, value), &x, &y);
            valueAnchors.push_back({x, y});
        }
        if (scale == nullptr) {
            valueTexts.push_back(kNoValuesText);
            valueInks.push_back(Measure(valueTexts.back()));
            float x = 0.0f, y = 0.0f;
            Position(length_ / 2.0f, &x, &y);
            valueAnchors.push_back({x, y});
        }

        // The variable's name with its units one line lower.
        STFontSet(1);
        STSetSize(kNameSize);
        float x = 0.0f, y = 0.0f;
        if (bar_.Vertical()) {
            x = maxX_ + offset;
            y = maxY_ + 40.0f;
        } else {
            x = maxX_ + 60.0f;
            y = minY_ - offset - 15.0f;
        }
        const std::string nameTexts[2] = {"  " + name,
                                          "  " + (units.empty() ? std::string("-----") : units)};
        const std::vector<legend_layout::Ink> nameInks{Measure(nameTexts[0]),
                                                       Measure(nameTexts[1])};

        // Every text placed inside the picture, then drawn.
        const std::vector<legend_layout::Spot> valueSpots =
            legend_layout::PlaceValues(Shape(), valueInks, valueAnchors, room_);
        const std::vector<legend_layout::Spot> nameSpots = legend_layout::PlaceName(
            Shape(), nameInks, {{x, y}, {x, y - 20.0f}}, headUnder_, valueInks, valueSpots, room_);
        {
            OverlayScope overlay;
            for (int k = 0; k < 2; ++k) {
                STSetSize(kNameSize * nameSpots[k].scale);
                Halo(nameSpots[k].x, nameSpots[k].y, nameTexts[k]);
            }
        }
        STFontSet(0);
        for (size_t k = 0; k < valueSpots.size(); ++k) {
            const legend_layout::Spot& spot = valueSpots[k];
            STResetTransform();
            if (spot.angle != 0.0f)
                STSetOrientation(spot.angle, 'z');
            STSetSize(kValueSize * spot.scale);
            OverlayScope overlay;
            Halo(spot.x, spot.y, valueTexts[k]);
        }
    }

private:
    void Corners(SGLPoint2 c[5]) const {
        if (bar_.Vertical()) {
            if (bar_.HighEnd() == 2) {
                c[0] = {minX_, maxY_};
                c[1] = {maxX_, maxY_};
                c[2] = {maxX_, minY_};
                c[3] = {minX_, minY_};
            } else {
                c[0] = {minX_, minY_};
                c[1] = {maxX_, minY_};
                c[2] = {maxX_, maxY_};
                c[3] = {minX_, maxY_};
            }
        } else if (bar_.HighEnd() == 2) {
            c[0] = {minX_, minY_};
            c[1] = {minX_, maxY_};
            c[2] = {maxX_, maxY_};
            c[3] = {maxX_, minY_};
        } else {
            c[0] = {maxX_, minY_};
            c[1] = {maxX_, maxY_};
            c[2] = {minX_, maxY_};
            c[3] = {minX_, minY_};
        }
        c[4] = c[0];
    }

    static SGLPoint2 Along(SGLPoint2 from, SGLPoint2 to, float t) {
        // The last step ends exactly at the far edge.
        if (t >= 1.0f)
            return to;
        return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
    }

    legend_layout::Bar Shape() const { return {bar_.Vertical() != 0, minX_, minY_, maxX_, maxY_}; }

    // The room of the window's picture; unbounded while no window answers.
    static legend_layout::Room PictureRoom() {
        int width = 0, height = 0;
        SGLGetWindowSize(&width, &height);
        if (width <= 0 || height <= 0)
            return {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                    std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
        return legend_layout::PictureRoom(width, height);
    }

    // The box round a text's strokes at the current font and size.
    static legend_layout::Ink Measure(const std::string& text) {
        legend_layout::Ink ink;
        STTextExtent(text.c_str(), &ink.left, &ink.bottom, &ink.right, &ink.top);
        return ink;
    }

    // Text written twice at one place: a wider halo in the background
    // colour, then the text in the foreground colour.
    void Halo(float x, float y, const std::string& text) {
        const int width = SGLGetLineWidth();
        SGLSetLineWidth(width + SGLPixelWidth(2));
        // The text depth places the text in the overlay; the position adds
        // nothing to it.
        STSetColor(ViewSettings::Current().background);
        STSetPosition(x, y, 0.0f);
        STPrintf("%s", text.c_str());
        SGLSetLineWidth(width);
        STSetColor(ViewSettings::Current().foreground);
        STSetPosition(x, y, 0.0f);
        STPrintf("%s", text.c_str());
    }

    // Distance of a value from the high end along the bar.
    float Distance(const ColorScale_c& scale, float value) const {
        const int index = scale.ColorIndex(value);
        if (last_ == first_)
            return 0.0f;
        return static_cast<float>(last_ - index) * length_ / static_cast<float>(last_ - first_);
    }

    void Position(float d, float* x, float* y) const {
        if (bar_.Vertical()) {
            *x = maxX_ + offset_;
            *y = bar_.HighEnd() == 2 ? maxY_ - d : minY_ + d;
        } else {
            *y = minY_ - offset_;
            *x = bar_.HighEnd() == 2 ? minX_ + d : maxX_ - d;
        }
    }

    void Band(const ColorScale_c& scale, float top, float bottom) {
        const float span = std::fabs(Distance(scale, top) - Distance(scale, bottom));
        values_.push_back(bottom);
        const int n = static_cast<int>(span) / 60;
        if (span <= 0.0f || n <= 0)
            return;
        double niceMax = 0.0, niceMin = 0.0, step = 0.0;
        ssNiceIntervals(top, bottom, &niceMax, &niceMin, &step, n, 0);
        if (!(step > 0.0))
            return;
        const int ticks = static_cast<int>(std::floor((niceMax - niceMin) / step + 0.5));
        for (int k = 1; k < ticks; ++k)
            values_.push_back(static_cast<float>(niceMin + k * step));
        const double half = step / 2.0;
        for (double limit : {niceMin, niceMax}) {
            if (std::fabs(limit - bottom) >= half && std::fabs(limit - top) >= half)
                values_.push_back(static_cast<float>(limit));
        }
    }

    const ColorBar_c& bar_;
    float minX_, maxX_, minY_, maxY_, length_;
    legend_layout::Room room_;
    // Whether the title went under the bar, and the name and units with it.
    bool headUnder_ = false;
    int last_ = 0, first_ = 0;
    float offset_ = 0.0f;
    // The values to label, in the order they are found.
    std::vector<float> values_;
    SignificantDigits_c digits_;
};

} // namespace

ColorBar_c::ColorBar_c(Operator_c* op, int x0, int y0, int x1, int y1)
    : IdObject_c("Color Bar"), x0_(x0), y0_(y0), x1_(x1), y1_(y1), operator_(op) {
    // Negative corners are drawn at 0; the stored corners keep what came.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    maxX_ = static_cast<float>(std::max(x0, x1));
    minX_ = static_cast<float>(std::min(x0, x1));
    maxY_ = static_cast<float>(std::max(y0, y1));
    minY_ = static_cast<float>(std::min(y0, y1));
    const int width = std::abs(x0 - x1);
    const int height = std::abs(y0 - y1);
    if (height >= width) {
        vertical_ = 1;
        length_ = static_cast<float>(height);
        breadth_ = static_cast<float>(width);
        highEnd_ = y0 > y1 ? 2 : 3;
    } else {
        vertical_ = 0;
        length_ = static_cast<float>(width);
        breadth_ = static_cast<float>(height);
        highEnd_ = x0 <= x1 ? 2 : 3;
    }
    colour_ = &ColourModel::Current();
    colour_->bars.push_back(this);
}

ColorBar_c::~ColorBar_c() {
    if (colour_ == nullptr)
        return;
    std::vector<ColorBar_c*>& bars = colour_->bars;
    const auto at = std::find(bars.begin(), bars.end(), this);
    if (at != bars.end())
        bars.erase(at);
}

int ColorBar_c::Contains(int x, int y) const {
    const float scale = Server().printScale ? 2.0f : 1.0f;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return minX_ * scale < fx && fx < maxX_ * scale && minY_ * scale < fy && fy < maxY_ * scale ? 1
                                                                                                : 0;
}

void ColorBar_c::Draw(int mode) {
    SigHold hold;
    TextDepthScope depth;
    STSetCentered(0);
    STSetGlyphBoxes(0);
    STResetTransform();
    if (operator_ == nullptr || operator_->IsScalable() == 0 ||
        ScaleBlockRegistryIfAny() == nullptr)
        return;
    auto* block = dynamic_cast<ScaleColorBlock_c*>(operator_->GetColorBlock());
    if (block == nullptr)
        return;
    DrawModeScope drawMode(mode);
    BarDrawing drawing(*this);
    const char* title = operator_->GetDisplayName();
    drawing.Title(title ? title : "");
    drawing.Strip(block->Last(), block->First());

    ColorScale_c scale(block);
    auto* plot = dynamic_cast<PlotOperator_c*>(operator_);
    if (plot == nullptr)
        return;
    const char* variable = plot->GetVariableName();
    const int32_t kind = plot->GetVariableKind();
    if (variable == nullptr || variable[0] == '\0' ||
        (kind != VariableScalar && kind != VariableVector))
        return;
    const std::string name = variable;
    DataObject_c* object = plot->GetDataObject();
    const int32_t dataSetId = object != nullptr ? object->GetDataSetId() : -1;
    const std::string units = Tools().variableUnits(dataSetId, name.c_str(), kind);
    float maximum = 0.0f, minimum = 0.0f;
    if (object != nullptr) {
        if (kind == VariableScalar)
            object->GetScalarRange(name.c_str(), &maximum, &minimum);
        else
            object->GetVectorRange(name.c_str(), &maximum, &minimum);
    }
    if (std::shared_ptr<ScaleList_c> list = FindScaleList(name))
        scale.AttachList(std::move(list));
    const bool hasValues = RangeHasValues(maximum, minimum);
    if (hasValues) {
        scale.SetUpper(maximum);
        scale.SetLower(minimum);
    }
    SetCurrentRamp(block->Last(), block->First());
    drawing.Labels(hasValues ? &scale : nullptr, name, units, 0.0f, CurrentRampLast(),
                   CurrentRampFirst());
    STResetTransform();
}

std::string ColorBar_c::Description() const {
    std::string text = "the colour bar";
    if (operator_ == nullptr)
        return text;
    text += std::string(" of '") + operator_->GetNameText() + "'";
    if (const AnalObject_c* object = operator_->GetObject())
        text += std::string(" for object '") + object->GetNameText() + "'";
    return text;
}

ColorBar_c* FindColorBar(int32_t id) {
    for (ColorBar_c* bar : Bars()) {
        if (bar->GetId() == id)
            return bar;
    }
    return nullptr;
}

const std::vector<ColorBar_c*>& ColorBarList() {
    return Bars();
}

void DrawColorBars() {
    // A copy: a bar's drawing may report an error but never changes the list.
    // A bar that cannot be drawn reports why and the next bar follows; a
    // command that interrupts the drawing passes through.
    const std::vector<ColorBar_c*> list = Bars();
    for (ColorBar_c* bar : list) {
        try {
            bar->Draw(0);
            bar->DrawFailure().clear();
        } catch (ssError& error) {
            TellUndrawnPart(bar->DrawFailure(), bar->Description(), error);
        }
    }
}
