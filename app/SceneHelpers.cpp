/*
 * Gives the scenes their shared tools for placing sprites, playing sounds and effects, rubbing out
 * a cover and choosing values by orientation. The layout helpers take the window's orientation
 * from the director at each call, so a value is not updated if the orientation changes later.
 * Sound effects started through playSFX share one id in SFX, while those from playSound run
 * independently of it.
 */
#include "app/SceneHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Globals.h"
#include "engine/actions/Actions.h"
#include "engine/core/Random.h"
#include "engine/platform/Audio.h"
#include "engine/runtime/Director.h"
#include "engine/scene/ParticleSystem.h"

using namespace engine;

bool isLandscape() {
    return director().getView().isLandscape();
}

Size designSize() {
    return director().getWinSize();
}

Vec2 designCentre() {
    const Size size = designSize();
    return {size.width / 2, size.height / 2};
}

std::string numberedName(const char* pattern, int n) {
    // snprintf cuts a longer name to 127 characters plus the terminator.
    char name[128];
    std::snprintf(name, sizeof name, pattern, n);
    return name;
}

std::string numberedName(const char* pattern, int first, int second) {
    char name[128];
    std::snprintf(name, sizeof name, pattern, first, second);
    return name;
}

void eraseStroke(RenderTarget& cover, const std::string& brush, float scale, Vec2 from, Vec2 to,
                 Vec2 shift) {
    const float d = to.distance(from);
    // Written as a negation so that a NaN distance also returns here.
    if (!(d > 1)) {
        return;
    }
    // One stamp moved along the stroke, from its end back towards its start.
    auto stamp = Sprite::create(brush);
    // The brush's colour adds nothing; the cover keeps the share 1 - alpha. A brush alpha of 0.25
    // leaves 75 percent, and overlapping stamps multiply.
    stamp->setBlendFunc({BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha});
    stamp->setScale(scale);
    // Only the stamps that can reach the cover are drawn: a stroke from far outside costs no
    // more than one across the cover.
    const Size stamped = stamp->getContentSize();
    // The larger side is taken in full rather than halved, which leaves room to spare around the
    // cover.
    const float margin = std::max(stamped.width, stamped.height) * std::abs(scale) + 2;
    const Size area = cover.getContentSize();
    const Vec2 start = to + shift;
    const Vec2 along = from - to;
    double first = 0;  // the stroke's part that may touch the cover, as fractions of it
    double last = 1;
    // Narrows first and last to the part of the stroke within margin of the cover on one axis.
    // With width 96, margin 32, p 192 and dp -256, a is 0.875 and b is 0.25; swapped, they keep
    // 0.25 to 0.875.
    const auto within = [&](double p, double dp, double high) {
        if (dp == 0) {
            if (p < -margin || p > high + margin) {
                // With no movement on this axis a division is impossible. A stroke lying outside
                // sets last below first, which is never negative, so nothing is drawn.
                last = -1;
            }
            return;
        }
        double a = (-margin - p) / dp;
        double b = (high + margin - p) / dp;
        if (a > b) {
            std::swap(a, b);
        }
        first = std::max(first, a);
        last = std::min(last, b);
    };
    within(start.x, along.x, area.width);
    within(start.y, along.y, area.height);
    if (first > last) {
        return;
    }
    // One extra stamp on either side absorbs rounding. For d 256 and the range 0.25 to 0.875,
    // stamps 63 to 225 are drawn.
    const double firstStamp = std::max(0.0, std::floor(first * d) - 1);
    const double lastStamp = std::ceil(last * d) + 1;
    cover.begin();
    // Counting in whole units from the stroke's end keeps the stamps where they would be without
    // the clipping. For d 2.5 they lie 0, 1 and 2 units from the end.
    for (double i = firstStamp; static_cast<float>(i) < d && i <= lastStamp; ++i) {
        stamp->setPosition(to + (from - to) * (static_cast<float>(i) / d) + shift);
        cover.visitNode(stamp.get());
    }
    cover.end();
}

float topEdgeShift() {
    return isLandscape() ? 0.0f : phonePosChange;
}

Sprite* createSprite(Node* parent, const std::string& fileName, Vec2 position, unsigned zOrder,
                     float scaleX, float scaleY) {
    auto sprite = fileName.empty() ? Sprite::create() : Sprite::create(fileName);
    sprite->setPosition(position);
    sprite->setScale(scaleX, scaleY);
    return parent->addChild(std::move(sprite), static_cast<int>(zOrder));
}

Sprite* createSpriteBG(Node* parent, const std::string& fileName, Vec2 position, unsigned zOrder,
                       float scaleX, float scaleY) {
    Sprite* main = createSprite(parent, fileName, position, zOrder, scaleX, scaleY);
    const Size size = main->getContentSize();
    const float w = size.width;
    const float h = size.height;
    const bool landscape = isLandscape();
    // The positions are in the main picture's own coordinates: for a width of 1024 the copies go
    // to x -512 and 1536. As its children they follow its position and scale, and the flip makes
    // the touching edges match.
    const Vec2 first = landscape ? Vec2(-w / 2, h / 2) : Vec2(w / 2, -h / 2);
    const Vec2 second = landscape ? Vec2(w + w / 2, h / 2) : Vec2(w / 2, h + h / 2);
    for (Vec2 at : {first, second}) {
        Sprite* copy = createSprite(main, fileName, at, 0, 1, 1);
        if (landscape) {
            copy->setFlippedX(true);
        } else {
            copy->setFlippedY(true);
        }
    }
    return main;
}

void playSound(const std::string& name) {
    audio().playEffect(name, false, 1.0f, 0.0f, 1.0f);
}

void TapItem() {
    playSound("Tap Button.mp3");
}

void TapButton() {
    playSound("touch.mp3");
}

void playSFX(const std::string& name) {
    // The stop comes before the name check, so an empty name silences the running effect.
    audio().stopEffect(SFX);
    if (!name.empty()) {
        SFX = audio().playEffect(name, false, 1.0f, 0.0f, 1.0f);
    }
}

void setParticle(Node* parent, Vec2 position, bool completion) {
    if (completion) {
        playSound("View Complate Particle.mp3");
        auto* burst = parent->addChild(ParticleSystem::create("longstar.plist"), 1000);
        burst->setScaleY(-1);
        burst->setPosition(byOrientation(Vec2(512, 918), Vec2(384, 1174)));
        return;
    }
    // The low two bits give 0 to 3, so n is 1 to 4 and picks one of four numbered sounds.
    const unsigned n = (engine::random().next() & 3u) + 1u;
    char name[32];
    std::snprintf(name, sizeof name, "Sparkle %u.mp3", n);
    playSound(name);
    auto* sparkle = parent->addChild(ParticleSystem::create("cloth_stars.plist"), 1000);
    sparkle->setPosition(position);
}

void TapEffect(Node* node) {
    // Both axes go to the x scale plus 0.1 and back to the x scale, so the node should be scaled
    // evenly.
    const float s = node->getScaleX();
    node->runAction(Sequence::create(ScaleTo::create(0.2, s + 0.1f), ScaleTo::create(0.2, s)));
}

int drawStillFrameCount() {
    int frames = 1;
    // A new number from 30 to 40 is drawn at each step. The count cannot stop below 30 and must
    // stop at 40, and every step uses up one value of the shared random source.
    while (static_cast<int>(engine::random().next() % 11) + 30 > frames) {
        ++frames;
    }
    return frames;
}
