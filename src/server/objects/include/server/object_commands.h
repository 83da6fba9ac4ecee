#pragma once

// The commands of the data objects and their operators: making and removing objects, their
// selection and scaling, adding and removing operators, their options, state and variables, and
// the names the front end checks.

class CommandTable;

void HandleObjectCommands(CommandTable& table);
