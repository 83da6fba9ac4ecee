#pragma once

// PROJ's cs2cs as the independent reference of the map projections and of
// the node positions of GRIB grids.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/test_support.h"

// Runs cs2cs from one coordinate system to another over pairs of numbers,
// each written with the given count of significant digits, and returns the
// pairs it prints.
inline std::vector<std::pair<double, double>>
cs2cs(const std::string& from, const std::string& to,
      const std::vector<std::pair<double, double>>& in, int digits) {
    quor_test::ScratchDir dir;
    const std::string input = dir.file("points.txt");
    {
        std::ofstream out(input);
        char line[80];
        for (const auto& [a, b] : in) {
            std::snprintf(line, sizeof line, "%.*g %.*g\n", digits, a, digits, b);
            out << line;
        }
    }
    const auto result =
        quor_test::runCommand("cs2cs -f %.15g " + from + " +to " + to + " < " + input);
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::pair<double, double>> out;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        double a = 0;
        double b = 0;
        if (fields >> a >> b)
            out.emplace_back(a, b);
    }
    EXPECT_EQ(out.size(), in.size()) << result.output;
    return out;
}
