/*
 * Converts separators first, because the prefix loop recognises only "./" with a forward slash.
 */
#include "data_set/native_path.h"

#include "ssclib/path_forms.h"

std::string txNativePath(const std::string& stored) {
    std::string path = HostPath(stored.c_str());
    // "././a" becomes "a", while a bare "./" stays.
    while (path.rfind("./", 0) == 0 && path.size() > 2)
        path.erase(0, 2);
    return PathInOtherCase(path);
}
