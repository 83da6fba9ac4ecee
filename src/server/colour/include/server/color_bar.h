#pragma once

// The colour bar: the legend of one plot operator that colours by value, a
// strip in the screen overlay showing the operator's scaled colour block from
// its highest to its lowest colour, titled with the operator's name and
// labelled with the values where they fall on the strip. It keeps no colours
// of its own: every redraw reads the operator's block, variable, range and
// scaling afresh. Main thread only.

#include "server/id_object.h"

#include <cstdint>
#include <string>
#include <vector>

class ColourModel;
class Operator_c;
class ScaleColorBlock_c;

class ColorBar_c : public IdObject_c {
public:
    ColorBar_c(Operator_c* op, int x0, int y0, int x1, int y1);
    ~ColorBar_c() override;
    ColorBar_c(const ColorBar_c&) = delete;
    ColorBar_c& operator=(const ColorBar_c&) = delete;

    // 1 when the position lies strictly inside the rectangle.
    int Contains(int x, int y) const;
    void Draw(int mode);

    Operator_c* GetOperator() const { return operator_; }
    int Vertical() const { return vertical_; }
    int HighEnd() const { return highEnd_; }
    float Length() const { return length_; }
    float Breadth() const { return breadth_; }
    float MaxX() const { return maxX_; }
    float MaxY() const { return maxY_; }
    float MinX() const { return minX_; }
    float MinY() const { return minY_; }
    int X0() const { return x0_; }
    int Y0() const { return y0_; }
    int X1() const { return x1_; }
    int Y1() const { return y1_; }
    // What the bar is called when it cannot be drawn ("the colour bar of 'Colored Fields' for
    // object 'Ground temperature'").
    std::string Description() const;
    // Why the bar could not be drawn when it was last tried; empty while it draws.
    std::string& DrawFailure() { return failure_; }

private:
    friend class ColourModel;

    int x0_, y0_, x1_, y1_;
    Operator_c* operator_;
    // The colour state whose list holds the bar; null once that state has
    // let go of it.
    ColourModel* colour_ = nullptr;
    int vertical_ = 0;
    int highEnd_ = 2;
    float length_ = 0.0f;
    float breadth_ = 0.0f;
    float maxX_ = 0.0f, maxY_ = 0.0f, minX_ = 0.0f, minY_ = 0.0f;
    std::string failure_;
};

// Every bar of the colour state in use, in order of creation.
const std::vector<ColorBar_c*>& ColorBarList();
ColorBar_c* FindColorBar(int32_t id);
// Draws every bar (the redraw, after the objects). A bar that cannot be drawn
// is left out and told (server/undrawn_parts.h); the next bar follows.
void DrawColorBars();
