/*
 * Decides a file's kind from its leading bytes, not from its name. Identify clears the earlier
 * result, reads a fixed header and compares it with known tags, and leaves a file that matches
 * none to the map reader. A failed open, read or seek here records an error text; a file that is
 * merely unrecognised stays kUnknown without an error.
 */
#include "core/file_type.h"

#include "maplib/dlgmap.h"
#include "ssclib/regular_file.h"
#include "ssclib/ss_error.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 64;

// The header has no terminator, so the tag's length sets how much is compared and must not exceed
// kHeaderSize.
bool Begins(const char* header, const char* tag) {
    return std::memcmp(header, tag, std::strlen(tag)) == 0;
}

bool BeginsInAnyCase(const char* header, const char* tag) {
    for (size_t i = 0; tag[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(header[i])) !=
            std::tolower(static_cast<unsigned char>(tag[i])))
            return false;
    return true;
}

} // namespace

void FileType_c::Fail(const std::string& text) {
    error_ = true;
    errorText_ = text;
}

void FileType_c::Identify() {
    kind_ = kUnknown;
    error_ = false;
    errorText_.clear();
    // Only a regular file is loaded: a FIFO that nobody writes to is never waited on.
    ssRegularFileOpening opening;
    std::FILE* file = ssOpenRegularFileStream(path_.c_str(), opening);
    if (!file) {
        Fail("Unable to open '" + path_ + "' - " + opening.Reason());
        return;
    }
    char header[kHeaderSize];
    // A file under 64 bytes is an error even if its tag would match, so the comparisons below
    // always have a full buffer.
    if (std::fread(header, 1, kHeaderSize, file) < kHeaderSize) {
        Fail("Unable to read header for file '" + path_ + "'");
        std::fclose(file);
        return;
    }
    if (Begins(header, "quor3D**")) {
        // The particle tag sits at one of two places, by the file's version.
        for (long offset : {199L, 531L}) {
            char tag[4];
            if (std::fseek(file, offset, SEEK_SET) != 0) {
                Fail("Unable to seek on file '" + path_ + "'");
                break;
            }
            // A file that ends before byte 535 and has no tag at 199 fails on the second pass and
            // stays kUnknown.
            if (std::fread(tag, 1, sizeof tag, file) < sizeof tag) {
                Fail("Unable to read DEVU header for file '" + path_ + "'");
                break;
            }
            if (std::memcmp(tag, "DEVU", 4) == 0) {
                kind_ = kParticles;
                break;
            }
            // Only a file without the tag at both places is a data file; a match at 199 leaves the
            // loop before 531 is read.
            if (offset == 531L)
                kind_ = kDataFile;
        }
        std::fclose(file);
        return;
    }
    // The map reader below is given the path, not this stream.
    std::fclose(file);
    if (Begins(header, "CDF"))
        kind_ = kNetCDF;
    else if (Begins(header, "#Inventor"))
        kind_ = kInventor;
    else if (Begins(header, "{Quor_Config}"))
        kind_ = kConfiguration;
    else if (Begins(header, "{Quor_Macro}"))
        kind_ = kMacro;
    else if (BeginsInAnyCase(header, "maplist"))
        kind_ = kMap;
    else {
        // The map reader decides last; anything it throws means the file is not a map.
        try {
            dlgmap map(path_.c_str());
            if (map.Kind() != MapUnusable)
                kind_ = kMap;
        } catch (ssError&) {
        } catch (...) {
        }
    }
}
