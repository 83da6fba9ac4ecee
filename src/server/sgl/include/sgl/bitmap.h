#pragma once

// Icons shown at any number of 3-D positions. Every bitmap joins one global
// list for the life of the program, and the redraw draws each at each of its
// positions through the drawing table. Main thread only.

#include <memory>
#include <vector>

struct BitmapPosition_t {
    float x, y, z;
    int id;
};

class Bitmap_c {
public:
    // Joins the global list; the list owns it from then on.
    static Bitmap_c* Create(int id);

    int Id() const { return id_; }
    const std::vector<BitmapPosition_t>& Positions() const { return positions_; }

    // Adds the position unless an equal one is there.
    void AddPosition(float x, float y, float z);
    // Removes every position equal to the given one.
    void RemovePosition(float x, float y, float z);
    // Removes the first position within the toggle tolerance in x, y and z,
    // or adds the position when none is that close.
    void TogglePosition(float x, float y, float z);

private:
    explicit Bitmap_c(int id) : id_(id) {}
    int id_;
    std::vector<BitmapPosition_t> positions_;
};

// Every bitmap in creation order.
const std::vector<std::unique_ptr<Bitmap_c>>& BitmapList();

// Draws every bitmap at every position in the icon colour.
void DrawBitmaps();
