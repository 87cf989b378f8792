// libFuzzer target: the placeholder generator's list of the pictures it wrote last time. Read
// back on the next run, it removes the pictures no longer listed: whatever it says, only
// pictures in the output folder go, and the new list replaces it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/placeholder-art/Placeholder.h"

namespace fs = std::filesystem;

namespace {

void touch(const fs::path& p) {
    std::ofstream(p, std::ios::binary) << "x";
}

const fs::path& root() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("velmora-record-fuzz-" + std::to_string(getpid()));
        fs::remove_all(d);
        fs::create_directories(d / "out" / "sub");
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path out = root() / "out";
    // Beside and below the folder: never the generator's to remove.
    const std::vector<fs::path> kept = {root() / "outside.png", out / "sub" / "deep.png",
                                        out / "..png.png"};
    for (const fs::path& p : kept) {
        touch(p);
    }
    touch(out / "a.png");
    std::ofstream(out / art::kRecordFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    // One picture listed now: everything else the record names in the folder may go.
    art::Picture keep;
    keep.name = "keep.png";
    keep.width = 2;
    keep.height = 2;
    keep.family = "shared";
    const art::WriteReport report = art::writePictures({keep}, out);
    for (const fs::path& p : kept) {
        if (!fs::exists(p)) {
            std::abort();
        }
    }
    std::ifstream in(out / art::kRecordFile, std::ios::binary);
    const std::string record((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    if (!report.ok() || record != "keep.png\n" || !fs::exists(out / "keep.png")) {
        std::abort();
    }
    return 0;
}
