/* The grammar of start-up configurations: statements separated by line ends,
 * commas or semicolons; an empty statement anywhere.  A statement that no rule
 * takes is reported and dropped up to the next separator; when the file ends
 * first, the read is abandoned. */

%code requires {
#include "core/startup_config_reader.h"
}

%{
#include "core/startup_config_reader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

/* The state stack starts at 200 entries and may grow to 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
%}

%define api.prefix {startup_config_}
%define api.pure full
%define api.value.type {ConfigToken}
%define api.location.type {ConfigLocation}
%define parse.error simple
%locations
%param {void* scanner}
%parse-param {ConfigReader* reader}

%code {
int startup_config_lex(STARTUP_CONFIG_STYPE* value, ConfigLocation* location, void* scanner);
void startup_config_error(ConfigLocation* location, void* scanner, ConfigReader* reader,
                          const char* message);

namespace {
/* The text-to-int conversion, kept within an int. */
int IntegerOf(const char* text) {
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
}
}

%token ASPEED MEM_MAX INITZSTRETCH COORDS CARTESIAN SPHERICAL
%token XMAX XMIN YMAX YMIN ZMAX ZMIN TOPPARTCLIP BTMPARTCLIP
%token TZONE LOCAL_TZONE DATAFILE MSYNC ON OFF
%token ANIMATION FORWARD BACKWARD STOP BOUNDS SIGNIFICANT_DIGITS SPECIAL_MODE BELMIRA
%token EOL FLOAT INTEGER WORD STRING BAD

%%

file
    : lines statement
    ;

lines
    : %empty
    | lines statement EOL
    | lines error EOL { yyerrok; }
    ;

statement
    : %empty
    | ANIMATION '=' FORWARD     { ConfigAnimation(1, "Forward animation turned on\n"); }
    | ANIMATION '=' BACKWARD    { ConfigAnimation(-1, "Backward animation turned on\n"); }
    | ANIMATION '=' STOP        { ConfigAnimation(0, "Animation turned off\n"); }
    | ANIMATION '=' onoff       { ConfigAnimationSwitch($3.integer); }
    | MSYNC '=' onoff           { ConfigModelSync($3.integer); }
    | BOUNDS '=' onoff          { ConfigShowBounds($3.integer); }
    | ASPEED '=' number         { ConfigAnimationSpeed($3.number); }
    | TZONE '=' LOCAL_TZONE     { ConfigLocalTimeZone(); }
    | TZONE '=' text            { ConfigNamedTimeZone($3.text); }
    | COORDS '=' CARTESIAN      { ConfigCoordinates(kCoordinatesCartesian); }
    | COORDS '=' SPHERICAL      { ConfigCoordinates(kCoordinatesSpherical); }
    | XMAX '=' number           { ConfigBound(0, $3.number); }
    | XMIN '=' number           { ConfigBound(1, $3.number); }
    | YMAX '=' number           { ConfigBound(2, $3.number); }
    | YMIN '=' number           { ConfigBound(3, $3.number); }
    | ZMAX '=' number           { ConfigBound(4, $3.number); }
    | ZMIN '=' number           { ConfigBound(5, $3.number); }
    | TOPPARTCLIP '=' number    { ConfigBound(6, $3.number); }
    | BTMPARTCLIP '=' number    { ConfigBound(7, $3.number); }
    | INITZSTRETCH '=' number   { ConfigInitialZStretch($3.number); }
    | MEM_MAX '=' integer       { ConfigMemoryMax($3.integer, @1.first_line); }
    | DATAFILE '=' name         { ConfigDataFile($3.text); }
    | SIGNIFICANT_DIGITS '=' integer { ConfigSignificantDigits($3.integer, @1.first_line); }
    | WORD '=' value            { ConfigUnknownIdentifier($1.text, @1.first_line); }
    | WORD '[' value ']' '=' value { ConfigUnknownIdentifier($1.text, @1.first_line); }
    ;

onoff
    : ON                        { $$.integer = 1; }
    | OFF                       { $$.integer = 0; }
    ;

number
    : INTEGER                   { $$.number = static_cast<float>(std::strtod($1.text, nullptr)); }
    | FLOAT                     { $$.number = $1.number; }
    | '-' INTEGER               { $$.number = -static_cast<float>(std::strtod($2.text, nullptr)); }
    | '-' FLOAT                 { $$.number = -$2.number; }
    ;

integer
    : INTEGER                   { $$.integer = IntegerOf($1.text); }
    | '-' INTEGER               { $$.integer = -IntegerOf($2.text); }
    ;

text
    : STRING                    {
                                    /* The quotes go. */
                                    const size_t length = std::strlen($1.text);
                                    std::memmove($$.text, $1.text + 1, length - 2);
                                    $$.text[length - 2] = '\0';
                                }
    ;

name
    : WORD                      { $$ = $1; }
    | text                      { $$ = $1; }
    ;

value
    : name
    | number
    | onoff
    ;

%%

void startup_config_error(ConfigLocation* location, void*, ConfigReader* reader,
                          const char* message) {
    const int line = location ? location->first_line : reader->line;
    if (std::strcmp(message, "memory exhausted") == 0)
        ConfigParserOverflow(line);
    else
        ConfigSyntaxErrorAt(reader->tokenText, line);
}
