// What each spa tool does while it is held, and how a step's progress is kept and reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "app/LoadingScreen.h"
#include "engine/events/EventDispatcher.h"
#include "engine/render/Image.h"
#include "tests/scenes/spa/SpaPlay.h"

using namespace engine;
using namespace spatest;

namespace {

// Works the spa tools with a simulated finger and reads the result from the scene's sprites, tags,
// opacities, particle systems and the recorded audio calls. An icon at opacity 255 can be taken,
// at 100 it is dimmed, and at 0 its tool is in use, so a test of a later tool first has to finish
// the earlier ones of that step. Sound checks note a place in the audio log before an action and
// look only at calls after it. Flights back, icon returns and pauses run on the driver's clock,
// which is why waits stand between a release and the checks that follow.
constexpr int kBride = 5;
constexpr int kGroom = 4;

int wetDrops(const SpaScene& view) {
    const auto& d = view.getDrops();
    // Goes by the tag, so a drop that was brushed but not yet rinsed is not counted.
    return static_cast<int>(std::count_if(
        d.begin(), d.end(), [](const Sprite* s) { return s->getTag() == SpaScene::kDropWet; }));
}

bool allWet(const SpaScene& view) {
    return wetDrops(view) == SpaScene::kDrops;
}

// Distance from `p` to the segment a-b.
float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float len2 = ab.dot(ab);
    // Projects the point onto the line and clamps to the ends. With a at (0, 0), b at (60, -30)
    // and p at (30, 0), len2 is 4500 and the dot product 1800, so t is 0.4, the nearest point is
    // (24, -12) and the distance about 13.4. A segment of no length uses t = 0, which avoids
    // dividing by zero and measures to a.
    const float t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0f, 1.0f) : 0.0f;
    return p.distance(a + ab * t);
}

std::vector<double> effectTimes(const Spa& game, const std::string& file, std::size_t from) {
    std::vector<double> times;
    // Calls come in the order they were recorded, so neighbouring times can be subtracted to get
    // the gap between two sounds.
    for (const AudioCall* c : game.driver.effectsPlayed(file, from)) {
        times.push_back(c->time);
    }
    return times;
}

// Whether effect `id` was stopped since audio call `from`.
bool stoppedSince(const Spa& game, unsigned id, std::size_t from) {
    const auto& calls = game.driver.audio().calls();
    // The mark is an index into the whole call log, so it must come from the same game and not lie
    // past the log's end.
    return std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(),
                       [id](const AudioCall& c) { return c.op == "stopEffect" && c.id == id; });
}

// The brush eraser's place beside the finger: 25 inside the held brush's upper-left corner.
Vec2 stampOffset(const Spa& game, int brush) {
    const Size s = game.view->getHeldToolSprite(brush)->getContentSize();
    // Added to the finger's place, this treats the raised finger as the brush's lower-right
    // corner. A brush 200 wide and 300 high gives x = -175 and y = 275 plus the lift.
    return {25 - s.width, s.height - 25 + game.lift()};
}

