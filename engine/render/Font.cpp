#include "engine/render/Font.h"

#ifndef VELMORA_NO_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/Misses.h"
#include "engine/platform/Files.h"

#ifndef VELMORA_FONT_RESOURCE
// The font every family maps to without fontconfig: a resource name.
#define VELMORA_FONT_RESOURCE "fonts/default.ttf"
#endif

namespace engine {

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned b0 = byteAt(i);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int trailing = 0;
        char32_t cp = 0;
        unsigned lo = 0x80;
        unsigned hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            trailing = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            trailing = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) {
                lo = 0xA0;  // overlong
            } else if (b0 == 0xED) {
                hi = 0x9F;  // surrogates
            }
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            trailing = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0) {
                lo = 0x90;  // overlong
            } else if (b0 == 0xF4) {
                hi = 0x8F;  // above U+10FFFF
            }
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool valid = true;
        for (int k = 0; k < trailing; ++k, ++j) {
            if (j >= utf8.size() || byteAt(j) < lo || byteAt(j) > hi) {
                valid = false;  // the offending byte starts the next sequence
                break;
            }
            cp = (cp << 6) | (byteAt(j) & 0x3F);
            lo = 0x80;
            hi = 0xBF;
        }
        out.push_back(valid ? cp : char32_t{0xFFFD});
        i = j;
    }
    return out;
}

namespace {

// No hinting: advances scale linearly, so layout and shrinking behave continuously.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;

// Largest fixed box side accepted, in pixels.
constexpr float kMaxSide = 16384.0f;

struct FontFileRef {
    std::string path;
    int index = 0;
};

// Process-wide font state: one FreeType library, opened faces and fontconfig answers.
class Fonts {
  public:
    static Fonts& instance() {
        std::unique_ptr<Fonts>& fonts = slot();
        if (!fonts) {
            fonts.reset(new Fonts());
        }
        return *fonts;
    }
    static std::unique_ptr<Fonts>& slot() {
        static std::unique_ptr<Fonts> fonts;
        return fonts;
    }

    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    ~Fonts() {
        for (auto& entry : faces_) {
            if (entry.second != nullptr) {
                FT_Done_Face(entry.second);
            }
        }
        if (library_ != nullptr) {
            FT_Done_FreeType(library_);
        }
#ifndef VELMORA_NO_FONTCONFIG
        if (config_ != nullptr) {
            FcConfigDestroy(config_);
        }
#endif
    }

    FT_Library library() const {
        return library_;
    }

    // A scalable face from a file, or null when the file cannot be opened as one.
    FT_Face open(const std::string& path, int index) {
        auto key = std::make_pair(path, index);
        auto it = faces_.find(key);
        if (it != faces_.end()) {
            return it->second;
        }
        FT_Face face = nullptr;
        if (library_ == nullptr || FT_New_Face(library_, path.c_str(), index, &face) != 0) {
            face = nullptr;
        } else if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            face = nullptr;
        } else {
            FT_Select_Charmap(face, FT_ENCODING_UNICODE);  // on failure the default map stays
        }
        faces_.emplace(std::move(key), face);
        return face;
    }

    const FontFileRef& system(const std::string& family) {
        auto it = systemFonts_.find(family);
        if (it != systemFonts_.end()) {
            return it->second;
        }
        FontFileRef found;
        for (const char* candidate :
             {family.c_str(), "Liberation Sans", "DejaVu Sans", "sans-serif"}) {
            std::optional<FontFileRef> match = matchFont(candidate, 0);
            if (match && open(match->path, match->index) != nullptr) {
                found = *match;
                break;
            }
        }
        return systemFonts_.emplace(family, std::move(found)).first->second;
    }

    FT_Face systemFace(const std::string& family) {
        const FontFileRef& ref = system(family);
        return ref.path.empty() ? nullptr : open(ref.path, ref.index);
    }

    // A system face near `family` that maps `codepoint`, or null when none does.
    FT_Face fallbackFace(const std::string& family, char32_t codepoint) {
        auto key = std::make_pair(family, codepoint);
        auto it = fallbacks_.find(key);
        if (it != fallbacks_.end()) {
            return it->second;
        }
        FT_Face face = nullptr;
        if (std::optional<FontFileRef> match = matchFont(family.c_str(), codepoint)) {
            face = open(match->path, match->index);
            if (face != nullptr && FT_Get_Char_Index(face, codepoint) == 0) {
                face = nullptr;
            }
        }
        fallbacks_.emplace(std::move(key), face);
        return face;
    }

