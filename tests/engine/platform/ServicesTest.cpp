/*
 * Dirties the process-wide services one after another, resets them and checks that each reads as
 * it did at the start. The first test points XDG_DATA_HOME at a scratch directory before its first
 * reset, so the default writable path falls there and not in the user's own data. The second test
 * compares addresses to show that the free accessors return the very objects the Services instance
 * owns.
 */
#include "engine/platform/Services.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Misses.h"
#include "engine/core/Random.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Files.h"
#include "engine/platform/Host.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/TextureCache.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/Scheduler.h"
#include "engine/scene/Scene.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// One reset puts every service back as a fresh process has it, whatever a run left behind.
TEST(ServicesTest, OneResetGivesEveryServiceAFreshStart) {
    const fs::path dir =
        fs::temp_directory_path() / ("velmora-services-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char* savedXdg = getenv("XDG_DATA_HOME");
    // Copied into a string, because setenv may invalidate the pointer getenv returned. An empty
    // optional records that the variable was not set at all.
    const std::optional<std::string> oldXdg =
        savedXdg ? std::optional<std::string>(savedXdg) : std::nullopt;
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    const std::string defaultWritable = (dir / "xdg" / "velmora").string() + "/";

    Node timerOwner;
    Services::instance().reset();
    // The first number after a reset is the reference: later resets must bring the same number
    // back.
    const std::uint32_t firstDraw = random().next();

    random().reseed(99);
    random().next();
    files().setResourceRoots({"/nowhere"});
    files().setWritablePath((dir / "saves").string());
    setStore(std::make_unique<KeyValueStore>((dir / "other.store").string()));
    store().setBoolForKey("left-over", true);
    setAudio(std::make_unique<RecordingAudio>());
    audio().playEffect("left-over.mp3");
    auto answering = std::make_unique<RecordingHost>();
    // The default answer checked after the reset is false, so true here shows whether this host
    // survived.
    answering->setAnswer("a/B", "z", true);
    setHost(std::move(answering));
    host().callStatic("a/B", "m", "()V", std::nullopt);
    recordMissing("left-over.png");
    textureCache().add("left-over.png", nullptr);
    // This loader makes a 1x1 picture for any name, so if it outlived the reset, the lookup of
    // "made-by-loader.png" below would not be null.
    textureCache().setLoader([](const std::string&) {
        return std::make_shared<Texture>("", std::make_shared<Image>(1, 1));
    });
    director().runWithScene(Scene::create());
    // Repeats forever, so the frame stepped below cannot use the timer up; only the reset brings
    // the count to 0.
    scheduler().schedule(
        &timerOwner, "left-over", [](float) {}, 0, Scheduler::kRepeatForever, 0);
    director().stepFrame(1.0 / 60.0);

    Services::instance().reset();
    EXPECT_EQ(random().next(), firstDraw);
    EXPECT_TRUE(files().resourceRoots().empty());
    EXPECT_EQ(files().writablePath(), defaultWritable);
    EXPECT_EQ(store().path(), defaultWritable + KeyValueStore::kFileName);
    EXPECT_FALSE(store().getBoolForKey("left-over"));
    auto* recordingAudio = dynamic_cast<RecordingAudio*>(&audio());
    ASSERT_NE(recordingAudio, nullptr);
    EXPECT_TRUE(recordingAudio->calls().empty());
    auto* recordingHost = dynamic_cast<RecordingHost*>(&host());
    ASSERT_NE(recordingHost, nullptr);
    EXPECT_TRUE(recordingHost->calls().empty());
    // Asked after the check for an empty call list, since this call goes to the same recording
    // host.
    EXPECT_FALSE(host().callStatic("a/B", "z", "()Z", std::nullopt).value);
    EXPECT_TRUE(missingResources().empty());
    EXPECT_FALSE(textureCache().contains("left-over.png"));
    EXPECT_EQ(director().getRunningScene(), nullptr);
    EXPECT_EQ(director().getTime(), 0.0);
    EXPECT_EQ(scheduler().size(), 0u);
    // The default loader is back: a picture no root holds is missing.
    EXPECT_EQ(textureCache().get("made-by-loader.png"), nullptr);

    // The free function is the same reset.
    random().next();
    resetServices();
    EXPECT_EQ(random().next(), firstDraw);

    Services::instance().reset();
    // A variable that was absent is removed again and not left set to an empty value.
    if (oldXdg) {
        setenv("XDG_DATA_HOME", oldXdg->c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(dir);
}

// Every accessor reaches the one owner's service.
TEST(ServicesTest, AccessorsForwardToTheOwner) {
    Services& services = Services::instance();
    EXPECT_EQ(&files(), &services.files);
    EXPECT_EQ(&host(), services.host.get());
    AudioEngine& made = audio();  // made on first use
    // The pointer is read only after audio() has run, because that call makes the engine.
    EXPECT_EQ(&made, services.audio.get());
    EXPECT_EQ(&textureCache(), &services.textureCache);
    EXPECT_EQ(&director(), &services.runtime.director);
    EXPECT_EQ(&scheduler(), &services.runtime.timers);
}

}  // namespace
}  // namespace engine
