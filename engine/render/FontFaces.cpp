/*
 * Finds, opens and caches the FreeType faces that text is drawn with. primaryFace prefers the
 * style's font file and falls back to its system family; lookupGlyph then looks in that face and,
 * for a character it lacks, in a fallback face. The free functions at the end work on one shared
 * Fonts object, which owns the faces, so the pointers handed out hold only until closeFaces or the
 * end of the process.
 */
#include "engine/render/FontFaces.h"

#ifndef VELMORA_NO_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <map>
#include <optional>
#include <utility>

#include "engine/core/Misses.h"
#include "engine/platform/Files.h"

#ifndef VELMORA_FONT_RESOURCE
// The font every family maps to without fontconfig: a resource name.
#define VELMORA_FONT_RESOURCE "fonts/default.ttf"
#endif

namespace engine::text {

namespace {

// An empty path means that no usable font was found; index picks a face inside a file that holds
// several.
struct FontFileRef {
    std::string path;
    int index = 0;
};

// Process-wide font state: one FreeType library, opened faces and fontconfig answers.
class Fonts {
  public:
    static Fonts& instance() {
        static Fonts fonts;
        return fonts;
    }

    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    ~Fonts() {
        // Faces go before the library, because FT_Done_FreeType destroys the faces still belonging
        // to it and their pointers would then dangle.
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

    // Closes every opened face; fontconfig's answers stay.
    void closeFaces() {
        for (auto& entry : faces_) {
            if (entry.second != nullptr) {
                FT_Done_Face(entry.second);
            }
        }
        // The three maps must be emptied together: fallbacks_ and sizes_ refer to faces just
        // closed, and a new face at a reused address would otherwise inherit an old size and skip
        // being set. Remembered failures go as well, so those files are tried again.
        faces_.clear();
        fallbacks_.clear();
        sizes_.clear();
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
            // Failures are stored as null too, so a bad file is tried once and not again until
            // closeFaces.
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

    // The reference stays valid because map nodes do not move and entries of systemFonts_ are not
    // erased. An unsuccessful search is remembered as an empty path.
    const FontFileRef& system(const std::string& family) {
        auto it = systemFonts_.find(family);
        if (it != systemFonts_.end()) {
            return it->second;
        }
        FontFileRef found;
        for (const char* candidate :
             {family.c_str(), "Liberation Sans", "DejaVu Sans", "sans-serif"}) {
            // Fontconfig answers with the nearest font even when the family is not installed, so
            // the later names matter mainly when the match cannot be opened. Codepoint 0 asks for
            // no particular character.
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
        // Going through open each time reopens the face after closeFaces, since the remembered
        // path outlives it.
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
            // The nearest match need not contain the character, so the face is asked itself. A
            // rejected face is not closed here; faces_ still owns it.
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
        // Skipping a repeated size is right only as long as sizes are changed through this method
        // alone.
        if (it != sizes_.end() && it->second == size) {
            return true;
        }
        // At 72 dpi a point is a pixel, so a size of 768 is 12 pixels; the zero width means the
        // same as the height.
        if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) {
            // After a refusal the remembered size is dropped, so the next call sets it afresh.
            sizes_.erase(face);
            return false;
        }
        sizes_[face] = size;
        return true;
    }

  private:
    Fonts() {
        if (FT_Init_FreeType(&library_) != 0) {
            // With a null library open yields null for every new file, and text has no face to
            // draw with.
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
        // Family and character are both ignored here, so a fallback search ends at this same font
        // and yields null for a character it lacks.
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
        // An empty family adds no name, leaving the choice to fontconfig's defaults.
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
                // The pattern keeps its own reference to the set, so ours is released here.
                FcCharSetDestroy(chars);
            }
        }
        // Both substitutions have to come before FcFontMatch, which expects a pattern already
        // completed by the configuration and the defaults.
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
            // The path is copied into the result now because file points into match, which is
            // destroyed next.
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
    // The owner of the faces; fallbacks_ and sizes_ only borrow them.
    std::map<std::pair<std::string, int>, FT_Face> faces_;
    std::map<std::string, FontFileRef> systemFonts_;
    std::map<std::pair<std::string, char32_t>, FT_Face> fallbacks_;
    std::map<FT_Face, FT_F26Dot6> sizes_;
};

}  // namespace

void closeFaces() {
    Fonts::instance().closeFaces();
}

FT_Library library() {
    return Fonts::instance().library();
}

bool setSize(FT_Face face, FT_F26Dot6 size) {
    return Fonts::instance().setSize(face, size);
}

std::string systemFontPath(const std::string& family) {
    return Fonts::instance().system(family).path;
}

FT_Face primaryFace(const TextStyle& style) {
    Fonts& fonts = Fonts::instance();
    if (!style.fontFile.empty()) {
        if (FT_Face face = fonts.open(style.fontFile, 0)) {
            return face;
        }
        // An unreadable font file is reported on each call, then the style's system family takes
        // over. The result is null when that has no usable font either.
        recordMissing(style.fontFile);
    }
    return fonts.systemFace(style.fontName);
}

// The primary face must not be null. A result with index 0 names the primary's missing glyph; a
// fallback comes back only with a real index, as fallbackFace has checked it.
GlyphRef lookupGlyph(FT_Face primary, const std::string& family, char32_t codepoint) {
    if (FT_UInt index = FT_Get_Char_Index(primary, codepoint); index != 0) {
        return {primary, index};
    }
    if (FT_Face fallback = Fonts::instance().fallbackFace(family, codepoint)) {
        return {fallback, FT_Get_Char_Index(fallback, codepoint)};
    }
    return {primary, 0};
}

}  // namespace engine::text
