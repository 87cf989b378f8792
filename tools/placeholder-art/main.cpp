// velmora-placeholder-art MANIFEST OUTDIR: writes one placeholder PNG per manifest picture.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/Font.h"
#include "tools/placeholder-art/Manifest.h"
#include "tools/placeholder-art/Placeholder.h"

namespace {

// Beside the pictures, which screen each belongs to: "FAMILY NAME" a line, in manifest order.
// The loading screen reads it to decode the next screen's pictures ahead.
constexpr const char* kIndexName = "pictures.index";

// Builds the whole index in memory first, so it can be compared with the file on disk in one step
// and written only when it differs.
bool writeIndex(const std::vector<art::Picture>& pictures, const std::filesystem::path& outDir) {
    std::string text = "# The screen family of every picture: FAMILY NAME, one a line.\n";
    for (const art::Picture& p : pictures) {
        text += p.family + ' ' + p.name + '\n';
    }
    const std::filesystem::path path = outDir / kIndexName;
    {
        // The inner scope closes this reader before the same path is opened again for truncation.
        std::ifstream old(path, std::ios::binary);
        const std::string was((std::istreambuf_iterator<char>(old)),
                              std::istreambuf_iterator<char>());
        // A missing index leaves the stream failed and falls through to the write; an empty one
        // never matches, since the text always holds the header line.
        if (old && was == text) {
            return true;  // unchanged: its time stamp stays
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing here brings a late write error into the result, which the destructor would swallow.
    // A failed open also ends up as false, because output to a failed stream does nothing.
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-placeholder-art MANIFEST OUTDIR\n");
        return 2;
    }
    const std::string manifestPath = argv[1];
    const std::filesystem::path outDir = argv[2];
    const auto start = std::chrono::steady_clock::now();

    std::ifstream in(manifestPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "velmora-placeholder-art: cannot read %s\n", manifestPath.c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const art::ParsedManifest manifest = art::parseManifest(text);
    // Checked before anything is written, so a bad manifest leaves the output folder as it was.
    if (!manifest.ok()) {
        std::fprintf(stderr, "%s:%d: %s\n", manifestPath.c_str(), manifest.error->line,
                     manifest.error->message.c_str());
        return 1;
    }
    // Only a warning: drawName returns early when its probe text renders empty, so the coloured
    // shapes are still written.
    if (engine::resolveSystemFont("arial").empty()) {
        std::fprintf(stderr,
                     "velmora-placeholder-art: warning: no usable system font, "
                     "the pictures carry no names\n");
    }

    // Must run before writeIndex, which does not create the folder itself.
    const art::WriteReport report = art::writePictures(manifest.pictures, outDir);
    if (!writeIndex(manifest.pictures, outDir)) {
        std::fprintf(stderr, "velmora-placeholder-art: cannot write %s\n",
                     (outDir / kIndexName).c_str());
        return 1;
    }
    for (const std::string& error : report.errors) {
        std::fprintf(stderr, "velmora-placeholder-art: %s\n", error.c_str());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Failed pictures are in neither count: 40 pictures with 30 written and 8 unchanged means 2
    // failed, and the exit status is then 1.
    std::printf(
        "velmora-placeholder-art: %zu pictures: %d written, %d unchanged, %d removed "
        "(%.2f s)\n",
        manifest.pictures.size(), report.written, report.unchanged, report.removed, seconds);
    return report.ok() ? 0 : 1;
}
