#pragma once

// Text as lines of placed glyphs: paragraphs from the decoded text, broken into lines.

#include <optional>
#include <string>
#include <vector>

#include "engine/render/FontFaces.h"

namespace engine::text {

struct Item {
    GlyphRef glyph;
    bool space = false;
};

using Paragraph = std::vector<Item>;

// The text's paragraphs (split at newlines), tabs as spaces, other control characters dropped.
std::vector<Paragraph> splitParagraphs(const std::u32string& text, FT_Face primary,
                                       const std::string& family);

struct Placed {
    GlyphRef glyph;
    double x = 0;  // pen position from the line start
};

struct Line {
    std::vector<Placed> glyphs;
    double advance = 0;  // up to the end of the last non-space glyph
};

struct Layout {
    std::vector<Line> lines;
    double ascender = 0;
    double lineHeight = 0;
    double width = 0;   // widest line
    double height = 0;  // ascender to the last line's descender
};

// Breaks paragraphs into lines. With wrapWidth > 0 lines break at spaces so that their ink
// and advance fit; a word longer than a line is split between glyphs only with breakWords.
std::optional<Layout> layoutText(const std::vector<Paragraph>& paragraphs, FT_Face primary,
                                 FT_F26Dot6 size, double wrapWidth, bool breakWords);

}  // namespace engine::text