TEST(SpaBrushTest, StampsEraseTheCopyAlongThePathAndTinyMovesOnlyTestTheSensors) {
    Spa game(kBride);
    const Image& target = game.view->getRenderTarget()->image();
    game.take(0);
    // Picking the brush up shows mask 1 under a copy of the face.
    EXPECT_EQ(game.view->getMasks()[0]->getOpacity(), 255);
    const Vec2 offset = stampOffset(game, 0);
    // Taking the offset away puts the eraser, not the finger, on drop 8; the tag check further
    // down depends on that.
    const Vec2 a = game.view->dropHome(8) - offset;
    game.slideTo(a);
    // A snapshot is needed because target is a reference to the live image, which changes with the
    // next stamps.
    const Image before = target;

    const Vec2 b = a + Vec2{60, -30};
    game.finger = b;
    // A single move of about 67 units, sent straight to the driver. Stamps at the two ends alone
    // would leave the middle uncleared, so this shows that the path between them is filled in.
    game.driver.move(game.world(b));
    const Image after = target;
    int erased = 0, wrongErased = 0, wrongKept = 0;
    for (int j = 0; j < after.height(); ++j) {
        for (int i = 0; i < after.width(); ++i) {
            // Image rows count from the top while scene y grows upwards, so the row is flipped. In
            // an image 100 high, row 0 has its centre at y = 99.5; the halves move from the
            // pixel's corner to its centre.
            const Vec2 centre{i + 0.5f, after.height() - j - 0.5f};
            const float d = segmentDistance(centre, a + offset, b + offset);
            // Pixels within 10 of the path must be cleared and pixels beyond 30 untouched. The
            // band between is left unjudged, as the eraser's edge falls there. Only pixels that
            // were fully opaque before the move count as erased by it.
            if (d <= 10 && before.at(i, j).a == 255) {
                ++erased;
                const Color4B c = after.at(i, j);
                wrongErased += (c.r | c.g | c.b | c.a) != 0 ? 1 : 0;
            } else if (d > 30) {
                wrongKept += after.at(i, j) == before.at(i, j) ? 0 : 1;
            }
        }
    }
    // Keeps the next check from passing on an empty set. A path 67 long and 20 wide with round
    // ends covers about 1650 pixels, so 1000 leaves room for parts that were not opaque.
    EXPECT_GT(erased, 1000);
    EXPECT_EQ(wrongErased, 0) << "pixels on the path not cleared";
    EXPECT_EQ(wrongKept, 0) << "pixels away from the path changed";
    // The stamp rests where the last one was laid, next to the previous point.
    EXPECT_LE(game.view->getBrushStamp()->getPosition().distance(a + offset), 1.0f);
    EXPECT_EQ(game.view->getDrops()[8]->getTag(), SpaScene::kDropBrushed);
    game.release();
    game.driver.wait(0.6);

    // Away from the step and back: sensors reset, the stamp stays where it was.
    game.tapArrow(true);
    game.tapArrow(false);
    ASSERT_EQ(game.view->getDrops()[8]->getTag(), SpaScene::kDropReset);
    game.take(0);
    // Taken after the brush is picked up again, because the step change cleared the copy and the
    // pick-up draws a new one.
    const Image fresh = target;
    game.finger = game.finger + Vec2{1, 0};
    game.driver.move(game.world(game.finger));
    EXPECT_TRUE(target == fresh) << "a move of one unit drew";
    // The stamp still rests by drop 8 from the first stroke. A move too short to draw tests the
    // sensors at that spot all the same, so the drop is tagged again.
    EXPECT_EQ(game.view->getDrops()[8]->getTag(), SpaScene::kDropBrushed);
}

TEST(SpaBrushTest, AnInterruptedBrushingKeepsItsCopyAndGoesOn) {
    Spa game(kGroom);
    const Image& target = game.view->getRenderTarget()->image();
    const std::size_t mark = game.audioMark();
    game.take(0);
    for (int i = 0; i < 6; ++i) {
        game.slideTo(game.fingerFor(0, game.view->dropHome(i)));
    }
    // One rub sound per 1.1 s at most.
    const std::vector<double> rubs = effectTimes(game, "Rub Sound3.mp3", mark);
    // Two sounds are the least that give the loop below a gap to measure.
    ASSERT_GE(rubs.size(), 2u);
    for (std::size_t k = 1; k < rubs.size(); ++k) {
        EXPECT_GE(rubs[k] - rubs[k - 1], 1.1 - scenetest::kTolerance);
    }
    game.release();
    const Image partial = target;
    EXPECT_TRUE(game.view->getDrops()[0]->getTag() == SpaScene::kDropBrushed);

    // The brush flies back; its icon returns just before it lands.
    game.driver.wait(0.45);
    EXPECT_EQ(game.view->getIcon(0)->getOpacity(), 0);
    game.driver.wait(0.1);
    EXPECT_EQ(game.view->getIcon(0)->getOpacity(), 255);
    EXPECT_EQ(game.view->getHeldToolSprite(0)->getPosition(), SpaScene::kParked);

    game.take(0);
    // Without a step change between, the second pick-up has to keep the erased parts; a fresh copy
    // would throw away the player's progress.
    EXPECT_TRUE(target == partial) << "the copy was drawn again";
    EXPECT_EQ(game.view->getMasks()[0]->getOpacity(), 255);
    game.release();
    // The icon has to be back before the brush can be taken again.
    game.driver.wait(0.6);
    ASSERT_TRUE(game.work(0));
    // The whole mask shows; the shower is next.
    EXPECT_TRUE(std::all_of(target.data(), target.data() + target.stride() * target.height(),
                            [](std::uint8_t v) { return v == 0; }));
    EXPECT_EQ(game.view->getIcon(0)->getOpacity(), 100);
    EXPECT_EQ(game.view->getIcon(1)->getOpacity(), 255);
}

