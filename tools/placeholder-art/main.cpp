// velmora-placeholder-art MANIFEST OUTDIR: writes one placeholder PNG per manifest picture.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/render/Font.h"
#include "tools/placeholder-art/Manifest.h"
#include "tools/placeholder-art/Placeholder.h"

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
    if (!manifest.ok()) {
        std::fprintf(stderr, "%s:%d: %s\n", manifestPath.c_str(), manifest.error->line,
                     manifest.error->message.c_str());
        return 1;
    }
    if (engine::resolveSystemFont("arial").empty()) {
        std::fprintf(stderr,
                     "velmora-placeholder-art: warning: no usable system font, "
                     "the pictures carry no names\n");
    }

    const art::WriteReport report = art::writePictures(manifest.pictures, outDir);
    for (const std::string& error : report.errors) {
        std::fprintf(stderr, "velmora-placeholder-art: %s\n", error.c_str());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "velmora-placeholder-art: %zu pictures: %d written, %d unchanged, %d removed "
        "(%.2f s)\n",
        manifest.pictures.size(), report.written, report.unchanged, report.removed, seconds);
    return report.ok() ? 0 : 1;
}
