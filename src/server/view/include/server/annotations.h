#pragma once

#include "server/scene_part.h"

// Screen annotations: lines of text that the user places on the graphics
// window, drawn last over the scene in window pixels with a halo in the
// background colour. The tokens {date} and {time} (in any case) become the
// current frame's date and time in the display time zone. Each annotation
// keeps its place relative to the window (in half window heights from the
// centre), so it stays in place when the window is resized.
//
// The annotation list belongs to the scene: a list with one cursor shared by
// iteration, search and insertion (a new item goes right after the cursor).
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

class RecordFile_c;
struct AnnotationCmd;

class AnnoItem_c {
public:
    AnnoItem_c();

    // The value the front end names the item by: distinct for every item of
    // the run.
    int32_t Handle() const { return handle_; }
    int X() const { return x_; }
    int Y() const { return y_; }
    int Right() const { return right_; }
    float RelX() const { return relX_; }
    float RelY() const { return relY_; }
    int Size() const { return size_; }
    const char* Text() const { return text_.c_str(); }

    // Sets x, the right edge (x plus the width of the expanded text) and
    // relX from the current window size.
    void SetX(int x);
    // Sets y and relY.
    void SetY(int y);
    void SetSize(int size) { size_ = size; }
    void SetRelative(float relX, float relY);
    // Recompute the pixel position from the relative one and the current
    // window size, and return it. Without a window the position stays.
    int UpdateX();
    int UpdateY();
    // Replaces the text (null: empty), then places the item again.
    void SetText(const char* text);
    // left = x, top = y + 1.7 x size, right, bottom = y - 1.7 x size.
    void GetBounds(int* left, int* top, int* right, int* bottom) const;
    // The text with its tokens replaced, at most n - 1 characters and a NUL.
    void Expand(char* out, size_t n) const;
    // Draws the item; pass 2 draws at depth 0, the others at the overlay's.
    void Draw(int pass);

private:
    int32_t handle_;
    int x_ = 0;
    int y_ = 0;
    int right_ = 0;
    float relX_ = 0.0f;
    float relY_ = 0.0f;
    std::string text_;
    int size_ = 0;
};

// A scene's annotations, the cursor into them and the last handle given.
struct AnnotationList : ScenePart<AnnotationList> {
    using ItemList = std::list<std::unique_ptr<AnnoItem_c>>;
    ItemList items;
    // The cursor: an item of the list, or items.end() for none.
    ItemList::iterator cursor = items.end();
    int32_t lastHandle = 0;
};

// Accessor of the annotation list of the scene in use.
class AnnoList_c {
public:
    // A new item at a pixel position, added after the cursor.
    static AnnoItem_c* AddItemAt(int x, int y, int size, const char* text);
    // A new item at a relative position, added after the cursor.
    static AnnoItem_c* AddItemRel(float relX, float relY, int size, const char* text);
    // The item when it is in the list, else null.
    static AnnoItem_c* FindItem(const AnnoItem_c* item);
    // The item with that handle, else null.
    static AnnoItem_c* FindHandle(int32_t handle);
    // Unlinks and destroys the item; the cursor goes to the list's head.
    // Returns the item at the cursor, null when the item was not in the list
    // or the list is now empty.
    static AnnoItem_c* RemoveItem(AnnoItem_c* item);
    static void ClearAll();
    // The first item whose text spans x and whose y lies within
    // 1.7 x size + 2 of y, else null.
    static AnnoItem_c* FindAt(int x, int y);
    // Draws every item unless pass is 2; the cursor ends on the head.
    static void DrawAll(int pass);
    // Cursor iteration.
    static AnnoItem_c* First();
    static AnnoItem_c* Next();
    static int Count();

    // Block kind 8 of configuration and macro files: one block per item.
    static void LoadConfig(RecordFile_c& file, int id, int counter);
    static void SaveConfig(RecordFile_c& file);
};

// Command 4 of the front end: 0 delete the item with the handle, 1 set (or
// make) it, 2 set (or make) it and answer with back-message 1, 3 delete all;
// a repaint follows.
void AnnotationCommand(const AnnotationCmd& command);
