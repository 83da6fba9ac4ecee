#include "core/startup_config.h"

#include "core/front_end_settings.h"
#include "core/front_end_windows.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "core/startup_config_reader.h"
#include "core/wait_state.h"

#include "link/command_messages.h"
#include "link/configured_files.h"
#include "link/path_names.h"
#include "ssclib/debug_log.h"
#include "ssclib/regular_file.h"
#include "ssclib/significant_digits.h"
#include "ssclib/ss_error.h"

#include <QDir>
#include <QFileInfo>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include "startup_config_grammar.h"

typedef void* yyscan_t;
int startup_config_lex_init_extra(ConfigReader* extra, yyscan_t* scanner);
int startup_config_lex_destroy(yyscan_t scanner);
void startup_config_set_in(FILE* file, yyscan_t scanner);
int startup_config_lex(STARTUP_CONFIG_STYPE* value, STARTUP_CONFIG_LTYPE* location,
                       yyscan_t scanner);

StartupSettings_t StartupSettings;

namespace {

constexpr int kKeptErrors = 5;
constexpr size_t kErrorTextSize = 1024;

ConfigReader* currentReader = nullptr;
int errorCount = 0;
std::vector<std::string> keptErrors;
// The file the kept errors were read from, as it is shown.
std::string errorsFile;
bool errorsToShow = false;
// Why the last read could not open its file.
std::string openRefusal;

// The path of the file being read, as it is shown.
std::string ReaderPath() {
    return currentReader ? PrintableText(currentReader->path) : std::string();
}

// The full form of the configuration's folder; the current folder when the path names none.
std::string FullFolderOf(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return QDir(info.absolutePath()).canonicalPath().toStdString();
}

} // namespace

bool IsConfigFile(const std::string& path) {
    ssRegularFileOpening opening;
    std::FILE* file = ssOpenRegularFileStream(path.c_str(), opening);
    if (!file)
        return false;
    char header[32] = {};
    const size_t read = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    static const char kTag[] = "{Quor_Config}";
    return read >= sizeof kTag && std::memcmp(header, kTag, sizeof kTag) == 0;
}

void SendInitialSettings() {
    const StartupSettings_t& s = StartupSettings;
    SndMsg(InitialSettingsCmd{.memoryMaximum = s.memoryMax,
                              .coordinateKind = s.coordinateKind,
                              .ranges = {s.xMax, s.xMin, s.yMax, s.yMin, s.zMax, s.zMin},
                              .clipTop = s.topParticleClip,
                              .clipBottom = s.bottomParticleClip,
                              .reserved = s.reserved,
                              .debugFlags = DebugFlags});
}

void LoadConfigFile(const std::string& path) {
    StartupSettings.coordinateKind = kCoordinatesUnstated;
    StartupSettings.xMax = StartupSettings.xMin = 0;
    StartupSettings.yMax = StartupSettings.yMin = 0;
    StartupSettings.zMax = StartupSettings.zMin = 0;
    StartupSettings.reserved = 0;

    if (DataTreeWindow* tree = DataTree())
        tree->UnloadAll();
    SndMsg(ResetSceneCmd{});
    if (ControlPanelWindow* panel = ControlPanel()) {
        panel->ApplyTimeZone(kTimeZoneNamed, nullptr);
        panel->StopAnimation();
    }
    SetAnimationSpeed(5.0f);
    SetInitialZStretch(1.0f);
    SndMsg(AnnotationCmd{.subKind = kAnnotationDeleteAll});
    SendInitialSettings();
    if (IsConfigFile(path))
        SndMsg(LoadFileCmd{.kind = kFileConfiguration, .path = path, .fileId = 0});
    else
        ApplyStartupConfig(path);
}

