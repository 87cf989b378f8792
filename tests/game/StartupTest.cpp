// Start-up, the phone adjustment, background and foreground, and the host bridge.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/BridgeClass.h"
#include "app/Globals.h"
#include "app/LoadingScreen.h"
#include "engine/platform/Application.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/Png.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"
#include "game/VelmoraApp.h"
#include "menus/MainScreen.h"
#include "tests/support/ShellTestSupport.h"

using namespace engine;
using namespace shelltest;

namespace {

// The tests look the flag up by this exact spelling. A mismatch would read as the default false,
// so the checks that it is not yet set would pass without proving anything.
constexpr const char* kTrackingKey = "isTrakingPermissionShown";

// Equality compares both fields: the inode shows that the file was replaced even if the times
// coincide, the time shows a write in place.
struct FileStamp {
    ino_t inode = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// Identity and modification time of a file: a flush replaces the store file by a new one.
FileStamp stampOf(const std::string& path) {
    struct stat st {};
    // A failed stat is reported but does not stop the test. The zeroed struct then yields the
    // stamp {0, 0}.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Widened before the multiplication and kept in whole nanoseconds, so two writes within one
    // second still differ: 1.5 s becomes 1500000000.
    return {st.st_ino,
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

std::string storePath(const GameDriver& driver) {
    // Plain concatenation adds no separator, so one of the two parts has to bring it.
    return driver.writablePath() + KeyValueStore::kFileName;
}

// A writable directory that outlives one driver, removed at the end of the test.
class KeptDirectory {
  public:
    KeptDirectory() {
        const char* base = std::getenv("VELMORA_TEST_TMP");
        std::filesystem::path root =
            base != nullptr ? base : std::filesystem::temp_directory_path().string();
        // mkdtemp creates just the last path component, so its parent must exist first.
        std::filesystem::create_directories(root);
        std::string pattern = (root / "shell-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer it is given, so afterwards `pattern` holds
        // the real name. On failure the path stays empty, which the test using this class must
        // check.
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~KeptDirectory() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

TEST(StartupTest, LaunchShowsTheLoadingScreenForTwoSecondsThenTheTitleScreen) {
    GameDriver driver;
    // Fatal on purpose: the pointer fetched next is dereferenced without a null check.
    ASSERT_EQ(driver.screenName(), "LoadingScreen");
    auto* loading = driver.screenAs<LoadingScreen>();
    EXPECT_EQ(loading->getLabel()->getString(), "Resources are");
    EXPECT_EQ(loading->getLevel(), 0);
    EXPECT_FALSE(loading->getAdFlag());

    // The only host call of the launch: the interstitial preload, at once.
    ASSERT_EQ(driver.host().calls().size(), 1u);
    const HostCall& preload = driver.host().calls()[0];
    EXPECT_EQ(preload.classPath, AppActivityClassName);
    EXPECT_EQ(preload.method, "requestFullScreenAd");
    EXPECT_EQ(preload.signature, "()V");
    EXPECT_FALSE(preload.arg.has_value());
    EXPECT_EQ(preload.time, 0.0);

    // The music loops from the launch.
    ASSERT_FALSE(driver.audio().calls().empty());
    const AudioCall& music = driver.audio().calls()[0];
    EXPECT_EQ(music.op, "playMusic");
    EXPECT_EQ(music.file, "music.mp3");
    EXPECT_TRUE(music.loop);
    EXPECT_EQ(driver.audio().backgroundMusicVolume(), 1.0f);

    // waitUntil takes times on the driver's clock, so 1.95 and 2.05 bracket the 2 s change of
    // screen from both sides.
    waitUntil(driver, 1.95);
    EXPECT_EQ(driver.screenName(), "LoadingScreen");
    waitUntil(driver, 2.05);
    EXPECT_EQ(driver.screenName(), "MainScreen");

    // No ad on the way: the ad flag is clear, so connectivity is not even asked.
    EXPECT_EQ(hostCalls(driver, "ShowFullScreenAd"), 0);
    EXPECT_EQ(hostCalls(driver, "showBannerAd"), 0);
    EXPECT_EQ(hostCalls(driver, "isConnectedToInternet"), 0);
    // Still the single preload from the launch: reaching the title screen asks for no second one.
    EXPECT_EQ(hostCalls(driver, "requestFullScreenAd"), 1);
}

TEST(StartupTest, StoreFileHoldsAdScaleRatioFromTheLaunchAndTheTrackingFlagAfterOneSecond) {
    GameDriver driver;
    const std::string path = storePath(driver);
    {
        // A second store object opened on the same path shows what is on disk, not what the
        // running game holds in memory.
        KeyValueStore onDisk(path);
        EXPECT_FALSE(onDisk.loadedDamagedFile());
        // The default of -1 differs from the expected 1, so a missing key fails here instead of
        // passing as the default.
        EXPECT_EQ(onDisk.getFloatForKey("AdScaleRatio", -1.0f), 1.0f);
        EXPECT_FALSE(onDisk.getBoolForKey(kTrackingKey, false));
    }
    waitUntil(driver, 0.98);
    EXPECT_FALSE(KeyValueStore(path).getBoolForKey(kTrackingKey, false));
    waitUntil(driver, 1.03);
    KeyValueStore onDisk(path);
    EXPECT_TRUE(onDisk.getBoolForKey(kTrackingKey, false));
    EXPECT_EQ(onDisk.getFloatForKey("AdScaleRatio", -1.0f), 1.0f);
    // A lookup with default false cannot tell an absent key from a stored false, so the count pins
    // the contents: the ratio and the flag, nothing else.
    EXPECT_EQ(onDisk.entries().size(), 2u);
}

TEST(StartupTest, TrackingFlagIsWrittenOncePerInstallation) {
    // Declared before the drivers, so it is destroyed after them and the directory exists as long
    // as either one uses it.
    KeptDirectory dir;
    ASSERT_FALSE(dir.path().empty());
    DriverOptions options;
    options.writable = dir.path();
    FileStamp afterFirstLoading;
    std::string path;
    {
        GameDriver driver(options);
        path = storePath(driver);
        waitUntil(driver, 1.1);
        // Taken at 1.1 s, just after the flag is written at 1 s, so that write is already part of
        // the reference stamp.
        afterFirstLoading = stampOf(path);
        waitUntil(driver, 2.5);
        ASSERT_EQ(driver.screenName(), "MainScreen");
        // A second loading screen in the same session finds the flag set and writes nothing.
        LoadingScreen::goTo(20, false);
        driver.wait(2.5);
        EXPECT_EQ(driver.screenName(), "LevelScreen");
        EXPECT_EQ(stampOf(path), afterFirstLoading);
    }
    // The next launch rewrites "AdScaleRatio" but its loading screen leaves the file alone.
    GameDriver driver(options);
    const FileStamp atLaunch = stampOf(path);
    // Proves that the launch did replace the file; without this, the unchanged stamp below could
    // also mean that nothing is flushed in this run.
    EXPECT_NE(atLaunch.inode, afterFirstLoading.inode);
    EXPECT_TRUE(KeyValueStore(path).getBoolForKey(kTrackingKey, false));
    // Runs past the 1 s mark, where a loading screen would write the flag if it were not set.
    driver.wait(2.5);
    EXPECT_EQ(driver.screenName(), "MainScreen");
    EXPECT_EQ(stampOf(path), atLaunch);
}

TEST(StartupTest, PhoneAdjustmentFollowsTheWindowsShortOverLongSide) {
    struct Case {
        Size window;
        bool phone;
        float scale;
        float posChange;
        Size design;
    };
    // With r the short side over the long one, the phone rows follow scale = r / 0.75 and
    // posChange = 1024 * (1 - scale) / 2. For 1920x1080, 0.5625 / 0.75 = 0.75 and 1024 * 0.25 / 2
    // = 128. For 1280x800, 0.625 / 0.75 = 0.8333 and the shift is 85.33.
    const Case cases[] = {
        {{1024, 768}, false, 1.0f, 0.0f, {1024, 768}},            // r = 0.75 exactly: a tablet
        {{768, 1024}, false, 1.0f, 0.0f, {768, 1024}},            //
        {{2048, 1536}, false, 1.0f, 0.0f, {1024, 768}},           //
        {{1920, 1080}, true, 0.75f, 128.0f, {1024, 768}},         // r = 0.5625
        {{1080, 1920}, true, 0.75f, 128.0f, {768, 1024}},         //
        {{1280, 800}, true, 0.8333333f, 85.33333f, {1024, 768}},  // r = 0.625
        {{800, 1280}, true, 0.8333333f, 85.33333f, {768, 1024}},  //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width << "x" << c.window.height);
        GameDriver driver(windowOf(c.window.width, c.window.height));
        // These are globals, so they are read after this case's driver has started; values left
        // from the previous window would fail here.
        EXPECT_EQ(isPhone, c.phone);
        EXPECT_NEAR(phoneScale, c.scale, 1e-5);
        EXPECT_NEAR(phonePosChange, c.posChange, 1e-3);
        const Size design = director().getView().getDesignResolution();
        EXPECT_EQ(design.width, c.design.width);
        EXPECT_EQ(design.height, c.design.height);
        // The first screen is squeezed along the long axis only.
        const bool landscape = c.window.width > c.window.height;
        Layer* screen = driver.screen();
        ASSERT_NE(screen, nullptr);
        EXPECT_NEAR(screen->getScaleX(), landscape ? c.scale : 1.0f, 1e-5);
        EXPECT_NEAR(screen->getScaleY(), landscape ? 1.0f : c.scale, 1e-5);
    }
}

TEST(StartupTest, BackgroundSilencesAndPausesForegroundRestoresVolumeOnlyWithSoundOn) {
    // The smallest positive normalized float, not zero, hence the exact comparisons below.
    constexpr float kSilent = std::numeric_limits<float>::min();
    static_assert(VelmoraApp::kSilentVolume == kSilent);
    for (int music : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "Music " << music);
        GameDriver driver;
        driver.wait(0.5);
        // Set before the app goes to the background, because the return to the foreground branches
        // on it.
        Music = music;
        driver.audio().clear();

        driver.background();
        EXPECT_EQ(audioOps(driver),
                  (std::vector<std::string>{"pauseMusic", "pauseAllEffects", "setMusicVolume",
                                            "setEffectsVolume"}));
        EXPECT_EQ(driver.audio().backgroundMusicVolume(), kSilent);
        EXPECT_EQ(driver.audio().effectsVolume(), kSilent);

        // The main loop stands still: the loading screen does not end in the background.
        driver.wait(3.0);
        EXPECT_EQ(driver.screenName(), "LoadingScreen");

        driver.audio().clear();
        driver.foreground();
        if (music == 1) {
            EXPECT_EQ(audioOps(driver),
                      (std::vector<std::string>{"resumeMusic", "resumeAllEffects", "setMusicVolume",
                                                "setEffectsVolume"}));
            EXPECT_EQ(driver.audio().backgroundMusicVolume(), 1.0f);
            EXPECT_EQ(driver.audio().effectsVolume(), 1.0f);
        } else {
            EXPECT_EQ(audioOps(driver),
                      (std::vector<std::string>{"resumeMusic", "resumeAllEffects"}));
            // With sound off the players resume, but the volume from the background stays, so
            // nothing becomes audible.
            EXPECT_EQ(driver.audio().backgroundMusicVolume(), kSilent);
            EXPECT_EQ(driver.audio().effectsVolume(), kSilent);
        }
        // The remaining 1.5 s of loading run after the return.
        driver.wait(1.4);
        EXPECT_EQ(driver.screenName(), "LoadingScreen");
        driver.wait(0.15);
        EXPECT_EQ(driver.screenName(), "MainScreen");
    }
}

// Taps and keys in the background do not reach the game; after the return they do.
TEST(StartupTest, InputInTheBackgroundDoesNotReachTheGame) {
    GameDriver driver;
    driver.wait(4.2);
    auto* title = driver.screenAs<MainScreen>();
    ASSERT_NE(title, nullptr);
    const Vec2 play = GameDriver::worldCentre(title->getPlayButton());
    driver.background();
    // Cleared after background(), whose own pause and volume calls would otherwise break the empty
    // check below.
    driver.audio().clear();
    driver.tap(play);
    driver.keyBack();
    // Gives a delayed reaction to the tap or the key time to show up before the checks.
    driver.wait(2);
    EXPECT_FALSE(title->isBusy());
    EXPECT_TRUE(driver.audio().calls().empty());
    EXPECT_EQ(hostCalls(driver, "exitGameAdPopup"), 0);
    EXPECT_EQ(driver.screenName(), "MainScreen");

    driver.foreground();
    driver.audio().clear();
    // The same point as before: that it works now shows the earlier tap was dropped because of the
    // background, not because it missed the button.
    driver.tap(play);
    EXPECT_TRUE(title->isBusy());
    EXPECT_EQ(effectsPlayed(driver, "touch.mp3"), 1);
}

TEST(StartupTest, TeardownShutsTheAudioDown) {
    GameDriver driver;
    driver.audio().clear();
    ASSERT_NE(Application::instance(), nullptr);
    // Called directly while the driver still lives, so its audio record can be read afterwards.
    // The exact match allows one call, "end", and no others.
    Application::instance()->applicationWillTerminate();
    EXPECT_EQ(audioOps(driver), std::vector<std::string>{"end"});
}
