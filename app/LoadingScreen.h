#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"

// The screen between two screens: a short "Loading" animation, an optional interstitial, then
// the screen of the level table.
class LoadingScreen : public engine::Layer {
  public:
    LoadingScreen();
    const char* className() const override { return "LoadingScreen"; }

    static std::unique_ptr<engine::Scene> createScene(int level, bool adFlag);
    // Replaces the running scene with a loading screen for `level` at once.
    static void goTo(int level, bool adFlag);
    // The pictures the screen of `level` and every loading screen show, decoded ahead while
    // the loading screen stands (the level table's groups, looked up in the picture index).
    static std::vector<std::string> picturesAhead(int level);

    void removeLoadingScreen();

    int getLevel() const { return level_; }
    bool getAdFlag() const { return adFlag_; }
    engine::Label* getLabel() const { return label_; }

  private:
    void init();
    void route();

    engine::Label* label_ = nullptr;
    int level_ = 0;
    bool adFlag_ = false;
};
