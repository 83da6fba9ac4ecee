#pragma once

// The C model program (c_caller/model.c), run as an outside program is.

#include <string>
#include <vector>

#include "testing/test_support.h"

// What a model run ended with: its exit code (-1 when it did not exit) and what it wrote.
using Ended = quor_test::CommandResult;

// Runs the model with the words given, in `folder`, to its end.
inline Ended RunModelProgram(const std::string& folder, const std::vector<std::string>& words) {
    std::string command = "cd " + quor_test::ShellQuoted(folder) + " && " +
                          quor_test::ShellQuoted(TOLIX_MODEL_PROGRAM);
    for (const std::string& word : words)
        command += " " + quor_test::ShellQuoted(word);
    return quor_test::runCommand(command + " 2>&1");
}
