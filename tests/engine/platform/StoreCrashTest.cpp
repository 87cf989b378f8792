// The store file under a writer killed at random moments of its flushes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "engine/platform/KeyValueStore.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kKeys = 400;  // enough that a flush writes several kilobytes

fs::path scratch(const std::string& name) {
    const char* env = std::getenv("VELMORA_TEST_TMP");
    fs::path dir = (env != nullptr && *env != '\0') ? fs::path(env)
                                                    : fs::temp_directory_path() / "velmora-tests";
    dir /= "store-crash-" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Every key holds the generation of the flush that wrote it.
void fill(KeyValueStore& s, int generation) {
    s.setFloatForKey("generation", static_cast<float>(generation));
    for (int k = 0; k < kKeys; ++k) {
        s.setFloatForKey("key " + std::to_string(k), static_cast<float>(generation));
        s.setBoolForKey("odd " + std::to_string(k), generation % 2 == 1);
    }
}

// The generation the whole file holds, or -1 when it is damaged or mixes generations.
int generationOf(const KeyValueStore& s) {
    if (s.loadedDamagedFile() || s.entries().size() != 1 + 2 * kKeys) {
        return -1;
    }
    const int g = static_cast<int>(s.getFloatForKey("generation", -1));
    for (int k = 0; k < kKeys; ++k) {
        if (s.getFloatForKey("key " + std::to_string(k), -1) != static_cast<float>(g) ||
            s.getBoolForKey("odd " + std::to_string(k), g % 2 == 0) != (g % 2 == 1)) {
            return -1;
        }
    }
    return g;
}

// Flushes generation after generation, reporting each one done on `done`, until killed.
[[noreturn]] void writeForever(const std::string& path, int from, int done) {
    KeyValueStore s(path);
    for (int g = from;; ++g) {
        fill(s, g);
        if (!s.flush()) {
            _exit(3);
        }
        if (write(done, &g, sizeof g) != sizeof g) {
            _exit(4);
        }
    }
}

int trials() {
    const char* env = std::getenv("VELMORA_STORE_CRASH_TRIALS");
    const int n = env != nullptr ? std::atoi(env) : 0;
    return n > 0 ? n : 30;
}

}  // namespace

// A writer killed at a random moment after its first flush: the file reads back whole, as the
// last flush that finished or the one under way, and a start after it removes the temporary file
// the cut flush left. VELMORA_STORE_CRASH_TRIALS sets the number of kills (1000 for a long run).
TEST(StoreCrashTest, AKilledWriterLeavesTheOldOrTheNewFile) {
    const fs::path dir = scratch("kills");
    const std::string path = (dir / KeyValueStore::kFileName).string();
    {
        KeyValueStore s(path);
        fill(s, 0);
        ASSERT_TRUE(s.flush());
    }
    std::mt19937 random(13);
    int generation = 0;
    int leftovers = 0;
    int advanced = 0;
    const int n = trials();
    for (int trial = 0; trial < n; ++trial) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            writeForever(path, generation + 1, fds[1]);
        }
        close(fds[1]);
        // The first flush finished (however slow the machine), then up to about a dozen
        // flushes' time, so a kill lands in every part of one.
        int finished = generation;
        int g = 0;
        if (read(fds[0], &g, sizeof g) == sizeof g) {
            finished = g;
        }
        const timespec pause{0, std::uniform_int_distribution<long>(0, 6'000'000)(random)};
        nanosleep(&pause, nullptr);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        while (read(fds[0], &g, sizeof g) == sizeof g) {
            finished = g;
        }
        close(fds[0]);

        leftovers += fs::exists(path + ".tmp") ? 1 : 0;
        KeyValueStore reopened(path);
        const int found = generationOf(reopened);
        ASSERT_TRUE(found == finished || found == finished + 1)
            << "trial " << trial << ": the file holds " << found << " after flush " << finished;
        EXPECT_FALSE(fs::exists(path + ".tmp")) << "trial " << trial;
        advanced += found > generation ? 1 : 0;
        generation = found;
    }
    RecordProperty("leftovers", leftovers);
    std::cout << n << " kills: " << leftovers << " left a temporary file, " << advanced
              << " came after a finished flush, " << generation << " flushes in all\n";
    EXPECT_GT(advanced, 0);
}

// The temporary file of a cut flush goes at the next start; the store file is untouched.
TEST(StoreCrashTest, ALeftoverTemporaryFileIsRemovedAtTheNextStart) {
    const fs::path dir = scratch("leftover");
    const std::string path = (dir / KeyValueStore::kFileName).string();
    {
        KeyValueStore s(path);
        fill(s, 5);
        ASSERT_TRUE(s.flush());
    }
    std::ofstream(path + ".tmp") << "velmora-store 1 9999 0000";
    KeyValueStore s(path);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_EQ(generationOf(s), 5);
}
