// Both spas played to the end as a player plays them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/LoadingScreen.h"
#include "scenes/spa/ManSpaView.h"
#include "scenes/spa/SpaView.h"
#include "tests/scenes/spa/SpaPlay.h"

using namespace engine;
using namespace spatest;

namespace {

// Plays a spa level from its opening to the Next button, once for each level, window and step
// order in the table at the end. Each run walks to a step with the arrows, plays it, and checks
// that the completion cue comes with the last step and no sooner. It then checks the cleared dirt,
// uses a tool once more, and leaves through Next to the loading screen. The step list has to name
// each of the six steps, since the cue is expected exactly at its last entry.
struct PlayCase {
    int level;
    Size window;
    std::vector<int> steps;  // the order the steps are played in
};
void PrintTo(const PlayCase& c, std::ostream* os) {
    *os << "level " << c.level << ", steps";
    for (int s : c.steps) {
        *os << ' ' << s;
    }
}

class SpaPlayTest : public ::testing::TestWithParam<PlayCase> {};

// Steps every arrow tap away from `from` to `to`, the short way round.
void goToStep(Spa& game, int to) {
    while (game.view->getCurrentStep() != to) {
        // Adding 6 keeps the remainder from going negative. From step 1 to step 5 it gives 4, so
        // two taps on the previous arrow do it; from 5 to 0 it gives 1, a single tap on next. A
        // distance of 3 is the same both ways and goes forward.
        const int forward = (to - game.view->getCurrentStep() + 6) % 6;
        game.tapArrow(forward <= 3);
    }
}

TEST_P(SpaPlayTest, EveryStepDoneCompletesOnceAndNextGoesOnWithAnAd) {
    const PlayCase& c = GetParam();
    Spa game(c.level, c.window);
    ASSERT_NE(game.view, nullptr);
    EXPECT_STREQ(game.view->className(), c.level == 4 ? "ManSpaView" : "SpaView");
    Sprite* next = game.view->getNextButton();
    // The groom's Next has no size until the cue, while the bride's can be used from the start.
    EXPECT_EQ(next->getScale(), c.level == 4 ? 0.0f : 1.0f);

    for (std::size_t k = 0; k < c.steps.size(); ++k) {
        goToStep(game, c.steps[k]);
        game.playStep(c.steps[k]);
        SCOPED_TRACE("step " + std::to_string(c.steps[k]));
        // The cue waits for the last of the seven marks.
        const bool last = k + 1 == c.steps.size();
        EXPECT_EQ(game.view->getMarks().cueDone, last);
        EXPECT_EQ(game.cueSounds(), last ? 2 : 0);
    }
    const SpaScene::Marks& m = game.view->getMarks();
    EXPECT_TRUE(m.dried0 && m.dried1 && m.steamed && m.dried3 && m.dried4 && m.powdered &&
                m.shined);
    EXPECT_EQ(GameDriver::particleSystems(game.view, "longstar.plist"), 2);
    // The dirt is gone.
    EXPECT_EQ(game.view->getDust()->getOpacity(), 0);
    EXPECT_EQ(game.view->getBlackDots()->getOpacity(), 0);
    for (const Sprite* patch : game.view->getEyePatches()) {
        EXPECT_EQ(patch->getOpacity(), 0);
    }

    // Next pulses between 0.8 and 1.0.
    EXPECT_GT(next->getNumberOfRunningActions(), 0u);
    // The small margin allows for float rounding at the low end of the pulse.
    EXPECT_GE(next->getScale(), 0.8f - 1e-3f);

    // The tools can still be used; the cue does not come again.
    game.tapArrow(true);
    game.playStep(game.view->getCurrentStep());
    EXPECT_EQ(game.cueSounds(), 2);

    game.tap(next);
    game.driver.wait(0.5);
    auto* loading = game.driver.screenAs<LoadingScreen>();
    ASSERT_NE(loading, nullptr) << game.driver.screenName();
    EXPECT_EQ(whichLevel, c.level + 1);
    EXPECT_EQ(loading->getLevel(), c.level + 1);
    EXPECT_TRUE(loading->getAdFlag());
}

INSTANTIATE_TEST_SUITE_P(
    Spas, SpaPlayTest,
    ::testing::Values(PlayCase{4, scenetest::kTablet, {0, 1, 2, 3, 4, 5}},
                      PlayCase{4, scenetest::kPhonePortrait, {0, 1, 2, 3, 4, 5}},
                      PlayCase{5, scenetest::kTablet, {5, 4, 3, 2, 1, 0}},
                      PlayCase{5, scenetest::kPhonePortrait, {2, 5, 0, 4, 1, 3}}),
    [](const auto& info) {
        // The three parts together keep the names distinct, which gtest requires. The order part
        // looks only at the first step, so a list that begins with 0 is named InOrder.
        return std::string(info.param.level == 4 ? "Groom" : "Bride") +
               (info.param.window.width > info.param.window.height ? "LandscapeTablet"
                                                                   : "PortraitPhone") +
               (info.param.steps.front() == 0 ? "InOrder" : "OutOfOrder");
    });

}  // namespace
