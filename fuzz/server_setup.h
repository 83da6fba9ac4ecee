#pragma once

// The graphics server inside a fuzz target, set up once per process as its
// start-up does: every service installed, the drawing layer with an
// off-screen window, a colour table and the fonts of the build, and a scratch
// folder of its own (the working folder from then on) that holds a small
// data file of one gridded scheme. What the server writes goes into that folder only: the
// targets send every file name that an input gives to a write there.

#include <cstdint>
#include <string>
#include <vector>

class Scene;

namespace quor_fuzz {

// Stand-alone (no link, no back-messages) or linked to a front end in this
// process (the link, the interrupt holds and the main hold as in a linked
// run). The first call decides; later calls return the same folder.
const std::string& StandAloneServer();
const std::string& LinkedServer();

// The scene the server shows: made at set-up, kept to the end of the process.
Scene& FuzzScene();

// The scene goes as command 39 takes it before a new configuration, and with
// it the objects and their names, the annotations, macros, view and settings:
// each input starts alike. The targets call it after an input too, so that the
// input frees what it made.
void ResetServerScene();

// Loads the data file (file id 1) and makes what the link target's inputs
// name: returns the ids of its data class and its gridded data set, of point
// and mesh data sets (none in this file), an isosurface and its first
// operator, an object made and removed again, a slice and a colour block
// (-1 for what could not be made).
std::vector<int32_t> LoadSampleScene();

// A path in the scratch folder for a name an input gave: its last part only,
// never "." or "..".
std::string ScratchPath(const std::string& given);

// Writes the seeds of the server's targets into folder/<target>/: a
// configuration and a macro of a scene over the sample, a transform file,
// control files and command sequences.
bool WriteServerSeeds(const std::string& folder);

} // namespace quor_fuzz
