/*
 * Plays a fixed dialogue by sliding two panels back and forth and changing the text in the one
 * coming into view. buildScene must have filled lines and both panels before the timer set in
 * resetCounters first calls setDialogue, which then schedules its own next call until the lines
 * run out. lineIndex is the state behind it all: whether it is even or odd decides the slide
 * direction, the speaker and the panel in front. Next runs on a separate timer.
 */
#include "scenes/ceremonies/CallView.h"

#include <cstdio>
#include <iterator>

#include "app/SceneHelpers.h"
#include "engine/actions/Actions.h"
#include "engine/core/Random.h"
#include "engine/runtime/Scheduler.h"

using namespace engine;

namespace {

// The conversation; even lines are speaker 1's, odd lines speaker 2's.
constexpr const char* kLines[] = {
    "Hey\u2026",
    "Hello, How are you?",
    "Am fine. And what about you?",
    "Am also fine.",
    "What will do in the evening time?",
    "Nothing special.",
    "Can you join our office party with me?",
    "Okk. But I don\u2019t know anyone in this party. So am not interested.",
    "Actually, my office friends want to meet you. So they organize a party for you.",
    "Ok. Can you pick up me at home in the party time.",
    "Way not.",
    "see you in the evening.",
    "ok. Bye take care.",
};

constexpr const char* kDialogueKey = "setDialogue";
constexpr double kFirstLineDelay = 2.0;
constexpr double kSlideTime = 0.3;
constexpr double kFrameTime = 0.1;
constexpr float kSpeakerY = -140;
// The bubble keeps the same distance from the top edge in both orientations (224 units), so
// that the whole bubble and its line are on screen in landscape too.
constexpr float kBubbleLandscapeY = 768 - 224;
constexpr float kBubblePortraitY = 800;
constexpr const char* kFont = "ARLRDBD.ttf";
constexpr float kFontSize = 50;
constexpr Size kLineBox{500, 175};
constexpr Color4B kTextColor{100, 2, 10, 255};
constexpr Color4B kOutlineColor{255, 255, 255, 255};
constexpr float kOutlineSize = 2;

float designWidth() {
    return byOrientation(1024.0f, 768.0f);
}

}  // namespace

CallView::CallView()
    : ActivityFrame(FrameSettings{
          .registerDelay = 2.0f, .touchSwitch = TouchSwitch::Listener, .nextStartsHidden = true}) {}

std::unique_ptr<Scene> CallView::createScene() {
    return makeScene<CallView>();
}

double CallView::holdTime(const std::string& line) {
    const std::size_t bytes = line.size();
    return bytes < 11 ? 1.3 : static_cast<double>(bytes) * 0.1 + 0.3;
}

void CallView::buildScene() {
    // Comes before the panels are built, because buildPanel puts lines[0] into the labels.
    lines.assign(std::begin(kLines), std::end(kLines));
    for (int k = 1; k <= kSpeakers; ++k) {
        buildPanel(k);
    }
    // Both panels are built at the origin; the second now waits one screen width to the right, and
    // speaker 1 opens the call.
    panels[1]->setPosition(designWidth(), 0);
    bringToFront(1);
}

