#include "server/graphic_primitive_list.h"

#include "server/graphic_primitives.h"

#include "sgl/bitmap.h"

GraphicPrimitiveList::GraphicPrimitiveList() = default;

GraphicPrimitiveList::~GraphicPrimitiveList() {
    Clear();
}

void GraphicPrimitiveList::Clear() {
    for (int i = 0; i < icons.Count(); ++i) {
        // The bitmap stays in the program's list: its places go with the icon,
        // so that the redraw no longer draws it.
        if (Bitmap_c* bitmap = icons[i]->bitmap) {
            while (!bitmap->Positions().empty()) {
                const BitmapPosition_t p = bitmap->Positions().front();
                bitmap->RemovePosition(p.x, p.y, p.z);
            }
        }
        delete icons[i];
    }
    icons.Clear();
    for (int i = 0; i < lines.Count(); ++i)
        delete lines[i];
    lines.Clear();
}
