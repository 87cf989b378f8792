#pragma once

// Child processes as a test sees them: a shell command's output, or a program fed a standard
// input and watched to its end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"

extern char** environ;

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

struct Outcome {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// A child in its own process group, so that a stuck one can be ended with all it started.
class Child {
  public:
    // `in`, `out`, `err`: file descriptors the child gets (kept open by the caller).
    Child(const std::vector<std::string>& argv, int in, int out, int err,
          const std::vector<int>& closeInChild = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        for (int fd : closeInChild) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

    // The exit status, or -1 when it did not exit normally within `seconds` (it is then ended).
    int wait(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int st = 0;
            const pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "a child did not finish within " << seconds << " s";
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  private:
    pid_t pid_ = -1;
};

// Runs `argv` with `input` on its standard input, within `timeout` seconds. Its input and
// outputs pass through files in `dir` whose names end in `tag`.
inline Outcome runProgram(const std::vector<std::string>& argv, const std::string& input,
                          const std::filesystem::path& dir, const std::string& tag,
                          double timeout = 120) {
    writeFile(dir / ("in" + tag), input);
    const int in = open((dir / ("in" + tag)).c_str(), O_RDONLY | O_CLOEXEC);
    const int out =
        open((dir / ("out" + tag)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err =
        open((dir / ("err" + tag)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Outcome o;
    {
        Child child(argv, in, out, err);
        EXPECT_TRUE(child.started()) << argv[0];
        if (child.started()) {
            o.status = child.wait(timeout);
        }
    }
    close(in);
    close(out);
    close(err);
    o.out = readFile(dir / ("out" + tag));
    o.err = readFile(dir / ("err" + tag));
    return o;
}

}  // namespace testsupport
