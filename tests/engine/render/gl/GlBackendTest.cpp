// The GL backend against the software rasteriser, draw by draw: both are given the same
// calls through the Renderer interface and their pixels are compared.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "engine/EngineFixture.h"
#include "engine/platform/Files.h"
#include "engine/render/Canvas.h"
#include "engine/render/gl/GlFixture.h"
#include "engine/scene/Label.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderTarget.h"
#include "engine/scene/Sprite.h"
#include "tests/support/Pictures.h"

using namespace engine;
using velmora::gltest::compare;
using velmora::gltest::expectClose;

namespace {

using Draw = std::function<void(Renderer&)>;

TexturePtr texture(Image image) {
    return std::make_shared<Texture>("", std::make_shared<Image>(std::move(image)));
}

// Premultiplied test card: colour ramps across, alpha falling down, with a hard-edged square.
Image card(int w, int h) {
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int a = 255 - y * 200 / std::max(1, h - 1);
            const bool square = x > w / 4 && x < w / 2 && y > h / 4 && y < h / 2;
            const int r = square ? 255 : x * 255 / std::max(1, w - 1);
            const int g = square ? 0 : y * 255 / std::max(1, h - 1);
            const int b = (x + y) % 2 == 0 ? 200 : 40;
            const auto pm = [&](int c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
            image.set(x, y, {pm(r), pm(g), pm(b), static_cast<std::uint8_t>(a)});
        }
    }
    return image;
}

class GlBackendTest : public velmora::gltest::GlTest {
  protected:
    // The same drawing through both backends, into w × h pictures.
    std::pair<Image, Image> both(int w, int h, const Draw& draw) {
        Image software(w, h);
        SoftwareRenderer renderer(software);
        draw(renderer);
        Image gl(w, h);
        gl_->drawToImage(gl, draw);
        return {std::move(software), std::move(gl)};
    }
};

// Every factor pair, over destinations of every kind, with and without a tint: GL's own
// blending against the reference, which rounds exactly. GL rounds the tinted source to 8 bits
// before blending, so a factor taken from the source itself may end 2 apart.
TEST_F(GlBackendTest, EveryBlendFactorPairMatchesTheSoftwareRenderer) {
    const std::array<Color4B, 5> sources = {
        {{200, 30, 90, 210}, {0, 0, 0, 0}, {255, 255, 255, 255}, {17, 128, 64, 128}, {3, 2, 1, 4}}};
    const std::array<Color4B, 5> dests = {{{60, 220, 130, 170},
                                           {255, 0, 128, 255},
                                           {0, 0, 0, 0},
                                           {90, 90, 90, 90},
                                           {1, 250, 7, 250}}};
    // Rows: one source each; columns: one destination each.
    Image source(5, 5);
    Image background(5, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            source.set(x, y, sources[static_cast<std::size_t>(y)]);
            background.set(x, y, dests[static_cast<std::size_t>(x)]);
        }
    }
    const TexturePtr src = texture(source);
    const TexturePtr dst = texture(background);
    int largest = 0;
    for (const Color4F modulate : {Color4F{1, 1, 1, 1}, Color4F{0.3f, 0.5f, 0.2f, 0.6f}}) {
        for (int fs = 0; fs < 10; ++fs) {
            for (int fd = 0; fd < 10; ++fd) {
                const BlendFunc blend{static_cast<BlendFactor>(fs), static_cast<BlendFactor>(fd)};
                const auto [software, gl] = both(5, 5, [&](Renderer& r) {
                    r.clear({0, 0, 0, 0});
                    r.drawPicture(*dst, {}, {1, 1, 1, 1}, BlendFunc::disable());
                    r.drawPicture(*src, {}, modulate, blend);
                });
                const auto d = compare(software, gl, 2);
                largest = std::max(largest, d.largest);
                EXPECT_EQ(d.beyond, 0) << "factors " << fs << "/" << fd << " modulate "
                                       << modulate.a << ": largest difference " << d.largest;
            }
        }
    }
    std::cout << "[ figures  ] blend table, 200 pairs x 25 pixels: largest difference " << largest
              << "\n";
}

