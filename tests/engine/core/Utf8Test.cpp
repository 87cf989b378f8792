/*
 * Runs a table of byte strings through the UTF-8 decoder and compares the resulting code points,
 * covering valid sequences of one to four bytes and malformed ones.
 */
#include "engine/core/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using engine::decodeUtf8;

TEST(Utf8Test, DecodesValidAndReplacesInvalidSequences) {
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    // A cut-off but so far valid prefix gives one U+FFFD, as E2 80 does. When the second byte is
    // out of range, the lead byte is replaced alone and decoding resumes right after it, so ED A0
    // 80 gives three.
    const Case cases[] = {
        {"Az", U"Az"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x80\xA6\xE2\x80\x99", U"\u2026\u2019"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"a\xE2\x80", U"a\uFFFD"},                          // truncated at the end
        {"\x80z", U"\uFFFDz"},                              // lone continuation byte
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong
        {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x28\xA1", U"\uFFFD(\uFFFD"},                 // bad byte starts the next character
        {"\xF5\xFF", U"\uFFFD\uFFFD"},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const Case& c : cases) {
        // PrintToString escapes unprintable bytes, which keeps failure messages readable.
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(decodeUtf8(c.bytes), c.expected);
    }
}
