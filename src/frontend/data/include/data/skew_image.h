#pragma once

// The Skew-T diagram drawn into an image, and the image written as a GIF with a palette of the
// colours it uses.

#include "data/skew_canvas.h"

#include <QFont>
#include <QImage>

#include <string>

class SkewImageCanvas : public SkewCanvas {
public:
    SkewImageCanvas(int width, int height, const QFont& font = QFont());
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    void TextExtent(const std::string& text, int& width, int& height) const override;
    void Fill(SkewColour colour) override;
    void Line(SkewPoint from, SkewPoint to, SkewColour colour, bool dashed) override;
    void Polygon(const std::vector<SkewPoint>& points, SkewColour colour, bool filled) override;
    void Text(int x, int y, const std::string& text, SkewColour colour) override;
    const QImage& Image() const { return image_; }

private:
    QImage image_;
    QFont font_;
};

// Writes the image as a GIF87a file: each new colour takes the next palette index, and once 256
// are in use an unknown colour is written as index 0. Returns 0 on success; else nonzero, with
// the system's text for the failure in reason when given, and an older file of the name as it
// was.
int SaveSkewGif(const std::string& path, const QImage& image, std::string* reason = nullptr);