// The game's erasing: a painted target, a stamp drawn into it with each erasing blend, plain
// and scaled and turned, read back after end().
TEST_F(GlBackendTest, ErasingIntoARenderTargetMatchesTheSoftwareRenderer) {
    const TexturePtr stamp = texture(testsupport::radialBrush(16));
    const TexturePtr paint = texture(card(96, 64));
    const BlendFunc eraseAlpha{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha};
    const BlendFunc eraseColor{BlendFactor::Zero, BlendFactor::OneMinusSrcColor};
    for (const BlendFunc blend : {eraseAlpha, eraseColor}) {
        const auto erase = [&](RenderBackend* backend) {
            setRenderBackend(backend);
            RenderTarget target(96, 64);
            target.clear(0.8f, 0.6f, 0.4f, 1.0f);
            auto picture = Sprite::createWithTexture(paint);
            picture->setPosition(48, 32);
            picture->setOpacity(200);
            target.visitNode(picture.get());
            auto brushSprite = Sprite::createWithTexture(stamp);
            brushSprite->setBlendFunc(blend);
            target.begin();
            for (int i = 0; i < 12; ++i) {
                brushSprite->setPosition(10.0f + static_cast<float>(i) * 6.5f, 20 + i * 2.25f);
                brushSprite->setScale(i % 3 == 0 ? 3.0f : 1.0f + 0.1f * static_cast<float>(i));
                brushSprite->setRotation(static_cast<float>(i) * 17.0f);
                target.visitNode(brushSprite.get());
            }
            target.end();
            Image result = target.readImage();
            setRenderBackend(nullptr);
            return result;
        };
        const Image software = erase(nullptr);
        const Image gl = erase(gl_.get());
        const char* name = blend == eraseAlpha ? "erase-alpha" : "erase-colour";
        const auto d = expectClose(name, software, gl, 2);
        std::cout << "[ figures  ] " << name << ": largest difference " << d.largest
                  << ", differing " << 100.0 * d.share() << "%\n";
        // The stamps did erase: a pixel under the first stamp's centre is clear in both.
        EXPECT_EQ(software.at(10, 64 - 1 - 20).a, 0);
        EXPECT_EQ(gl.at(10, 64 - 1 - 20).a, 0);
    }
}

// A scene with what sprites, labels and particles do (tint times opacity, flips, per-axis
// rotation, scale, children below and above their parent, a render target's sprite), drawn by
// the director at both orientations, then the same during a fade.
class GlSceneTest : public GlBackendTest {
  protected:
    void SetUp() override {
        GlBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        files().setResourceRoots({std::string(VELMORA_SOURCE_DIR) + "/tests/engine/render/data"});
    }
    void TearDown() override {
        director().reset();
        files().setResourceRoots({});
        GlBackendTest::TearDown();
    }

