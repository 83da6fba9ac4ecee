/*
 * Holds pictures as 32-bit RGB without alpha, converting on construction, and combines them
 * through Qt composition modes.
 */
#include "gui/bitmap.h"

#include <QPainter>

namespace gui {

Bitmap::Bitmap(int width, int height, QColor fill) : image_(width, height, QImage::Format_RGB32) {
    image_.fill(fill);
}

Bitmap::Bitmap(const QImage& image) : image_(image.convertToFormat(QImage::Format_RGB32)) {}

void Bitmap::Fill(QColor colour) {
    image_.fill(colour);
}

void Bitmap::Draw(const Bitmap& source, int x, int y, RasterOp op) {
    // A null picture on either side leaves the destination unchanged.
    if (image_.isNull() || source.IsNull())
        return;
    QPainter painter(&image_);
    switch (op) {
    case RasterOp::Copy:
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        break;
    case RasterOp::And:
        painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case RasterOp::Or:
        painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    case RasterOp::NotSourceOrDestination:
        // Works bit by bit on the colours: a white source leaves the destination as it was, a
        // black one turns it white.
        painter.setCompositionMode(QPainter::RasterOp_NotSourceOrDestination);
        break;
    }
    painter.drawImage(x, y, source.Image());
}

} // namespace gui
