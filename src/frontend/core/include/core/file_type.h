#pragma once

// What kind of file a path names, from its first bytes, so that the right load
// command or local handling is chosen.

#include <string>

class FileType_c {
public:
    enum Kind {
        kConfiguration = 0, // the server's binary configuration, "{Quor_Config}"
        kInventor = 1,      // "#Inventor"
        kMacro = 2,         // "{Quor_Macro}"
        kMap = 3,           // a map list or a map file the map reader accepts
        kNetCDF = 4,        // "CDF"
        kDataFile = 5,      // "quor3D**" without a "DEVU" tag
        kParticles = 6,     // "quor3D**" with "DEVU" at 199 or 531
        kUnknown = 8,
    };

    explicit FileType_c(std::string path) : path_(std::move(path)) {}

    // Identifies the file; never throws. Open, read and seek failures set the error flag and
    // text and leave the kind found so far.
    void Identify();

    int GetKind() const { return kind_; }
    bool Error() const { return error_; }
    const std::string& ErrorText() const { return errorText_; }
    const std::string& Path() const { return path_; }

private:
    void Fail(const std::string& text);

    std::string path_;
    int kind_ = kUnknown;
    bool error_ = false;
    std::string errorText_;
};
