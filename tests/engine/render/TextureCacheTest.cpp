// The picture cache: what it keeps across screens, and pictures decoded ahead.
#include "engine/render/TextureCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/core/Misses.h"
#include "engine/platform/Files.h"
#include "engine/render/Png.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// A folder of its own for the running test (tests run in parallel processes), holding small
// pictures named by `names`, each of its own colour.
fs::path pictureFolder(const std::vector<std::string>& names) {
    const char* env = std::getenv("VELMORA_TEST_TMP");
    fs::path dir = (env != nullptr && env[0] != '\0' ? fs::path(env)
                                                     : fs::path(VELMORA_BINARY_DIR) / "tests/tmp") /
                   ("texture-cache-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    int shade = 10;
    for (const std::string& name : names) {
        Image image(6, 4);
        image.fill({static_cast<std::uint8_t>(shade), 20, 30, 255});
        shade += 40;
        EXPECT_TRUE(savePng((dir / name).string(), image));
    }
    return dir;
}

class TextureCacheTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        roots_ = files().resourceRoots();
        files().setResourceRoots({pictureFolder({"a.png", "b.png", "c.png", "d.png"}).string()});
        textureCache().clear();
        textureCache().resetLoader();
        clearMissing();
    }
    void TearDown() override {
        textureCache().clear();
        files().setResourceRoots(roots_);
        clearMissing();
        EngineTest::TearDown();
    }

    std::vector<std::string> roots_;
};

Color4B firstPixel(const TexturePtr& texture) {
    const std::uint8_t* p = texture->image()->row(0);
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(TextureCacheTest, TrimKeepsWhatIsShownWantedOrAddedAndLetsTheRestGo) {
    TexturePtr shown = textureCache().get("a.png");
    textureCache().get("b.png");  // asked for once, then held by nobody
    textureCache().add("mine", std::make_shared<Texture>("mine", Size(2, 2)));
    textureCache().prefetch({"c.png"});
    textureCache().get("c.png");
    EXPECT_EQ(textureCache().get("missing.png"), nullptr);

    textureCache().trim();
    EXPECT_TRUE(textureCache().contains("a.png"));
    EXPECT_FALSE(textureCache().contains("b.png"));
    EXPECT_TRUE(textureCache().contains("c.png"));
    EXPECT_TRUE(textureCache().contains("mine"));
    // A miss stays known, so it is looked for and reported once.
    EXPECT_TRUE(textureCache().contains("missing.png"));
    EXPECT_EQ(missingResources(), std::vector<std::string>{"missing.png"});

    // Once no longer wanted, an unshown picture goes too; asked for again, it comes back.
    textureCache().prefetch({});
    textureCache().trim();
    EXPECT_FALSE(textureCache().contains("c.png"));
    EXPECT_EQ(firstPixel(textureCache().get("c.png")), (Color4B{90, 20, 30, 255}));
}

TEST_F(TextureCacheTest, PicturesDecodedAheadAreTheFilesPixels) {
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "decoded ahead" : "decoded when asked");
        textureCache().clear();
        textureCache().setDecodeAhead(ahead);
        textureCache().prefetch({"a.png", "b.png", "d.png", "nowhere.png"});
        EXPECT_EQ(firstPixel(textureCache().get("d.png")), (Color4B{130, 20, 30, 255}));
        EXPECT_EQ(firstPixel(textureCache().get("a.png")), (Color4B{10, 20, 30, 255}));
        EXPECT_EQ(textureCache().get("nowhere.png"), nullptr);
        EXPECT_EQ(textureCache().get("b.png")->size(), Size(6, 4));
    }
    textureCache().setDecodeAhead(true);
    // Only what was asked for counts as missing, not what was merely wanted.
    EXPECT_EQ(missingResources(), std::vector<std::string>{"nowhere.png"});
}

TEST_F(TextureCacheTest, AScreenSwitchLetsTheLeavingScreensPicturesGo) {
    Scene* first = stage();
    first->addChild(Sprite::create("a.png"));
    first->addChild(Sprite::create("b.png"));
    frames(1);
    const std::size_t both = textureCache().bytes();
    EXPECT_EQ(both, 2u * 6 * 4 * 4);

    auto next = Scene::create();
    next->addChild(Sprite::create("b.png"));
    director().replaceScene(std::move(next));
    frames(1);
    EXPECT_FALSE(textureCache().contains("a.png"));
    EXPECT_TRUE(textureCache().contains("b.png"));
    EXPECT_EQ(textureCache().bytes(), both / 2);
}

}  // namespace
