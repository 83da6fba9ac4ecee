/*
 * Turns the command line into program settings, words its errors and usage, and picks the folder
 * the program takes as its root. ParseArguments classes each word with OptionOf, reads integers
 * with WholeNumber and fills the settings object its caller passes in, returning an error text
 * that is empty on success. HelpAsked steps through the words with the same OptionOf, so both
 * agree on which words are option values. The root folder comes from the environment first, then
 * from the program's own path, then from the current directory.
 */
#include "command_line.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "link/screen_classes.h"
#include "messages.h"
#include "platform/product_variants.h"
#include "ssclib/debug_log.h"

namespace {

// The one process-wide copy, reached from outside through the reference Settings() returns, so a
// change made there is seen by later callers. Nothing here locks it.
ProgramSettings settings;

// The command line's form, as the usage and the errors show it.
constexpr const char* CommandFormat =
    "derived -f BaseFilename -o OutFileName -c ConfigFilename -i SchemeId [-m Mode]";

// Longest root folder taken from the environment.
constexpr size_t MaxRootLength = 512;

// How a command-line integer reads.
enum class Number { Whole, Malformed, OutOfRange };

// A whole decimal number, as the command line takes integers: blanks
// around it, an optional sign, digits, nothing else.  A number of that form
// outside the range of int is told apart from text that is no number.
Number WholeNumber(const std::string& text, int& value) {
    // `value` is written only on Whole; on the other two results the caller's earlier number
    // stays.
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    const size_t digits = at;
    long long number = 0;
    bool tooLarge = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Past the range the digits are still read, to tell a number from text.
        if (!tooLarge)
            number = number * 10 + (text[at] - '0');
        // The limit is one above INT_MAX because the sign is applied later: "-2147483648" reads as
        // 2147483648 and must pass here, while "+2147483648" is turned down by the final range
        // test. Stopping the sum at this point also keeps `number` from overflowing, however many
        // digits follow.
        if (number > static_cast<long long>(INT_MAX) + 1)
            tooLarge = true;
    }
    // No digit was read, as in "", "  " or "-".
    if (at == digits)
        return Number::Malformed;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    // This comes before the range test, so "99999999999x" is Malformed, not OutOfRange.
    if (at != text.size())
        return Number::Malformed;
    number = negative ? -number : number;
    if (tooLarge || number < INT_MIN || number > INT_MAX)
        return Number::OutOfRange;
    value = static_cast<int>(number);
    return Number::Whole;
}

// A value as an error text names it: its first 40 characters.
std::string Shown(const std::string& value) {
    // A value of 41 characters shows as 40 and "...", one of exactly 40 shows whole.
    std::string shown = value.substr(0, 40);
    if (shown.size() < value.size())
        shown += "...";
    return shown;
}

// The error text of a value that is no whole number, or one outside the range taken, naming
// the value and the range.
std::string MalformedText(const char* what, const std::string& value, Number number,
                          const char* range) {
    // `range` is used only for OutOfRange; any other result is worded as malformed, so call this
    // only after WholeNumber has failed.
    if (number == Number::OutOfRange)
        return std::string(what) + " '" + Shown(value) + "' out of range: " + range;
    return std::string("Malformed ") + what + " '" + Shown(value) + "': not a whole number";
}

enum class Option { None, File, Output, Config, Id, Mode };

// Matches without regard to case and with or without one leading dash: "-F", "file" and "-FILE"
// are all File. Only one dash is dropped, so "--file" becomes "-file" and matches nothing.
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

