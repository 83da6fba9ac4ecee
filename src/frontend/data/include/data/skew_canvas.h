#pragma once

// What the Skew-T/log-p diagram draws on: lines with a solid or dashed one-pixel pen, filled
// polygons and polygon outlines, text at a pixel position and the extent of a text. The window
// and the image saved to a file draw through it; tests record the calls.

#include <cstdint>
#include <string>
#include <vector>

struct SkewColour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const SkewColour&) const = default;
};

struct SkewPoint {
    int x = 0, y = 0;
    bool operator==(const SkewPoint&) const = default;
};

class SkewCanvas {
public:
    virtual ~SkewCanvas() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Width and height of the text in the canvas's font.
    virtual void TextExtent(const std::string& text, int& width, int& height) const = 0;
    virtual void Fill(SkewColour colour) = 0;
    virtual void Line(SkewPoint from, SkewPoint to, SkewColour colour, bool dashed) = 0;
    virtual void Polygon(const std::vector<SkewPoint>& points, SkewColour colour, bool filled) = 0;
    // Text with its top-left corner at (x, y).
    virtual void Text(int x, int y, const std::string& text, SkewColour colour) = 0;
};
