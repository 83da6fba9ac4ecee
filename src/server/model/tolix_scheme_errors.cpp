/*
 * Turns the errors that a scheme collects into exceptions or debug output. CheckSchemeErrors and
 * ThrowSchemeError raise the latest entry as ErrTOLIX_Scheme, while ClearSchemeErrors logs the
 * entries and drops them. A caller clears before a library call and checks after it, so that an
 * older error is not blamed on the new call.
 */
#include "server/tolix_data_file.h"

#include "tolix_data_file_shared.h"

#include "server/server_errors.h"

#include "ssclib/debug_log.h"

#include "tolix/index_markers.h"
#include "tolix/scheme.h"

#include <string>

using tolix_data_file_shared::LatestEntry;
using tolix_data_file_shared::Text;

namespace tolix_data_file_shared {

const char* Text(const char* text) {
    return text ? text : "";
}

std::string LatestEntry(const TXErr& errors) {
    char text[TXErrMessageBufferSize] = "";
    if (errors.Is_Err() > 0)
        errors.GetErr(text, nullptr, nullptr, nullptr, -1);
    return text;
}

} // namespace tolix_data_file_shared

// ---- Errors of the data library ------------------------------------------------------------

void ThrowSchemeError(const char* file, int line, const char* dataSetName, TXScheme* scheme,
                      const char* fallback) {
    // The text is copied before KillErr empties the list, so the exception still carries it. The
    // fallback serves only where the scheme is null or gives no text.
    std::string text = scheme ? LatestEntry(scheme->err) : std::string();
    if (text.empty() && fallback)
        text = fallback;
    if (scheme)
        scheme->err.KillErr(TXAllErrors);
    throw ErrTOLIX_Scheme(file, line, Text(dataSetName), text.c_str());
}

void CheckSchemeErrors(const char* file, int line, const char* dataSetName, TXScheme* scheme) {
    if (scheme && scheme->err.Is_Err() > 0)
        ThrowSchemeError(file, line, dataSetName, scheme);
}

void ClearSchemeErrors(TXScheme* scheme) {
    if (!scheme || scheme->err.Is_Err() == 0)
        return;
    for (int i = 0; i < scheme->err.Is_Err(); ++i) {
        char text[TXErrMessageBufferSize] = "";
        scheme->err.GetErr(text, nullptr, nullptr, nullptr, i);
        ssDebugPrintf("Data set %s: %s", scheme->GetName(), text);
    }
    scheme->err.KillErr(TXAllErrors);
}
