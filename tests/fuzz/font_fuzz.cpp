// libFuzzer target: a font file, damaged as it may be, loaded and laid out through the text
// API: lines, a wrapped box that shrinks to fit, outline and shadow, letters it may lack.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/render/Font.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path file =
        fs::temp_directory_path() / ("velmora-font-fuzz-" + std::to_string(getpid()) + ".ttf");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    engine::TextStyle line;
    line.fontFile = file.string();
    line.fontSize = 40;
    engine::TextStyle box = line;
    box.dimensions = {300, 120};
    box.hAlign = engine::TextHAlign::Center;
    box.vAlign = engine::TextVAlign::Center;
    box.shrinkToFit = true;
    box.outline = true;
    box.outlineSize = 2;
    box.shadow = true;
    box.shadowOffset = {2, -2};
    box.shadowBlur = 1;
    for (const engine::TextStyle& style : {line, box}) {
        for (const char* text : {"Rahul & Priya", "Save the date\n14 February",
                                 "\xc3\xa9t\xc3\xa9 \xe0\xa4\xb9\xe0\xa4\xb2\xe0\xa5\x8d", ""}) {
            const engine::RenderedText r = engine::renderText(text, style);
            // A picture of sane size, whatever the font says of its glyphs.
            if (r.image.width() > 16384 || r.image.height() > 16384 || r.usedFontSize < 0) {
                std::abort();
            }
        }
    }
    // The next input is a new file: opened again, not taken from what was cached.
    engine::closeFonts();
    return 0;
}