    // Sets the em size (26.6 pixels); false when the face refuses it.
    bool setSize(FT_Face face, FT_F26Dot6 size) {
        auto it = sizes_.find(face);
        if (it != sizes_.end() && it->second == size) {
            return true;
        }
        if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) {
            sizes_.erase(face);
            return false;
        }
        sizes_[face] = size;
        return true;
    }

  private:
    Fonts() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
        }
#ifndef VELMORA_NO_FONTCONFIG
        config_ = FcInitLoadConfigAndFonts();
#endif
    }

#ifdef VELMORA_NO_FONTCONFIG
    // Without fontconfig (a phone, a web page) every family is the one font among the
    // resources; its glyphs are the only ones.
    std::optional<FontFileRef> matchFont(const char*, char32_t) const {
        std::string path = files().fullPathFor(VELMORA_FONT_RESOURCE);
        if (path.empty()) {
            return std::nullopt;
        }
        return FontFileRef{std::move(path), 0};
    }
#else
    std::optional<FontFileRef> matchFont(const char* family, char32_t codepoint) const {
        if (config_ == nullptr) {
            return std::nullopt;
        }
        FcPattern* pattern = FcPatternCreate();
        if (pattern == nullptr) {
            return std::nullopt;
        }
        if (family[0] != '\0') {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        }
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        if (codepoint != 0) {
            if (FcCharSet* chars = FcCharSetCreate()) {
                FcCharSetAddChar(chars, codepoint);
                FcPatternAddCharSet(pattern, FC_CHARSET, chars);
                FcCharSetDestroy(chars);
            }
        }
        FcConfigSubstitute(config_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config_, pattern, &result);
        FcPatternDestroy(pattern);
        if (match == nullptr) {
            return std::nullopt;
        }
        std::optional<FontFileRef> ref;
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            int index = 0;
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) {
                index = 0;
            }
            ref = FontFileRef{reinterpret_cast<const char*>(file), index};
        }
        FcPatternDestroy(match);
        return ref;
    }
#endif

    FT_Library library_ = nullptr;
#ifndef VELMORA_NO_FONTCONFIG
    FcConfig* config_ = nullptr;  // owned, so that it is released at exit
#endif
    std::map<std::pair<std::string, int>, FT_Face> faces_;
    std::map<std::string, FontFileRef> systemFonts_;
    std::map<std::pair<std::string, char32_t>, FT_Face> fallbacks_;
    std::map<FT_Face, FT_F26Dot6> sizes_;
};

FT_Face primaryFace(const TextStyle& style) {
    Fonts& fonts = Fonts::instance();
    if (!style.fontFile.empty()) {
        if (FT_Face face = fonts.open(style.fontFile, 0)) {
            return face;
        }
        recordMissing(style.fontFile);
    }
    return fonts.systemFace(style.fontName);
}

struct GlyphRef {
    FT_Face face = nullptr;
    FT_UInt index = 0;
};

// The glyph for a codepoint: the primary face's, a fallback's, or the primary's .notdef.
GlyphRef lookupGlyph(FT_Face primary, const std::string& family, char32_t codepoint) {
    if (FT_UInt index = FT_Get_Char_Index(primary, codepoint); index != 0) {
        return {primary, index};
    }
    if (FT_Face fallback = Fonts::instance().fallbackFace(family, codepoint)) {
        return {fallback, FT_Get_Char_Index(fallback, codepoint)};
    }
    return {primary, 0};
}

struct Item {
    GlyphRef glyph;
    bool space = false;
};

using Paragraph = std::vector<Item>;

