// The title screen at rest as the desktop player draws it: redrawn only where it changed, every
// frame the same pixels as a full redraw.
#include <gtest/gtest.h>

#include "driver/GameDriver.h"
#include "engine/render/IncrementalFrame.h"
#include "engine/runtime/Director.h"

namespace {

// Over a whole swing of the title's tilt (-1 to +1 degree and back in 2 s) and the buttons'
// breathing, at the size of a full-HD window and at the size of the game's own.
TEST(TitleFramesTest, TheTitleRedrawnWhereItChangedEqualsAFullRedrawEveryFrame) {
    for (const engine::Size window : {engine::Size{1920, 1080}, engine::Size{1024, 768}}) {
        DriverOptions options;
        options.window = window;
        GameDriver driver(options);
        driver.wait(2.05);
        ASSERT_EQ(driver.screenName(), "MainScreen");
        const int w = static_cast<int>(window.width);
        const int h = static_cast<int>(window.height);
        engine::IncrementalFrame frame;
        int parts = 0;
        for (int step = 0; step < 130; ++step) {
            driver.frames(1);
            const auto& redrawn =
                frame.update(w, h, [](engine::Renderer& r) { engine::director().drawFrame(r); });
            if (!redrawn.empty() && !(redrawn.size() == 1 && redrawn[0].area() == w * h)) {
                ++parts;
            }
            ASSERT_TRUE(frame.image() == driver.screenshot())
                << w << " x " << h << ", frame " << step;
        }
        // The title moves every frame; the frame is redrawn in parts, not whole.
        EXPECT_GT(parts, 120) << w << " x " << h;
    }
}

}  // namespace
