// Every built screen of the game, at a landscape tablet's and a portrait phone's window, drawn
// by both renderers from one game state and compared pixel by pixel.
//
// Tolerance: a channel may differ by up to 3, from bilinear weights and the tint rounded in
// another order. Beyond that only pixels whose centres lie on a picture's edge may differ: GL
// snaps corners to its sub-pixel grid, which moves such an edge across the centre. Those must
// stay below 1 in 10 000 pixels of a screen. Pictures of any screen past that are kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/LevelRouter.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/render/gl/GlFixture.h"

using namespace engine;
using velmora::gltest::expectClose;

namespace {

constexpr int kTolerance = 3;
constexpr double kMostOnEdges = 1e-4;

class ScreensTest : public velmora::gltest::GlTest, public ::testing::WithParamInterface<Size> {
  protected:
    struct Row {
        std::string screen;
        velmora::gltest::Difference d;
    };

    void check(GameDriver& driver, const std::string& what) {
        setRenderBackend(nullptr);
        const Image software = driver.screenshot();
        setRenderBackend(gl_.get());
        const Image gl = driver.screenshot();
        setRenderBackend(nullptr);
        const std::string name =
            what + "-" + std::to_string(software.width()) + "x" + std::to_string(software.height());
        rows_.push_back({name, expectClose(name, software, gl, kTolerance, kMostOnEdges)});
    }

    void TearDown() override {
        for (const Row& r : rows_) {
            std::printf("[ figures  ] %-28s largest %3d, differing %5.2f%%, beyond %d: %ld\n",
                        r.screen.c_str(), r.d.largest, 100.0 * r.d.share(), kTolerance, r.d.beyond);
        }
        GlTest::TearDown();
    }

    std::vector<Row> rows_;
};

TEST_P(ScreensTest, EveryScreenLooksTheSameThroughBothRenderers) {
    DriverOptions options;
    options.window = GetParam();
    GameDriver driver(options);
    driver.wait(4.5);
    check(driver, driver.screenName());

    // The loading screen, then each screen of the router's table once it has settled.
    int opened = 0;
    for (int level = 0; level <= 20; ++level) {
        if (!createLevelScene(level)) {
            continue;
        }
        LoadingScreen::goTo(level, false);
        driver.frames(2);
        if (opened == 0) {
            check(driver, driver.screenName());
        }
        ASSERT_NE(driver.openLevel(level), nullptr) << "level " << level;
        driver.wait(2.0);
        check(driver, "level" + std::to_string(level) + "-" + driver.screenName());
        ++opened;
    }
    EXPECT_GE(opened, 6);
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreensTest, ::testing::Values(Size(1024, 768), Size(1080, 1920)),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.width)) + "x" +
                                    std::to_string(static_cast<int>(info.param.height));
                         });

}  // namespace
