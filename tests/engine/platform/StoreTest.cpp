/*
 * Exercises KeyValueStore through real files. A test writes and flushes one store, then opens
 * another on the same path, so the values it checks came from disk and not from memory. One known
 * valid file supplies the bytes that are cut, altered or compared after a failed flush. The last
 * test drives the process-wide store, which setStore replaces. Changes to process state, such as
 * the file size limit, the signal handler and the writable path, are put back before a test ends.
 */
#include "engine/platform/KeyValueStore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/platform/Files.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;
using engine::KeyValueStore;

namespace {

// Gives a test an empty directory of its own. Whatever the directory held is deleted first, so two
// tests must not share a name.
fs::path scratch(const std::string& name) {
    const char* env = std::getenv("VELMORA_TEST_TMP");
    // A variable set to nothing counts as unset; otherwise the directory would land relative to
    // the working directory.
    fs::path base = env != nullptr && env[0] != '\0' ? fs::path(env)
                                                     : fs::path(VELMORA_BINARY_DIR) / "tests/tmp";
    fs::path dir = base / ("store-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Directory order is unspecified, so the result suits only comparisons where order cannot matter,
// such as the single-name ones here.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A valid store file with a few values, and its bytes.
std::string writeValidStore(const fs::path& path) {
    KeyValueStore s(path.string());
    s.setBoolForKey("isTrakingPermissionShown", true);
    s.setFloatForKey("AdScaleRatio", 1.0f);
    s.setFloatForKey("volume", 0.25f);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // string.
    EXPECT_TRUE(s.flush());
    return testsupport::readFile(path);
}

}  // namespace

TEST(StoreTest, ValuesSurviveReopen) {
    fs::path dir = scratch("reopen");
    fs::path path = dir / KeyValueStore::kFileName;
    {
        // The inner scope ends this store's life before the file is opened again below.
        KeyValueStore s(path.string());
        EXPECT_FALSE(s.loadedDamagedFile()) << "a missing file is no damage";
        EXPECT_TRUE(s.entries().empty());
        s.setBoolForKey("shown", true);
        s.setBoolForKey("off", false);
        s.setFloatForKey("AdScaleRatio", 1.0f);
        s.setFloatForKey("ratio", 0.75f);
        s.setFloatForKey("ratio", -2.5f);  // replaced
        ASSERT_TRUE(s.flush());
    }
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"velmora.store"}) << "no temp file left";

    KeyValueStore s(path.string());
    EXPECT_EQ(s.path(), path.string());
    EXPECT_TRUE(s.getBoolForKey("shown"));
    // The default is the opposite of the stored value, so a lost key would show.
    EXPECT_FALSE(s.getBoolForKey("off", true));
    EXPECT_EQ(s.getFloatForKey("AdScaleRatio"), 1.0f);
    EXPECT_EQ(s.getFloatForKey("ratio"), -2.5f);

    // Missing keys and keys of the other kind give the default.
    EXPECT_TRUE(s.getBoolForKey("nothing", true));
    EXPECT_FALSE(s.getBoolForKey("nothing"));
    EXPECT_EQ(s.getFloatForKey("nothing", 3.5f), 3.5f);
    EXPECT_EQ(s.getFloatForKey("nothing"), 0.0f);
    EXPECT_EQ(s.getFloatForKey("shown", 7.0f), 7.0f);
    EXPECT_TRUE(s.getBoolForKey("ratio", true));

    auto entries = s.entries();
    // Five values went in after the first bool, counting "ratio" twice, yet the replaced one
    // leaves no second entry. Entries come sorted by key: AdScaleRatio, off, ratio, shown, with
    // the capital A ahead of the small letters.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].key, "AdScaleRatio");
    EXPECT_EQ(entries[0].kind, KeyValueStore::Kind::Float);
    EXPECT_EQ(entries[1].key, "off");
    EXPECT_EQ(entries[3].key, "shown");
    EXPECT_EQ(entries[3].kind, KeyValueStore::Kind::Bool);
    EXPECT_TRUE(entries[3].boolValue);
}

