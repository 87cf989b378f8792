/*
 * Checks how Files turns a resource name into a path: the roots in order, then a fallback
 * function, with isFileExist and readFile also looking in the writable directory. Each test builds
 * real files in its own scratch folder, points a local Files object at them and asks for names.
 * Names that would climb out of a root must come back as not found. The default writable directory
 * depends on environment variables, which EnvVar changes for one scope only.
 */
#include "engine/platform/Files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using engine::Files;

namespace {

// A fresh, empty folder for one test.
fs::path scratch(const std::string& name) {
    const char* env = std::getenv("VELMORA_TEST_TMP");
    // An environment variable that is set but empty counts as unset.
    fs::path base = env != nullptr && env[0] != '\0' ? fs::path(env)
                                                     : fs::path(VELMORA_BINARY_DIR) / "tests/tmp";
    fs::path dir = base / ("files-" + name);
    // Clears what an earlier run left behind. Each test needs its own name, or one would wipe the
    // folder of another.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the content is
    // on disk before the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

// Sets an environment variable for one scope and puts the old value back.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv or unsetenv runs, because either may invalidate
        // the pointer getenv returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; callers pass string literals.
    const char* name_;
    // Empty when the variable was not set at all, which the destructor restores with unsetenv
    // rather than with an empty value.
    std::optional<std::string> old_;
};

}  // namespace

TEST(FilesTest, ResolvesNamesInRootOrder) {
    fs::path dir = scratch("order");
    writeText(dir / "a/both.png", "from a");
    writeText(dir / "b/both.png", "from b");
    writeText(dir / "b/sub/only-b.png", "only b");

    Files f;
    // One root ends in a slash and the other does not; the expected paths show that joining must
    // not double it.
    f.setResourceRoots({(dir / "a").string(), (dir / "b").string() + "/"});
    EXPECT_EQ(f.fullPathFor("both.png"), (dir / "a/both.png").string());
    EXPECT_EQ(f.fullPathFor("sub/only-b.png"), (dir / "b/sub/only-b.png").string());
    auto bytes = f.readFile("both.png");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "from a");

    // A root added later is searched last; a directory is not a file.
    writeText(dir / "c/late.png", "late");
    EXPECT_FALSE(f.isFileExist("late.png"));
    f.addResourceRoot((dir / "c").string());
    EXPECT_EQ(f.resourceRoots().size(), 3u);
    EXPECT_TRUE(f.isFileExist("late.png"));
    EXPECT_FALSE(f.isFileExist("sub"));

    // An existing absolute path is taken as is.
    std::string absolute = (dir / "b/both.png").string();
    EXPECT_EQ(f.fullPathFor(absolute), absolute);
}

TEST(FilesTest, MissingAndEscapingNamesAreNotFound) {
    fs::path dir = scratch("escape");
    writeText(dir / "root/inside.png", "in");
    writeText(dir / "root/..dots.png", "a legal name");
    writeText(dir / "outside.png", "out");

    Files f;
    // isFileExist and readFile look here too, so it is pointed inside the scratch folder to keep
    // the user's real data directory out of the result.
    f.setWritablePath((dir / "writable").string());
    f.setResourceRoots({(dir / "root").string()});
    // The climbing names lead to outside.png, which does exist, so only the refusal to leave the
    // root makes them fail. The last name is inside.png, a NUL and an x, 12 bytes in all; cut at
    // the NUL it would wrongly match a real file.
    for (const std::string& name : std::vector<std::string>{
             "", "missing.png", "../outside.png", "sub/../../outside.png", "./../outside.png", "..",
             "inside.png/..", (dir / "nowhere.png").string(), std::string("inside.png\0x", 12)}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(f.fullPathFor(name), "");
        EXPECT_FALSE(f.isFileExist(name));
        EXPECT_FALSE(f.readFile(name).has_value());
    }
    // Two leading dots are harmless here: only a path component that is exactly ".." climbs.
    EXPECT_TRUE(f.isFileExist("..dots.png"));
    EXPECT_TRUE(f.isFileExist("./inside.png"));
}

TEST(FilesTest, FallbackServesSafeNamesNoRootHolds) {
    fs::path dir = scratch("fallback");
    writeText(dir / "root/here.png", "root");
    writeText(dir / "packaged/there.png", "packaged");

    Files f;
    f.setResourceRoots({(dir / "root").string()});
    std::vector<std::string> asked;
    f.setFallback([&](const std::string& name) {
        asked.push_back(name);
        // A packaged file, copied out on demand; a name it does not have gives a path that
        // is no file.
        return (dir / "packaged" / name).string();
    });
    EXPECT_EQ(f.fullPathFor("here.png"), (dir / "root/here.png").string());
    EXPECT_EQ(f.fullPathFor("there.png"), (dir / "packaged/there.png").string());
    auto bytes = f.readFile("there.png");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "packaged");
    EXPECT_FALSE(f.isFileExist("absent.png"));
    // This file exists relative to both the root and the packaged folder, so a lookup that let the
    // name through would find it.
    EXPECT_FALSE(f.isFileExist("../root/here.png"));
    EXPECT_FALSE(f.isFileExist(""));
    // The roots win without asking; names that could escape never reach the fallback.
    for (const std::string& name : asked) {
        EXPECT_TRUE(name == "there.png" || name == "absent.png") << name;
    }

    // An empty function removes the fallback.
    f.setFallback({});
    EXPECT_FALSE(f.isFileExist("there.png"));
}

TEST(FilesTest, WritablePathIsCreatedAndFound) {
    fs::path dir = scratch("writable");
    Files f;
    f.setWritablePath((dir / "saves/deep").string());
    std::string path = f.writablePath();
    EXPECT_EQ(path, (dir / "saves/deep").string() + "/");
    EXPECT_TRUE(fs::is_directory(path));

    // Names relative to the writable directory are found after the roots.
    writeText(fs::path(path) / "imageNameToSave.png", "shot");
    EXPECT_TRUE(f.isFileExist("imageNameToSave.png"));
    auto bytes = f.readFile("imageNameToSave.png");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 4u);
    EXPECT_EQ(f.fullPathFor("imageNameToSave.png"), "") << "fullPathFor searches the roots only";
}

TEST(FilesTest, DefaultWritablePathFollowsXdgThenHome) {
    fs::path dir = scratch("default");
    // The same object serves both scopes, so the default has to follow the environment at the time
    // of the call and not at construction.
    Files f;
    {
        EnvVar xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
        std::string path = f.writablePath();
        EXPECT_EQ(path, (dir / "xdg/velmora/").string());
        EXPECT_TRUE(fs::is_directory(path));
    }
    {
        // A relative XDG_DATA_HOME is ignored, so the path falls through to HOME with .local/share
        // added.
        EnvVar xdg("XDG_DATA_HOME", "relative/ignored");
        EnvVar home("HOME", (dir / "home").c_str());
        EXPECT_EQ(f.writablePath(), (dir / "home/.local/share/velmora/").string());
        EXPECT_TRUE(fs::is_directory(dir / "home/.local/share/velmora"));

        // An override wins, and clearing it restores the default.
        f.setWritablePath((dir / "mine").string());
        EXPECT_EQ(f.writablePath(), (dir / "mine/").string());
        f.setWritablePath("");
        EXPECT_EQ(f.writablePath(), (dir / "home/.local/share/velmora/").string());
    }
}
