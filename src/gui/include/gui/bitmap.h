#pragma once

// Off-screen pictures and the raster operations that combine them.

#include <QColor>
#include <QImage>

namespace gui {

enum class RasterOp {
    Copy,                  // destination = source
    And,                   // destination = source AND destination
    Or,                    // destination = source OR destination
    NotSourceOrDestination // destination = (NOT source) OR destination
};

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, QColor fill = Qt::black);
    explicit Bitmap(const QImage& image);

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool IsNull() const { return image_.isNull(); }

    void Fill(QColor colour);
    // Combines the whole source into this picture with its top-left at (x, y).
    void Draw(const Bitmap& source, int x, int y, RasterOp op);

    const QImage& Image() const { return image_; }
    QImage& Image() { return image_; }

private:
    QImage image_;
};

} // namespace gui