// Parsing goes on after an error, and a later error replaces an earlier one, so the text returned
// is the last one set. Settings accepted along the way stay in `out` even when an error is
// returned, so test the result before using them.
std::string ParseArguments(int argc, const char* const* argv, ProgramSettings& out) {
    for (int n = 1; n < argc; ++n) {
        // Logged before parsing, so refused arguments appear too; the precision caps each at 900
        // characters.
        ssDebugSetSource(__FILE_NAME__, __LINE__);
        ssDebugPrintf("argv[%d] = %.900s", n, argv[n]);
    }
    std::string error;
    if (argc <= 1)
        error = "Missing Basefile argument";
    bool baseGiven = false;
    bool baseTooLong = false;
    // An id given but refused is named as such, not as a missing one.
    bool idRefused = false;
    for (int n = 1; n < argc; ++n) {
        const Option option = OptionOf(argv[n]);
        if (option == Option::None) {
            error = "Unrecognized Argument";
            // Only this word is skipped; the next is tried as an option in its own right.
            continue;
        }
        const bool hasValue = n + 1 < argc;
        // The next word is taken as the value whatever it looks like, which lets "-m -1" work; it
        // also means "-f -o" names a base file "-o".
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
                // Batch mode is switched on only together with an accepted config name.
                out.batchFile = value;
                out.batchMode = true;
            }
            break;
        case Option::Id:
            if (!hasValue)
                error = "Missing Scheme Id";
            else if (const Number number = WholeNumber(value, out.schemeIndex);
                     number != Number::Whole) {
                error = MalformedText("Scheme Id", value, number, "ids run from 0 to 2147483647");
                idRefused = true;
            } else if (out.schemeIndex < 0) {
                // WholeNumber has already stored the negative id in `out`; `idRefused` keeps the
                // check after the loop from calling it missing.
                error = "Negative Scheme Id '" + Shown(value) + "': ids run from 0";
                idRefused = true;
            }
            break;
        case Option::Mode:
            if (!hasValue)
                error = "Missing Command Line Mode";
            else if (const Number number = WholeNumber(value, out.displayMode);
                     number != Number::Whole)
                error = MalformedText("Command Line Mode", value, number,
                                      "modes run from -2147483648 to 2147483647");
            break;
        case Option::None:
            break;
        }
    }
    // These two checks run last and so override errors from the loop. With both arguments absent,
    // the scheme id is the one reported.
    if (!baseGiven && !baseTooLong)
        error = "Missing Basefile argument";
    if (out.schemeIndex < 0 && !idRefused)
        error = "Missing Scheme Id argument";
    return error;
}

std::string ArgumentErrorText(const std::string& error) {
    return "Bad argument syntax: " + error + "\n\nFormat: " + CommandFormat;
}

// Skipping option values means "-o --help" names an output file and does not ask for help.
bool HelpAsked(int argc, const char* const* argv) {
    for (int n = 1; n < argc; ++n) {
        const std::string word = argv[n];
        if (word == "--help" || word == "-h")
            return true;
        // The word after an option is its value.
        if (OptionOf(word) != Option::None)
            ++n;
    }
    return false;
}

std::string UsageText() {
    return std::string("Usage: ") + CommandFormat + "\n";
}

// Drops the last two parts of the path, taking either slash: "/opt/app/bin/derived" gives
// "/opt/app". The result is empty when fewer than two separators are found or the second last is
// the first character, as in "/bin/derived".
std::string ProgramRootFolder(const std::string& programPath) {
    const size_t last = programPath.find_last_of("\\/");
    // Zero is excluded also because `last - 1` would wrap round and search the whole path.
    if (last == std::string::npos || last == 0)
        return "";
    const size_t before = programPath.find_last_of("\\/", last - 1);
    if (before == std::string::npos || before == 0)
        return "";
    return programPath.substr(0, before);
}

// The lowest variant whose variable is set wins, and 0 is also the answer when none is set.
int RootVariant() {
    for (int variant = 0; variant < platform::kProductVariants; ++variant)
        if (std::getenv(platform::RootVariable(variant)) != nullptr)
            return variant;
    return 0;
}

std::string RootFolder(const std::string& programPath) {
    for (int variant = 0; variant < platform::kProductVariants; ++variant) {
        const char* variable = platform::RootVariable(variant);
        const char* value = std::getenv(variable);
        if (value == nullptr)
            continue;
        // An overlong value is logged and passed over, and the next variant's variable is tried.
        const std::string root = value;
        if (root.size() <= MaxRootLength)
            return root;
        ssDebugSetSource(__FILE_NAME__, __LINE__);
        ssDebugPrintf("%s is longer than %zu characters and is not used", variable, MaxRootLength);
    }
    std::string root = ProgramRootFolder(programPath);
    if (!root.empty())
        return root;
    // The error_code overload reports a failure here instead of throwing; "." then stands in.
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? "." : current.string();
}

// An empty result means ScreenClassOf found no class for this size.
std::string ResourceArchiveFor(int width, int height) {
    const ScreenClass* screen = ScreenClassOf(width, height);
    return screen ? screen->popupsArchive : "";
}
