// Long and 8.3 names of a data file's header, scheme, data and max/min files,
// name cleaning, and the fixed-length strings of Fortran and Visual Basic
// callers.
#include "tolix/file_names.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "ssclib/small_utilities.h"

int TXFileFormatFlags = 1;

namespace {

// Blanks, control characters and bytes of 128 or more become '_', the byte
// 127 becomes '-'.
void cleanBytes(char* begin, char* end) {
    for (char* c = begin; c != end; ++c) {
        if (static_cast<signed char>(*c) <= 32)
            *c = '_';
        else if (*c == 127)
            *c = '-';
    }
}

// The bytes cleaned, and a leading '-' becomes '_'.
void regularize(char* begin, char* end) {
    cleanBytes(begin, end);
    if (begin != end && *begin == '-')
        *begin = '_';
}

void regularize(std::string& name) {
    regularize(name.data(), name.data() + name.size());
}

// Cleans only the file's own name: a folder before it ('\\' or '/' ends
// one) is used as it was given, blanks and all.  The text then begins with
// the folder, which keeps a leading '-'.
void regularizeFileName(std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos)
        regularize(path);
    else
        cleanBytes(path.data() + separator + 1, path.data() + path.size());
}

// Copies a formed name into the caller's room; an empty text and -1 when it
// does not fit.
int deliver(char* out, const std::string& name, size_t room) {
    if (name.size() >= room) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 1;
}

// The decimal value at the start of a text, as atoi reads it, held within the
// range of int.
int leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
    return static_cast<int>(negative ? -value : value);
}

// Numbers in names count from 1 from version 4 on.
int storedToIndex(int number, int version) {
    return version >= 4 && number > INT_MIN ? number - 1 : number;
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An 8.3 scheme file name as the name formers make it from a base of six or
// more characters: a six-character stem, two digits of the scheme number, then
// "." and three digits of the file number or "MXM".
bool readShortSchemeFileName(std::string_view name, int version, std::string& base,
                             int& schemeNumber, int& fileNumber) {
    if (version < 4)
        return false;
    const size_t dot = name.find('.');
    if (dot != 8 || name.size() != 12 || name.find('.', dot + 1) != std::string_view::npos)
        return false;
    const std::string_view stem = name.substr(0, 8);
    const std::string_view extension = name.substr(9);
    if (!isDigits(stem.substr(6)) || (extension != "MXM" && !isDigits(extension)))
        return false;
    base = std::string(stem);
    schemeNumber = leadingNumber(stem.substr(6)) - 1;
    fileNumber = extension == "MXM" ? -2 : leadingNumber(extension) - 1;
    return true;
}

} // namespace

extern "C" void fstr(char* field, const char* text, int fill, int n) {
    if (field == nullptr || text == nullptr || n < 1)
        return;
    const size_t room = static_cast<size_t>(n) - 1;
    const size_t length = strnlen(text, room);
    std::memmove(field, text, length);
    std::memset(field + length, fill, room - length);
    field[room] = '\0';
}

extern "C" void fcstr(char* text, int n) {
    if (text == nullptr || n < 1)
        return;
    const size_t length = strnlen(text, static_cast<size_t>(n));
    if (length >= static_cast<size_t>(n))
        return;
    std::memset(text + length, ' ', static_cast<size_t>(n) - length);
}

extern "C" void cstr(char* out, const char* text) {
    if (out == nullptr || text == nullptr)
        return;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ')
        --length;
    std::memmove(out, text, length);
    out[length] = '\0';
}

extern "C" int RegularizeName(char* name) {
    if (name == nullptr || name[0] == '\0')
        return -1;
    regularize(name, name + std::strlen(name));
    return 1;
}

extern "C" int RegularizeFileName(char* name) {
    return RegularizeName(name);
}

extern "C" int FormatTolixFileName(char* out, int longNames, const char* path, int version) {
    if (out == nullptr)
        return -1;
    if (path == nullptr || path[0] == '\0') {
        out[0] = '\0';
        return -1;
    }
    const std::string_view whole(path);
    // '\' separates folders in the names stored in data files, '/' in the
    // names of this system's own paths.
    const size_t separator = whole.find_last_of("\\/");
    const std::string_view directory =
        separator == std::string_view::npos ? std::string_view() : whole.substr(0, separator + 1);
    const std::string_view name =
        separator == std::string_view::npos ? whole : whole.substr(separator + 1);
    const size_t dot = name.find('.');

    std::string result(directory);
    if (longNames) {
        result += name;
        if (dot == std::string_view::npos)
            result += version >= 6 ? ".TLX" : ".Tolix";
    } else {
        result += name.substr(0, std::min<size_t>(dot, 8));
        std::string extension;
        if (dot != std::string_view::npos)
            extension = std::string(name.substr(dot + 1, 3));
        if (dot == std::string_view::npos || CompareNoCaseN(extension.c_str(), "TOLIX", 3) == 0)
            extension = "TLX";
        extension.resize(std::max<size_t>(extension.size(), 3), ' ');
        result += '.';
        result += extension;
    }
    regularizeFileName(result);
    if (result.empty()) {
        out[0] = '\0';
        return -1;
    }
    return deliver(out, result, TX_HEADER_NAME_SIZE);
}

