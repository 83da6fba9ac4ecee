#pragma once

// The Skew-T/log-p diagram of one sounding: the background of isotherms, dry adiabats, isobars,
// saturated adiabats and mixing-ratio lines, the temperature and dew-point profiles, wind barbs
// along the right edge and the ten stability indices beside the plot.

#include "data/skew_canvas.h"

#include <array>
#include <string>
#include <vector>

class SkewDiagram {
public:
    // Copy a profile; pressures below 10 mb are kept as 10. Each clears the computed indices.
    void SetTemperature(const float* temperature, const float* pressure, int n);
    void SetDewPoint(const float* dewPoint, const float* pressure, int n);
    void SetHeight(const float* height, int n);
    void SetWind(const float* x, const float* y, int n);
    void SetMorning(bool morning) { morning_ = morning; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Draws everything onto the canvas, the indices computed once per sounding.
    void Render(SkewCanvas& canvas);

    // Normalised height and abscissa of a point of pressure P (mb) and temperature T (C).
    static double NormalisedY(double P);
    static double NormalisedX(double T, double P);

    // The plot rectangle of the last render, in pixels.
    int Left() const { return left_; }
    int Right() const { return right_; }
    int Top() const { return top_; }
    int Bottom() const { return bottom_; }
    // Pixel of normalised (x, Y) for the last layout.
    SkewPoint ToPixel(double x, double Y) const;

    // The ten index lines as drawn ("zlcl %2.2f" ...; "n/a" for an index the sounding lacks).
    std::array<std::string, 10> IndexLines();
    bool IndicesComputed() const { return computed_; }

    const std::vector<float>& TemperaturePressures() const { return tempP_; }

private:
    void Layout(const SkewCanvas& canvas);
    // Clips the segment to the plot (0 <= x, Y <= 1); false when nothing but a point is left.
    static bool ClipSegment(double& x0, double& y0, double& x1, double& y1);
    void Segment(SkewCanvas& canvas, double x0, double y0, double x1, double y1, SkewColour colour,
                 bool dashed) const;
    void Polyline(SkewCanvas& canvas, const std::vector<double>& xs, const std::vector<double>& ys,
                  SkewColour colour, bool dashed) const;
    void ComputeIndices();
    void DrawIndices(SkewCanvas& canvas);
    void DrawProfile(SkewCanvas& canvas, const std::vector<float>& values,
                     const std::vector<float>& pressures, SkewColour colour, bool dashed) const;
    void DrawWind(SkewCanvas& canvas) const;
    void DrawBarbs(SkewCanvas& canvas, double xBase, double yBase, double xTip, double yTip,
                   double speed) const;

    std::vector<float> temp_, tempP_, dew_, dewP_, height_, windX_, windY_;
    bool morning_ = false;
    std::string title_;
    std::array<float, 10> indices_{};
    bool computed_ = false;
    int left_ = 48, right_ = 0, top_ = 0, bottom_ = 0, textHeight_ = 0;
    double xScale_ = 1;
};
