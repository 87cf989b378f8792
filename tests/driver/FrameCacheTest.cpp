// Frames drawn with the sampled-row cache, warmed by drawing every frame as a window does, and the
// window's frame redrawn each step only where it changed, are the same as frames drawn afresh,
// through whole levels: fades, covers painted away, particles, patterns drying, items sliding.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/Globals.h"
#include "driver/GameDriver.h"
#include "driver/Script.h"
#include "engine/render/Canvas.h"
#include "engine/runtime/Director.h"
#include "tests/support/Files.h"

namespace {

using testsupport::readScript;

class FrameCache : public ::testing::TestWithParam<const char*> {};

TEST_P(FrameCache, FramesEqualFreshDrawsThroughALevel) {
    const auto commands = parseScript(readScript(GetParam()));
    ASSERT_FALSE(commands.empty());
    const std::string level = std::string(GetParam()).substr(0, 2);
    DriverOptions options;
    // A tablet window (the scripts are written for one) scaled by 1.5: every picture is sampled.
    options.window = {1536, 1152};
    GameDriver driver(options);
    engine::director().attachSurface();
    std::ostringstream out;
    ScriptRunner runner(driver, out);
    int compared = 0;
    for (const ScriptCommand& command : commands) {
        if (command.op == ScriptCommand::Op::Screenshot || command.op == ScriptCommand::Op::Dump) {
            continue;
        }
        ASSERT_TRUE(runner.run(command));
        const engine::Image cached = driver.screenshot();
        engine::Canvas::setSampleCacheEnabled(false);
        const engine::Image fresh = driver.screenshot();
        engine::Canvas::setSampleCacheEnabled(true);
        ASSERT_TRUE(cached == fresh) << GetParam() << ", after line " << command.line;
        // The window's frame, redrawn each step only where it changed.
        ASSERT_TRUE(*engine::director().getSurface() == fresh)
            << GetParam() << ", redrawn by parts, after line " << command.line;
        ++compared;
    }
    engine::director().detachSurface();
    EXPECT_GT(compared, 10);
    // The script played its level: it did not stay on the menus.
    EXPECT_EQ(whichLevel, std::stoi(level));
}

INSTANTIATE_TEST_SUITE_P(Levels, FrameCache,
                         ::testing::Values("05-spa.vscript", "06-haldi.vscript",
                                           "08-mehndi-palm.vscript", "19-wedding.vscript"),
                         [](const auto& info) {
                             return "Level" + std::string(info.param).substr(0, 2);
                         });

}  // namespace