void ApplyStartupConfig(const std::string& path) {
    const std::string shown = PrintableText(path);
    int rc = 0;
    try {
        rc = ReadStartupConfig(path);
        if (rc == -2) {
            // Nothing of the file is loaded and no wait follows: its errors are shown now, with
            // it, and never again.
            const std::string errors = ConfigErrorCount() > 0 ? "\n" + JoinConfigErrors(2) : "";
            puprintf(0, 0, kPopupError,
                     "The configuration file '%s' contained errors.\n\nNo configuration "
                     "loaded.\n%s",
                     shown.c_str(), errors.c_str());
        } else if (rc == -1) {
            puprintf(0, 0, kPopupError, "Unable to open configuration file '%s': %s.\n",
                     shown.c_str(), openRefusal.c_str());
        }
        if (rc <= 0) {
            DisableControls();
        } else {
            BeginWait();
            SendInitialSettings();
            SndMsg(FrameStepCmd{kStepFirst});
        }
    } catch (ssError& error) {
        error.Report();
        DisableControls();
    } catch (const std::exception& error) {
        // The reader has closed the file; what was read up to the error keeps its effect.
        msgprintf(0, 0, "%s: Configuration file %s: %s\n", ProgramName.c_str(), shown.c_str(),
                  error.what());
        DisableControls();
    } catch (...) {
        msgprintf(0, 0, "%s: Configuration file %s: reading stopped by an unknown error\n",
                  ProgramName.c_str(), shown.c_str());
        DisableControls();
    }
    // A read stopped by an error has no wait either: the errors counted before it are shown now.
    if (rc == 0 && ConfigErrorCount() > 0)
        ShowConfigErrors();
    SndMsg(DisplaySwitchOnCmd{kSwitchConfigurationApplied});
    if (rc > 0)
        SndMsg(AcknowledgeRequestCmd{});
}

int ReadStartupConfig(const std::string& path) {
    ConfigReader reader;
    reader.path = path;
    reader.line = 1;
    errorCount = 0;
    keptErrors.clear();
    errorsFile = PrintableText(path);
    errorsToShow = false;

    int parsed = 0;
    {
        // However the read ends (an action may throw), the file is closed, the scanner destroyed
        // and the reader forgotten.
        struct ReadResources {
            std::FILE* file = nullptr;
            yyscan_t scanner = nullptr;
            ~ReadResources() {
                currentReader = nullptr;
                if (scanner)
                    startup_config_lex_destroy(scanner);
                if (file)
                    std::fclose(file);
            }
        } resources;
        // Only a regular file is read: a FIFO that nobody writes to is never waited on.
        ssRegularFileOpening opening;
        resources.file = ssOpenRegularFileStream(path.c_str(), opening);
        if (!resources.file) {
            openRefusal = opening.Reason();
            return -1;
        }
        reader.folder = FullFolderOf(path);

        startup_config_lex_init_extra(&reader, &resources.scanner);
        yyscan_t scanner = resources.scanner;
        startup_config_set_in(resources.file, scanner);
        reader.scanner = scanner;
        currentReader = &reader;
        parsed = startup_config_parse(scanner, &reader);
        if (parsed != 0) {
            // The rest of the file is read and dropped.
            STARTUP_CONFIG_STYPE value;
            STARTUP_CONFIG_LTYPE location;
            while (startup_config_lex(&value, &location, scanner) != 0) {
            }
        }
    }
    if (parsed != 0)
        return -2;
    // The errors of a file that was read are shown by the end of the wait that follows, once the
    // server has taken what the file set; an abandoned read has no such wait.
    errorsToShow = errorCount > 0;
    CheckInitialBounds();
    return 1;
}

void CheckInitialBounds() {
    const StartupSettings_t& s = StartupSettings;
    const bool xSame = s.xMax == s.xMin;
    const bool ySame = s.yMax == s.yMin;
    const bool zSame = s.zMax == s.zMin;
    bool bad = false;
    if (s.coordinateKind == kCoordinatesSpherical)
        bad = xSame || ySame;
    else if (s.coordinateKind == kCoordinatesCartesian)
        bad = xSame || ySame || zSame;
    else if (s.coordinateKind == kCoordinatesUnstated)
        bad = xSame != ySame;
    if (bad)
        puprintf(0, 0, kPopupError,
                 "Config Error: Bad or Missing values for\nthe bounds of an inital coordinate "
                 "system");
}

int ConfigErrorCount() {
    return errorCount;
}

std::string JoinConfigErrors(int indent) {
    std::string joined;
    for (size_t i = 0; i < keptErrors.size(); ++i) {
        if (i > 0)
            joined += "\n";
        joined += std::string(static_cast<size_t>(std::max(indent, 0)), ' ') + keptErrors[i];
    }
    return joined;
}

