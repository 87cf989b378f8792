// libFuzzer target: the picture manifest and the sound manifest, the same text given to both.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "tools/placeholder-art/Manifest.h"
#include "tools/placeholder-sounds/SoundManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Pictures: either an error on a line and nothing, or pictures with names that stay in the
    // output folder, sizes within bounds and no name twice.
    const art::ParsedManifest pictures = art::parseManifest(text);
    if (!pictures.ok()) {
        if (!pictures.pictures.empty() || pictures.error->line < 0 ||
            pictures.error->message.empty()) {
            std::abort();
        }
    } else {
        if (pictures.pictures.size() > art::kMaxPictures) {
            std::abort();
        }
        std::set<std::string> names;
        for (const art::Picture& p : pictures.pictures) {
            if (!art::isValidPictureName(p.name) || p.width < 1 || p.height < 1 ||
                p.width > art::kMaxSide || p.height > art::kMaxSide ||
                !art::isKnownFamily(p.family) || p.line < 1 || !names.insert(p.name).second) {
                std::abort();
            }
        }
    }

    // Sounds: the same, with lengths that are finite, positive and at most the longest.
    const sounds::ParsedSounds list = sounds::parseSoundManifest(text);
    if (!list.ok()) {
        if (!list.sounds.empty() || list.error->line < 1 || list.error->message.empty()) {
            std::abort();
        }
        return 0;
    }
    std::set<std::string> names;
    for (const sounds::SoundEntry& s : list.sounds) {
        if (s.name.empty() || s.name.find_first_of("/\\") != std::string::npos ||
            s.name.front() == '.' || !std::isfinite(s.seconds) || !(s.seconds > 0) ||
            s.seconds > sounds::kMaxSeconds || s.line < 1 || !names.insert(s.name).second) {
            std::abort();
        }
    }
    return 0;
}