void CallView::buildPanel(int k) {
    const float w = designWidth();
    Layer* panel = addChild(Layer::create(), 0);
    panels[k - 1] = panel;

    Sprite* background = createSpriteBG(panel, numberedName("Call_%d_Bg.png", k),
                                        byOrientation(Vec2(512, 384), Vec2(384, 512)), 0, 1, 1);
    // Side by side in landscape, the mirrored copy facing the other panel would lie over that
    // panel's own background: leave only the outer one.
    if (isLandscape()) {
        for (const auto& copy : background->getChildren()) {
            // The copies are placed in the background's own coordinates, so an x beyond its width
            // means the right-hand side. Panel 1 hides that copy, panel 2 the one on the left.
            const bool towardsRight = copy->getPositionX() > background->getContentSize().width;
            if (towardsRight == (k == 1)) {
                copy->setVisible(false);
            }
        }
    }

    Sprite* speaker = createSprite(panel, numberedName("Call_%d_1.png", k),
                                   k == 1 ? Vec2(0, kSpeakerY) : Vec2(w, kSpeakerY), 0, 1, 1);
    // Speaker 1 is anchored by the lower left corner at the left edge, speaker 2 by the lower
    // right corner at the right edge, so the pictures can differ in width.
    speaker->setAnchorPoint(k == 1 ? Vec2(0, 0) : Vec2(1, 0));
    speakers[k - 1] = speaker;

    const int still = drawStillFrameCount();
    stillFrames[k - 1] = still;
    // The pause between blinks is made by repeating the still picture. With 20 still frames the
    // loop lasts 2.1 s and shows the second picture for the last 0.1 s.
    std::vector<std::string> frames(static_cast<std::size_t>(still),
                                    numberedName("Call_%d_1.png", k));
    frames.push_back(numberedName("Call_%d_2.png", k));
    speaker->runAction(
        RepeatForever::create(FrameAnimation::create(std::move(frames), kFrameTime)));

    Sprite* bubble = createSprite(
        panel, numberedName("Call_%d_Popup.png", k),
        byOrientation(Vec2(512, kBubbleLandscapeY), Vec2(384, kBubblePortraitY)), 0, 1, 1);
    bubbles[k - 1] = bubble;

    auto label = Label::createWithTTF(lines[0], kFont, kFontSize, kLineBox, TextHAlign::Center,
                                      TextVAlign::Top);
    label->setTextColor(kTextColor);
    label->enableOutline(kOutlineColor, kOutlineSize);
    label->setShrinkToFit(true);
    const Size bubbleSize = bubble->getContentSize();
    label->setPosition(bubbleSize.width / 2, bubbleSize.height / 2 - 50);
    labels[k - 1] = bubble->addChild(std::move(label), 0);
}

void CallView::resetCounters() {
    lineIndex = 0;
    // Next grows on its own, whatever the dialogue's progress.
    nextDelay = 8.0 + 4.0 * static_cast<double>(engine::random().uniform());
    nextButton->runAction(
        Sequence::create(Delay::create(nextDelay), Call::create([this] { startNextPulse(); })));
    scheduler().scheduleOnce(
        this, kDialogueKey, [this](float) { setDialogue(); }, kFirstLineDelay);
}

void CallView::bringToFront(int k) {
    // A background wider than the screen reaches into the neighbouring panel; the panel on
    // screen draws above it.
    panels[k - 1]->setLocalZOrder(1);
    // The index 2 - k is the other panel: 1 for speaker 1 and 0 for speaker 2.
    panels[2 - k]->setLocalZOrder(0);
}

void CallView::setDialogue() {
    const int count = static_cast<int>(lines.size());
    // lineIndex is the line now showing. On the last one, index 12 of 13 lines, nothing more is
    // scheduled and the line stays up.
    if (lineIndex + 1 >= count) {
        return;
    }
    const float w = designWidth();
    // This tests the line that is leaving, so it has to run before the increment. After an even
    // line both panels move left by one width, after an odd one they move back.
    if (lineIndex % 2 == 0) {
        panels[0]->runAction(MoveTo::create(kSlideTime, Vec2(-w, 0)));
        panels[1]->runAction(MoveTo::create(kSlideTime, Vec2(0, 0)));
    } else {
        panels[0]->runAction(MoveTo::create(kSlideTime, Vec2(0, 0)));
        panels[1]->runAction(MoveTo::create(kSlideTime, Vec2(w, 0)));
    }
    ++lineIndex;
    const int speaker = lineIndex % 2 + 1;
    bringToFront(speaker);
    const std::string& line = lines[static_cast<std::size_t>(lineIndex)];
    labels[speaker - 1]->setString(line);
    // The hold starts together with the slide, so a line held for 1.3 s rests in place for about 1
    // s.
    runAction(
        Sequence::create(Delay::create(holdTime(line)), Call::create([this] { setDialogue(); })));
}