// The finished tool's icon comes back after 0.49 s; the step plan dims it 0.6 s after the finish
// and offers the next tool.
TEST(SpaBrushTest, TheFollowUpComesAfterTheIconsReturn) {
    Spa game(kGroom);
    game.take(0);
    bool finished = false;
    // Goes over the drops up to three times. The callback ends a slide on the very move that
    // releases the tool, so the finish time below can be worked out to the frame.
    for (int pass = 0; pass < 3 && !finished; ++pass) {
        for (int i = 0; i < SpaScene::kDrops && !finished; ++i) {
            finished = game.slideTo(game.fingerFor(0, game.view->dropHome(i)),
                                    [&] { return game.toolReleased(); });
        }
    }
    ASSERT_TRUE(finished);
    // The finish came with the last move, one frame ago.
    const double finishedAt = game.driver.time() - scenetest::kFrame;
    game.release();
    // Waits only for what is left up to 0.53 s after the finish, whatever time the release took:
    // if 0.03 s have gone, it waits 0.50 s. That lands between the icon's return at 0.49 s and the
    // plan at 0.6 s; the next 0.1 s passes the second point.
    game.driver.wait(0.53 - (game.driver.time() - finishedAt));
    EXPECT_EQ(game.view->getIcon(0)->getOpacity(), 255);
    EXPECT_EQ(game.view->getIcon(1)->getOpacity(), 100);
    game.driver.wait(0.1);
    EXPECT_EQ(game.view->getIcon(0)->getOpacity(), 100);
    EXPECT_EQ(game.view->getIcon(1)->getOpacity(), 255);
}

TEST(SpaShowerTest, FinishesOnlyWithEveryDropWetWhileTheMaskFadesBySixADrop) {
    Spa game(kBride);
    // The shower stays dimmed until the brushing is finished, and the brushing also leaves the
    // mask showing for the rinse to fade.
    ASSERT_TRUE(game.work(0));
    Sprite* mask = game.view->getMasks()[0];
    ParticleSystem* water = game.view->getWater();
    EXPECT_FALSE(water->isActive());
    const std::size_t mark = game.audioMark();
    game.take(1);
    EXPECT_TRUE(water->isActive());
    const auto loops = game.driver.effectsPlayed("Shower.mp3", mark);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(loops[0]->loop);
    // The id ties the later stop call to this very loop, not to some other sound that was stopped
    // in the meantime.
    const unsigned loopId = loops[0]->id;

    int checks = 0;
    const bool finished = game.work(1, 3, [&] {
        const int wet = wetDrops(*game.view);
        // The finishing call is told apart by the tool's release. Before it at least one drop must
        // be dry; on it, all of them must be wet.
        if (!game.toolReleased()) {
            ++checks;
            EXPECT_LT(wet, SpaScene::kDrops) << "all wet, still rinsing";
            // With 10 drops wet the mask must stand at 195. The finish takes it to 0, so this
            // formula holds only while the tool is still held.
            EXPECT_EQ(mask->getOpacity(), 255 - 6 * wet);
            const Vec2 tool = game.view->getHeldToolSprite(1)->getPosition();
            // The water keeps a fixed place beside the shower head's sprite: with the tool at
            // (400, 300) it must be at (385, 365).
            EXPECT_EQ(water->getPosition(), tool + Vec2(-15, 65));
        } else {
            EXPECT_EQ(wet, SpaScene::kDrops);
        }
    });
    ASSERT_TRUE(finished);
    // Makes sure that the checks made during the rinse really ran many times before the finish.
    EXPECT_GT(checks, 30);
    EXPECT_EQ(mask->getOpacity(), 0);
    EXPECT_FALSE(water->isActive());
    // The looping sound was stopped.
    EXPECT_TRUE(stoppedSince(game, loopId, mark));
    // Wet drops show.
    for (const Sprite* d : game.view->getDrops()) {
        EXPECT_EQ(d->getOpacity(), 255);
    }
    EXPECT_EQ(game.view->getIcon(2)->getOpacity(), 255);
}

TEST(SpaShowerTest, TheRinseAfterTheSlicesEndsNearTheFaceCentre) {
    Spa game(kGroom);
    // Two taps back from step 0 wrap through step 5 to step 4.
    game.tapArrow(false);
    game.tapArrow(false);
    ASSERT_EQ(game.view->getCurrentStep(), 4);
    EXPECT_EQ(game.view->getIcon(12)->getOpacity(), 100);
    // The rinse is offered only once both slices lie on the eyes, so the two must be laid before
    // tool 12 can be taken.
    game.laySlice(10, 0);
    game.laySlice(11, 1);
    EXPECT_EQ(game.view->getIcon(12)->getOpacity(), 255);

    game.take(12);
    const Vec2 centre = game.view->faceCentre();
    // Over the top of the face first, then down to its centre.
    game.slideTo(centre + Vec2{0, 250});
    EXPECT_FALSE(game.toolReleased());
    bool released = false;
    game.slideTo(centre, [&] {
        const bool near = game.finger.distance(centre) < 100;
        released = game.toolReleased();
        // Either cause may end the rinse: the finger closer than 100 to the centre, or every drop
        // wet. At 150 away with dry drops left the tool must stay in the hand; at 99 it must be
        // released.
        EXPECT_EQ(released, near || allWet(*game.view)) << game.finger.x << " " << game.finger.y;
        return released;
    });
    ASSERT_TRUE(released);
    // Some drops are still dry, so it was the nearness to the centre that ended this rinse.
    EXPECT_LT(wetDrops(*game.view), SpaScene::kDrops);
    game.release();
    // The slices leave downwards, the eyes blink again, the drying tool is next.
    game.driver.wait(0.75);
    const Vec2 onEye = game.view->getEyePatches()[0]->getPosition() + Vec2(0, 25);
    // The slices end 1500 below the place where they were laid, which is 25 above the patch's own
    // position.
    EXPECT_EQ(game.view->getHeldToolSprite(10)->getPosition(), onEye - Vec2(0, 1500));
    // The blink is a running action on the open eyes, so a count of zero would mean that they stay
    // as they are.
    EXPECT_GT(game.view->getCharacterLayers()[SpaScene::kOpenEyes]->getNumberOfRunningActions(),
              0u);
    EXPECT_EQ(game.view->getIcon(12)->getOpacity(), 100);
    EXPECT_EQ(game.view->getIcon(13)->getOpacity(), 255);
}

