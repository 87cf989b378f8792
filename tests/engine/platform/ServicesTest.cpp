#include "engine/platform/Services.h"

#include <gtest/gtest.h>

#include "engine/core/Misses.h"
#include "engine/core/Random.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Files.h"
#include "engine/platform/Host.h"
#include "engine/render/TextureCache.h"
#include "engine/runtime/Director.h"

namespace engine {
namespace {

// One reset puts every service back as a fresh process has it, whatever a run left behind.
TEST(ServicesTest, OneResetGivesEveryServiceAFreshStart) {
    resetServices();
    const std::uint32_t firstDraw = random().next();

    random().reseed(99);
    random().next();
    files().setResourceRoots({"/nowhere"});
    audio().playEffect("left-over.mp3");
    host().callStatic("a/B", "m", "()V", std::nullopt);
    recordMissing("left-over.png");
    textureCache().add("left-over.png", nullptr);
    director().stepFrame(1.0 / 60.0);

    resetServices();
    EXPECT_EQ(random().next(), firstDraw);
    EXPECT_TRUE(files().resourceRoots().empty());
    auto* recordingAudio = dynamic_cast<RecordingAudio*>(&audio());
    ASSERT_NE(recordingAudio, nullptr);
    EXPECT_TRUE(recordingAudio->calls().empty());
    auto* recordingHost = dynamic_cast<RecordingHost*>(&host());
    ASSERT_NE(recordingHost, nullptr);
    EXPECT_TRUE(recordingHost->calls().empty());
    EXPECT_TRUE(missingResources().empty());
    EXPECT_FALSE(textureCache().contains("left-over.png"));
    EXPECT_EQ(director().getTime(), 0.0);
}

}  // namespace
}  // namespace engine
