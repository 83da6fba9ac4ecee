#pragma once

// The formula language: the parse of definition records into their name,
// units, comment, required scalars and formula program.
//
// A record is parsed in check mode (the syntax, and that every referenced
// scalar exists in the base data set) or in build mode (the formula's program
// is built).  Problems are reported as "Definition Error" messages showing the
// offending line with a caret after the token where the problem was found.
// The parse results are kept between parses; the module is not reentrant.

#include <string>
#include <string_view>
#include <vector>

#include "expression.h"

// Results of the parses so far.  Name, units and comment keep their values
// until a record sets them again; the required scalars and the program are
// emptied by every parse.
extern std::string ParsedName;
extern std::string ParsedUnits;
extern std::string ParsedComment;
extern std::vector<std::string> ParsedRScalars;
// The count of required scalars that the last parse read ({NUMRSCALARS}=, its digits as
// written; empty for none), and how many it named ({RSCALAR}=). The count is not used: the
// names are.
extern std::string ParsedRScalarCount;
extern size_t ParsedRScalarNames;
// The formula in postfix order.  A definition takes it by moving it out.
extern Program CurrentProgram;

// Parses every record of the text; true when no Definition Error was reported.
bool ParseDefinition(std::string_view text, bool checkOnly);

// Reports a Definition Error at the current line and column, and marks the
// parse as failed.
void DefinitionError(const std::string& message);

// The text without any occurrence of the character.
std::string StripChar(const std::string& text, char character);

