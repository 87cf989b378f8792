/*
 * Splits text at newlines into glyph items, then fills lines greedily: the pen moves by kerning
 * and advance, and a line about to outgrow wrapWidth is cut after its last whole word or, if
 * allowed, within the word. The items do not depend on the size, so the same paragraphs can be
 * laid out again at another one. Measuring loads glyphs into their face's single slot, so a face
 * must not be in use elsewhere meanwhile.
 */
#include "engine/render/TextLayout.h"

#include <algorithm>

namespace engine::text {

namespace {

struct GlyphMetrics {
    double advance = 0;
    double left = 0;
    double right = 0;
    bool ink = false;
};

// A glyph that cannot be loaded measures zero without ink, but still takes its entry in the line.
GlyphMetrics measureGlyph(const GlyphRef& glyph, FT_F26Dot6 size) {
    GlyphMetrics m;
    if (!setSize(glyph.face, size) || FT_Load_Glyph(glyph.face, glyph.index, kLoadFlags) != 0) {
        return m;
    }
    const FT_GlyphSlot slot = glyph.face->glyph;
    // The linear advance is 16.16 fixed point and the bearings 26.6, hence the two divisors.
    m.advance = static_cast<double>(slot->linearHoriAdvance) / 65536.0;
    m.left = static_cast<double>(slot->metrics.horiBearingX) / 64.0;
    m.right = m.left + static_cast<double>(slot->metrics.width) / 64.0;
    m.ink = slot->metrics.width > 0 && slot->metrics.height > 0;
    return m;
}

double kerning(const GlyphRef& previous, const GlyphRef& current) {
    // Kerning pairs glyph indices of one face; across a change of face they would mean nothing.
    if (previous.face != current.face || !FT_HAS_KERNING(current.face)) {
        return 0;
    }
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(current.face, previous.index, current.index, FT_KERNING_UNFITTED, &delta) !=
        0) {
        return 0;
    }
    return static_cast<double>(delta.x) / 64.0;
}

}  // namespace

std::vector<Paragraph> splitParagraphs(const std::u32string& text, FT_Face primary,
                                       const std::string& family) {
    // Starts with one paragraph, so empty text still yields a line, and a trailing newline adds an
    // empty one.
    std::vector<Paragraph> paragraphs(1);
    for (char32_t cp : text) {
        if (cp == U'\n') {
            paragraphs.emplace_back();
            continue;
        }
        // Must come before the control character test, which would drop the tab.
        if (cp == U'\t') {
            cp = U' ';
        }
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            continue;  // other control characters draw nothing
        }
        paragraphs.back().push_back({lookupGlyph(primary, family, cp), cp == U' '});
    }
    return paragraphs;
}

std::optional<Layout> layoutText(const std::vector<Paragraph>& paragraphs, FT_Face primary,
                                 FT_F26Dot6 size, double wrapWidth, bool breakWords) {
    if (!setSize(primary, size)) {
        return std::nullopt;
    }
    Layout layout;
    const FT_Size_Metrics& metrics = primary->size->metrics;
    layout.ascender = static_cast<double>(metrics.ascender) / 64.0;
    const double descender = static_cast<double>(metrics.descender) / 64.0;
    layout.lineHeight = static_cast<double>(metrics.height) / 64.0;
    if (layout.lineHeight <= 0) {
        layout.lineHeight = layout.ascender - descender;
    }
    const bool wrap = wrapWidth > 0;

    for (const Paragraph& items : paragraphs) {
        std::size_t start = 0;
        bool wrapped = false;
        do {
            Line line;
            double pen = 0;
            double inkLeft = 0;
            double inkRight = 0;
            bool hasContent = false;
            std::size_t lastSpace = 0;  // glyph index of the last break opportunity, 0 = none
            double advanceAtSpace = 0;
            std::size_t next = start;
            wrapped = false;
            for (; next < items.size(); ++next) {
                const Item& item = items[next];
                double x = pen;
                if (!line.glyphs.empty()) {
                    x += kerning(line.glyphs.back().glyph, item.glyph);
                }
                const GlyphMetrics m = measureGlyph(item.glyph, size);
                if (!item.space) {
                    // The extent includes ink that overhangs the advance on either side, so
                    // slanted glyphs also stay within the width.
                    const double left = std::min(inkLeft, m.ink ? x + m.left : x);
                    const double right =
                        std::max({inkRight, x + m.advance, m.ink ? x + m.right : x});
                    // hasContent lets the first visible glyph stay however wide it is, so each
                    // pass consumes items and the loop ends.
                    if (wrap && hasContent && right - left > wrapWidth) {
                        if (lastSpace > 0) {
                            line.glyphs.resize(lastSpace);
                            line.advance = advanceAtSpace;
                            // Each item adds one glyph, so the glyph index is also the offset from
                            // start. For "ab cd" cut at d, lastSpace is 2: the line keeps "ab",
                            // and the next starts at c once the space is skipped.
                            next = start + lastSpace;
                            wrapped = true;
                            break;
                        }
                        if (breakWords) {
                            wrapped = true;
                            break;
                        }
                    }
                    inkLeft = left;
                    inkRight = right;
                    // Spaces leave the advance alone, so trailing ones do not affect alignment or
                    // the layout's width.
                    line.advance = x + m.advance;
                    hasContent = true;
                } else if (hasContent && !items[next - 1].space) {
                    lastSpace = line.glyphs.size();  // first space after a word
                    advanceAtSpace = line.advance;
                }
                line.glyphs.push_back({item.glyph, x});
                pen = x + m.advance;
            }
            layout.width = std::max(layout.width, line.advance);
            layout.lines.push_back(std::move(line));
            start = next;
            if (wrapped) {
                // Only spaces at a wrap are dropped; those opening a paragraph keep their indent.
                while (start < items.size() && items[start].space) {
                    ++start;
                }
            }
        } while (wrapped && start < items.size());
    }
    // From the first line's ascender to the last one's descender: 12, -4 and a line height of 20
    // give 56 for three lines. Needs at least one line, which splitParagraphs ensures.
    layout.height = layout.ascender - descender +
                    static_cast<double>(layout.lines.size() - 1) * layout.lineHeight;
    return layout;
}

}  // namespace engine::text