    static std::unique_ptr<Scene> buildScene(const TexturePtr& picture) {
        auto scene = Scene::create();
        const Size design = director().getWinSize();
        auto add = [&](Node* parent, Vec2 at) {
            auto sprite = Sprite::createWithTexture(picture);
            sprite->setPosition(at);
            return parent->addChild(std::move(sprite));
        };
        add(scene.get(), {design.width / 2, design.height / 2})->setScale(6.3f, 7.1f);
        Sprite* tinted = add(scene.get(), {150, 150});
        tinted->setColor({255, 120, 40});
        tinted->setOpacity(170);
        add(scene.get(), {300, 150})->setFlippedX(true);
        add(scene.get(), {450, 150})->setFlippedY(true);
        Sprite* sheared = add(scene.get(), {150, 400});
        sheared->setRotation(20, -35);
        sheared->setScale(1.7f, 0.8f);
        Sprite* turned = add(scene.get(), {400, 420});
        turned->setRotation(33.3f);
        turned->setScale(2.25f);
        Sprite* additive = add(turned, {10, 10});
        additive->setBlendFunc(BlendFunc::additive());
        scene->addChild(Sprite::createWithTexture(picture), -1)->setPosition(600, 600);
        add(scene.get(), {620, 590})->setLocalZOrder(-2);
        auto label = Label::createWithSystemFont("Velmora, ready? 123", "DejaVu Sans", 36);
        label->setPosition(design.width / 2, design.height - 80);
        label->setColor({250, 220, 90});
        label->enableOutline({20, 10, 60, 255}, 2);
        scene->addChild(std::move(label));
        auto target = RenderTarget::create(120, 90);
        target->setPosition(700, 300);
        target->clear(0.1f, 0.5f, 0.9f, 0.7f);
        auto inside = Sprite::createWithTexture(picture);
        inside->setPosition(60, 45);
        inside->setRotation(45);
        target->visitNode(inside.get());
        scene->addChild(std::move(target));
        auto particles = ParticleSystem::create("particle_fixture.plist");
        particles->setPosition(design.width * 0.7f, design.height * 0.6f);
        scene->addChild(std::move(particles));
        return scene;
    }
};

TEST_F(GlSceneTest, SpritesLabelsParticlesAndTargetsMatchTheSoftwareRenderer) {
    const TexturePtr picture = texture(card(64, 48));
    for (const Size window : {Size(1024, 768), Size(1080, 1920)}) {
        director().reset();
        director().getView().setFrameSize(window);
        director().getView().setDesignResolution(View::designSizeFor(window));
        setRenderBackend(gl_.get());
        director().runWithScene(buildScene(picture));
        director().advance(0.5);
        const int w = static_cast<int>(window.width);
        const int h = static_cast<int>(window.height);
        const auto draw = [](Renderer& r) { director().drawFrame(r); };
        gl_->saveTargets();
        setRenderBackend(nullptr);
        auto [software, gl] = both(w, h, draw);
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        // The same rule as for the game's screens (ScreensTest.cpp): within 3 but for pixels
        // on pictures' edges. This card, a hard checker magnified ninefold and more, is harder.
        const auto d = expectClose("features-" + size, software, gl, 3, 1e-4);
        std::cout << "[ figures  ] features " << size << ": largest " << d.largest << ", differing "
                  << 100.0 * d.share() << "%, beyond 3: " << d.beyond << "\n";

        // Half-way into a fade to white: the old scene under a translucent cover.
        director().replaceSceneWithFade(buildScene(picture), 1.0, Color3B{255, 255, 255});
        director().advance(0.3);
        auto [softwareFade, glFade] = both(w, h, draw);
        expectClose("fade-" + size, softwareFade, glFade, 3, 1e-4);
        EXPECT_NE(softwareFade, software);
    }
}