extern "C" int FormatSchemeFileName(char* out, int longNames, const char* base, int schemeNumber,
                                    int fileNumber, const char* kind, int version) {
    if (out == nullptr)
        return -1;
    if (base == nullptr) {
        out[0] = '\0';
        return -1;
    }
    const bool hasScheme = schemeNumber >= 0;
    const bool hasFile = fileNumber >= 0;
    const bool maxMinFile = fileNumber == -2;
    // From version 4 on the numbers are written counting from 1.
    long long scheme = schemeNumber;
    long long file = fileNumber;
    if (version >= 4) {
        if (hasScheme)
            ++scheme;
        if (hasFile)
            ++file;
    }

    std::string result;
    char number[32];
    if (longNames) {
        result = base;
        if (version <= 3 && hasScheme) {
            if (result.empty()) {
                out[0] = '\0';
                return -1;
            }
            // Without a kind the base keeps its form.
            if (result.find('.') == std::string::npos && kind != nullptr) {
                if (std::strcmp(kind, "Discrete") == 0)
                    result += ".Disc";
                else if (std::strcmp(kind, "Particle") == 0)
                    result += ".Part";
                else
                    result += ".Grid";
            }
        }
        if (hasScheme) {
            std::snprintf(number, sizeof number, ".%lld", scheme);
            result += number;
        }
        if (hasFile) {
            std::snprintf(number, sizeof number, ".%lld", file);
            result += number;
        } else if (maxMinFile) {
            result += version >= 6 ? ".MXM" : ".MaxMin";
        }
    } else {
        result.assign(base, strnlen(base, 8));
        if (hasScheme) {
            result.resize(std::min<size_t>(result.size(), 6));
            std::snprintf(number, sizeof number, "%.2lld", scheme);
            result += number;
        }
        if (hasFile) {
            std::snprintf(number, sizeof number, ".%.3lld", file);
            result += number;
        } else if (maxMinFile) {
            result += ".MXM";
        }
    }
    regularizeFileName(result);
    return deliver(out, result, TX_FILE_NAME_SIZE);
}

extern "C" int UnformatSchemeFileName(const char* fileName, int version, char* base,
                                      int* schemeNumber, int* fileNumber, int* longNames) {
    std::string baseText;
    int scheme = 0;
    int file = 0;
    int isLong = 1;
    int result = 1;

    if (fileName == nullptr || strnlen(fileName, TX_FILE_NAME_SIZE) >= TX_FILE_NAME_SIZE) {
        result = -1;
    } else if (readShortSchemeFileName(fileName, version, baseText, scheme, file)) {
        isLong = 0;
    } else {
        const std::string_view name(fileName);
        const size_t lastDot = name.rfind('.');
        if (lastDot == std::string_view::npos) {
            baseText = std::string(name);
        } else {
            baseText = std::string(name.substr(0, lastDot));
            const std::string_view last = name.substr(lastDot + 1);
            // The max/min file's long form changed from "MaxMin" to "MXM".
            if (last == "MaxMin" || last == "MXM")
                file = -2;
            else
                file = storedToIndex(leadingNumber(last), version);
            const size_t middleDot =
                lastDot == 0 ? std::string_view::npos : name.rfind('.', lastDot - 1);
            if (middleDot != std::string_view::npos)
                scheme = storedToIndex(
                    leadingNumber(name.substr(middleDot + 1, lastDot - middleDot - 1)), version);
        }
    }

    if (base)
        std::memcpy(base, baseText.c_str(), baseText.size() + 1);
    if (schemeNumber)
        *schemeNumber = scheme;
    if (fileNumber)
        *fileNumber = file;
    if (longNames)
        *longNames = isLong;
    return result;
}

extern "C" int SetFileNameFormat(int flags) {
    if (flags & 1) {
        TXFileFormatFlags |= 1;
        return 1;
    }
    TXFileFormatFlags &= ~1;
    return TXFileFormatFlags;
}
