#pragma once

// The fonts text is drawn with: FreeType faces opened once, fontconfig's answers kept, for the
// whole process (one thread).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "engine/render/Font.h"

namespace engine::text {

// No hinting: advances scale linearly, so layout and shrinking behave continuously.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;

struct GlyphRef {
    FT_Face face = nullptr;
    FT_UInt index = 0;
};

FT_Library library();
// Closes every face opened so far (closeFonts()).
void closeFaces();
// Sets the face's em size (26.6 pixels); false when the face refuses it.
bool setSize(FT_Face face, FT_F26Dot6 size);
// The style's font file when it opens, else its system family's face; null when none.
FT_Face primaryFace(const TextStyle& style);
// The glyph for a codepoint: the primary face's, a fallback's, or the primary's .notdef.
GlyphRef lookupGlyph(FT_Face primary, const std::string& family, char32_t codepoint);
// The file of the system face for `family` ("" when there is none).
std::string systemFontPath(const std::string& family);

}  // namespace engine::text