struct DryCase {
    int step;
    // The three tools of such a step have consecutive numbers: brush, shower, drying tool. The
    // test reaches the first two as drier - 2 and drier - 1, so step 1 with drier 5 uses 3, 4 and
    // 5.
    int drier;
    bool dust;  // which dirt it takes away: the dust, else the black dots
};
void PrintTo(const DryCase& c, std::ostream* os) {
    *os << "drying tool " << c.drier;
}

class SpaDryingTest : public ::testing::TestWithParam<DryCase> {};

TEST_P(SpaDryingTest, DryingLowersItsDirtToNothingAndNeverRaisesIt) {
    const DryCase c = GetParam();
    Spa game(kBride);
    for (int k = 0; k < c.step; ++k) {
        game.tapArrow(true);
    }
    Sprite* dirt = c.dust ? game.view->getDust() : game.view->getBlackDots();
    Sprite* other = c.dust ? game.view->getBlackDots() : game.view->getDust();
    // The second round begins with the dirt already at 0. It shows that repeating the step neither
    // brings the dirt back nor takes it below nothing.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(game.work(c.drier - 2));
        ASSERT_TRUE(game.work(c.drier - 1));
        const int start = dirt->getOpacity();
        EXPECT_EQ(start, round == 0 ? 255 : 0);
        int last = start;
        ASSERT_TRUE(game.work(c.drier, 4, [&] {
            const auto& d = game.view->getDrops();
            // The rinse left the drops at opacity 255, so here a drop at 0 is one that has been
            // dried.
            const int dried = static_cast<int>(std::count_if(
                d.begin(), d.end(), [](const Sprite* s) { return s->getOpacity() == 0; }));
            const int now = dirt->getOpacity();
            EXPECT_LE(now, last);
            EXPECT_GE(now, 0);
            if (!game.toolReleased()) {
                // Each dried drop takes 2 off: after 20 drops the first round stands at 215, and
                // the second stays at 0. The finishing move is left out because it takes the dirt
                // straight to 0, whatever the drop count gives.
                EXPECT_EQ(now, std::max(0, start - 2 * dried));
            }
            // Each drying tool may lower only its own dirt; the other kind has to stay at full
            // opacity throughout.
            EXPECT_EQ(other->getOpacity(), 255);
            last = now;
        }));
        EXPECT_EQ(dirt->getOpacity(), 0);
        EXPECT_TRUE(c.dust ? game.view->getMarks().dried0 : game.view->getMarks().dried1);
        // The brush is offered again: the step can be done once more.
        EXPECT_EQ(game.view->getIcon(c.drier)->getOpacity(), 100);
        EXPECT_EQ(game.view->getIcon(c.drier - 2)->getOpacity(), 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Driers, SpaDryingTest,
                         ::testing::Values(DryCase{0, 2, true}, DryCase{1, 5, false}),
                         [](const auto& info) {
                             return std::string(info.param.dust ? "Dust" : "BlackDots");
                         });

struct HoldCase {
    int tool;
    int step;
    const char* loop;
    // Pointers to members let one test body serve all the held tools: this one picks the particle
    // system and the next the mark to watch.
    ParticleSystem* (SpaScene::*particles)() const;
    bool SpaScene::Marks::*mark;
    const char* name;
};
void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.name;
}

class SpaHoldTest : public ::testing::TestWithParam<HoldCase> {};

