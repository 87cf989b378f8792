// The game's host bridge: each request as the host sees it.
#include "app/BridgeClass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "engine/platform/Application.h"
#include "engine/render/Png.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"
#include "tests/support/ShellTestSupport.h"

using namespace engine;
using namespace shelltest;

TEST(BridgeTest, EachRequestCallsItsHostMethodWithItsSignature) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* method;  // null: no host call
        const char* signature;
        std::optional<std::string> arg;
    };
    const Case cases[] = {
        {"showBannerAd", [] { BridgeClass::showBannerAd(); }, "showBannerAd", "()V", std::nullopt},
        {"hideBannerAd", [] { BridgeClass::hideBannerAd(); }, "hideBannerAd", "()V", std::nullopt},
        {"showFullScreenAd", [] { BridgeClass::showFullScreenAd(); }, "ShowFullScreenAd", "()V",
         std::nullopt},
        {"requestFullScreenAd", [] { BridgeClass::requestFullScreenAd(); }, "requestFullScreenAd",
         "()V", std::nullopt},
        {"shareImage(name)", [] { BridgeClass::shareImage("card.png"); }, "shareImage",
         "(Ljava/lang/String;)V", "card.png"},
        {"saveToGallery", [] { BridgeClass::saveToGallery("card.png"); }, "saveToGallery",
         "(Ljava/lang/String;)V", "card.png"},
        {"moreApps", [] { BridgeClass::moreApps(); }, "moreApps", "()V", std::nullopt},
        {"rateUs", [] { BridgeClass::rateUs(); }, "rateUs", "()V", std::nullopt},
        {"exitGamePopup", [] { BridgeClass::exitGamePopup(); }, "exitGamePopup", "()V",
         std::nullopt},
        {"exitGameAdPopup", [] { BridgeClass::exitGameAdPopup(); }, "exitGameAdPopup", "()V",
         std::nullopt},
        {"requestTrakingPermission", [] { BridgeClass::requestTrakingPermission(); }, nullptr,
         nullptr, std::nullopt},
        {"privacyPolicy", [] { BridgeClass::privacyPolicy(); }, nullptr, nullptr, std::nullopt},
    };
    GameDriver driver;
    // The privacy page goes to the URL opener (kept from the desktop here), never to the host.
    Application::setUrlOpener([](const std::string&) { return true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.host().clear();
        c.call();
        if (c.method == nullptr) {
            EXPECT_TRUE(driver.host().calls().empty());
            continue;
        }
        ASSERT_EQ(driver.host().calls().size(), 1u);
        const HostCall& call = driver.host().calls()[0];
        EXPECT_EQ(call.classPath, AppActivityClassName);
        EXPECT_EQ(call.method, c.method);
        EXPECT_EQ(call.signature, c.signature);
        EXPECT_EQ(call.arg, c.arg);
    }
    Application::setUrlOpener(openUrlOnDesktop);
}

TEST(BridgeTest, ConnectivityAnswersWhatTheHostSaysAndFalseWhenItsMethodIsMissing) {
    GameDriver driver;
    driver.setOnline(true);
    EXPECT_TRUE(BridgeClass::isConnectedToInternet());
    driver.setOnline(false);
    EXPECT_FALSE(BridgeClass::isConnectedToInternet());
    driver.setOnline(true);
    driver.host().setMissing(ConnectivityClassName, "isConnectedToInternet");
    EXPECT_FALSE(BridgeClass::isConnectedToInternet());
    const HostCall& last = driver.host().calls().back();
    EXPECT_EQ(last.classPath, ConnectivityClassName);
    EXPECT_EQ(last.signature, "()Z");
}

// A picture that cannot be saved is not shared: the host would otherwise send a stale file.
TEST(BridgeTest, ShareThatCannotSaveItsPictureAsksTheHostForNothing) {
    GameDriver driver;
    driver.frames(1);
    // A directory where the picture should go makes the save fail, even for root.
    const std::string path = driver.writablePath() + "imageNameToSave.png";
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    driver.host().clear();
    BridgeClass::shareImage();
    EXPECT_EQ(hostCalls(driver, "shareImage"), 0);
    ::rmdir(path.c_str());
    BridgeClass::shareImage();
    EXPECT_EQ(hostCalls(driver, "shareImage"), 1);
}

// The running scene is drawn unscaled vertically into a picture of the design size, saved in
// the writable directory and shared by its bare name; a second share overwrites it.
TEST(BridgeTest, ShareSavesADesignSizePictureOfTheSceneAndSharesItsBareName) {
    struct Case {
        Size window;
        int width;
        int height;
    };
    for (const Case& c : {Case{{1920, 1080}, 1024, 768}, Case{{1080, 1920}, 768, 1024},
                          Case{{1024, 768}, 1024, 768}}) {
        SCOPED_TRACE(testing::Message() << c.window.width << "x" << c.window.height);
        GameDriver driver(windowOf(c.window.width, c.window.height));
        driver.frames(1);
        Scene* scene = director().getRunningScene();
        ASSERT_NE(scene, nullptr);
        driver.screen()->setVisible(false);
        // An opaque 102-unit square near the top-left corner of the design area.
        auto* marker = scene->addChild(Sprite::create("LoadingScreen.png"));
        marker->setScale(0.1f);
        marker->setPosition(100, static_cast<float>(c.height) - 80);
        scene->setScaleY(0.5f);
        driver.host().clear();

        BridgeClass::shareImage();
        EXPECT_EQ(scene->getScaleY(), 0.5f);
        ASSERT_EQ(driver.host().calls().size(), 1u);
        const HostCall& share = driver.host().calls()[0];
        EXPECT_EQ(share.classPath, AppActivityClassName);
        EXPECT_EQ(share.method, "shareImage");
        EXPECT_EQ(share.signature, "(Ljava/lang/String;)V");
        EXPECT_EQ(share.arg, std::optional<std::string>("imageNameToSave.png"));

        const std::string path = driver.writablePath() + "imageNameToSave.png";
        auto first = loadPng(path);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->width(), c.width);
        EXPECT_EQ(first->height(), c.height);
        // Rows top-down; the scene's vertical scale of 0.5 is not in the picture.
        EXPECT_EQ(first->at(100, 80).a, 255);
        EXPECT_EQ(first->at(c.width - 100, c.height - 80).a, 0);

        marker->setPosition(static_cast<float>(c.width) - 100, 80);
        BridgeClass::shareImage();
        auto second = loadPng(path);
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(second->at(100, 80).a, 0);
        EXPECT_EQ(second->at(c.width - 100, c.height - 80).a, 255);
        EXPECT_EQ(hostCalls(driver, "shareImage"), 2);
    }
}
