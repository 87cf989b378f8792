#include "scenes/ceremonies/CallView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "driver/GameDriver.h"
#include "engine/core/Utf8.h"
#include "engine/render/Font.h"
#include "engine/runtime/Director.h"
#include "tests/support/LevelFixture.h"

using namespace engine;

namespace {

using scenetest::kFrame;
using scenetest::kPhonePortrait;
using scenetest::kTablet;
using scenetest::kTolerance;

constexpr const char* kCue = "View Complate Particle.mp3";

// When each line appears, in seconds after the scene starts: line 1 at 2 s, then each after the
// previous line's hold (1.3 s under 11 bytes, else 0.1 s a byte plus 0.3 s).
constexpr double kLineAppears[] = {0,    2.0,  4.2,  7.3,  8.9,  12.5, 14.4,
                                   18.5, 25.5, 33.7, 38.9, 40.2, 42.8};

// Level 2 opened as the level screen opens it, on a window and with a seed.
struct Level2 : scenetest::LevelFixture<CallView> {
    explicit Level2(Size window = kTablet, std::uint64_t seed = 1)
        : LevelFixture(2, scenetest::levelOptions(window, true, seed)) {}

    float width() const { return director().getView().getDesignResolution().width; }
    float height() const { return director().getView().getDesignResolution().height; }
};

// The last picture or label drawn over a point of the view, or null.
const Node* topmostAt(const Node* root, Vec2 point) {
    return GameDriver::drawnAt(point, root);
}

bool inside(const Node* node, const Node* ancestor) {
    for (; node != nullptr; node = node->getParent()) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

TEST(CallView, HoldTimesCountBytesOfUtf8) {
    struct Case {
        const char* line;
        double hold;
    } cases[] = {
        {"Hey\u2026", 1.3},             // 6 bytes
        {"Way not.", 1.3},              // 8 bytes
        {"0123456789", 1.3},            // 10 bytes
        {"01234567890", 1.4},           // 11 bytes
        {"ab\u2026\u2026\u2026", 1.4},  // 5 characters, 11 bytes
        {"Am also fine.", 1.6},         // 13 bytes
        {"Okk. But I don\u2019t know anyone in this party. So am not interested.", 7.0},  // 67
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CallView::holdTime(c.line), c.hold, 1e-9) << c.line;
    }
}

class CallViewPlay : public ::testing::TestWithParam<Size> {};

// A player watches the whole conversation and then takes Next, which has grown by itself.
TEST_P(CallViewPlay, NextGrowsByItselfAndOpensLevel3WithoutAd) {
    Level2 game(GetParam());
    ASSERT_NE(game.view, nullptr);
    Sprite* next = game.view->getNextButton();
    Sprite* menu = game.view->getMenuButton();
    EXPECT_EQ(next->getScale(), 0.0f);

    game.until(2.0 + kTolerance);
    ASSERT_NE(game.view->getTouchListener(), nullptr);

    // Growing and pulsing: from 0 up to 0.8, back to 1.0, and on between the two.
    const double grows = game.view->getNextDelay();
    game.until(grows - kFrame);
    EXPECT_EQ(next->getScale(), 0.0f);
    game.until(grows + 0.3 + kTolerance);
    EXPECT_NEAR(next->getScale(), 0.8f, 0.03f);
    float smallest = 1, largest = 0;
    const double from = game.elapsed();
    while (game.elapsed() < from + 1.2) {
        game.driver.frames(1);
        smallest = std::min(smallest, next->getScale());
        largest = std::max(largest, next->getScale());
    }
    EXPECT_NEAR(smallest, 0.8f, 0.03f);
    EXPECT_NEAR(largest, 1.0f, 0.03f);
    // Next grows without the completion burst.
    EXPECT_EQ(game.effects(kCue), 0);

    game.until(kLineAppears[12] + 1);
    EXPECT_EQ(game.view->getLineLabel(1)->getString(), "ok. Bye take care.");

    const std::size_t hostCalls = game.driver.host().calls().size();
    game.driver.tap(GameDriver::worldCentre(next));
    EXPECT_EQ(menu->getOpacity(), 254);
    EXPECT_EQ(game.effects("touch.mp3"), 1);
    game.driver.wait(0.5 + kTolerance);
    ASSERT_EQ(game.driver.screenName(), "LoadingScreen");
    auto* loading = game.driver.screenAs<LoadingScreen>();
    EXPECT_EQ(loading->getLevel(), 3);
    EXPECT_FALSE(loading->getAdFlag());
    EXPECT_EQ(loading->getLabel()->getString(), "Resources are");
    EXPECT_EQ(whichLevel, 3);
    game.driver.wait(2.1);
    for (std::size_t i = hostCalls; i < game.driver.host().calls().size(); ++i) {
        EXPECT_NE(game.driver.host().calls()[i].method, "ShowFullScreenAd");
    }
}

// The thirteen lines appear in order, each in its speaker's bubble at its time; the panels slide
// so that speaker 1 leaves and returns on the left and speaker 2 on the right.
TEST_P(CallViewPlay, LinesAppearInOrderInTheirSpeakersPanels) {
    Level2 game(GetParam());
    ASSERT_NE(game.view, nullptr);
    const float w = game.width();
    Layer* panel1 = game.view->getPanel(1);
    Layer* panel2 = game.view->getPanel(2);
    const std::vector<std::string>& lines = game.view->getLines();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Hey\u2026");
    EXPECT_EQ(lines[7], "Okk. But I don\u2019t know anyone in this party. So am not interested.");
    EXPECT_EQ(game.view->getLineLabel(1)->getString(), lines[0]);
    EXPECT_EQ(panel1->getPosition(), Vec2(0, 0));
    EXPECT_EQ(panel2->getPosition(), Vec2(w, 0));

    struct Shown {
        int speaker;
        std::string text;
        double at;
    };
    std::vector<Shown> shown;
    std::string text[2] = {game.view->getLineLabel(1)->getString(),
                           game.view->getLineLabel(2)->getString()};
    while (game.elapsed() < kLineAppears[12] + 10) {
        game.driver.frames(1);
        EXPECT_GE(panel1->getPositionX(), -w);
        EXPECT_LE(panel1->getPositionX(), 0);
        EXPECT_GE(panel2->getPositionX(), 0);
        EXPECT_LE(panel2->getPositionX(), w);
        for (int k = 1; k <= 2; ++k) {
            const std::string& now = game.view->getLineLabel(k)->getString();
            if (now != text[k - 1]) {
                text[k - 1] = now;
                shown.push_back({k, now, game.elapsed()});
            }
        }
        // 0.3 s after a line appears its speaker's panel covers the screen.
        for (int i = 1; i <= 12; ++i) {
            if (std::abs(game.elapsed() - (kLineAppears[i] + 0.3 + kFrame)) < kFrame / 2) {
                const bool first = i % 2 == 0;
                EXPECT_EQ(panel1->getPosition(), first ? Vec2(0, 0) : Vec2(-w, 0)) << i;
                EXPECT_EQ(panel2->getPosition(), first ? Vec2(w, 0) : Vec2(0, 0)) << i;
            }
        }
    }
    ASSERT_EQ(shown.size(), 12u);
    for (int i = 1; i <= 12; ++i) {
        const Shown& s = shown[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(s.text, lines[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(s.speaker, i % 2 + 1) << i;
        EXPECT_NEAR(s.at, kLineAppears[i], kTolerance) << i;
    }
    EXPECT_EQ(game.view->getLineIndex(), 12);
    EXPECT_EQ(game.view->getNumberOfRunningActions(), 0u);  // nothing more is coming
}

// While a line is shown, its speaker, bubble and text lie on screen above everything of the
// other panel.
TEST_P(CallViewPlay, TheTalkingPanelIsWhollyOnScreen) {
    Level2 game(GetParam());
    ASSERT_NE(game.view, nullptr);
    const float w = game.width();
    const float h = game.height();
    const Node* root = director().getRunningScene();
    for (int i : {0, 1, 2, 3}) {
        game.until(kLineAppears[i] + 0.5);
        const int k = i % 2 + 1;
        const Layer* panel = game.view->getPanel(k);
        const Rect label = GameDriver::worldBox(game.view->getLineLabel(k));
        EXPECT_GE(label.getMinX(), 0) << i;
        EXPECT_GE(label.getMinY(), 0) << i;
        EXPECT_LE(label.getMaxX(), w) << i;
        EXPECT_LE(label.getMaxY(), h) << i;
        EXPECT_EQ(topmostAt(root, {label.getMidX(), label.getMidY()}), game.view->getLineLabel(k))
            << i;
        const Rect speaker = GameDriver::worldBox(game.view->getSpeaker(k));
        EXPECT_NEAR(k == 1 ? speaker.getMinX() : speaker.getMaxX(), k == 1 ? 0 : w, 0.01) << i;
        // A grid over the design area, away from the two buttons in the top corners.
        for (float x = 20; x < w; x += w / 8) {
            for (float y = 20; y < h - 120; y += h / 8) {
                const Node* top = topmostAt(root, {x, y});
                ASSERT_NE(top, nullptr) << i << " at " << x << ", " << y;
                EXPECT_TRUE(inside(top, panel)) << i << " at " << x << ", " << y;
            }
        }
    }
}

// Halfway through a slide the two panels lie side by side: each shows its own pictures, and the
// arriving one reaches over the other only as far as its background is wider than the screen.
TEST_P(CallViewPlay, SlidingPanelsLieSideBySide) {
    Level2 game(GetParam());
    ASSERT_NE(game.view, nullptr);
    const float w = game.width();
    const float h = game.height();
    const Node* root = director().getRunningScene();
    const float bgWidth = game.driver.nodeByPicture("Call_1_Bg.png")->getContentSize().width;
    const float reach = std::max(0.0f, (bgWidth - w) / 2);
    for (int i : {1, 2}) {
        game.until(kLineAppears[i] + 0.15);
        const int arriving = i % 2 + 1;
        const float boundary = game.view->getPanel(2)->getPositionX();
        ASSERT_NEAR(boundary, w / 2, w / 10) << i;
        const float panel1Until = boundary - (arriving == 2 ? reach : 0) - 1;
        const float panel2From = boundary + (arriving == 1 ? reach : 0) + 1;
        for (float x = 10; x < w; x += w / 16) {
            for (float y = 20; y < h - 120; y += h / 8) {
                if (x > panel1Until && x < panel2From) {
                    continue;
                }
                const Node* top = topmostAt(root, {x, y});
                ASSERT_NE(top, nullptr);
                EXPECT_TRUE(inside(top, game.view->getPanel(x < boundary ? 1 : 2)))
                    << i << " at " << x << ", " << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, CallViewPlay, ::testing::Values(kTablet, kPhonePortrait),
                         [](const auto& info) {
                             return info.param.width > info.param.height ? "LandscapeTablet"
                                                                         : "PortraitPhone";
                         });

// Next grows at its drawn time, somewhere from 8 to 12 s; before that a tap there does nothing.
TEST(CallView, NextGrowsWithinTheDrawnWindow) {
    std::set<long> delays;
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        Level2 game(kTablet, seed);
        ASSERT_NE(game.view, nullptr);
        Sprite* next = game.view->getNextButton();
        const double drawn = game.view->getNextDelay();
        EXPECT_GE(drawn, 8.0);
        EXPECT_LT(drawn, 12.0);
        delays.insert(std::lround(drawn * 1000));

        if (seed == 1) {
            game.until(5);
            game.driver.tap(GameDriver::worldCentre(next));
            game.driver.wait(1);
            EXPECT_EQ(game.driver.screenName(), "CallView");
            EXPECT_EQ(game.effects("touch.mp3"), 0);
            EXPECT_EQ(game.view->getMenuButton()->getOpacity(), 255);
        }
        while (next->getScale() == 0.0f && game.elapsed() < 13) {
            game.driver.frames(1);
        }
        EXPECT_NEAR(game.elapsed(), drawn, 2 * kFrame) << seed;
    }
    EXPECT_GT(delays.size(), 3u);
}

// Each speaker holds still 3 to 4 s, blinks for 0.1 s, and does so again with the same rhythm.
TEST(CallView, SpeakersBlinkAfterTheirDrawnPause) {
    Level2 game(kTablet, 7);
    ASSERT_NE(game.view, nullptr);
    for (int k = 1; k <= 2; ++k) {
        const int still = game.view->getStillFrames(k);
        EXPECT_GE(still, 30);
        EXPECT_LE(still, 40);
    }
    // Runs of one picture, as (picture, frames), for each speaker.
    std::vector<std::pair<std::string, int>> runs[2];
    while (game.elapsed() < 9) {
        game.driver.frames(1);
        for (int k = 1; k <= 2; ++k) {
            const std::string& now = game.view->getSpeaker(k)->getPicture();
            auto& r = runs[k - 1];
            if (r.empty() || r.back().first != now) {
                r.push_back({now, 0});
            }
            ++r.back().second;
        }
    }
    for (int k = 1; k <= 2; ++k) {
        const std::string still = "Call_" + std::to_string(k) + "_1.png";
        const std::string blink = "Call_" + std::to_string(k) + "_2.png";
        const auto& r = runs[k - 1];
        // still, blink, still, blink, ... (the last run may be cut short)
        ASSERT_GE(r.size(), 4u) << k;
        for (std::size_t i = 0; i + 1 < r.size(); ++i) {
            EXPECT_EQ(r[i].first, i % 2 == 0 ? still : blink) << k << " run " << i;
            const int expected = i % 2 == 0 ? game.view->getStillFrames(k) * 6 : 6;
            EXPECT_NEAR(r[i].second, expected, 1) << k << " run " << i;
        }
    }
}

// Every character of the dialogue, the ellipsis and the typographic apostrophe included, has a
// real glyph in the bubbles' font.
TEST(CallView, DialogueRendersRealGlyphs) {
    Level2 game;
    ASSERT_NE(game.view, nullptr);
    const TextStyle& style = game.view->getLineLabel(1)->getStyle();
    for (const std::string& line : game.view->getLines()) {
        for (char32_t c : decodeUtf8(line)) {
            EXPECT_TRUE(fontHasGlyph(style, c)) << line << " U+" << std::hex << static_cast<int>(c);
        }
    }
    EXPECT_FALSE(game.view->getLineLabel(1)->getImage().empty());
}

}  // namespace