TEST_P(SpaHoldTest, FiveSecondsOnTheFaceWithoutALiftOrALeaveGiveTheMark) {
    const HoldCase c = GetParam();
    Spa game(kGroom);
    // Step 2 is two taps forward from step 0, the second one below; step 5 is a single tap back
    // over the wrap.
    game.tapArrow(c.step == 2);
    if (c.step == 2) {
        game.tapArrow(true);
    }
    ASSERT_EQ(game.view->getCurrentStep(), c.step);
    ParticleSystem* particles = (game.view->*c.particles)();
    const std::size_t mark = game.audioMark();

    // Lifted after 4.8 s: nothing.
    game.take(c.tool);
    EXPECT_TRUE(particles->isActive());
    const auto loops = game.driver.effectsPlayed(c.loop, mark);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(loops[0]->loop);
    const unsigned loopId = loops[0]->id;
    // Straight onto the face, in one move.
    game.slideTo(game.fingerFor(c.tool, game.view->faceCentre()), {}, 1000);
    // Stays just under the 5 s that earn the mark, with room for the frames the slide itself
    // takes.
    game.driver.wait(4.8);
    game.release();
    EXPECT_FALSE(particles->isActive());
    EXPECT_TRUE(stoppedSince(game, loopId, mark));
    // Longer than a whole hold, so a timer that went on running after the lift would show up as a
    // mark.
    game.driver.wait(5.5);
    EXPECT_FALSE(game.view->getMarks().*c.mark);

    // Off the face after 3 s and back: the 5 s start again.
    game.take(c.tool);
    game.slideTo(game.fingerFor(c.tool, game.view->faceCentre()), {}, 1000);
    game.driver.wait(3);
    // This point is off the face, but the finger stays down. Only the leaving may start the time
    // again here, not a lift.
    game.slideTo({900, 300}, {}, 1000);
    game.driver.wait(1);
    game.slideTo(game.fingerFor(c.tool, game.view->faceCentre()), {}, 1000);
    game.driver.wait(4.8);
    // The tool has now spent 7.8 s on the face in all, 3 before leaving and 4.8 after. No mark yet
    // means that separate stays are not added up.
    EXPECT_FALSE(game.view->getMarks().*c.mark);
    EXPECT_FALSE(game.toolReleased());
    // Brings the second stay to about 5.1 s, just past the limit.
    game.driver.wait(0.3);
    EXPECT_TRUE(game.view->getMarks().*c.mark);
    EXPECT_TRUE(game.toolReleased());
    EXPECT_FALSE(particles->isActive());
    game.release();
}

