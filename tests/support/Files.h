#pragma once

// Whole files as tests read and write them.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// The file's bytes as they are; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file with `bytes`.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A level script of tests/scripts, by its file name.
inline std::string readScript(const std::string& fileName) {
    return readFile(std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/scripts" / fileName);
}

}  // namespace testsupport