std::vector<Paragraph> splitParagraphs(const std::u32string& text, FT_Face primary,
                                       const std::string& family) {
    std::vector<Paragraph> paragraphs(1);
    for (char32_t cp : text) {
        if (cp == U'\n') {
            paragraphs.emplace_back();
            continue;
        }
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

struct GlyphMetrics {
    double advance = 0;
    double left = 0;
    double right = 0;
    bool ink = false;
};

GlyphMetrics measureGlyph(const GlyphRef& glyph, FT_F26Dot6 size) {
    GlyphMetrics m;
    if (!Fonts::instance().setSize(glyph.face, size) ||
        FT_Load_Glyph(glyph.face, glyph.index, kLoadFlags) != 0) {
        return m;
    }
    const FT_GlyphSlot slot = glyph.face->glyph;
    m.advance = static_cast<double>(slot->linearHoriAdvance) / 65536.0;
    m.left = static_cast<double>(slot->metrics.horiBearingX) / 64.0;
    m.right = m.left + static_cast<double>(slot->metrics.width) / 64.0;
    m.ink = slot->metrics.width > 0 && slot->metrics.height > 0;
    return m;
}

double kerning(const GlyphRef& previous, const GlyphRef& current) {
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
                                 FT_F26Dot6 size, double wrapWidth, bool breakWords) {
    Fonts& fonts = Fonts::instance();
    if (!fonts.setSize(primary, size)) {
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
                    const double left = std::min(inkLeft, m.ink ? x + m.left : x);
                    const double right =
                        std::max({inkRight, x + m.advance, m.ink ? x + m.right : x});
                    if (wrap && hasContent && right - left > wrapWidth) {
                        if (lastSpace > 0) {
                            line.glyphs.resize(lastSpace);
                            line.advance = advanceAtSpace;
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
                while (start < items.size() && items[start].space) {
                    ++start;
                }
            }
        } while (wrapped && start < items.size());
    }
    layout.height = layout.ascender - descender +
                    static_cast<double>(layout.lines.size() - 1) * layout.lineHeight;
    return layout;
}

struct IRect {
    int x0 = INT_MAX;
    int y0 = INT_MAX;
    int x1 = INT_MIN;
    int y1 = INT_MIN;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int width() const { return empty() ? 0 : x1 - x0; }
    int height() const { return empty() ? 0 : y1 - y0; }
    void add(const IRect& o) {
        if (o.empty()) {
            return;
        }
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
    IRect shifted(int dx, int dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    IRect grown(int r) const { return {x0 - r, y0 - r, x1 + r, y1 + r}; }
};

struct Coverage {
    IRect rect;
    std::vector<std::uint8_t> alpha;  // rect.width() * rect.height(), rows top-down
};

// Everything drawn at one size, positioned in block space: x right and y down from the
// top-left corner of the line boxes.
struct Composition {
    std::vector<Coverage> fills;
    std::vector<Coverage> rings;
    IRect shape;   // fills and rings
    IRect bounds;  // line boxes, shape and shadow
};

struct Effects {
    bool outline = false;
    FT_Fixed outlineRadius = 0;  // 26.6
    bool shadow = false;
    int shadowDx = 0;
    int shadowDy = 0;  // down
    int blur = 0;
};

Effects effectsOf(const TextStyle& style) {
    Effects e;
    const float outline =
        std::isfinite(style.outlineSize) ? std::min(style.outlineSize, 1024.0f) : 0;
    e.outline = style.outline && outline > 0;
    e.outlineRadius = e.outline ? static_cast<FT_Fixed>(std::lround(outline * 64.0f)) : 0;
    e.shadow = style.shadow;
    const auto clampedRound = [](float v, float limit) {
        return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -limit, limit))) : 0;
    };
    e.shadowDx = clampedRound(style.shadowOffset.x, 1024.0f);
    e.shadowDy = -clampedRound(style.shadowOffset.y, 1024.0f);
    e.blur = std::max(0, clampedRound(style.shadowBlur, 256.0f));
    return e;
}

bool toCoverage(FT_Glyph& glyph, int originX, int baseline, Coverage& out) {
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        return false;
    }
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    const int w = static_cast<int>(bitmap.width);
    const int h = static_cast<int>(bitmap.rows);
    if (w <= 0 || h <= 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return false;
    }
    out.rect = {originX + bitmapGlyph->left, baseline - bitmapGlyph->top,
                originX + bitmapGlyph->left + w, baseline - bitmapGlyph->top + h};
    out.alpha.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const int sourceRow = bitmap.pitch >= 0 ? y : h - 1 - y;
        const unsigned char* src =
            bitmap.buffer + static_cast<std::ptrdiff_t>(sourceRow) * std::abs(bitmap.pitch);
        std::copy(src, src + w, out.alpha.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    return true;
}

double alignFactor(TextHAlign a) {
    return a == TextHAlign::Left ? 0.0 : a == TextHAlign::Center ? 0.5 : 1.0;
}

Composition compose(const Layout& layout, FT_F26Dot6 size, TextHAlign hAlign,
                    const Effects& effects) {
    Fonts& fonts = Fonts::instance();
    Composition comp;
    FT_Stroker stroker = nullptr;
    if (effects.outline && FT_Stroker_New(fonts.library(), &stroker) == 0) {
        FT_Stroker_Set(stroker, effects.outlineRadius, FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    }
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const Line& line = layout.lines[i];
        const double offset = (layout.width - line.advance) * alignFactor(hAlign);
        const int baseline = static_cast<int>(
            std::lround(layout.ascender + static_cast<double>(i) * layout.lineHeight));
        for (const Placed& placed : line.glyphs) {
            if (!fonts.setSize(placed.glyph.face, size) ||
                FT_Load_Glyph(placed.glyph.face, placed.glyph.index, kLoadFlags) != 0) {
                continue;
            }
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(placed.glyph.face->glyph, &glyph) != 0) {
                continue;
            }
            if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
                FT_Done_Glyph(glyph);
                continue;
            }
            // Whole pixels go to the bitmap position, the fraction into the outline.
            const double x = offset + placed.x;
            const double whole = std::floor(x);
            const auto fraction = static_cast<FT_Pos>(std::lround((x - whole) * 64.0));
            const int originX = static_cast<int>(whole);
            FT_Outline_Translate(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, fraction, 0);

            FT_Glyph fill = nullptr;
            if (FT_Glyph_Copy(glyph, &fill) == 0) {
                Coverage c;
                if (toCoverage(fill, originX, baseline, c)) {
                    comp.shape.add(c.rect);
                    comp.fills.push_back(std::move(c));
                }
                FT_Done_Glyph(fill);
            }
            if (stroker != nullptr && FT_Glyph_Stroke(&glyph, stroker, 1) == 0) {
                Coverage c;
                if (toCoverage(glyph, originX, baseline, c)) {
                    comp.shape.add(c.rect);
                    comp.rings.push_back(std::move(c));
                }
            }
            FT_Done_Glyph(glyph);
        }
    }
    if (stroker != nullptr) {
        FT_Stroker_Done(stroker);
    }
    comp.bounds = {0, 0, static_cast<int>(std::ceil(layout.width)),
                   static_cast<int>(std::ceil(layout.height))};
    comp.bounds.add(comp.shape);
    if (effects.shadow && !comp.shape.empty()) {
        comp.bounds.add(comp.shape.shifted(effects.shadowDx, effects.shadowDy).grown(effects.blur));
    }
    return comp;
}

