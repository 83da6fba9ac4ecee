#include "ogl_backend.h"
#include "ogl_state.h"
#include "palette_colours.h"
#include "sgl/server_hooks.h"
#include "window_picture.h"

#include "link/print_messages.h"
#include "platform/file_replacement.h"
#include "server/message_output.h"
#include "ssclib/debug_log.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The one printer: pages are written as PDF files into a folder.
constexpr const char* printerName = "PDF file printer";
constexpr const char* documentName = "ZEL95/NT";
// An A4 page in points.
constexpr double pageWidth = 595.276;
constexpr double pageHeight = 841.89;

// Pages go where the server's other outputs go, else to the working folder.
std::string PrinterFolder() {
    const char* output = SGLServer().outputFolder();
    if (output != nullptr && *output != '\0')
        return output;
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
}

// The first page name of the folder that is not taken yet.
std::string NextPageName(const std::string& folder) {
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "print-%03d.pdf", n);
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::error_code error;
        if (!std::filesystem::exists(path, error) && !error)
            return path.string();
        if (n > 99999)
            return path.string();
    }
}

void LogDocumentFailure(int line, int code) {
    ssDebugSetSource("print_page", line);
    ssDebugPrintf("start doc errorno =%d", code);
}

cairo_status_t WriteToReplacement(void* closure, const unsigned char* data, unsigned int length) {
    auto* file = static_cast<platform::FileReplacement*>(closure);
    return file->Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Writes the picture as one PDF page, beside the path and put in its place
// only when whole; false, with the reason, when the file could not be written.
bool WritePage(const IndexPicture& picture, const std::string& path, std::string& reason) {
    platform::FileReplacement file(path);
    if (!file.IsOpen()) {
        reason = file.Error();
        return false;
    }
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        reason = cairo_status_to_string(cairo_surface_status(image));
        cairo_surface_destroy(image);
        return false;
    }
    const auto colours = CurrentPaletteColours();
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int row = 0; row < picture.height; ++row) {
        const uint8_t* source =
            picture.rows.get() + static_cast<size_t>(picture.height - 1 - row) * picture.stride;
        uint32_t* target = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
        for (int x = 0; x < picture.width; ++x) {
            const PaletteEntry& c = colours[source[x]];
            target[x] =
                static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
        }
    }
    cairo_surface_mark_dirty(image);

    cairo_surface_t* page =
        cairo_pdf_surface_create_for_stream(WriteToReplacement, &file, pageWidth, pageHeight);
    cairo_pdf_surface_set_metadata(page, CAIRO_PDF_METADATA_TITLE, documentName);
    cairo_t* cr = cairo_create(page);
    // Across the page's width, as tall as the picture's shape asks, and
    // never past the page's foot.
    double scale = pageWidth / picture.width;
    if (picture.height * scale > pageHeight)
        scale = pageHeight / picture.height;
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_show_page(cr);
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(page);
    const cairo_status_t written = cairo_surface_status(page);
    cairo_surface_destroy(page);
    cairo_surface_destroy(image);
    if (drawn != CAIRO_STATUS_SUCCESS || written != CAIRO_STATUS_SUCCESS) {
        // A failed write of the file says why; a failure of the drawing names itself.
        reason = !file.Error().empty()
                     ? file.Error()
                     : cairo_status_to_string(drawn != CAIRO_STATUS_SUCCESS ? drawn : written);
        return false;
    }
    if (!file.Commit()) {
        reason = file.Error();
        return false;
    }
    return true;
}

} // namespace

void OGLSelectPrinter() {
    GraphicsWindow_c* window = OGL().current;
    if (window == nullptr)
        return;
    const std::string folder = PrinterFolder();
    window->SetPrinter(folder);
    char record[kPrinterRecordSize] = {};
    std::snprintf(record, kPrinterDeviceNameSize, "%s", printerName);
    std::snprintf(record + kPrinterDeviceNameSize, kPrinterPortNameSize, "%s", folder.c_str());
    SGLServer().sendPrinter(record);
}

int OGLPrint(int mode, int) {
    GraphicsWindow_c* window = OGL().current;
    if (window == nullptr)
        return 0;
    if (!window->HasPrinter()) {
        LogDocumentFailure(__LINE__, 0);
        puprintf(0, 0, kServerPopupFailure, "Unable to print: no printer has been chosen");
        return 0;
    }
    IndexPicture picture;
    if (!TakeWindowPicture(*window, mode, picture)) {
        LogDocumentFailure(__LINE__, 0);
        puprintf(0, 0, kServerPopupFailure, "Unable to print: no picture");
        return 0;
    }
    const std::string path = NextPageName(window->PrinterFolder());
    std::string reason;
    if (!WritePage(picture, path, reason)) {
        LogDocumentFailure(__LINE__, errno);
        msgprintf(0, 0, "Unable to write print file %s: %s\n", path.c_str(), reason.c_str());
        puprintf(0, 0, kServerPopupFailure, "Unable to write print file %s: %s", path.c_str(),
                 reason.c_str());
        return 0;
    }
    ssDebugSetSource("print_page", __LINE__);
    ssDebugPrintf("Printed page written to %s", path.c_str());
    // The front end names the file in its report of the print.
    msgprintf(0, 0, kPrintedPageLine, path.c_str());
    return 1;
}
