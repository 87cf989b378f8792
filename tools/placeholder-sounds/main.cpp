// velmora-placeholder-sounds MANIFEST OUTDIR: writes one placeholder MP3 per manifest sound.

#include <lame/lame.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/placeholder-sounds/SoundManifest.h"
#include "tools/placeholder-sounds/Synth.h"

namespace {

// Lets unique_ptr own the encoder handle, which comes from lame_init and has to be released with
// lame_close.
struct LameDeleter {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

// Mono MP3 at a constant 96 kbit/s; empty on an encoder error.
std::vector<unsigned char> encodeMp3(const std::vector<short>& samples) {
    // Owned from here on, so each early return below also closes the encoder. The settings come
    // before lame_init_params, which checks them and readies the encoder for samples.
    std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
    if (!lame) {
        return {};
    }
    lame_set_num_channels(lame.get(), 1);
    lame_set_in_samplerate(lame.get(), sounds::kSampleRate);
    lame_set_out_samplerate(lame.get(), sounds::kSampleRate);
    lame_set_mode(lame.get(), MONO);
    lame_set_brate(lame.get(), 96);
    lame_set_quality(lame.get(), 5);
    // With the tag on, the encoder would put a reserved frame first that has to be filled in after
    // the flush; here the bytes are kept just as they come out.
    lame_set_bWriteVbrTag(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0) {
        return {};
    }
    // The encoder's own bound: 1.25 bytes a sample and 7200 more.
    std::vector<unsigned char> out(samples.size() * 5 / 4 + 7200 + 7200);
    std::vector<short> pcm = samples;
    // The input has one channel, so the same pointer can stand for left and right. The result is
    // the count of bytes written, which may be 0 while samples wait inside the encoder, or a
    // negative error code.
    const int n =
        lame_encode_buffer(lame.get(), pcm.data(), pcm.data(), static_cast<int>(pcm.size()),
                           out.data(), static_cast<int>(out.size()));
    if (n < 0) {
        return {};
    }
    // Drains the samples still held in the encoder, writing right after the first n bytes. The
    // second 7200 keeps room for this: 1000 samples give a buffer of 1250 + 14400 = 15650 bytes,
    // and after at most 8450 from the call above, 7200 remain.
    const int tail =
        lame_encode_flush(lame.get(), out.data() + n, static_cast<int>(out.size()) - n);
    if (tail < 0) {
        return {};
    }
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// A file that cannot be opened reads as empty. The comparison in main relies on this: the encoded
// bytes are not empty there, so a missing file counts as changed.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())
              : std::string();
}

}  // namespace

// Exits with 2 for a wrong argument count and 1 at the first failure, which leaves the sounds
// already written in place.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-placeholder-sounds MANIFEST OUTDIR\n");
        return 2;
    }
    const std::string manifestPath = argv[1];
    const std::filesystem::path outDir = argv[2];
    std::ifstream in(manifestPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "velmora-placeholder-sounds: cannot read %s\n", manifestPath.c_str());
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const sounds::ParsedSounds manifest = sounds::parseSoundManifest(text);
    if (!manifest.ok()) {
        std::fprintf(stderr, "%s:%d: %s\n", manifestPath.c_str(), manifest.error->line,
                     manifest.error->message.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        std::fprintf(stderr, "velmora-placeholder-sounds: cannot create %s: %s\n",
                     outDir.string().c_str(), ec.message().c_str());
        return 1;
    }

    int written = 0;
    int unchanged = 0;
    for (const sounds::SoundEntry& entry : manifest.sounds) {
        const std::vector<short> samples = sounds::synthesize(entry);
        const std::vector<unsigned char> mp3 = encodeMp3(samples);
        if (mp3.empty()) {
            std::fprintf(stderr, "velmora-placeholder-sounds: cannot encode %s\n",
                         entry.name.c_str());
            return 1;
        }
        const std::filesystem::path path = outDir / entry.name;
        const std::string bytes(mp3.begin(), mp3.end());
        // A file that already holds these bytes is not touched, so its modification time stays as
        // it was.
        if (readFile(path) == bytes) {
            ++unchanged;
            continue;
        }
        // The new bytes go to a neighbour in the same directory, so the rename stays within one
        // file system and the old file keeps its name until then.
        const std::filesystem::path temp = path.string() + ".tmp";
        {
            // The inner block closes the stream, and so flushes it, before the rename.
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "velmora-placeholder-sounds: cannot write %s\n",
                             temp.string().c_str());
                return 1;
            }
        }
        std::filesystem::rename(temp, path, ec);
        if (ec) {
            std::fprintf(stderr, "velmora-placeholder-sounds: cannot write %s: %s\n",
                         path.string().c_str(), ec.message().c_str());
            return 1;
        }
        ++written;
    }
    std::printf("velmora-placeholder-sounds: %zu sounds: %d written, %d unchanged\n",
                manifest.sounds.size(), written, unchanged);
    return 0;
}
