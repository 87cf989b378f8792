#pragma once

// A player's steps on an item picker scene, on top of the shared level fixture: page the
// bottom panel to a tool, tap it, page the side panel to an item, tap it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "engine/scene/ParticleSystem.h"
#include "scenes/common/ItemPicker.h"
#include "tests/support/LevelFixture.h"

namespace scenetest {

constexpr const char* kCue = "View Complate Particle.mp3";
constexpr const char* kPanelCome = "panel_come.mp3";
constexpr const char* kTap = "Tap Button.mp3";
constexpr const char* kSparkles = "cloth_stars.plist";

template <class View>
struct PickerFixture : LevelFixture<View> {
    using Base = LevelFixture<View>;
    using Base::driver;
    using Base::view;

    explicit PickerFixture(int level, const DriverOptions& options = levelOptions(kTablet),
                           const std::function<void()>& beforeOpen = {})
        : Base(level, options, beforeOpen) {
        if (view != nullptr) {
            this->ready();
        }
    }

    // The picker scene the steps play on: the level opened, or a later one (see follow).
    ItemPicker* picker() const { return on != nullptr ? on : view; }
    // Plays the steps on `next`, a picker scene opened later in the same session.
    void follow(ItemPicker* next) { on = next; }
    engine::Sprite* tool(int category) const {
        return picker()->getToolIcons().at(static_cast<std::size_t>(category));
    }
    engine::Sprite* item(int category, int number) const {
        return picker()->getItemIcons(category).at(static_cast<std::size_t>(number - 1));
    }
    bool touchOn() const {
        const auto* listener = picker()->getTouchListener();
        return listener != nullptr && listener->isEnabled();
    }

    // Steps frames until the scene takes touches (again) and nothing of the picker moves.
    void settle() {
        for (int i = 0; i < 300 && !settled(); ++i) {
            driver.frames(1);
        }
    }
    bool settled() const {
        if (!touchOn() || picker()->getSideContainer()->getNumberOfRunningActions() != 0) {
            return false;
        }
        for (const auto* node : {picker()->getBottomNext(), picker()->getBottomPrevious(),
                                 picker()->getSideNext(), picker()->getSidePrevious()}) {
            if (node->getNumberOfRunningActions() != 0) {
                return false;
            }
        }
        for (const auto* icon : picker()->getToolIcons()) {
            if (icon->getNumberOfRunningActions() != 0) {
                return false;
            }
        }
        for (const auto* icon : picker()->getItemIcons(picker()->getCurrentCategory())) {
            if (icon->getNumberOfRunningActions() != 0) {
                return false;
            }
        }
        return true;
    }

    // Pages the bottom panel with its arrows until the tool is shown, then taps it.
    void chooseTool(int category) {
        for (int turns = 0; turns < 12 && tool(category)->getScale() == 0; ++turns) {
            const bool forward = firstShownTool() < category;
            this->tap(forward ? picker()->getBottomNext() : picker()->getBottomPrevious());
            settle();
        }
        this->tap(tool(category));
        settle();
    }
    // Pages the side panel until item `number` (from 1) of the current category is shown, then
    // taps it.
    void chooseItem(int number) {
        const int category = picker()->getCurrentCategory();
        for (int turns = 0; turns < 6 && item(category, number)->getScale() == 0; ++turns) {
            const bool forward = firstShownItem(category) < number;
            this->tap(forward ? picker()->getSideNext() : picker()->getSidePrevious());
            settle();
        }
        this->tap(item(category, number));
        settle();
    }
    void choose(int category, int number) {
        chooseTool(category);
        chooseItem(number);
    }

    int firstShownTool() const {
        const auto& icons = picker()->getToolIcons();
        for (std::size_t i = 0; i < icons.size(); ++i) {
            if (icons[i]->getScale() > 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Item numbers (from 1) shown on the side panel for `category`.
    std::vector<int> shownItems(int category) const {
        std::vector<int> shown;
        const auto& icons = picker()->getItemIcons(category);
        for (std::size_t i = 0; i < icons.size(); ++i) {
            if (icons[i]->getScale() > 0) {
                shown.push_back(static_cast<int>(i) + 1);
            }
        }
        return shown;
    }
    int firstShownItem(int category) const {
        const auto shown = shownItems(category);
        return shown.empty() ? 0 : shown.front();
    }
    // Tool indices shown on the bottom panel.
    std::vector<int> shownTools() const {
        std::vector<int> shown;
        const auto& icons = picker()->getToolIcons();
        for (std::size_t i = 0; i < icons.size(); ++i) {
            if (icons[i]->getScale() > 0) {
                shown.push_back(static_cast<int>(i));
            }
        }
        return shown;
    }

    // The smallest and the last scale of `node` over the next `seconds`.
    std::pair<float, float> scaleDuring(const engine::Node* node, double seconds) {
        float smallest = node->getScaleX();
        const double end = driver.time() + seconds - 1e-9;
        while (driver.time() < end) {
            driver.frames(1);
            smallest = std::min(smallest, node->getScaleX());
        }
        return {smallest, node->getScaleX()};
    }

    int cues(std::size_t from = 0) const { return this->effects(kCue, from); }
    int sparkles() const { return GameDriver::particleSystems(picker(), kSparkles); }
    // Where the last sparkle of the scene bursts, in world space.
    engine::Vec2 lastBurstAt() const {
        engine::Vec2 at{-1, -1};
        for (const auto& child : picker()->getChildren()) {
            const auto* system = dynamic_cast<const engine::ParticleSystem*>(child.get());
            if (system != nullptr && system->getDescription() == kSparkles) {
                at = picker()->convertToWorldSpace(child->getPosition());
            }
        }
        return at;
    }

    // Taps Next and checks the loading screen that follows: `level`, without an ad.
    void expectNextOpens(int level) {
        this->tap(picker()->getNextButton());
        driver.wait(0.5);
        auto* loading = driver.template screenAs<LoadingScreen>();
        ASSERT_NE(loading, nullptr) << driver.screenName();
        EXPECT_EQ(whichLevel, level);
        EXPECT_EQ(loading->getLevel(), level);
        EXPECT_FALSE(loading->getAdFlag());
    }

    ItemPicker* on = nullptr;
};

// Names the landscape tablet and portrait phone cases of a parameterised test.
inline std::string windowName(engine::Size window) {
    return window.width > window.height ? "LandscapeTablet" : "PortraitPhone";
}

}  // namespace scenetest