// The powder and the shiner share a step and a sound file, so their particle systems and marks are
// what tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Tools, SpaHoldTest,
    ::testing::Values(HoldCase{6, 2, "blower.mp3", &SpaScene::getSteam, &SpaScene::Marks::steamed,
                               "Steamer"},
                      HoldCase{14, 5, "View Complate Particle.mp3", &SpaScene::getPinkLight,
                               &SpaScene::Marks::powdered, "Powder"},
                      HoldCase{15, 5, "View Complate Particle.mp3", &SpaScene::getYellowLight,
                               &SpaScene::Marks::shined, "Shiner"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpaCucumberTest, TheSecondSliceOnlyGoesOnTheFreeEye) {
    Spa game(kBride);
    game.tapArrow(false);
    game.tapArrow(false);
    const auto& patches = game.view->getEyePatches();
    const auto& layers = game.view->getCharacterLayers();
    const std::size_t mark = game.audioMark();
    game.laySlice(10, 0);
    EXPECT_EQ(game.effects("Color fill tap.mp3", mark), 1);
    // The patch's tag records that the eye is taken; the second slice is turned away because of
    // it.
    EXPECT_EQ(patches[0]->getTag(), SpaScene::kSliceOnEye);
    EXPECT_EQ(game.view->getHeldToolSprite(10)->getPosition(),
              patches[0]->getPosition() + Vec2(0, 25));
    // Eyes closed under the slice.
    EXPECT_EQ(layers[SpaScene::kOpenEyes]->getOpacity(), 0);
    EXPECT_EQ(layers[SpaScene::kClosedEyes]->getOpacity(), 255);
    EXPECT_EQ(game.view->getIcon(10)->getOpacity(), 0);

    game.take(11);
    // Over the taken eye the slice must neither settle nor drop out of the hand, and the rinse
    // must stay dimmed, as one slice is not enough.
    game.slideTo(game.fingerFor(11, patches[0]->getPosition()));
    EXPECT_EQ(game.view->getHeldTool(), 11);
    EXPECT_EQ(game.view->getIcon(12)->getOpacity(), 100);
    game.slideTo(game.fingerFor(11, patches[1]->getPosition()));
    // Reaching the free eye lays the slice at once, while the finger is still down.
    EXPECT_TRUE(game.toolReleased());
    EXPECT_EQ(game.view->getHeldToolSprite(11)->getPosition(),
              patches[1]->getPosition() + Vec2(0, 25));
    // Both laid: the dark patches are gone and the rinse is next.
    for (const Sprite* p : patches) {
        // With the second slice both patches change from taken to cleared together, the first
        // eye's included.
        EXPECT_EQ(p->getTag(), SpaScene::kPatchCleared);
        EXPECT_EQ(p->getOpacity(), 0);
    }
    EXPECT_EQ(game.view->getIcon(12)->getOpacity(), 255);
    game.release();
    // Long enough for a flight back, which would have taken the slice to its parked place.
    game.driver.wait(1.1);
    // The slices stay on the eyes after the finger lifts.
    EXPECT_EQ(game.view->getHeldToolSprite(11)->getPosition(),
              patches[1]->getPosition() + Vec2(0, 25));
}

TEST(SpaStepTest, AStepChangeResetsTheStepButKeepsMarksAndClearedDirt) {
    Spa game(kBride);
    const Image& target = game.view->getRenderTarget()->image();
    // Reads the live render target at each call, so the same check can be used after any later
    // change.
    const auto clear = [&] {
        return std::all_of(target.data(), target.data() + target.stride() * target.height(),
                           [](std::uint8_t v) { return v == 0; });
    };
    // Half a brushing, then away.
    game.take(0);
    for (int i = 0; i < 4; ++i) {
        game.slideTo(game.fingerFor(0, game.view->dropHome(i)));
    }
    game.release();
    game.driver.wait(0.6);
    game.tapArrow(true);
    EXPECT_EQ(game.view->getCurrentStep(), 1);
    EXPECT_EQ(game.view->getMasks()[0]->getOpacity(), 0);
    EXPECT_TRUE(clear());
    for (const Sprite* d : game.view->getDrops()) {
        EXPECT_EQ(d->getTag(), SpaScene::kDropReset);
        EXPECT_EQ(d->getOpacity(), 0);
    }
    // Another step's tools are hidden by scale, while opacity tells whether a tool of the current
    // step can be used. The two are checked separately for that reason.
    EXPECT_EQ(game.view->getIcon(0)->getScale(), 0.0f);
    EXPECT_EQ(game.view->getIcon(3)->getScale(), 1.0f);
    EXPECT_EQ(game.view->getIcon(3)->getOpacity(), 255);
    EXPECT_EQ(game.view->getBowl(0)->getScale(), 0.0f);
    EXPECT_EQ(game.view->getBowl(1)->getScale(), 1.0f);

    // Step 0 done, away and back: dust and mark stay; the brush is offered again.
    game.tapArrow(false);
    EXPECT_EQ(game.view->getIcon(0)->getOpacity(), 255);
    EXPECT_EQ(game.view->getIcon(1)->getOpacity(), 100);
    game.playStep(0);
    ASSERT_TRUE(game.view->getMarks().dried0);
    game.tapArrow(true);
    game.tapArrow(false);
    EXPECT_TRUE(game.view->getMarks().dried0);
    EXPECT_EQ(game.view->getDust()->getOpacity(), 0);
    // The mark and the cleared dust outlast the step change, but the tools' order starts over:
    // brush offered, the rest dimmed.
    EXPECT_EQ(game.view->getIcon(0)->getOpacity(), 255);
    EXPECT_EQ(game.view->getIcon(2)->getOpacity(), 100);

    // One slice on an eye, then away: it leaves, the eye is free again; both are offered later.
    game.tapArrow(false);
    game.tapArrow(false);
    ASSERT_EQ(game.view->getCurrentStep(), 4);
    // Slice 10 goes on the second eye here, so that the other slice can be tried on that same eye
    // after the step change.
    game.laySlice(10, 1);
    game.tapArrow(true);
    EXPECT_EQ(game.view->getHeldToolSprite(10)->getPosition(), SpaScene::kParked);
    EXPECT_EQ(game.view->getEyePatches()[1]->getTag(), SpaScene::kPatchFree);
    EXPECT_GT(game.view->getCharacterLayers()[SpaScene::kOpenEyes]->getNumberOfRunningActions(),
              0u);
    game.tapArrow(false);
    EXPECT_EQ(game.view->getIcon(10)->getOpacity(), 255);
    EXPECT_EQ(game.view->getIcon(11)->getOpacity(), 255);
    // This works only if the step change really freed the eye; a tag left over from slice 10 would
    // turn slice 11 away.
    game.laySlice(11, 1);
    EXPECT_EQ(game.view->getEyePatches()[1]->getTag(), SpaScene::kSliceOnEye);
}

struct ArrowCase {
    int from;
    bool next;
    int to;
};
void PrintTo(const ArrowCase& c, std::ostream* os) {
    *os << (c.next ? "next" : "previous") << " from step " << c.from;
}

class SpaArrowTest : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(SpaArrowTest, ArrowsWrapAround) {
    const ArrowCase c = GetParam();
    Spa game(kGroom);
    while (game.view->getCurrentStep() != c.from) {
        game.tapArrow(true);
    }
    const std::size_t mark = game.audioMark();
    Sprite* arrow = c.next ? game.view->getNextArrow() : game.view->getPreviousArrow();
    // Taps the arrow directly, because the checks below look at the arrow's scale and the touch
    // pause at set times after the tap.
    game.tap(arrow);
    EXPECT_EQ(game.view->getCurrentStep(), c.to);
    EXPECT_EQ(game.effects("touch.mp3", mark), 1);
    // The tap took two frames.
    game.driver.wait(0.2 - 2 * scenetest::kFrame);
    EXPECT_NEAR(arrow->getScale(), 1.1f, 0.01f);
    // Touch is off for 1 s after a step change.
    EXPECT_FALSE(eventDispatcher().isEnabled());
    // 0.2 s and 0.85 s make 1.05 s since the tap, just past the 1 s pause.
    game.driver.wait(0.85);
    EXPECT_TRUE(eventDispatcher().isEnabled());
    EXPECT_EQ(arrow->getScale(), 1.0f);
}

// Covers the wrap at both ends and one plain move each way from the middle.
INSTANTIATE_TEST_SUITE_P(Steps, SpaArrowTest,
                         ::testing::Values(ArrowCase{0, false, 5}, ArrowCase{5, true, 0},
                                           ArrowCase{2, true, 3}, ArrowCase{2, false, 1}));

TEST(SpaPanelTest, DimmedInUseAndHiddenIconsDoNotReact) {
    Spa game(kBride);
    // A tool that is picked up plays the tap sound, so its absence shows that the icon did not
    // react. The wait gives any tool taken by mistake time to fly back before the next try.
    const auto tryTake = [&](int t) {
        const std::size_t mark = game.audioMark();
        game.take(t);
        game.release();
        game.driver.wait(0.6);
        EXPECT_EQ(game.effects("Tap Button.mp3", mark), 0) << "tool " << t;
        EXPECT_TRUE(game.toolReleased());
    };
    tryTake(1);  // the shower before the brush: dimmed
    tryTake(2);
    EXPECT_EQ(game.view->getIcon(1)->getOpacity(), 100);
    EXPECT_EQ(game.view->getIcon(6)->getScale(), 0.0f);
    tryTake(6);  // another step's tool, hidden
    game.tapArrow(false);
    game.tapArrow(false);
    game.laySlice(10, 0);
    // Its icon is at opacity 0 while the slice lies on the eye, so the tap must leave both the
    // slice and the patch's tag alone.
    tryTake(10);  // the slice on the eye
    EXPECT_EQ(game.view->getEyePatches()[0]->getTag(), SpaScene::kSliceOnEye);
}

TEST(SpaPanelTest, ParticleSystemsWaitStoppedWithTheWaterSettings) {
    Spa game(kBride);
    const ParticleConfig& w = game.view->getWater()->emitter().config();
    EXPECT_EQ(w.startSize, 10);
    EXPECT_EQ(w.angleVar, 70);
    EXPECT_EQ(w.speedVar, 100);
    EXPECT_EQ(w.gravity, Vec2(-500, -500));
    EXPECT_EQ(w.posVar, Vec2(20, 20));
    struct System {
        const ParticleSystem* system;
        const char* description;
        int z;
    };
    // The descriptions all differ, so a getter that returned another one's system would fail on
    // the name.
    for (const System& s : {System{game.view->getWater(), "water1.plist", 11},
                            System{game.view->getSteam(), "steam.plist", 11},
                            System{game.view->getYellowLight(), "yellowlight1.plist", 9},
                            System{game.view->getPinkLight(), "pinklight1.plist", 9}}) {
        EXPECT_EQ(s.system->getDescription(), s.description);
        EXPECT_EQ(s.system->getLocalZOrder(), s.z);
        // Found and read: a missing description gives an emitter without room for particles.
        EXPECT_GT(s.system->emitter().capacity(), 0u) << s.description;
        EXPECT_FALSE(s.system->isActive()) << s.description;
        EXPECT_EQ(s.system->getParticleCount(), 0u) << s.description;
    }
}

TEST(SpaEyesTest, TheEyesStayOpenForThreeAndAHalfSecondsAndCloseForAFifth) {
    Spa game(kGroom);
    const Sprite* open = game.view->getCharacterLayers()[SpaScene::kOpenEyes];
    const Sprite* closed = game.view->getCharacterLayers()[SpaScene::kClosedEyes];
    // The blink started with the scene; find the next closing.
    while (open->getOpacity() == 255) {
        game.driver.frames(1);
    }
    EXPECT_EQ(closed->getOpacity(), 255);
    const double closedAt = game.driver.time();
    while (open->getOpacity() == 0) {
        game.driver.frames(1);
    }
    EXPECT_NEAR(game.driver.time() - closedAt, 0.2, scenetest::kTolerance);
    EXPECT_EQ(closed->getOpacity(), 0);
    const double openedAt = game.driver.time();
    while (open->getOpacity() == 255) {
        game.driver.frames(1);
    }
    EXPECT_NEAR(game.driver.time() - openedAt, 3.5, scenetest::kTolerance);
}

// Each block ends its own game before the next one is built, so only one scene lives at a time.
// The groom's Next has no size yet and the tap must leave the scene where it is; the bride's must
// lead from level 5 to loading level 6.
TEST(SpaNextTest, TheGroomsNextCannotBeHitBeforeTheCueTheBridesLeavesAtOnce) {
    {
        Spa game(kGroom);
        game.tap(game.view->getNextButton());
        game.driver.wait(0.6);
        EXPECT_EQ(game.driver.screenName(), "ManSpaView");
        EXPECT_EQ(game.view->getMenuButton()->getOpacity(), 255);
    }
    {
        Spa game(kBride);
        game.tap(game.view->getNextButton());
        game.driver.wait(0.5);
        auto* loading = game.driver.screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr) << game.driver.screenName();
        EXPECT_EQ(loading->getLevel(), 6);
        EXPECT_EQ(whichLevel, 6);
        EXPECT_TRUE(loading->getAdFlag());
    }
}

