#pragma once

// Entry functions that take one input of arbitrary bytes and feed it to a
// reader of the system, the way a careful caller uses it: buffers sized from
// the reader's own answers, every result checked.  A memory fault, a
// sanitizer report or an exception escaping the reader is a fault of the
// reader.  libFuzzer drives them (fuzz_<target>, built with QUOR_FUZZ), and
// the replay driver runs saved inputs through them in the test set.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quor_fuzz {

// The bytes replace the header file of a small sample data file.
int Header(const uint8_t* data, size_t size);
// The first byte picks one of the sample data file's scheme files, the rest
// replaces it.
int SchemeFile(const uint8_t* data, size_t size);
// The first byte picks one netCDF file of a small sample data file (the
// header, then its other files in name order); the rest are edits of that
// file's attributes (variable, attribute name, type, count, values), after
// which the data file is read back.
int NcEdit(const uint8_t* data, size_t size);
// The bytes are a text file read by the ASCII readers.
int AsciiFile(const uint8_t* data, size_t size);
// The bytes are a record file (configuration-file header included).
int RecordFile(const uint8_t* data, size_t size);
// The first 32 bytes are the two ring headers of the link's shared block,
// the rest fills the server's read ring and then its write ring; the
// server's side then reads and writes.
int Ring(const uint8_t* data, size_t size);
// The bytes are a map file of any layout, read to the end.
int MapFile(const uint8_t* data, size_t size);
// Writes small map files of every layout into folder/map/.
bool WriteMapSeeds(const std::string& folder);
// The graphics server set up as a stand-alone start does, on the sample
// scene; the bytes are a configuration file read into it, a macro loaded and
// unloaded, a transform file, or a control file run line by line; then the
// scene is drawn once and taken away again.
int ConfigFile(const uint8_t* data, size_t size);
int MacroFile(const uint8_t* data, size_t size);
int TransformFile(const uint8_t* data, size_t size);
int ControlFile(const uint8_t* data, size_t size);
// The graphics server linked to a front end in this process, on the sample
// scene: the bytes are commands sent over the link (type, length, payload),
// served as the main loop serves them; then the scene is drawn once and taken
// away again.
int LinkCommands(const uint8_t* data, size_t size);

// The front end's readers, linked against the front end's own code (its
// windows made on Qt's off-screen platform, no server):
// The bytes are a start-up configuration in the front end's text language,
// read and applied.
int StartupConfig(const uint8_t* data, size_t size);
// The bytes are a macro list file, read, written back and read again.
int MacroList(const uint8_t* data, size_t size);
// The first byte picks a colour-map, reserved-colour or value-scale file, the
// rest is the file: read, written back and read again to the same values.
int ColourFile(const uint8_t* data, size_t size);
// Five bytes of units, then columns of a sounding (kind, level count, values)
// as back-message 37 brings them, drawn by the Skew-T diagram.
int Sounding(const uint8_t* data, size_t size);
// Back-messages (type, 16-bit length, payload) handed to the front end's
// dispatcher, after a data tree with objects and operators was set up by the
// same messages.
int BackMessages(const uint8_t* data, size_t size);
// The calculator's reader (a program of its own): the first byte picks the
// scalar or vector definition file, the rest is the file: its definitions
// registered, the file saved and read back.
int DefinitionFile(const uint8_t* data, size_t size);

using Entry = int (*)(const uint8_t*, size_t);
struct Target {
    const char* name;
    Entry entry;
};
// Every target of the program by name: the server's programs have header,
// scheme, ncedit, ascii, record, ring, map, config, macro, transform,
// control and link; the front end's have startup, macrolist, colour,
// sounding and backmsg; the calculator's has definitions.
const std::vector<Target>& Targets();
inline Entry FindTarget(const std::string& name) {
    for (const Target& target : Targets())
        if (name == target.name)
            return target.entry;
    return nullptr;
}

} // namespace quor_fuzz