// Maximum of `c` into `mask`, which covers `rect`.
void addCoverage(std::vector<std::uint8_t>& mask, const IRect& rect, const Coverage& c) {
    const int w = c.rect.width();
    for (int y = 0; y < c.rect.height(); ++y) {
        const std::uint8_t* src = c.alpha.data() + static_cast<std::ptrdiff_t>(y) * w;
        std::uint8_t* dst = mask.data() +
                            static_cast<std::ptrdiff_t>(c.rect.y0 + y - rect.y0) * rect.width() +
                            (c.rect.x0 - rect.x0);
        for (int x = 0; x < w; ++x) {
            dst[x] = std::max(dst[x], src[x]);
        }
    }
}

// Box blur of radius r, horizontal then vertical; outside the mask counts as zero.
void boxBlur(std::vector<std::uint8_t>& mask, int w, int h, int r) {
    if (r <= 0) {
        return;
    }
    const int window = 2 * r + 1;
    std::vector<std::uint8_t> tmp(mask.size());
    const auto pass = [&](const std::vector<std::uint8_t>& src, std::vector<std::uint8_t>& dst,
                          int count, int length, std::ptrdiff_t step, std::ptrdiff_t lineStep) {
        for (int l = 0; l < count; ++l) {
            const std::ptrdiff_t base = l * lineStep;
            int sum = 0;
            for (int k = 0; k <= std::min(r, length - 1); ++k) {
                sum += src[static_cast<std::size_t>(base + k * step)];
            }
            for (int k = 0; k < length; ++k) {
                dst[static_cast<std::size_t>(base + k * step)] =
                    static_cast<std::uint8_t>((sum + window / 2) / window);
                if (k + r + 1 < length) {
                    sum += src[static_cast<std::size_t>(base + (k + r + 1) * step)];
                }
                if (k - r >= 0) {
                    sum -= src[static_cast<std::size_t>(base + (k - r) * step)];
                }
            }
        }
    };
    pass(mask, tmp, h, w, 1, w);
    pass(tmp, mask, w, h, w, 1);
}

