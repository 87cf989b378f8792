#pragma once

// The headless runner as a caller sees it: a child process fed scripts, in a fresh directory of
// its own for each test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Json.h"
#include "tests/support/Process.h"

namespace runnertest {

namespace fs = std::filesystem;
using testjson::Json;
using testsupport::Child;
using testsupport::Outcome;
using testsupport::readFile;
using testsupport::writeFile;

#ifdef VELMORA_HEADLESS_PATH
inline const std::string kHeadless = VELMORA_HEADLESS_PATH;
#else
inline const std::string kHeadless = std::string(VELMORA_BINARY_DIR) + "/tools/velmora-headless";
#endif
// The desktop player; empty when the build has none.
#ifdef VELMORA_PLAYER_PATH
inline const std::string kPlayer = VELMORA_PLAYER_PATH;
#else
inline const std::string kPlayer;
#endif

// Reaches the title screen (2 s of loading, touches 2 s later).
inline const std::string kToTitle = "wait 4.2\n";
// Play on the title screen ("MS_Play.png" at (512, 75), anchored at its bottom middle).
inline const std::string kTapPlay = "tap 512 100\n";

class RunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("VELMORA_TEST_TMP");
        fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path();
        fs::create_directories(root);
        std::string pattern = (root / "runner-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(fs::exists(kHeadless)) << kHeadless;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // Runs a program with `input` on its standard input.
    Outcome runProgram(const std::vector<std::string>& argv, const std::string& input = "",
                       double timeout = 120) {
        return testsupport::runProgram(argv, input, dir_, std::to_string(runs_++), timeout);
    }

    // Runs the runner on a script file holding `script`.
    Outcome runScript(const std::string& script, std::vector<std::string> options = {}) {
        const fs::path file = path("script" + std::to_string(runs_) + ".vscript");
        writeFile(file, script);
        std::vector<std::string> argv{kHeadless};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("--script");
        argv.push_back(file.string());
        return runProgram(argv);
    }

    // The dumps a run wrote to standard output, one a line, each parsed.
    static std::vector<Json> dumps(const Outcome& o) {
        std::vector<Json> out;
        std::istringstream lines(o.out);
        std::string line;
        while (std::getline(lines, line)) {
            auto j = testjson::parse(line);
            EXPECT_TRUE(j.has_value()) << "not one JSON value: " << line.substr(0, 200);
            if (j) {
                out.push_back(std::move(*j));
            }
        }
        return out;
    }

    // The one dump of a run that must succeed.
    Json onlyDump(const std::string& script, std::vector<std::string> options = {}) {
        const Outcome o = runScript(script, std::move(options));
        EXPECT_EQ(o.status, 0) << o.err;
        auto all = dumps(o);
        EXPECT_EQ(all.size(), 1u) << o.out.substr(0, 300);
        return all.empty() ? Json() : all.front();
    }

    fs::path dir_;
    int runs_ = 0;
};

}  // namespace runnertest
