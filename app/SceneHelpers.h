#pragma once

#include <string>

#include "engine/core/Geometry.h"
#include "engine/scene/RenderTarget.h"
#include "engine/scene/Sprite.h"

// A sprite of `fileName` (empty name: an empty sprite) added to `parent`, placed and scaled.
engine::Sprite* createSprite(engine::Node* parent, const std::string& fileName,
                             engine::Vec2 position, unsigned zOrder, float scaleX, float scaleY);
// The same with two mirrored copies of the picture beside it (landscape) or above and below it
// (portrait), so that the background still fills a squeezed screen.
engine::Sprite* createSpriteBG(engine::Node* parent, const std::string& fileName,
                               engine::Vec2 position, unsigned zOrder, float scaleX, float scaleY);

void TapItem();
void TapButton();
void playSound(const std::string& name);
// Stops the effect last started here and plays `name` (nothing for an empty name).
void playSFX(const std::string& name);
// The completion burst (`completion` true) or a small sparkle at `position`.
void setParticle(engine::Node* parent, engine::Vec2 position, bool completion);
// A short scale pulse.
void TapEffect(engine::Node* node);
// How many frames a blinking character holds its still picture before the blink frame: one,
// then one more until a draw of 30 to 40 says the count has been reached.
int drawStillFrameCount();

// A numbered asset name: `pattern` with its "%d" (or two) filled in.
std::string numberedName(const char* pattern, int n);
std::string numberedName(const char* pattern, int first, int second);

// Erases `cover` along the stroke from `from` to `to` (the cover's parent's coordinates): the
// picture `brush` at `scale` is stamped once per unit of length with the blend that takes away
// the cover's alpha (ZERO, ONE_MINUS_SRC_ALPHA), offset by `shift`. A stroke of 1 unit or less
// erases nothing.
void eraseStroke(engine::RenderTarget& cover, const std::string& brush, float scale,
                 engine::Vec2 from, engine::Vec2 to, engine::Vec2 shift = {});

// True when the window is wider than high.
bool isLandscape();
// How far a button at the top edge moves up on a phone: phonePosChange where the squeeze
// runs along y (portrait), nothing where it runs along x (landscape), so that the button
// stays on screen.
float topEdgeShift();
// The landscape or the portrait value, by the window's orientation.
template <class T>
T byOrientation(T landscape, T portrait) {
    return isLandscape() ? landscape : portrait;
}
// The design area, 1024 x 768 or 768 x 1024, and its centre.
engine::Size designSize();
engine::Vec2 designCentre();