std::uint8_t mul255(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// Premultiplied `color` at `coverage` over the pixel at `p`.
void blendOver(std::uint8_t* p, Color4B color, std::uint8_t coverage) {
    const std::uint8_t a = mul255(color.a, coverage);
    if (a == 0) {
        return;
    }
    const unsigned keep = 255u - a;
    p[0] = static_cast<std::uint8_t>(mul255(color.r, a) + mul255(p[0], keep));
    p[1] = static_cast<std::uint8_t>(mul255(color.g, a) + mul255(p[1], keep));
    p[2] = static_cast<std::uint8_t>(mul255(color.b, a) + mul255(p[2], keep));
    p[3] = static_cast<std::uint8_t>(a + mul255(p[3], keep));
}

// Paints the composition into `image`, block space shifted by (offsetX, offsetY).
void paint(const Composition& comp, const Effects& effects, const TextStyle& style, Image& image,
           int offsetX, int offsetY) {
    const IRect& area = comp.bounds;
    const int w = area.width();
    const int h = area.height();
    if (w == 0 || h == 0 || comp.shape.empty()) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::uint8_t> fill(count, 0);
    for (const Coverage& c : comp.fills) {
        addCoverage(fill, area, c);
    }
    std::vector<std::uint8_t> outline;
    if (effects.outline) {
        outline = fill;
        for (const Coverage& c : comp.rings) {
            addCoverage(outline, area, c);
        }
    }
    const std::vector<std::uint8_t>& shape = effects.outline ? outline : fill;
    std::vector<std::uint8_t> shadow;
    if (effects.shadow) {
        shadow.assign(count, 0);
        // The bounds hold the shifted shape, so every moved pixel lands inside.
        for (int y = comp.shape.y0; y < comp.shape.y1; ++y) {
            for (int x = comp.shape.x0; x < comp.shape.x1; ++x) {
                const std::size_t from = static_cast<std::size_t>(y - area.y0) * w + (x - area.x0);
                const std::size_t to =
                    static_cast<std::size_t>(y + effects.shadowDy - area.y0) * w +
                    (x + effects.shadowDx - area.x0);
                shadow[to] = shape[from];
            }
        }
        boxBlur(shadow, w, h, effects.blur);
    }
    const int x0 = std::max(0, area.x0 + offsetX);
    const int x1 = std::min(image.width(), area.x1 + offsetX);
    const int y0 = std::max(0, area.y0 + offsetY);
    const int y1 = std::min(image.height(), area.y1 + offsetY);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = image.row(y);
        const std::size_t maskRow = static_cast<std::size_t>(y - offsetY - area.y0) * w;
        for (int x = x0; x < x1; ++x) {
            const std::size_t m = maskRow + static_cast<std::size_t>(x - offsetX - area.x0);
            std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
            if (effects.shadow) {
                blendOver(p, style.shadowColor, shadow[m]);
            }
            if (effects.outline) {
                blendOver(p, style.outlineColor, outline[m]);
            }
            blendOver(p, style.color, fill[m]);
        }
    }
}

int fixedSide(float side) {
    if (!std::isfinite(side) || side <= 0) {
        return 0;
    }
    return static_cast<int>(std::ceil(std::min(side, kMaxSide)));
}

// Image side and block offset for one axis; a fixed side aligns the content in it. A fitted
// side is at most kMaxSide too (a damaged font's metrics can make text miles long): the text
// beyond is cut off.
void placeAxis(int fixed, int lo, int hi, double align, int& side, int& offset) {
    const int extent = hi > lo ? hi - lo : 0;
    if (fixed > 0) {
        side = fixed;
        offset = static_cast<int>(std::floor((fixed - extent) * align)) - lo;
    } else {
        side = std::min(extent, static_cast<int>(kMaxSide));
        offset = -lo;
    }
}

}  // namespace

