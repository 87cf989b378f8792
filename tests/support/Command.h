#pragma once

// Runs a shell command line and collects what it writes to standard output.

#include <array>
#include <cstdio>
#include <string>

namespace testsupport {

// The command's standard output; `status` is pclose's status (-1 when it could not start).
inline std::string runCommand(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    std::array<char, 65536> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    status = pclose(pipe);
    return out;
}

}  // namespace testsupport
