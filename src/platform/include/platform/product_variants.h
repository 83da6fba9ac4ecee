#pragma once

// The product variants the programs run as, numbered as the link and the start-up tell them:
// 0 the main product, 1 zel, 2 Rasko, 3 morex3D. Any other number is the main product.

namespace platform {

inline constexpr int kProductVariants = 4;

// The variable that names a variant's root folder: "QUOR_PATH", "ZEL_PATH", "PLIM_PATH" or
// "MOREX_PATH". The calculator looks at them in this order.
inline const char* RootVariable(int variant) {
    static const char* const variables[kProductVariants] = {"QUOR_PATH", "ZEL_PATH", "PLIM_PATH",
                                                            "MOREX_PATH"};
    return variables[variant >= 0 && variant < kProductVariants ? variant : 0];
}

// The name of a variant's folder for what a user makes: "quor", or the variant's own name in
// lower case.
inline const char* UserDataName(int variant) {
    static const char* const names[kProductVariants] = {"quor", "zel", "rasko", "morex3d"};
    return names[variant >= 0 && variant < kProductVariants ? variant : 0];
}

} // namespace platform
