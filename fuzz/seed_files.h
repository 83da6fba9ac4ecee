#pragma once

// Whole files as bytes, for the programs that write the fuzz targets' seeds.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quor_fuzz {

// Writes `bytes` as the whole of `file`: false when it could not be written.
inline bool Save(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The whole of `file`; empty when it cannot be read.
inline std::string Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace quor_fuzz
