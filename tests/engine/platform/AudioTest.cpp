/*
 * Checks the audio call recorder and the process-wide engine slot. Calls made on a RecordingAudio
 * become AudioCall entries, which the tests read back in order through calls(), stamped by an
 * optional clock. A recorder can also wrap another engine, and then the two logs are compared.
 * Some tests change state shared by the whole process (resource roots, the missing list, the
 * current engine), so they set it first and restore or reset it at the end.
 */
#include "engine/platform/Audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Misses.h"
#include "engine/platform/Files.h"

namespace fs = std::filesystem;
using engine::AudioCall;
using engine::RecordingAudio;

TEST(AudioTest, RecordsEveryCallInOrderWithItsFields) {
    double clock = 0.0;
    // The clock moves forward each time it is read, so call number n carries 0.5 * n only if the
    // recorder reads it exactly once per call. Halves are exact in binary, so the times below can
    // be compared for equality.
    RecordingAudio a([&clock] { return clock += 0.5; });
    a.playBackgroundMusic("music.mp3", true);
    a.pauseBackgroundMusic();
    a.resumeBackgroundMusic();
    a.setBackgroundMusicVolume(0.25f);
    unsigned id = a.playEffect("tap.mp3", true, 1.5f, -0.5f, 0.75f);
    a.stopEffect(id);
    a.pauseAllEffects();
    a.resumeAllEffects();
    a.stopAllEffects();
    a.setEffectsVolume(0.5f);
    a.stopBackgroundMusic();
    a.end();

    // The playEffect row leaves value at -1 because pitch, pan and gain have fields of their own,
    // checked after the loop.
    struct Expected {
        const char* op;
        const char* file;  // nullptr: no file
        int loop;          // -1: no loop
        int id;            // -1: no id
        float value;       // < 0: no value
    };
    const std::vector<Expected> expected = {
        {"playMusic", "music.mp3", 1, -1, -1},    {"pauseMusic", nullptr, -1, -1, -1},
        {"resumeMusic", nullptr, -1, -1, -1},     {"setMusicVolume", nullptr, -1, -1, 0.25f},
        {"playEffect", "tap.mp3", 1, 1, -1},      {"stopEffect", nullptr, -1, 1, -1},
        {"pauseAllEffects", nullptr, -1, -1, -1}, {"resumeAllEffects", nullptr, -1, -1, -1},
        {"stopAllEffects", nullptr, -1, -1, -1},  {"setEffectsVolume", nullptr, -1, -1, 0.5f},
        {"stopMusic", nullptr, -1, -1, -1},       {"end", nullptr, -1, -1, -1},
    };
    const auto& calls = a.calls();
    // Fatal on a mismatch, since the loop indexes expected by the size of calls.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const AudioCall& c = calls[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.op);
        EXPECT_EQ(c.op, e.op);
        EXPECT_EQ(c.time, 0.5 * static_cast<double>(i + 1));
        // Optional fields are checked twice: the flag, and that an absent field holds its plain
        // default (empty, false or 0).
        EXPECT_EQ(c.hasFile, e.file != nullptr);
        EXPECT_EQ(c.file, e.file != nullptr ? e.file : "");
        EXPECT_EQ(c.hasLoop, e.loop >= 0);
        EXPECT_EQ(c.loop, e.loop == 1);
        EXPECT_EQ(c.hasId, e.id >= 0);
        EXPECT_EQ(c.id, e.id >= 0 ? static_cast<unsigned>(e.id) : 0u);
        EXPECT_EQ(c.hasValue, e.value >= 0);
        EXPECT_EQ(c.value, e.value >= 0 ? e.value : 0.0f);
    }
    EXPECT_EQ(calls[4].pitch, 1.5f);
    EXPECT_EQ(calls[4].pan, -0.5f);
    EXPECT_EQ(calls[4].gain, 0.75f);
}

