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
// scene is drawn once.
int ConfigFile(const uint8_t* data, size_t size);
int MacroFile(const uint8_t* data, size_t size);
int TransformFile(const uint8_t* data, size_t size);
int ControlFile(const uint8_t* data, size_t size);
// The graphics server linked to a front end in this process, on the sample
// scene: the bytes are commands sent over the link (type, length, payload),
// served as the main loop serves them; then the scene is drawn once.
int LinkCommands(const uint8_t* data, size_t size);

using Entry = int (*)(const uint8_t*, size_t);
struct Target {
    const char* name;
    Entry entry;
};
// Every target by name: header, scheme, ascii, record, ring, map, config,
// macro, transform, control, link.
const std::vector<Target>& Targets();
Entry FindTarget(const std::string& name);

} // namespace quor_fuzz
