/*
 * Keeps the icons and free lines that are drawn over the current scene. Points arrive in data
 * coordinates, are mapped once on entry and are stored as display positions, which GP_DrawAll
 * draws without further mapping. An icon must be added before it can be placed, since placing
 * looks it up by the image id that GP_AddIcon sends back.
 */
#include "server/graphic_primitives.h"

#include "server/coordinate_systems.h"
#include "server/graphic_primitive_list.h"
#include "server/memory_manager.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "sgl/bitmap.h"
#include "sgl/sgl.h"

#include <algorithm>
#include <cmath>

namespace {

// The lists of the scene in use.
ssInfArray<GPIcon_t*>& Icons() {
    return GraphicPrimitiveList::Current().icons;
}

ssInfArray<GPLine_t*>& Lines() {
    return GraphicPrimitiveList::Current().lines;
}

// Data coordinates through the current system's forward mapping; unchanged
// without a system.
std::array<float, 3> Mapped(float x, float y, float z) {
    const Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr)
        return {x, y, z};
    double cx = 0.0, cy = 0.0, cz = 0.0;
    coord->DataToCube(x, y, z, cx, cy, cz);
    return {static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)};
}

GPLine_t MappedLine(const std::array<float, 3>& start, const std::array<float, 3>& end) {
    const std::array<float, 3> a = Mapped(start[0], start[1], start[2]);
    const std::array<float, 3> b = Mapped(end[0], end[1], end[2]);
    return GPLine_t{{a[0], a[1], a[2], b[0], b[1], b[2]}};
}

// Compares the six coordinates with a relative tolerance. Near 1.0 the next float, about 1.2e-7
// away, already differs; near 100000 a step of about 0.008 is within the allowed 0.01. Two zeros
// match, but zero and a tiny value do not. The same line with its ends swapped counts as another
// line.
bool SameLine(const GPLine_t& stored, const GPLine_t& candidate) {
    for (size_t i = 0; i < 6; ++i) {
        const float s = stored.points[i], c = candidate.points[i];
        if (!(std::fabs(s - c) <= 1e-7f * std::max(std::fabs(s), std::fabs(c))))
            return false;
    }
    return true;
}

// Never returns null: an unknown id throws, so callers use the result without a test.
GPIcon_t* FindIcon(int32_t iconId) {
    ssInfArray<GPIcon_t*>& icons = Icons();
    for (int i = 0; i < icons.Count(); ++i)
        if (icons[i]->imageId == iconId)
            return icons[i];
    throw ErrGP_BadIconId(__FILE__, __LINE__, iconId);
}

} // namespace

// Adding an icon draws nothing yet, as it has no position. The name is cut to 255 characters for
// the message, which carries the id that later calls must use.
void GP_AddIcon(const std::string& name, const std::string& image, const std::array<int32_t, 4>&) {
    auto* icon = new GPIcon_t;
    icon->imageId = SGLMakeIcon(image.c_str());
    icon->bitmap = Bitmap_c::Create(icon->imageId);
    IconMadeMsg message;
    message.name = name.substr(0, 255);
    message.iconId = icon->imageId;
    SndBackMsg(message);
    Icons().Append(icon);
}

void GP_PlaceIcon(float x, float y, float z, int32_t iconId) {
    GPIcon_t* icon = FindIcon(iconId);
    const std::array<float, 3> p = Mapped(x, y, z);
    icon->bitmap->AddPosition(p[0], p[1], p[2]);
}

// The point is mapped afresh, so the coordinate system must map it as it did when the icon was
// placed for the same position to come out.
void GP_UnplaceIcon(float x, float y, float z, int32_t iconId) {
    GPIcon_t* icon = FindIcon(iconId);
    const std::array<float, 3> p = Mapped(x, y, z);
    icon->bitmap->RemovePosition(p[0], p[1], p[2]);
}

// A line that matches a stored one is dropped, so repeating the call does not pile up copies.
void GP_AddLine(const std::array<float, 3>& start, const std::array<float, 3>& end) {
    const GPLine_t line = MappedLine(start, end);
    ssInfArray<GPLine_t*>& lines = Lines();
    for (int i = 0; i < lines.Count(); ++i)
        if (SameLine(*lines[i], line))
            return;
    lines.Append(new GPLine_t(line));
}

// The ends must be given in the order used when adding. A line that is not found changes nothing.
void GP_RemoveLine(const std::array<float, 3>& start, const std::array<float, 3>& end) {
    const GPLine_t line = MappedLine(start, end);
    ssInfArray<GPLine_t*>& lines = Lines();
    for (int i = 0; i < lines.Count(); ++i) {
        if (SameLine(*lines[i], line)) {
            // The list holds plain pointers, so the line is deleted before its entry goes.
            // Returning at once avoids going on with indices that the removal has shifted.
            delete lines[i];
            lines.RemoveAt(i);
            return;
        }
    }
}

// An icon is drawn once for each of its positions, and one without positions is not drawn. Lines
// come after the icons, in the foreground colour of the view settings.
void GP_DrawAll() {
    const ViewSettings& settings = ViewSettings::Current();
    ssInfArray<GPIcon_t*>& icons = Icons();
    for (int i = 0; i < icons.Count(); ++i) {
        for (const BitmapPosition_t& p : icons[i]->bitmap->Positions()) {
            SGLSetColor(settings.iconColor);
            SGLDrawIcon(icons[i]->imageId, p.x, p.y, p.z);
        }
    }
    ssInfArray<GPLine_t*>& lines = Lines();
    for (int i = 0; i < lines.Count(); ++i) {
        SGLSetColor(settings.foreground);
        const auto& q = lines[i]->points;
        SGLLine(q[0], q[1], q[2], q[3], q[4], q[5]);
    }
}

const ssInfArray<GPIcon_t*>& IconList() {
    return Icons();
}

const ssInfArray<GPLine_t*>& PrimitiveLineList() {
    return Lines();
}
