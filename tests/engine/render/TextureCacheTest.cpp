// The picture cache: what it keeps across screens, and pictures decoded ahead.
#include "engine/render/TextureCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
    // a's pixels are freed: in the switch's step, or by the worker where one runs.
    textureCache().awaitFreed();
    EXPECT_EQ(textureCache().bytesLetGo(), 0u);
}

TEST_F(TextureCacheTest, PicturesLetGoAreFreedAFewBytesAtATimeWithoutAWorker) {
    textureCache().setDecodeAhead(false);
    std::vector<std::weak_ptr<const Image>> pixels;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        pixels.push_back(textureCache().get(name)->sharedImage());
    }
    const auto alive = [&] {
        return std::count_if(pixels.begin(), pixels.end(),
                             [](const auto& p) { return !p.expired(); });
    };
    textureCache().trim();
    // Let go, not freed yet: gone from the cache, its pixels still held for freeLetGo.
    EXPECT_FALSE(textureCache().contains("a.png"));
    EXPECT_EQ(alive(), 3);
    const std::size_t one = 6 * 4 * 4;
    EXPECT_EQ(textureCache().bytesLetGo(), 3 * one);
    textureCache().freeLetGo(one);
    EXPECT_EQ(alive(), 2);
    EXPECT_EQ(textureCache().bytesLetGo(), 2 * one);
    // A picture asked for again meanwhile is loaded afresh.
    EXPECT_EQ(firstPixel(textureCache().get("b.png")), (Color4B{50, 20, 30, 255}));
    textureCache().freeLetGo(one + 1);  // each picture whole: both go
    EXPECT_EQ(alive(), 0);
    EXPECT_EQ(textureCache().bytesLetGo(), 0u);
    textureCache().freeLetGo(one);  // nothing left: nothing happens
    textureCache().setDecodeAhead(true);
}

TEST_F(TextureCacheTest, TheWorkerFreesThePixelsOfPicturesLetGo) {
    textureCache().prefetch({"d.png"});  // the worker runs
    textureCache().awaitPrefetch();
    std::weak_ptr<const Image> alone = textureCache().get("a.png")->sharedImage();
    // Pixels a render target still draws into stay where they are held.
    const std::shared_ptr<Image> shared = textureCache().get("b.png")->sharedImage();
    TexturePtr shown = textureCache().get("c.png");
    textureCache().trim();
    EXPECT_FALSE(textureCache().contains("a.png"));
    EXPECT_FALSE(textureCache().contains("b.png"));
    textureCache().awaitFreed();
    EXPECT_TRUE(alone.expired());
    EXPECT_EQ(textureCache().bytesLetGo(), 0u);
    EXPECT_EQ(shared->width(), 6);
    EXPECT_EQ(firstPixel(shown), (Color4B{90, 20, 30, 255}));
    // The picture decoded ahead is still there, and a picture let go comes back when asked.
    EXPECT_EQ(firstPixel(textureCache().get("d.png")), (Color4B{130, 20, 30, 255}));
    EXPECT_EQ(firstPixel(textureCache().get("a.png")), (Color4B{10, 20, 30, 255}));
}

}  // namespace