// One finger holds a tool while another takes an arrow: the tool goes back, and once the finger
// lifts (during the pause) the scene takes tools again.
TEST(SpaTwoFingersTest, AnArrowTakenWhileAToolIsHeldLeavesTheSceneResponsive) {
    Spa game(kBride);
    // The second argument is the finger: finger 0 holds the brush, and finger 1 taps the arrow
    // below.
    game.take(0, 0);
    game.slideTo(game.fingerFor(0, game.view->dropHome(3)));
    game.driver.down(GameDriver::worldCentre(game.view->getNextArrow()), 1);
    game.driver.up(GameDriver::worldCentre(game.view->getNextArrow()), 1);
    EXPECT_EQ(game.view->getCurrentStep(), 1);
    EXPECT_TRUE(game.toolReleased());
    // Finger 0 lifts while touch is still off after the step change. The scene has to let go of
    // the tool without relying on this lift.
    game.driver.up(game.world(game.finger), 0);
    game.driver.wait(1.1);
    EXPECT_TRUE(eventDispatcher().isEnabled());
    EXPECT_EQ(game.view->getHeldToolSprite(0)->getPosition(), SpaScene::kParked);
    // Taking a tool of the new step shows that no held tool was left behind to block it.
    game.take(3);
    EXPECT_EQ(game.view->getHeldTool(), 3);
    game.release();
    game.driver.wait(0.6);
    ASSERT_TRUE(game.work(3));
    EXPECT_EQ(game.view->getIcon(4)->getOpacity(), 255);
}

