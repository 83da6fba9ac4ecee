#pragma once

// Commands the front end sent, checked by the link's own Python codec
// (check_command_frames.py): each row is a command's type, its payload and
// the fields the codec must read from it, as JSON. The tests that use it
// define QUOR_SOURCE_DIR and QUOR_PEER_DIR.

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace front_end_test {

struct CodecCase {
    int32_t type = 0;
    const unsigned char* payload = nullptr;
    int32_t size = 0;
    std::string expected; // JSON: field name -> value, as the codec names them
};

// Bytes as lower-case hexadecimal digits, as the codec reads them.
inline std::string Hex(const unsigned char* bytes, int32_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int32_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Writes the cases to `table` and has the codec check every one of them.
inline void ExpectCodecReads(const std::vector<CodecCase>& cases, const std::string& table) {
    {
        std::ofstream out(table);
        for (const CodecCase& row : cases)
            out << row.type << '\t' << row.size << '\t' << Hex(row.payload, row.size) << '\t'
                << row.expected << '\n';
    }
    const quor_test::CommandResult result = quor_test::runCommand(
        "PYTHONPATH=" QUOR_PEER_DIR " " + quor_test::python() +
        " -B " QUOR_SOURCE_DIR "/src/frontend/core/tests/check_command_frames.py " + table +
        " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(std::to_string(cases.size()) + " cases, 0 problems"),
              std::string::npos)
        << result.output;
}

} // namespace front_end_test