bool TakeConfigErrorsToShow() {
    const bool show = errorsToShow;
    errorsToShow = false;
    return show;
}

void ShowConfigErrors() {
    try {
        const std::string joined = JoinConfigErrors(2);
        puprintf(0, 0, kPopupError, "The configuration file '%s' contained errors:\n\n%s",
                 errorsFile.c_str(), joined.c_str());
    } catch (const std::bad_alloc&) {
        puprintf(0, 0, kPopupError, "The configuration file '%s' contained %d error(s).",
                 errorsFile.c_str(), ConfigErrorCount());
    }
}

std::string PrintableText(std::string_view text) {
    // Text is printable ASCII and whole UTF-8 sequences of the characters after it; control
    // characters, stray bytes and broken or overlong sequences are shown by their values.
    static const char kDigits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&shown](unsigned char byte) {
        shown += "\\x";
        shown += kDigits[byte >> 4];
        shown += kDigits[byte & 15];
    };
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += static_cast<char>(byte);
            ++i;
            continue;
        }
        // The length of a UTF-8 sequence led by the byte, and the least code point it may hold
        // (the C1 control characters after 0x7F are no text either).
        const size_t length = byte >= 0xc2 && byte <= 0xdf   ? 2
                              : byte >= 0xe0 && byte <= 0xef ? 3
                              : byte >= 0xf0 && byte <= 0xf4 ? 4
                                                             : 0;
        const char32_t least = length == 2 ? 0xa0 : length == 3 ? 0x800 : 0x10000;
        char32_t code = byte & (0x7f >> length);
        bool whole = length > 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        if (whole && code >= least && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff)) {
            shown.append(text.substr(i, length));
            i += length;
        } else {
            escape(byte);
            ++i;
        }
    }
    return shown;
}