// A picture shown by many sprites is uploaded once and drawn in one call while texture and
// blend stay the same; a changed texture or blend starts a new call.
// A wrong GL call is seen at the next batch, and reported with what was done.
TEST_F(GlBackendTest, AGlErrorIsReportedAfterTheBatch) {
    static std::vector<std::pair<unsigned, std::string>> seen;
    seen.clear();
    gl::GlBackend::setErrorHandler(
        [](unsigned error, const char* after) { seen.emplace_back(error, after); });
    const TexturePtr t = texture(card(4, 4));
    Image out(8, 8);
    gl_->drawToImage(out, [&](Renderer& r) { r.drawPicture(*t, Affine(), {1, 1, 1, 1}, {}); });
    EXPECT_EQ(seen.size(), 0u) << "a frame of right calls";
    gl_->drawToImage(out, [&](Renderer& r) {
        glEnable(0x1234);  // no such capability
        r.drawPicture(*t, Affine(), {1, 1, 1, 1}, {});
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, static_cast<unsigned>(GL_INVALID_ENUM));
    EXPECT_EQ(seen[0].second, "a batch");
}

TEST_F(GlBackendTest, PicturesUploadOnceAndDrawsBatchByTextureAndBlend) {
    const TexturePtr a = texture(card(8, 8));
    const TexturePtr b = texture(card(4, 4));
    const auto frame = [&](const std::vector<std::pair<const Texture*, BlendFunc>>& draws) {
        Image out(32, 32);
        const auto before = gl_->stats();
        gl_->drawToImage(out, [&](Renderer& r) {
            r.clear({0, 0, 0, 255});
            float x = 0;
            for (const auto& [t, blend] : draws) {
                r.drawPicture(*t, Affine::translation(x, 2), {1, 1, 1, 1}, blend);
                x += 1.5f;
            }
        });
        const auto& after = gl_->stats();
        return std::pair<int, int>{static_cast<int>(after.uploads - before.uploads),
                                   static_cast<int>(after.drawCalls - before.drawCalls)};
    };
    const BlendFunc over = BlendFunc::alphaPremultiplied();
    const BlendFunc add = BlendFunc::additive();
    EXPECT_EQ(frame({{a.get(), over}, {a.get(), over}, {a.get(), over}}), std::pair(1, 1));
    EXPECT_EQ(frame({{a.get(), over}, {a.get(), over}}), std::pair(0, 1));
    EXPECT_EQ(frame({{a.get(), over}, {b.get(), over}, {a.get(), over}}), std::pair(1, 3));
    EXPECT_EQ(frame({{a.get(), over}, {a.get(), add}, {b.get(), add}}), std::pair(0, 3));
    // New pixels in the same texture: uploaded again, once.
    a->mutableImage()->set(0, 0, {255, 0, 0, 255});
    a->pixelsChanged();
    EXPECT_EQ(frame({{a.get(), over}, {a.get(), over}}), std::pair(1, 1));
    // A texture that dies gives its GL texture back.
    const std::size_t held = gl_->textureCount();
    {
        const TexturePtr c = texture(card(4, 4));
        frame({{c.get(), over}});
        EXPECT_EQ(gl_->textureCount(), held + 1);
    }
    gl_->flush();
    EXPECT_EQ(gl_->textureCount(), held);
}

// A surface re-created (a new context, as on resume, and a new size) loses nothing: the
// render target's erased picture and every picture come back from the engine's own copies.
TEST_F(GlBackendTest, ANewContextRestoresPicturesAndRenderTargets) {
    setRenderBackend(gl_.get());
    const TexturePtr picture = texture(card(40, 30));
    RenderTarget target(64, 48);
    target.clear(0.2f, 0.7f, 0.3f, 1.0f);
    auto stamp = Sprite::createWithTexture(texture(testsupport::radialBrush(16)));
    stamp->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
    stamp->setPosition(20, 20);
    target.visitNode(stamp.get());
    auto shown = Sprite::createWithTexture(picture);
    shown->setPosition(32, 24);
    const auto draw = [&](Renderer& r) {
        r.clear({0, 0, 0, 255});
        shown->visit(r, Affine::identity());
        target.visit(r, Affine::translation(30, 0));
    };
    Image before(100, 60);
    gl_->drawToImage(before, draw);
    const Image erased = target.readImage();
    EXPECT_EQ(erased.at(20, 48 - 1 - 20).a, 0);

    gl_->saveTargets();
    loseContext();
    ASSERT_EQ(gl_->textureCount(), 0u);
    Image after(100, 60);
    gl_->drawToImage(after, draw);
    EXPECT_EQ(after, before);
    EXPECT_EQ(target.readImage(), erased);

    // Drawing on after the new context: the target keeps its earlier strokes.
    stamp->setPosition(44, 28);
    target.visitNode(stamp.get());
    const Image twice = target.readImage();
    EXPECT_EQ(twice.at(20, 48 - 1 - 20).a, 0);
    EXPECT_EQ(twice.at(44, 48 - 1 - 28).a, 0);

    // Another size of frame.
    Image larger(160, 90);
    gl_->drawToImage(larger, draw);
    EXPECT_EQ(larger.at(50, 30 + 30), after.at(50, 30));  // y up: 30 rows more above
}

}  // namespace