TEST(StoreTest, AnyKeyTextAndFloatRoundTripsExactly) {
    fs::path path = scratch("exact") / "s.store";
    // Keys with line ends, separators, percent signs and text that resembles a record, which could
    // break a line-based file if written raw. The key with a NUL inside gives its length, 3 + 1 +
    // 4 = 8, since the literal would otherwise end at the NUL.
    const std::vector<std::string> keys = {"with space",
                                           "line\nbreak",
                                           "a=b",
                                           "%41",
                                           "",
                                           "tab\there\r",
                                           "#comment",
                                           "b x true",
                                           "\xC3\xBCnicode",
                                           std::string("nul\0byte", 8),
                                           "trailing\n"};
    // Values that a short decimal form or a careless parser would lose: the smallest normal and
    // subnormal floats, negative zero, the infinities. 16777217 is 2^24 + 1, which a float cannot
    // hold, so the value stored and expected back is 16777216.
    const std::vector<float> values = {1.17549435e-38f,
                                       0.1f,
                                       -0.0f,
                                       std::numeric_limits<float>::max(),
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       16777217.0f,
                                       1.0f / 3.0f,
                                       -123.456f,
                                       1e30f};
    ASSERT_EQ(keys.size(), values.size());
    {
        KeyValueStore s(path.string());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            s.setFloatForKey(keys[i], values[i]);
        }
        // Kept out of the table because NaN is checked only for being NaN, not for its exact bits.
        s.setFloatForKey("nan", std::numeric_limits<float>::quiet_NaN());
        s.setBoolForKey("bool key\n=", true);
        ASSERT_TRUE(s.flush());
    }
    KeyValueStore s(path.string());
    EXPECT_FALSE(s.loadedDamagedFile());
    // The 11 keys of the table plus "nan" and the bool key make 13.
    EXPECT_EQ(s.entries().size(), keys.size() + 2);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        float got = s.getFloatForKey(keys[i], 42.0f);
        // Compares bits, because == would take 0.0 for -0.0. The default of 42 is not in the
        // table, so a missing key fails here too.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(values[i]))
            << got << " vs " << values[i];
    }
    EXPECT_TRUE(std::isnan(s.getFloatForKey("nan")));
    EXPECT_TRUE(s.getBoolForKey("bool key\n="));
}

// Each damaged file must be flagged and read as empty, and the store must still accept values and
// replace the file with a good one.
TEST(StoreTest, DamagedFilesReadEmptyAndAreRewritten) {
    fs::path path = scratch("damaged") / KeyValueStore::kFileName;
    const std::string valid = writeValidStore(path);
    // The header is the first line. The cuts below fall inside it, just before its newline and
    // just after it, where the body is missing.
    const std::size_t headerEnd = valid.find('\n');
    ASSERT_NE(headerEnd, std::string::npos);

    std::string flipped = valid;
    flipped[valid.size() - 3] ^= 0x01;  // same length, one bit off in the last value
    std::string swappedHeader = valid;
    // Same length as the text it replaces, so only the case of the header's first word differs.
    swappedHeader.replace(0, 7, "VELMORA");

    std::vector<std::string> damaged = {
        "",
        "\x89PNG\r\n\x1a\n\0\0garbage" + std::string(200, '\xff'),
        "b key true\n",  // a plausible body without its header
        valid.substr(0, 1),
        valid.substr(0, headerEnd),
        valid.substr(0, headerEnd + 1),
        valid.substr(0, valid.size() / 2),
        valid.substr(0, valid.size() - 1),
        valid + "f extra 1\n",
        flipped,
        swappedHeader,
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        testsupport::writeFile(path, damaged[i]);
        {
            KeyValueStore s(path.string());
            EXPECT_TRUE(s.loadedDamagedFile());
            EXPECT_TRUE(s.entries().empty());
            EXPECT_FALSE(s.getBoolForKey("isTrakingPermissionShown"));
            s.setFloatForKey("AdScaleRatio", 1.0f);
            ASSERT_TRUE(s.flush());
        }
        KeyValueStore reread(path.string());
        EXPECT_FALSE(reread.loadedDamagedFile());
        // Exactly one entry, the one set after the damage: nothing from the damaged contents comes
        // back with the rewrite.
        ASSERT_EQ(reread.entries().size(), 1u);
        EXPECT_EQ(reread.getFloatForKey("AdScaleRatio"), 1.0f);
    }
}

