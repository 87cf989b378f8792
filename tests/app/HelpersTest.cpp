// The shared scene helpers: sprites, backgrounds, sounds, particles and the tap pulse.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/SceneHelpers.h"
#include "engine/core/Random.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "tests/support/ShellTestSupport.h"

using namespace engine;
using namespace shelltest;

namespace {

// The particle systems among `parent`'s children that are not in `before`.
std::vector<ParticleSystem*> newParticles(Node* parent, const std::vector<Node*>& before) {
    std::vector<ParticleSystem*> out;
    for (const auto& child : parent->getChildren()) {
        // Children are matched by address alone, so `before` has to be taken from the same parent
        // just ahead of the call under test.
        if (std::find(before.begin(), before.end(), child.get()) == before.end()) {
            if (auto* p = dynamic_cast<ParticleSystem*>(child.get())) {
                out.push_back(p);
            }
        }
    }
    return out;
}

// Takes a snapshot of the children as plain pointers that own nothing. Callers use it as the
// `before` list for newParticles(), so it has to be taken before the code that adds nodes.
std::vector<Node*> childrenOf(Node* parent) {
    std::vector<Node*> out;
    for (const auto& child : parent->getChildren()) {
        out.push_back(child.get());
    }
    return out;
}

// Keeps the started effects, in call order, and drops the other operations in the log. The entries
// are copies, so the result outlives a later clear() of the log.
std::vector<AudioCall> effectCalls(const GameDriver& driver) {
    std::vector<AudioCall> out;
    for (const AudioCall& c : driver.audio().calls()) {
        if (c.op == "playEffect") {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

TEST(HelpersTest, CreateSpriteAddsPlacesAndScalesAndAnEmptyNameGivesAnEmptySprite) {
    GameDriver driver;
    Node* parent = driver.screen();
    // The two scales differ, so swapped axes would show up in the checks below.
    Sprite* dot = createSprite(parent, "LoadingTextDot.png", {40, 50}, 7, 2.0f, 0.5f);
    EXPECT_EQ(dot->getParent(), parent);
    EXPECT_EQ(dot->getPicture(), "LoadingTextDot.png");
    EXPECT_EQ(dot->getLocalZOrder(), 7);
    EXPECT_EQ(dot->getPosition(), Vec2(40, 50));
    EXPECT_EQ(dot->getScaleX(), 2.0f);
    EXPECT_EQ(dot->getScaleY(), 0.5f);
    // The content size is that of the picture before scaling: 12 wide, although the sprite is
    // drawn at twice its width.
    EXPECT_EQ(dot->getContentSize().width, 12);

    // An empty name still has to give a usable node: attached to the parent, placed and scaled
    // like any other, but without a picture and with zero width. The horizontal scale of 0 must
    // also come through as given.
    Sprite* empty = createSprite(parent, "", {1, 2}, 3, 0.0f, 1.0f);
    EXPECT_EQ(empty->getParent(), parent);
    EXPECT_EQ(empty->getPicture(), "");
    EXPECT_EQ(empty->getContentSize().width, 0);
    EXPECT_EQ(empty->getPosition(), Vec2(1, 2));
    EXPECT_EQ(empty->getScaleX(), 0.0f);
}

// The copies touch the main picture: at its sides in landscape, above and below in portrait,
// mirrored across the shared edge, and scaled with it.
TEST(HelpersTest, CreateSpriteBGMirrorsCopiesBesideTheMainPictureByOrientation) {
    for (bool landscape : {true, false}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        GameDriver driver(landscape ? windowOf(1024, 768) : windowOf(768, 1024));
        // 200 x 60: not square, so the two axes cannot be mixed up.
        Sprite* main =
            createSpriteBG(driver.screen(), "LoadingText.png", {300, 400}, 4, 2.0f, 1.5f);
        EXPECT_EQ(main->getLocalZOrder(), 4);
        EXPECT_EQ(main->getScaleX(), 2.0f);
        // This has to be an ASSERT: the code below indexes copies[0] and copies[1].
        ASSERT_EQ(main->getChildrenCount(), 2u);
        const Rect box = GameDriver::worldBox(main);
        std::vector<Rect> copies;
        for (const auto& child : main->getChildren()) {
            auto* copy = dynamic_cast<Sprite*>(child.get());
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->getPicture(), "LoadingText.png");
            EXPECT_EQ(copy->getLocalZOrder(), 0);
            // The copies are children of the main picture, so its 2.0 and 1.5 reach them through
            // the parent's transform. A scale of their own would be applied on top of that.
            EXPECT_EQ(copy->getScaleX(), 1.0f);
            EXPECT_EQ(copy->getScaleY(), 1.0f);
            // The flip is along the axis on which the copies sit: horizontal beside the picture,
            // vertical above and below it. That makes the image continue across the shared edge.
            EXPECT_EQ(copy->isFlippedX(), landscape);
            EXPECT_EQ(copy->isFlippedY(), !landscape);
            copies.push_back(GameDriver::worldBox(copy));
        }
        // The order of the children is left open, so the copies are sorted by position. They agree
        // in one coordinate, so the sum orders them by the other: smaller x first in landscape,
        // smaller y first in portrait.
        std::sort(copies.begin(), copies.end(), [](const Rect& a, const Rect& b) {
            return a.getMinX() + a.getMinY() < b.getMinX() + b.getMinY();
        });
        for (const Rect& r : copies) {
            EXPECT_NEAR(r.size.width, box.size.width, 1e-3);
            EXPECT_NEAR(r.size.height, box.size.height, 1e-3);
        }
        // The sizes are already known to match, so one touching edge plus one aligned edge fixes
        // the whole position of each copy.
        if (landscape) {
            EXPECT_NEAR(copies[0].getMaxX(), box.getMinX(), 1e-3);
            EXPECT_NEAR(copies[1].getMinX(), box.getMaxX(), 1e-3);
            EXPECT_NEAR(copies[0].getMinY(), box.getMinY(), 1e-3);
            EXPECT_NEAR(copies[1].getMinY(), box.getMinY(), 1e-3);
        } else {
            EXPECT_NEAR(copies[0].getMaxY(), box.getMinY(), 1e-3);
            EXPECT_NEAR(copies[1].getMinY(), box.getMaxY(), 1e-3);
            EXPECT_NEAR(copies[0].getMinX(), box.getMinX(), 1e-3);
            EXPECT_NEAR(copies[1].getMinX(), box.getMinX(), 1e-3);
        }
    }
}

TEST(HelpersTest, TapEffectPulsesBothAxesFromTheHorizontalScaleInPointFourSeconds) {
    struct Case {
        float scaleX;
        float scaleY;
    };
    // The unequal cases show that the vertical scale is not kept. From (0.5, 0.8) both axes peak
    // at 0.6 and settle at 0.5, and from (1.0, 0.0) both peak at 1.1 and settle at 1.0.
    for (const Case& c : {Case{0.5f, 0.5f}, Case{0.5f, 0.8f}, Case{1.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.scaleX << ", " << c.scaleY);
        GameDriver driver;
        Sprite* button =
            createSprite(driver.screen(), "Setting_Menu.png", {100, 100}, 0, c.scaleX, c.scaleY);
        TapEffect(button);
        driver.frames(12);  // 0.2 s: at the top of the pulse
        EXPECT_NEAR(button->getScaleX(), c.scaleX + 0.1f, 1e-3);
        EXPECT_NEAR(button->getScaleY(), c.scaleX + 0.1f, 1e-3);
        // One action drives both axes, and by 0.4 s it has removed itself, so nothing goes on
        // changing the scale.
        EXPECT_EQ(button->getNumberOfRunningActions(), 1u);
        driver.frames(12);  // 0.4 s: done
        EXPECT_NEAR(button->getScaleX(), c.scaleX, 1e-4);
        EXPECT_NEAR(button->getScaleY(), c.scaleX, 1e-4);
        EXPECT_EQ(button->getNumberOfRunningActions(), 0u);
    }
}

TEST(HelpersTest, PlaySFXCutsTheEffectItStartedBeforeAndAnEmptyNameOnlyStops) {
    GameDriver driver;
    playSFX("Sparkle 1.mp3");
    // SFX holds the id of the latest exclusive effect and the next playSFX() overwrites it, so the
    // id is copied here to compare with the later stop.
    const unsigned first = SFX;
    EXPECT_NE(first, 0u);
    driver.audio().clear();

    playSound("Sparkle 2.mp3");  // not an exclusive effect: never stopped by playSFX
    const unsigned other = driver.audio().calls().back().id;
    playSFX("Sparkle 3.mp3");
    const unsigned second = SFX;
    // With an empty name there is nothing to start, so the log gains one stop and no play.
    playSFX("");
    const auto& calls = driver.audio().calls();
    // After the clear() the log must read: play "Sparkle 2", stop the first effect, play "Sparkle
    // 3", stop that one. The stop comes before the new play, and `other` is not the target of
    // either stop.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, "playEffect");
    EXPECT_EQ(calls[1].op, "stopEffect");
    EXPECT_EQ(calls[1].id, first);
    EXPECT_EQ(calls[2].op, "playEffect");
    EXPECT_EQ(calls[2].file, "Sparkle 3.mp3");
    EXPECT_FALSE(calls[2].loop);
    EXPECT_EQ(calls[2].id, second);
    EXPECT_NE(second, other);
    EXPECT_EQ(calls[3].op, "stopEffect");
    EXPECT_EQ(calls[3].id, second);
}

TEST(HelpersTest, PlaySoundAndTheTapSoundsPlayOnceAndNeverStopAnything) {
    GameDriver driver;
    // Leaves an exclusive effect started, so that a stray stop in the calls below would have a
    // target and appear as a fourth log entry.
    playSFX("Sparkle 4.mp3");
    driver.audio().clear();
    playSound("View Complate Particle.mp3");
    TapItem();
    TapButton();
    const auto& calls = driver.audio().calls();
    ASSERT_EQ(calls.size(), 3u);
    // In call order: TapItem() plays "Tap Button.mp3" and TapButton() plays "touch.mp3".
    const char* files[] = {"View Complate Particle.mp3", "Tap Button.mp3", "touch.mp3"};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(calls[i].op, "playEffect");
        EXPECT_EQ(calls[i].file, files[i]);
        EXPECT_FALSE(calls[i].loop);
        EXPECT_EQ(calls[i].pitch, 1.0f);
        EXPECT_EQ(calls[i].pan, 0.0f);
        EXPECT_EQ(calls[i].gain, 1.0f);
    }
}

TEST(HelpersTest, CompletionBurstSitsAboveTheTopCentreFlippedWhateverThePositionGiven) {
    struct Case {
        Size window;
        Vec2 expected;
    };
    // The expected point is the middle of the design width and 150 above the design height: 1024 /
    // 2 = 512 and 768 + 150 = 918 in landscape, 384 and 1024 + 150 = 1174 in portrait. The larger
    // windows expect the same numbers, because positions are in design units and not in window
    // pixels.
    for (const Case& c : {Case{{1024, 768}, {512, 918}}, Case{{768, 1024}, {384, 1174}},
                          Case{{1920, 1080}, {512, 918}}, Case{{1080, 1920}, {384, 1174}}}) {
        for (Vec2 given : {Vec2(0, 0), Vec2(700, 300)}) {
            SCOPED_TRACE(testing::Message() << c.window.width << "x" << c.window.height << " given "
                                            << given.x << ", " << given.y);
            GameDriver driver(windowOf(c.window.width, c.window.height));
            Node* parent = driver.screen();
            // The screen may have children of its own, so the burst is found by comparing with
            // this snapshot.
            const auto before = childrenOf(parent);
            driver.audio().clear();
            setParticle(parent, given, true);
            auto added = newParticles(parent, before);
            ASSERT_EQ(added.size(), 1u);
            ParticleSystem* burst = added[0];
            EXPECT_EQ(burst->getDescription(), "longstar.plist");
            EXPECT_EQ(burst->getLocalZOrder(), 1000);
            EXPECT_EQ(burst->getScaleX(), 1.0f);
            // The negative vertical scale turns the effect upside down while its size stays the
            // same.
            EXPECT_EQ(burst->getScaleY(), -1.0f);
            EXPECT_EQ(burst->getPosition(), c.expected);
            const auto effects = effectCalls(driver);
            ASSERT_EQ(effects.size(), 1u);
            EXPECT_EQ(effects[0].file, "View Complate Particle.mp3");
        }
    }
}

TEST(HelpersTest, SparkleSitsAtThePositionAndPlaysOneOfTheFourSparkleSounds) {
    GameDriver driver;
    Node* parent = driver.screen();
    auto sparkleRun = [&](std::uint64_t seed) {
        engine::random().reseed(seed);
        std::vector<std::string> sounds;
        for (int i = 0; i < 40; ++i) {
            // No frames run between the rounds, so earlier sparkles can still be children of the
            // parent. A fresh snapshot each time keeps the expected count at one.
            const auto before = childrenOf(parent);
            driver.audio().clear();
            const Vec2 at(10.0f * static_cast<float>(i), 200);
            setParticle(parent, at, false);
            auto added = newParticles(parent, before);
            // The lambda returns a value, and a fatal ASSERT can only be used in a function
            // returning void. Hence EXPECT, with a check for empty before each element is used.
            EXPECT_EQ(added.size(), 1u);
            if (!added.empty()) {
                EXPECT_EQ(added[0]->getDescription(), "cloth_stars.plist");
                EXPECT_EQ(added[0]->getLocalZOrder(), 1000);
                EXPECT_EQ(added[0]->getPosition(), at);
                EXPECT_EQ(added[0]->getScaleY(), 1.0f);
            }
            const auto effects = effectCalls(driver);
            EXPECT_EQ(effects.size(), 1u);
            if (!effects.empty()) {
                sounds.push_back(effects[0].file);
            }
        }
        return sounds;
    };
    const auto sounds = sparkleRun(7);
    const std::set<std::string> seen(sounds.begin(), sounds.end());
    // Comparing whole sets checks both directions: each of the four sounds turns up within the 40
    // draws, and no other name does.
    EXPECT_EQ(seen, (std::set<std::string>{"Sparkle 1.mp3", "Sparkle 2.mp3", "Sparkle 3.mp3",
                                           "Sparkle 4.mp3"}));
    // The draws come from the game's seedable generator.
    EXPECT_EQ(sparkleRun(7), sounds);
}
