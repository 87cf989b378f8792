// The placeholder sounds: the manifest's rules, and files that the desktop player's mixer
// decodes as it would real ones.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tools/placeholder-sounds/SoundManifest.h"

// In the sanitizer builds: the sound library keeps a few allocations of its audio driver for
// the process's life; they are not the game's, and only theirs are not reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\n";
}

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;

const fs::path kAssets = fs::path(VELMORA_BINARY_DIR) / "assets";

sounds::ParsedSounds projectManifest() {
    return sounds::parseSoundManifest(
        readFile(fs::path(VELMORA_SOURCE_DIR) / "assets" / "sounds.manifest"));
}

}  // namespace

TEST(SoundManifestTest, BadLinesNameTheirLineAndReason) {
    struct Case {
        const char* text;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"# c\nnoise 1 a.mp3\n", 2, "unknown family"},
        {"tap 0 a.mp3\n", 1, "bad length"},
        {"tap 31 a.mp3\n", 1, "bad length"},
        {"tap 1.x a.mp3\n", 1, "bad length"},
        {"tap 1\n", 1, "must end in"},
        {"tap 1 a.wav\n", 1, "must end in"},
        {"tap 1 ../a.mp3\n", 1, "plain file name"},
        {"tap 1 a b.mp3\n\nclick 2 a b.mp3\n", 3, "already on line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = sounds::parseSoundManifest(c.text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_TRUE(parsed.sounds.empty());
        EXPECT_EQ(parsed.error->line, c.line);
        EXPECT_NE(parsed.error->message.find(c.reason), std::string::npos) << parsed.error->message;
    }
    const auto good =
        sounds::parseSoundManifest("  music 4.0   Rub Sound3.mp3  \n#x\ntap .5 t.mp3");
    ASSERT_TRUE(good.ok()) << good.error->message;
    ASSERT_EQ(good.sounds.size(), 2u);
    EXPECT_EQ(good.sounds[0].name, "Rub Sound3.mp3");
    EXPECT_EQ(good.sounds[0].family, "music");
    EXPECT_DOUBLE_EQ(good.sounds[0].seconds, 4.0);
    EXPECT_DOUBLE_EQ(good.sounds[1].seconds, 0.5);
}

class PlaceholderSoundsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_MP3);
        ASSERT_EQ(Mix_OpenAudio(kRate, AUDIO_S16SYS, kChannels, 1024), 0) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
};

// Every sound of the manifest is an MP3 file in the assets folder that the mixer decodes, as
// long as the manifest says; the music also opens as music.
TEST_F(PlaceholderSoundsTest, EverySoundDecodesWithItsLength) {
    const auto manifest = projectManifest();
    ASSERT_TRUE(manifest.ok()) << manifest.error->message;
    ASSERT_FALSE(manifest.sounds.empty());
    std::map<std::string, std::string> byBytes;
    std::set<std::string> families;
    for (const sounds::SoundEntry& entry : manifest.sounds) {
        SCOPED_TRACE(entry.name);
        const fs::path path = kAssets / entry.name;
        const std::string bytes = readFile(path);
        ASSERT_GE(bytes.size(), 4u);
        // An MPEG audio frame header: 11 sync bits.
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xE0, 0xE0);
        const auto [other, fresh] = byBytes.emplace(bytes, entry.name);
        EXPECT_TRUE(fresh) << "the same file as " << other->second;
        families.insert(entry.family);

        Mix_Chunk* chunk = Mix_LoadWAV(path.string().c_str());
        ASSERT_NE(chunk, nullptr) << Mix_GetError();
        const double seconds = static_cast<double>(chunk->alen) / (kRate * kChannels * 2);
        // The encoder adds up to about two frames of delay and padding.
        EXPECT_GE(seconds, entry.seconds - 0.01);
        EXPECT_LE(seconds, entry.seconds + 0.12);
        // Not silence.
        const auto* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
        int peak = 0;
        for (Uint32 i = 0; i < chunk->alen / 2; ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        }
        EXPECT_GT(peak, 8000);
        Mix_FreeChunk(chunk);

        if (entry.family == "music") {
            EXPECT_GE(entry.seconds, 3.0);
            Mix_Music* music = Mix_LoadMUS(path.string().c_str());
            EXPECT_NE(music, nullptr) << Mix_GetError();
            if (music != nullptr) {
                Mix_FreeMusic(music);
            }
        }
    }
    EXPECT_EQ(families.size(), sounds::families().size());  // every kind is in use
}

// Damaged copies of an effect and of the music, cut short or with bits flipped, go through
// the mixer as the player uses it (an effect decoded whole and played on a channel, the music
// opened and played a moment): none crashes it, and what decodes is whole frames of sound.
TEST_F(PlaceholderSoundsTest, DamagedFilesDecodeOrFailWithoutHarm) {
    const std::string tmp = std::getenv("VELMORA_TEST_TMP") != nullptr
                                ? std::getenv("VELMORA_TEST_TMP")
                                : fs::temp_directory_path().string();
    const fs::path dir = fs::path(tmp) / "damaged-sounds";
    fs::create_directories(dir);
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int decoded = 0;
    int refused = 0;
    for (const char* name : {"Sparkle 1.mp3", "music.mp3"}) {
        SCOPED_TRACE(name);
        const std::string whole = readFile(kAssets / name);
        ASSERT_GT(whole.size(), 1000u);
        std::vector<std::string> copies;
        for (const std::size_t cut :
             {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{417},
              whole.size() / 2, whole.size() - 1}) {
            copies.push_back(whole.substr(0, cut));
        }
        for (int i = 0; i < 40; ++i) {
            std::string flipped = whole;
            const int flips = 1 + static_cast<int>(next() % 64);
            for (int f = 0; f < flips; ++f) {
                // Most flips in the first frames, where the headers are.
                const std::size_t span =
                    next() % 2 == 0 ? std::min<std::size_t>(whole.size(), 2048) : whole.size();
                flipped[next() % span] ^= static_cast<char>(1u << (next() % 8));
            }
            copies.push_back(std::move(flipped));
        }
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const fs::path path = dir / ("copy-" + std::to_string(i) + ".mp3");
            std::ofstream(path, std::ios::binary) << copies[i];
            if (Mix_Chunk* chunk = Mix_LoadWAV(path.string().c_str())) {
                ++decoded;
                EXPECT_EQ(chunk->alen % (kChannels * 2), 0u) << i;
                const int channel = Mix_PlayChannel(-1, chunk, 0);
                SDL_Delay(2);
                if (channel >= 0) {
                    Mix_HaltChannel(channel);
                }
                Mix_FreeChunk(chunk);
            } else {
                ++refused;
            }
            if (Mix_Music* music = Mix_LoadMUS(path.string().c_str())) {
                if (Mix_PlayMusic(music, 0) == 0) {
                    SDL_Delay(5);
                    Mix_HaltMusic();
                }
                Mix_FreeMusic(music);
            }
        }
    }
    // Both kinds happen: the damage is neither all harmless nor all fatal.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