void closeFonts() {
    Fonts::slot().reset();
}

std::string resolveSystemFont(const std::string& family) {
    return Fonts::instance().system(family).path;
}

bool fontHasGlyph(const TextStyle& style, char32_t codepoint) {
    FT_Face primary = primaryFace(style);
    return primary != nullptr && lookupGlyph(primary, style.fontName, codepoint).index != 0;
}

RenderedText renderText(const std::string& utf8, const TextStyle& style) {
    const int boxW = fixedSide(style.dimensions.width);
    const int boxH = fixedSide(style.dimensions.height);
    RenderedText result;
    result.usedFontSize = style.fontSize;
    const auto blank = [&] {
        if (boxW > 0 && boxH > 0) {
            result.image = Image(boxW, boxH);
        }
        return result;
    };
    if (utf8.empty() || !std::isfinite(style.fontSize) || style.fontSize <= 0) {
        return blank();
    }
    FT_Face primary = primaryFace(style);
    if (primary == nullptr) {
        return blank();
    }
    const std::vector<Paragraph> paragraphs =
        splitParagraphs(decodeUtf8(utf8), primary, style.fontName);
    const Effects effects = effectsOf(style);

    // Room the outline and shadow take beside the line boxes.
    const double outline = static_cast<double>(effects.outlineRadius) / 64.0;
    const double shadowReach = effects.shadow ? outline + effects.blur : 0;
    const double shadowDx = effects.shadow ? effects.shadowDx : 0;
    const double marginX =
        std::max(outline, shadowReach - shadowDx) + std::max(outline, shadowReach + shadowDx);
    const double wrapWidth = boxW > 0 ? std::max(1.0, boxW - marginX) : 0;

    const auto build = [&](float size, bool breakWords) -> std::optional<Composition> {
        const auto size26 = static_cast<FT_F26Dot6>(std::lround(static_cast<double>(size) * 64));
        std::optional<Layout> layout =
            layoutText(paragraphs, primary, size26, wrapWidth, breakWords);
        if (!layout) {
            return std::nullopt;
        }
        return compose(*layout, size26, style.hAlign, effects);
    };
    const auto fits = [&](const Composition& c) {
        return (boxW == 0 || c.bounds.width() <= boxW) && (boxH == 0 || c.bounds.height() <= boxH);
    };

    std::optional<Composition> comp;
    const bool shrink = style.shrinkToFit && (boxW > 0 || boxH > 0);
    if (shrink) {
        comp = build(style.fontSize, false);
        if (comp && !fits(*comp)) {
            // Largest whole size below that fits; the smallest one when none does.
            int lo = 1;
            int hi = static_cast<int>(std::ceil(style.fontSize)) - 1;
            std::optional<Composition> best;
            if (hi >= 1) {
                while (lo <= hi) {
                    const int mid = lo + (hi - lo) / 2;
                    std::optional<Composition> candidate = build(static_cast<float>(mid), false);
                    if (candidate && fits(*candidate)) {
                        best = std::move(candidate);
                        result.usedFontSize = static_cast<float>(mid);
                        lo = mid + 1;
                    } else {
                        hi = mid - 1;
                    }
                }
                if (!best) {
                    result.usedFontSize = 1.0f;
                    best = build(1.0f, true);
                }
                comp = std::move(best);
            }
        }
    } else {
        comp = build(style.fontSize, true);
    }
    if (!comp) {
        return blank();
    }

    int width = 0;
    int height = 0;
    int offsetX = 0;
    int offsetY = 0;
    placeAxis(boxW, comp->bounds.x0, comp->bounds.x1, alignFactor(style.hAlign), width, offsetX);
    const double vAlign = style.vAlign == TextVAlign::Top      ? 0.0
                          : style.vAlign == TextVAlign::Center ? 0.5
                                                               : 1.0;
    placeAxis(boxH, comp->bounds.y0, comp->bounds.y1, vAlign, height, offsetY);
    if (width > 0 && height > 0) {
        result.image = Image(width, height);
        paint(*comp, effects, style, result.image, offsetX, offsetY);
    }
    return result;
}

}  // namespace engine
