#pragma once

// Whole files as text, for the tests that write list files and read back what was saved.

#include <fstream>
#include <sstream>
#include <string>

namespace data_test {

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace data_test
