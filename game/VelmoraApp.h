#pragma once

#include "engine/platform/Application.h"

// The application object the engine drives through the app's life.
class VelmoraApp : public engine::Application {
  public:
    // The smallest positive normal float: the volume of a silent game.
    static constexpr float kSilentVolume = 1.17549435e-38f;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;
};

// The phone adjustment of a window size: sets isPhone, phoneScale and phonePosChange.
void computePhoneAdjustment(float width, float height);