// Makes flush fail in up to three ways: no room, no write permission and no directory. The bytes
// saved in `old` must survive the failures that aim at this file.
TEST(StoreTest, FailedFlushLeavesOldFileIntact) {
    fs::path dir = scratch("failed");
    fs::path path = dir / KeyValueStore::kFileName;
    const std::string old = writeValidStore(path);

    // A write that runs out of space (the file size limit stands in for a full disk; it holds
    // for every user, root included).
    {
        KeyValueStore s(path.string());
        // The key names alone take at least 400 * 12 = 4800 bytes, well past the 1024-byte limit
        // set below.
        for (int i = 0; i < 400; ++i) {
            s.setFloatForKey("key number " + std::to_string(i), static_cast<float>(i));
        }
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process. With the signal ignored, the write fails with EFBIG
        // instead, whose text "File too large" closes the expected error message.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered; the hard limit stays, so the process can raise the soft
        // one again without privileges.
        small.rlim_cur = 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked later, so that the limit and the handler are restored
        // before any assertion can leave the test or print.
        bool flushed = s.flush();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(flushed);
        EXPECT_EQ(s.lastError(), "the settings were not saved to " + path.string() +
                                     ": cannot write " + s.temporaryPath() + ": File too large");
        EXPECT_EQ(testsupport::readFile(path), old);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"velmora.store"});
        // The values stay in memory, and a later flush with room saves them.
        EXPECT_EQ(s.getFloatForKey("key number 399"), 399.0f);
        EXPECT_TRUE(s.flush());
        EXPECT_EQ(s.lastError(), "");
        EXPECT_EQ(KeyValueStore(path.string()).getFloatForKey("key number 399"), 399.0f);
        // The successful flush above replaced the file, so the old bytes go back for the cases
        // that follow.
        testsupport::writeFile(path, old);
    }

    // A directory we may not write to (only observable when permissions bind us: not as root).
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    if (access(dir.c_str(), W_OK) != 0) {
        KeyValueStore s(path.string());
        s.setBoolForKey("new", true);
        EXPECT_FALSE(s.flush());
        EXPECT_EQ(testsupport::readFile(path), old);
    }
    // Write permission returns here, since the next run's scratch() has to delete what this
    // directory holds. The checks above are EXPECTs, so a failure among them still reaches this
    // line.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);

    // A directory that does not exist.
    KeyValueStore gone((dir / "no/such/dir" / KeyValueStore::kFileName).string());
    // Opening a store under a missing directory and setting values works; it is the flush that
    // reports failure.
    gone.setBoolForKey("x", true);
    EXPECT_FALSE(gone.flush());

    KeyValueStore reread(path.string());
    EXPECT_EQ(reread.getFloatForKey("volume"), 0.25f);
    // The three values of writeValidStore, with neither "new" nor "x" from the failed flushes.
    EXPECT_EQ(reread.entries().size(), 3u);
}

TEST(StoreTest, ProcessStoreOpensTheWritableDirectory) {
    fs::path dir = scratch("process");
    engine::files().setWritablePath(dir.string());
    // Dropping the current store makes the next store() call open one in the writable directory,
    // so that path has to be set first.
    engine::setStore(nullptr);
    EXPECT_EQ(engine::store().path(), dir.string() + "/velmora.store");
    engine::store().setBoolForKey("k", true);
    // Flushed before the store is replaced, so that "k" is on disk for the reopening at the end.
    EXPECT_TRUE(engine::store().flush());
    EXPECT_TRUE(fs::is_regular_file(dir / "velmora.store"));

    fs::path other = dir / "other.store";
    engine::setStore(std::make_unique<KeyValueStore>(other.string()));
    EXPECT_EQ(engine::store().path(), other.string());
    EXPECT_FALSE(engine::store().getBoolForKey("k"));

    engine::setStore(nullptr);
    EXPECT_TRUE(engine::store().getBoolForKey("k")) << "reopened from the writable directory";
    // Drops the store that points into the scratch directory, then resets the writable path, so
    // that later tests in this process do not inherit either.
    engine::setStore(nullptr);
    engine::files().setWritablePath("");
}