void StoreConfigError(const char* format, ...) {
    ++errorCount;
    if (static_cast<int>(keptErrors.size()) >= kKeptErrors)
        return;
    char text[kErrorTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    keptErrors.emplace_back(text);
}

void ConfigSyntaxError(const char* tokenText) {
    ConfigSyntaxErrorAt(tokenText ? tokenText : "", currentReader ? currentReader->line : 0);
}

void ConfigSyntaxErrorAt(const std::string& tokenText, int line) {
    // A token over a value cell is shown by its start; a byte that is no text by its value.
    std::string shown = PrintableText(std::string_view(tokenText).substr(0, 255));
    if (tokenText.size() > 255)
        shown += "...";
    msgprintf(0, 0, "%s: Configuration file %s, Line %d: Syntax Error near '%s'\n",
              ProgramName.c_str(), ReaderPath().c_str(), line, shown.c_str());
    StoreConfigError("Line %d: Syntax Error near '%s'", line, shown.c_str());
}

void ConfigParserOverflow(int line) {
    msgprintf(0, 0, "%s: Configuration file %s, Line %d: parser stack overflow\n",
              ProgramName.c_str(), ReaderPath().c_str(), line);
    StoreConfigError("Line %d: parser stack overflow", line);
}

void LoadConfigDataFile(const std::string& folder, const std::string& name) {
    DataTreeWindow* tree = DataTree();
    if (!tree)
        return;
    // The file is looked for, and its path taken (`..\data\Sample.TLX` as the host's
    // `../data/Sample.TLX`), as the server does for a file that its configurations name.
    const ConfiguredFile found = FindConfiguredFile(name.c_str(), folder.c_str());
    if (!found.Found()) {
        std::vector<std::string> places;
        for (const std::string& place : found.lookedIn)
            places.push_back(PrintableText(place));
        puprintf(0, 0, kPopupError, "Unable to open '%s': it is in none of the places looked in:%s",
                 PrintableText(HostPath(name.c_str())).c_str(), PlacesLookedIn(places).c_str());
        return;
    }
    try {
        tree->LoadFile(HostPath(found.path.c_str()));
    } catch (ssError& error) {
        error.Report();
    }
}

// ---- Statement actions ---------------------------------------------------------------------

void ConfigAnimation(int direction, const char* message) {
    SetAnimationDirection(direction);
    msgprintf(0, 0, "%s", message);
}

void ConfigAnimationSwitch(int on) {
    SetAnimationDirection(on ? 1 : 0);
    msgprintf(0, 0, "Animation turned %s\n", on ? "On" : "Off");
}

void ConfigModelSync(int on) {
    SetModelSync(on);
    msgprintf(0, 0, "Model Sync. set to %s\n", on ? "On" : "Off");
}

void ConfigShowBounds(int on) {
    SetShowBounds(on);
    msgprintf(0, 0, "Show Data Bounds set %s\n", on ? "On" : "Off");
}

void ConfigAnimationSpeed(float speed) {
    SetAnimationSpeed(speed);
    msgprintf(0, 0, "Animation Speed = %f\n", static_cast<double>(speed));
}

void ConfigLocalTimeZone() {
    TimeZoneSetting.kind = kTimeZoneOfMachine;
    SetTimeZone(kTimeZoneOfMachine, nullptr);
}

void ConfigNamedTimeZone(const char* zone) {
    TimeZoneSetting.kind = kTimeZoneNamed;
    SetTimeZone(kTimeZoneNamed, zone);
}

void ConfigCoordinates(int kind) {
    StartupSettings.coordinateKind = kind;
    msgprintf(0, 0, "%s",
              kind == kCoordinatesCartesian ? "Cartesian Coordinate System\n"
                                            : "Spherical Coordinate System\n");
}

void ConfigBound(int which, float value) {
    static const char* const kMessages[] = {
        "Xmax = %f\n", "Xmin = %f\n", "Ymax = %f\n",        "Ymin = %f\n",
        "Zmax = %f\n", "Zmin = %f\n", "toppartclip = %f\n", "btmpartclip = %f\n"};
    float* const fields[] = {&StartupSettings.xMax,
                             &StartupSettings.xMin,
                             &StartupSettings.yMax,
                             &StartupSettings.yMin,
                             &StartupSettings.zMax,
                             &StartupSettings.zMin,
                             &StartupSettings.topParticleClip,
                             &StartupSettings.bottomParticleClip};
    if (which < 0 || which > 7)
        return;
    *fields[which] = value;
    msgprintf(0, 0, kMessages[which], static_cast<double>(value));
}

void ConfigInitialZStretch(float stretch) {
    SetInitialZStretch(stretch);
    msgprintf(0, 0, "Initial ZStretch = %f\n", static_cast<double>(stretch));
}

void ConfigMemoryMax(int megabytes, int line) {
    // -1 is no limit; a size that does not fit 32 bits as bytes is refused.
    if (megabytes != -1 && (megabytes < 0 || megabytes > 2047)) {
        msgprintf(0, 0, "%s: Configuration file %s, Line %d: mem_max %d is outside 0 to 2047\n",
                  ProgramName.c_str(), ReaderPath().c_str(), line, megabytes);
        StoreConfigError("Line %d: mem_max %d is outside 0 to 2047", line, megabytes);
        return;
    }
    StartupSettings.memoryMax = megabytes == -1 ? -1 : megabytes * (1 << 20);
    msgprintf(0, 0, "MemoryMax = %d\n", StartupSettings.memoryMax);
}

void ConfigDataFile(const char* name) {
    LoadConfigDataFile(currentReader ? currentReader->folder : std::string(), name);
}

void ConfigSignificantDigits(int digits, int line) {
    // Beyond the digits a double holds nothing more shows, and the server would spend its time
    // formatting them.
    if (digits < 1 || digits > SignificantDigits_c::MostDigits) {
        msgprintf(0, 0,
                  "%s: Configuration file %s, Line %d: significant_digits %d is outside 1 to %d\n",
                  ProgramName.c_str(), ReaderPath().c_str(), line, digits,
                  SignificantDigits_c::MostDigits);
        StoreConfigError("Line %d: significant_digits %d is outside 1 to %d", line, digits,
                         SignificantDigits_c::MostDigits);
        return;
    }
    SetSignificantDigits(digits);
    msgprintf(0, 0, "Number of Significant digits = %d\n", digits);
}

void ConfigUnknownIdentifier(const char* word, int line) {
    msgprintf(0, 0, "%s: Configuration file %s, Line %d: Undefined Identifier '%s'\n",
              ProgramName.c_str(), ReaderPath().c_str(), line, word);
    StoreConfigError("Line %d: Undefined Identifier '%s'", line, word);
}
