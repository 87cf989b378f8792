#pragma once

#include "app/Globals.h"
#include "engine/platform/Application.h"

// The application object the engine drives through the app's life.
class VelmoraApp : public engine::Application {
  public:
    static constexpr float kSilentVolume = ::kSilentVolume;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;
};

// The phone adjustment of a window size: sets isPhone, phoneScale and phonePosChange.
void computePhoneAdjustment(float width, float height);