TEST(AudioTest, EffectIdsAreFreshAndVolumesKept) {
    RecordingAudio a;  // no time source: time 0
    EXPECT_EQ(a.backgroundMusicVolume(), 1.0f);
    EXPECT_EQ(a.effectsVolume(), 1.0f);

    // A braced list is evaluated left to right, so the ids follow the order written. Playing a.mp3
    // twice gives two ids: an id names a playback, not a file.
    std::vector<unsigned> ids = {a.playEffect("a.mp3"), a.playEffect("a.mp3"),
                                 a.playEffect("b.mp3")};
    a.clear();
    EXPECT_TRUE(a.calls().empty());
    // clear() empties the log but keeps the counter, so the next id is 4 and not 1 again.
    ids.push_back(a.playEffect("c.mp3"));
    EXPECT_EQ(ids, (std::vector<unsigned>{1, 2, 3, 4}));
    ASSERT_EQ(a.calls().size(), 1u);
    EXPECT_EQ(a.calls()[0].time, 0.0);
    EXPECT_FALSE(a.calls()[0].loop);

    // A tiny nonzero volume must come back exactly, not flushed to zero.
    a.setBackgroundMusicVolume(1.17549435e-38f);
    a.setEffectsVolume(0.0f);
    EXPECT_EQ(a.backgroundMusicVolume(), 1.17549435e-38f);
    EXPECT_EQ(a.effectsVolume(), 0.0f);
    a.setEffectsVolume(1.0f);
    EXPECT_EQ(a.effectsVolume(), 1.0f);
}

// A second recording stands for an engine that plays: it sees what the outer one passes on.
TEST(AudioTest, OverAnotherEngineEveryCallIsPassedOnAndItsIdsAreTheGames) {
    auto inner = std::make_unique<RecordingAudio>();
    // Taken before the move below; the test relies on the outer recorder keeping this object
    // alive.
    RecordingAudio& played = *inner;
    played.playEffect("warm-up.mp3");  // the inner engine's ids run ahead of a fresh recording's
    played.clear();
    RecordingAudio a(std::move(inner));
    a.playBackgroundMusic("m.mp3", true);
    const unsigned id = a.playEffect("e.mp3", true);
    a.stopEffect(id);
    a.setEffectsVolume(0.5f);
    a.pauseBackgroundMusic();
    a.end();
    // The inner engine has already used id 1. A recorder that handed out its own numbers would
    // return 1 here, and stopEffect would then reach the wrong sound.
    EXPECT_EQ(id, 2u);
    ASSERT_EQ(a.calls().size(), played.calls().size());
    for (std::size_t i = 0; i < a.calls().size(); ++i) {
        EXPECT_EQ(a.calls()[i].op, played.calls()[i].op) << i;
        EXPECT_EQ(a.calls()[i].id, played.calls()[i].id) << i;
    }
    EXPECT_EQ(a.calls()[1].id, 2u);
    EXPECT_EQ(played.effectsVolume(), 0.5f);
}

TEST(AudioTest, MissingSoundsAreListedOnlyWithResourceRoots) {
    const char* env = std::getenv("VELMORA_TEST_TMP");
    fs::path dir = (env != nullptr && env[0] != '\0' ? fs::path(env)
                                                     : fs::path(VELMORA_BINARY_DIR) / "tests/tmp") /
                   "audio";
    fs::create_directories(dir);
    std::ofstream(dir / "music.mp3") << "x";

    auto& f = engine::files();
    // A copy, so it survives the calls that replace the roots.
    const auto savedRoots = f.resourceRoots();
    auto listed = [](const std::string& name) {
        const auto& m = engine::missingResources();
        return std::find(m.begin(), m.end(), name) != m.end();
    };

    engine::clearMissing();
    // Without roots there is nowhere to look a name up, so nothing may be reported as missing.
    f.setResourceRoots({});
    RecordingAudio a;
    a.playEffect("unchecked.mp3");
    EXPECT_FALSE(listed("unchecked.mp3"));

    f.setResourceRoots({dir.string()});
    a.playBackgroundMusic("music.mp3", true);
    a.playEffect("nope.mp3");
    EXPECT_FALSE(listed("music.mp3"));
    EXPECT_TRUE(listed("nope.mp3"));
    EXPECT_EQ(a.calls().size(), 3u) << "missing sounds are still recorded";

    f.setResourceRoots(savedRoots);
    engine::clearMissing();
}

TEST(AudioTest, ProcessEngineDefaultsToRecording) {
    engine::setAudio(nullptr);
    auto* recording = dynamic_cast<RecordingAudio*>(&engine::audio());
    ASSERT_NE(recording, nullptr);
    engine::audio().pauseAllEffects();
    EXPECT_EQ(recording->calls().size(), 1u);

    auto mine = std::make_unique<RecordingAudio>();
    // Kept to compare addresses after ownership has moved to the process slot.
    RecordingAudio* raw = mine.get();
    engine::setAudio(std::move(mine));
    EXPECT_EQ(&engine::audio(), raw);
    // Leaves the default recorder in place for tests that run later in this process.
    engine::setAudio(nullptr);
    EXPECT_NE(dynamic_cast<RecordingAudio*>(&engine::audio()), nullptr);
}