// A second finger on Menu or Next stops the held tool's looping sound at that tap, not when the
// scene leaves half a second later.
TEST(SpaTwoFingersTest, MenuOrNextTakenWhileAToolIsHeldStopsItsSoundAtOnceAndLeaves) {
    for (const bool menu : {true, false}) {
        SCOPED_TRACE(menu ? "Menu" : "Next");
        // The groom's Next waits for the cue; the bride's shows from the start.
        Spa game(menu ? kGroom : kBride);
        const char* loop = menu ? "blower.mp3" : "Shower.mp3";
        std::size_t mark = game.audioMark();
        if (menu) {
            game.tapArrow(true);
            game.tapArrow(true);
            // The mark is moved past the arrow taps, so that only sounds from the pick-up on are
            // searched.
            mark = game.audioMark();
            game.take(6, 0);
        } else {
            // The shower can be taken only after the brush is done; the steamer in the other
            // branch needs nothing before it.
            ASSERT_TRUE(game.work(0));
            mark = game.audioMark();
            game.take(1, 0);
        }
        const auto loops = game.driver.effectsPlayed(loop, mark);
        ASSERT_EQ(loops.size(), 1u);
        const unsigned loopId = loops[0]->id;
        const Sprite* button = menu ? game.view->getMenuButton() : game.view->getNextButton();
        // Only the press is sent before the sound is checked, so the loop must stop on touch down
        // and not on the lift.
        game.driver.down(GameDriver::worldCentre(button), 1);
        EXPECT_TRUE(stoppedSince(game, loopId, mark));
        game.driver.up(GameDriver::worldCentre(button), 1);
        game.driver.wait(0.5);
        auto* loading = game.driver.screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr) << game.driver.screenName();
        EXPECT_EQ(loading->getLevel(), menu ? 20 : 6);
        // Finger 0 has been down since it took the tool and lifts only now, on the loading screen.
        // The late lift must not disturb the change to the next screen or leave touch switched
        // off.
        game.driver.up({0, 0}, 0);
        game.driver.wait(2);
        EXPECT_EQ(game.driver.screenName(), menu ? "LevelScreen" : "HaldiMaking");
        EXPECT_TRUE(eventDispatcher().isEnabled());
    }
}

}  // namespace
