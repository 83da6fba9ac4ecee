/*
 * Draws a diagram into an in-memory QImage with QPainter and turns an image into a 256-colour GIF.
 * Each drawing method opens its own painter on the shared image, so pens and brushes do not carry
 * over and later calls paint over earlier ones. Saving maps pixels to palette indices in a single
 * pass, then hands indices and palette to the GIF writer.
 */
#include "data/skew_image.h"

#include "picture/gif_writer.h"
#include "ssclib/debug_log.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <vector>

namespace {

QColor ToQColor(SkewColour colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

// The palette being built while the image is read: 256 entries and the count in use.
struct GifPalette {
    GIFColor colours[256] = {};
    int used = 0;

    // Returns the colour's index, adding it on first sight, so entries stand in the order in which
    // the pixels were read.
    int AddColour(QRgb rgb) {
        const uint8_t r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
        for (int i = 0; i < used; ++i)
            if (colours[i].red == r && colours[i].green == g && colours[i].blue == b)
                return i;
        // With 256 entries in use a new colour gets index 0, so the result still fits one byte.
        if (used == 256)
            return 0;
        colours[used] = GIFColor{b, g, r, 0};
        ssDebugPrintf("AddClr[%d] %d, %d, %d\n", used, r, g, b);
        return used++;
    }
};

} // namespace

// Sizes below 1 become 1, since a QImage without width or height is null and cannot be painted on.
SkewImageCanvas::SkewImageCanvas(int width, int height, const QFont& font)
    : image_(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32), font_(font) {
    // Plain pixels in the diagram's own colours only: the GIF's table holds 256.
    font_.setStyleStrategy(QFont::NoAntialias);
    image_.fill(Qt::white);
}

void SkewImageCanvas::TextExtent(const std::string& text, int& width, int& height) const {
    const QFontMetrics metrics(font_);
    width = metrics.horizontalAdvance(QString::fromStdString(text));
    height = metrics.height();
}

void SkewImageCanvas::Fill(SkewColour colour) {
    image_.fill(ToQColor(colour));
}

void SkewImageCanvas::Line(SkewPoint from, SkewPoint to, SkewColour colour, bool dashed) {
    QPainter painter(&image_);
    painter.setPen(QPen(ToQColor(colour), 1, dashed ? Qt::DashLine : Qt::SolidLine));
    painter.drawLine(from.x, from.y, to.x, to.y);
}

void SkewImageCanvas::Polygon(const std::vector<SkewPoint>& points, SkewColour colour,
                              bool filled) {
    QPolygon polygon;
    for (const SkewPoint& p : points)
        polygon << QPoint(p.x, p.y);
    QPainter painter(&image_);
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ToQColor(colour));
    } else {
        painter.setPen(QPen(ToQColor(colour), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPolygon(polygon);
}

void SkewImageCanvas::Text(int x, int y, const std::string& text, SkewColour colour) {
    QPainter painter(&image_);
    painter.setFont(font_);
    painter.setPen(ToQColor(colour));
    const QFontMetrics metrics(font_);
    // drawText takes the baseline, so adding the ascent makes y the top of the text: y 40 with
    // ascent 12 gives baseline 52.
    painter.drawText(x, y + metrics.ascent(), QString::fromStdString(text));
}

int SaveSkewGif(const std::string& path, const QImage& image, std::string* reason) {
    ssDebugPrintf("SaveGIF '%s'\n", path.c_str());
    // The loop below reads scan lines as QRgb values, which needs 32-bit pixels whatever format
    // came in.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width(), height = rgb.height();
    ssDebugPrintf("Width = %d, Height =%d\n", width, height);
    GifPalette palette;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    ssDebugPrintf("Start Loop\n");
    // Read from the top; the writer takes its rows bottom row first.
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // With height 3, image row 0 goes to output row 2.
        uint8_t* out = pixels.data() + static_cast<size_t>(height - 1 - y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>(palette.AddColour(row[x]));
    }
    ssDebugPrintf("Start WriteGIF\n");
    // All 256 entries are passed; those past the used count stay zero and no pixel refers to them.
    const int result =
        GIFWrite(path.c_str(), palette.colours, 256, pixels.data(), width, height, 0, reason);
    ssDebugPrintf("End WriteGIF\n");
    return result;
}
