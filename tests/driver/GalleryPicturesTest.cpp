// The README's pictures are what the gallery draws from the current tree: `scripts/gallery
// --check` draws them all again in a scratch folder and compares the bytes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(GalleryPicturesTest, TheReadmesPicturesAreWhatTheGalleryDraws) {
    const std::string command = std::string("VELMORA_HEADLESS='") + VELMORA_HEADLESS_PATH +
                                "' VELMORA_GALLERY='" + VELMORA_GALLERY_PATH + "' '" +
                                VELMORA_SOURCE_DIR + "/scripts/gallery' --check 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        said += buffer;
    }
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
}

}  // namespace
