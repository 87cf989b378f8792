/*
 * Turns UTF-8 bytes into code points in one pass: the lead byte sets the length and the allowed
 * range of the second byte, and the loop then adds six bits per trailing byte.
 */
#include "engine/core/Utf8.h"

namespace engine {

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    // No code point takes less than one byte, so this is enough.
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
            // A stray trailing byte, or a lead byte that no valid sequence uses (C0, C1, F5 and
            // up).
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
            // E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
            cp = (cp << 6) | (byteAt(j) & 0x3F);
            // The narrowed range holds for the second byte only.
            lo = 0x80;
            hi = 0xBF;
        }
        out.push_back(valid ? cp : char32_t{0xFFFD});
        // After E2 82 41, j stops at 41, so the output is U+FFFD and then 'A'.
        i = j;
    }
    return out;
}

}  // namespace engine
