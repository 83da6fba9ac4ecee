// A table of numbers read through the flat reader functions by line, value
// and in sequence, compared with what awk makes of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tolix/tolixc.h"

namespace {

// Blank, tab and comma separated values, runs of separators, leading
// blanks (which, for awk as for the reader, make an empty first value), and
// comment lines that the caller skips.
constexpr const char* Table = "# stations, made up\n"
                              "  1 2.5 -3\n"
                              "4,5.25,6e2\n"
                              "7\t8.125\t-0.5\n"
                              "# a comment between the rows\n"
                              "10 , 11   12\t\t13\n"
                              "-1.5e-3,  +2\n";

// The values of each line that is no comment, in order, as awk splits them;
// an empty text for an empty value.
std::map<int, std::vector<std::string>> awkValues(const std::string& file) {
    const auto result =
        quor_test::runCommand("awk -F'[ \\t,]+' '!/^#/ { for (i = 1; i <= NF; i++) "
                              "print NR - 1, i - 1, ($i == \"\" ? \"-\" : \"=\" $i) }' '" +
                              file + "'");
    EXPECT_EQ(result.status, 0) << result.output;
    std::map<int, std::vector<std::string>> lines;
    std::istringstream in(result.output);
    int line = 0, column = 0;
    std::string value;
    while (in >> line >> column >> value) {
        EXPECT_EQ(static_cast<size_t>(column), lines[line].size());
        lines[line].push_back(value.substr(1));
    }
    return lines;
}

TEST(AsciiTableAgainstAwk, ValuesByLineColumnAndInSequence) {
    quor_test::ScratchDir dir;
    const std::string file = dir.file("table.txt");
    std::ofstream(file) << Table;
    const auto expected = awkValues(file);
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(expected.at(1), std::vector<std::string>({"", "1", "2.5", "-3"}));

    ASSERT_EQ(InitializeFiles(), 1);
    const int id = fOpenAsciiFile("table", file.c_str());
    ASSERT_GE(id, 0) << mGetError();
    ASSERT_EQ(fIs_Valid(id), 1);
    ASSERT_EQ(fAddSeperator(id, '\t'), 1);
    for (const auto& [line, values] : expected) {
        // Each value reached by its line and its column.
        for (size_t column = 0; column < values.size(); ++column) {
            if (values[column].empty())
                continue;
            ASSERT_GE(fGoToLine(id, line), 0) << "line " << line;
            ASSERT_GE(fGoToVal(id, static_cast<int32_t>(column), 1), 0)
                << "line " << line << " value " << column;
            double value = -999.0;
            ASSERT_EQ(fReadValue(id, 6, &value), 1) << "line " << line << " value " << column;
            EXPECT_EQ(value, std::strtod(values[column].c_str(), nullptr))
                << "line " << line << " value " << column << ": awk gives " << values[column];
        }
        // No value past the last one on the line.
        ASSERT_GE(fGoToLine(id, line), 0);
        EXPECT_EQ(fGoToVal(id, static_cast<int32_t>(values.size()), 1), -1) << "line " << line;
        // The whole line read in sequence, as floats and as text.
        ASSERT_GE(fGoToLine(id, line), 0);
        for (const std::string& text : values) {
            if (text.empty())
                continue;
            float value = -999.0f;
            ASSERT_EQ(fReadValue(id, 5, &value), 1) << "line " << line;
            EXPECT_EQ(value, std::strtof(text.c_str(), nullptr)) << "line " << line;
        }
        ASSERT_GE(fGoToLine(id, line), 0);
        char word[TX_FILE_VALUE_MAX + 1] = "";
        ASSERT_EQ(fReadValue(id, 2, word), 1);
        EXPECT_EQ(std::string(word), values.front().empty() ? values[1] : values.front())
            << "line " << line;
    }
    // Every value of the file in one sequence, comments skipped by their
    // lines, gives awk's values in awk's order.
    std::vector<double> all;
    for (const auto& [line, values] : expected) {
        ASSERT_GE(fGoToLine(id, line), 0);
        for (const std::string& text : values) {
            if (text.empty())
                continue;
            double value = 0.0;
            ASSERT_EQ(fReadValue(id, 6, &value), 1);
            all.push_back(value);
        }
    }
    std::vector<double> fromAwk;
    for (const auto& [line, values] : expected)
        for (const std::string& text : values)
            if (!text.empty())
                fromAwk.push_back(std::strtod(text.c_str(), nullptr));
    EXPECT_EQ(all, fromAwk);
    EXPECT_EQ(fCleanupFile(id), 1);
    EXPECT_EQ(fGoToLine(id, 0), -1);
    EXPECT_EQ(std::string(mGetError()), "File ID " + std::to_string(id) + " is invalid.");
}

} // namespace
