#pragma once

#include <gtest/gtest.h>

#include "engine/runtime/Director.h"

namespace engine::testing {

constexpr double kFrame = 1.0 / 60.0;

// A fresh engine with a window of the given size and its design area.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { boot({1024, 768}); }
    void TearDown() override { director().reset(); }

    void boot(Size window) {
        director().reset();
        director().getView().setFrameSize(window);
        director().getView().setDesignResolution(View::designSizeFor(window));
    }

    // Runs a fresh scene and returns it (on stage after this call).
    Scene* stage() {
        auto scene = Scene::create();
        Scene* raw = scene.get();
        director().runWithScene(std::move(scene));
        return raw;
    }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            director().stepFrame(kFrame);
        }
    }
    static void seconds(double s) { director().advance(s); }
};

}  // namespace engine::testing
