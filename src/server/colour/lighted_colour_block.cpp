/*
 * Fills a colour block with shades of one base colour, from about a third of each channel (at
 * least 25) at the low end to the full colour at the top, or resamples the block's colours once
 * they are edited.
 */
#include "server/colour_manager.h"

#include <utility>
#include <vector>

// ---- Lighted block ------------------------------------------------------------------------

LightedColorBlock_c::LightedColorBlock_c(int most, int fewest)
    : ColorBlock_c(most, fewest, kLightedBlockKind, "Lighted Color Block") {
    extra_ = 1;
}

void LightedColorBlock_c::FillColors() {
    if (Edited())
        ResampleColors();
    else
        MakeShades();
}

void LightedColorBlock_c::MakeShades() {
    if (Last() <= 0 || First() <= 0)
        return;
    const int n = Last() - First() + 1;
    if (n <= 0)
        return;
    const int base[3] = {baseRed, baseGreen, baseBlue};
    std::vector<int> channels[3];
    for (int c = 0; c < 3; ++c) {
        float floor = static_cast<float>(base[c] * 0.3333333333333333);
        if (floor < 25.0f)
            floor = 25.0f;
        // Dividing by n and not n - 1 leaves the lowest entry one step off the floor: base 255
        // with 170 entries gives floor 85, step 1 and shades 86 to 255.
        const float step = (static_cast<float>(base[c]) - floor) / static_cast<float>(n);
        channels[c].resize(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
            channels[c][static_cast<size_t>(n - 1 - j)] =
                base[c] - static_cast<int>(static_cast<float>(j) * step);
    }
    HoldColors(std::move(channels[0]), std::move(channels[1]), std::move(channels[2]));
    SetColors(First(), Last(), Red().data(), Green().data(), Blue().data());
}
