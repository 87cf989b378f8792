// The runner with --renderer gl plays the levels that erase into render targets to the same
// state as with the software renderer, and its screenshots match.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/render/Png.h"
#include "engine/render/gl/GlFixture.h"
#include "tests/support/Process.h"

namespace {

// Plays a level script in a separate headless process, once per renderer, then compares the text
// the two runs return and the screenshots they write. The scripts and pictures stay in a runner
// folder under the GL tests' output folder.
std::string run(const std::string& arguments, int& status) {
    // A GL error in the runner aborts it, naming the error.
    return testsupport::runCommand(
        std::string("VELMORA_GL_CHECK=1 '") + VELMORA_HEADLESS_PATH + "' " + arguments, status);
}

// The test body never draws with the fixture's own context; the base skips the test where no EGL
// surfaceless display exists.
class RunnerGlTest : public velmora::gltest::GlTest,
                     public ::testing::WithParamInterface<const char*> {};

TEST_P(RunnerGlTest, ALevelPlaysToTheSameStateAndPicture) {
    const std::filesystem::path dir = velmora::gltest::outputDir() / "runner";
    std::filesystem::create_directories(dir);
    const std::string level = GetParam();
    const std::string text = testsupport::readScript(level + ".vscript");
    // Two runs of an empty script would agree and prove nothing.
    ASSERT_FALSE(text.empty());

    engine::Image shots[2];
    std::string dumps[2];
    const char* renderers[2] = {"software", "gl"};
    for (int i = 0; i < 2; ++i) {
        const auto shot = dir / (level + "-" + renderers[i] + ".png");
        const auto script = dir / (level + "-" + renderers[i] + ".vscript");
        // The unnamed stream closes when this statement ends, so the script is written out before
        // the runner opens it.
        std::ofstream(script) << text << "\nscreenshot " << shot.string() << "\n";
        int status = 0;
        dumps[i] =
            run(std::string("--renderer ") + renderers[i] + " --script '" + script.string() + "'",
                status);
        ASSERT_EQ(status, 0) << renderers[i] << ": " << dumps[i];
        auto image = engine::loadPng(shot.string());
        ASSERT_TRUE(image.has_value()) << shot;
        shots[i] = std::move(*image);
    }
    EXPECT_EQ(dumps[0], dumps[1]) << "the game's state depends on the renderer";
    // At 1024 x 768, for example, up to 78 pixels may be beyond 3.
    velmora::gltest::expectClose("runner-" + level, shots[0], shots[1], 3, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Erasing, RunnerGlTest,
                         ::testing::Values("06-haldi", "07-haldi-bride", "19-wedding"),
                         [](const auto& info) {
                             // gtest allows no hyphen in these names, so 06-haldi becomes Level06;
                             // the two leading digits must differ between levels.
                             return "Level" + std::string(info.param).substr(0, 2);
                         });

}  // namespace
