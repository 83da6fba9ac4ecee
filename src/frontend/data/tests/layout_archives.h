#pragma once

// The build's layout archives of the 1280 class, which the data unit's dialogs are made from.

#include <string>

namespace data_test {

inline const std::string kMainArchive = std::string(QUOR_BINARY_DIR) + "/lib/NT1280.vrf";
inline const std::string kPopupsArchive = std::string(QUOR_BINARY_DIR) + "/lib/popups1280.vrf";

} // namespace data_test
