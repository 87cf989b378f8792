#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ActivityFrame.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

// Level 2: a phone conversation. Two full-screen speaker panels slide in turn while the lines of
// the dialogue appear in their bubbles, each held for a time that grows with its length. The
// player only watches; Next grows by itself after 8 to 12 s.
class CallView : public ActivityFrame {
  public:
    static constexpr int kSpeakers = 2;

    CallView();
    const char* className() const override { return "CallView"; }

    static std::unique_ptr<engine::Scene> createScene();

    // Shows the next line in its speaker's panel and schedules the one after it.
    void setDialogue();

    // How long a line stays before the next one: by its length in bytes of UTF-8.
    static double holdTime(const std::string& line);

    const std::vector<std::string>& getLines() const { return lines; }
    int getLineIndex() const { return lineIndex; }
    // Speaker k (1 or 2): its panel, its picture and the label in its bubble.
    engine::Layer* getPanel(int k) const { return panels[k - 1]; }
    engine::Sprite* getSpeaker(int k) const { return speakers[k - 1]; }
    engine::Sprite* getBubble(int k) const { return bubbles[k - 1]; }
    engine::Label* getLineLabel(int k) const { return labels[k - 1]; }
    // Frames of the still picture before each blink of speaker k.
    int getStillFrames(int k) const { return stillFrames[k - 1]; }
    // Seconds after initialisation at which Next starts to grow.
    double getNextDelay() const { return nextDelay; }

  protected:
    void buildScene() override;
    void resetCounters() override;

  private:
    void buildPanel(int k);
    // Puts the panel of speaker k above the other one.
    void bringToFront(int k);

    std::vector<std::string> lines;
    int lineIndex = 0;
    engine::Layer* panels[kSpeakers] = {};
    engine::Sprite* speakers[kSpeakers] = {};
    engine::Sprite* bubbles[kSpeakers] = {};
    engine::Label* labels[kSpeakers] = {};
    int stillFrames[kSpeakers] = {};
    double nextDelay = 0;
};
