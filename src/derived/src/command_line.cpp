#include "command_line.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "messages.h"
#include "ssclib/debug_log.h"

namespace {

ProgramSettings settings;

// Longest root folder taken from the environment.
constexpr size_t MaxRootLength = 512;

// A leading decimal number, as the command line reads integers: blanks
// skipped, an optional sign, digits; 0 when there is none.
int LeadingNumber(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

enum class Option { None, File, Output, Config, Id, Mode };

Option OptionOf(const std::string& argument) {
    if (argument.size() > MaxArgumentLength)
        return Option::None;
    std::string word;
    for (char c : argument)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!word.empty() && word.front() == '-')
        word.erase(0, 1);
    if (word == "f" || word == "file")
        return Option::File;
    if (word == "o" || word == "outfile")
        return Option::Output;
    if (word == "c" || word == "config")
        return Option::Config;
    if (word == "i" || word == "id")
        return Option::Id;
    if (word == "m" || word == "mode")
        return Option::Mode;
    return Option::None;
}

} // namespace

ProgramSettings& Settings() {
    return settings;
}

std::string ParseArguments(int argc, const char* const* argv, ProgramSettings& out) {
    for (int n = 1; n < argc; ++n) {
        ssDebugSetSource(__FILE_NAME__, __LINE__);
        ssDebugPrintf("argv[%d] = %.900s", n, argv[n]);
    }
    std::string error;
    if (argc <= 1)
        error = "Missing Basefile argument";
    bool baseGiven = false;
    bool baseTooLong = false;
    for (int n = 1; n < argc; ++n) {
        const Option option = OptionOf(argv[n]);
        if (option == Option::None) {
            error = "Unrecognized Argument";
            continue;
        }
        const bool hasValue = n + 1 < argc;
        const std::string value = hasValue ? argv[n + 1] : "";
        if (hasValue)
            ++n;
        // Paths that do not fit their fields are refused, never cut.
        const bool tooLong = value.size() > MaxArgumentLength;
        switch (option) {
        case Option::File:
            if (!hasValue)
                error = "Missing Base Filename";
            else if (tooLong) {
                error = "Base Filename too long";
                baseTooLong = true;
            } else {
                out.baseFile = value;
                baseGiven = true;
            }
            break;
        case Option::Output:
            if (!hasValue)
                error = "Missing Output Filename";
            else if (tooLong)
                error = "Output Filename too long";
            else
                out.outputFile = value;
            break;
        case Option::Config:
            if (!hasValue)
                error = "Missing Config Filename";
            else if (tooLong)
                error = "Config Filename too long";
            else {
                out.batchFile = value;
                out.batchMode = true;
            }
            break;
        case Option::Id:
            if (!hasValue)
                error = "Missing Scheme Id";
            else
                out.schemeIndex = LeadingNumber(value);
            break;
        case Option::Mode:
            if (!hasValue)
                error = "Missing Command Line Mode";
            else
                out.displayMode = LeadingNumber(value);
            break;
        case Option::None:
            break;
        }
    }
    if (!baseGiven && !baseTooLong)
        error = "Missing Basefile argument";
    if (out.schemeIndex < 0)
        error = "Missing Scheme Id argument";
    return error;
}

std::string ArgumentErrorText(const std::string& error) {
    return "Bad argument syntax: " + error +
           "\n\nFormat: derived -f BaseFilename -o OutFileName -i SchemeId";
}

std::string ProgramRootFolder(const std::string& programPath) {
    const size_t last = programPath.find_last_of("\\/");
    if (last == std::string::npos || last == 0)
        return "";
    const size_t before = programPath.find_last_of("\\/", last - 1);
    if (before == std::string::npos || before == 0)
        return "";
    return programPath.substr(0, before);
}

std::string RootFolder(const std::string& programPath) {
    for (const char* variable : {"QUOR_PATH", "ZEL_PATH", "PLIM_PATH", "MOREX_PATH"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr)
            continue;
        const std::string root = value;
        if (root.size() <= MaxRootLength)
            return root;
        ssDebugSetSource(__FILE_NAME__, __LINE__);
        ssDebugPrintf("%s is longer than %zu characters and is not used", variable, MaxRootLength);
    }
    std::string root = ProgramRootFolder(programPath);
    if (!root.empty())
        return root;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? "." : current.string();
}

std::string ResourceArchiveFor(int width, int height) {
    if (width >= 1200 && height >= 1000)
        return "popups1280.vrf";
    if (width >= 1000 && height >= 700)
        return "popups1024.vrf";
    if (width >= 700 && height >= 600)
        return "NT800.vrf";
    return "";
}
