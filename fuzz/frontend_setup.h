#pragma once

// The front end of the fuzz targets: made once per process as start-up makes
// it (main window and menu with the data tree, the object window and the
// tools, the messages window, the control panel, the colour editor and the
// other windows that live for the run), on Qt's off-screen platform and with
// no server: commands go nowhere, and every pop-up and file selection is
// answered at once.

#include <string>

namespace quor_fuzz {

// Makes the front end on first use; the scratch folder that the targets
// write their files into (removed when the process ends).
const std::string& FrontEnd();
// Takes away what an input left in the front end: data files, every object
// (those of data sets it never knew too), bounds boxes, inspected rows, colour
// controls, object names, the settings and the lines of the messages window.
void ResetFrontEnd();
// Writes the bytes into the scratch folder under the name; its path.
std::string SaveInScratch(const std::string& name, const void* data, size_t size);

} // namespace quor_fuzz
