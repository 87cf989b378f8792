/*
 * These tests render strings to images through renderText and judge the result by its pixels
 * rather than against stored pictures. Most build a TextStyle with sized(), change a few fields,
 * render, and reduce the image to an Ink: the box and total alpha of its visible pixels. Comparing
 * two such measurements, or two whole images, then shows what a single setting changed. The font
 * tests also share the global list of missing resources, which has to be emptied before its
 * contents are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Misses.h"
#include "engine/render/Font.h"

namespace engine {
namespace {

// Bounding box and amount of the pixels with non-zero alpha. The defaults make an empty result
// measure zero: width is -1 - 0 + 1 = 0, and so is height.
struct Ink {
    int minX = 0, minY = 0, maxX = -1, maxY = -1;  // inclusive; maxX < minX when none
    long count = 0;
    // Sum of the alpha values. It does not depend on where the ink sits, so equal sums in
    // differently placed renders mean that nothing was clipped or redrawn differently.
    long alphaSum = 0;

    bool any() const { return count > 0; }
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
    // The centre is in pixel edge coordinates, hence the + 1: ink over columns 0 to 199 has its
    // middle at 100.0, exactly half of a 200 pixel box.
    double midX() const { return (minX + maxX + 1) * 0.5; }
    double midY() const { return (minY + maxY + 1) * 0.5; }
};

// Ink of rows [fromRow, toRow) of the image.
Ink inkOf(const Image& image, int fromRow = 0, int toRow = -1) {
    Ink ink;
    // A negative end means down to the last row. An explicit 0 is not replaced, so it gives an
    // empty range.
    if (toRow < 0) {
        toRow = image.height();
    }
    for (int y = fromRow; y < toRow; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int a = image.at(x, y).a;
            if (a == 0) {
                continue;
            }
            // The first inked pixel sets the box. Taking minimums from the default 0 would leave
            // minX at 0 even for ink that starts at column 5.
            if (ink.count == 0) {
                ink.minX = ink.maxX = x;
                ink.minY = ink.maxY = y;
            }
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
            ++ink.count;
            ink.alphaSum += a;
        }
    }
    return ink;
}

// With premultiplied alpha no colour channel can exceed the alpha: {128, 0, 0, 128} passes, while
// the unmultiplied {255, 0, 0, 128} fails.
bool isPremultiplied(const Image& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Color4B c = image.at(x, y);
            if (c.r > c.a || c.g > c.a || c.b > c.a) {
                return false;
            }
        }
    }
    return true;
}

// The match is exact in all four channels, so wanted has to be given as stored, already multiplied
// by its alpha.
bool hasPixel(const Image& image, Color4B wanted) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.at(x, y) == wanted) {
                return true;
            }
        }
    }
    return false;
}

// Everything but the size stays at the TextStyle defaults. The tests lean on these: white glyphs,
// no effects and no fixed box.
TextStyle sized(float size) {
    TextStyle style;
    style.fontSize = size;
    return style;
}

// The directory is created when needed but not emptied, so files from an earlier run may still be
// there and a test has to write what it reads.
std::filesystem::path scratchDir() {
    const char* env = std::getenv("VELMORA_TEST_TMP");
    std::filesystem::path dir =
        env != nullptr ? std::filesystem::path(env) : std::filesystem::temp_directory_path();
    dir /= "text";
    std::filesystem::create_directories(dir);
    return dir;
}

// An empty or unknown family must still lead to an existing file, so a caller gets a usable font
// whatever name it passes.
TEST(TextFonts, FamiliesResolveToFontFiles) {
    for (const char* family : {"arial", "Liberation Sans", "DejaVu Sans", "", "No Such Family"}) {
        SCOPED_TRACE(family);
        const std::string path = resolveSystemFont(family);
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    }
    // A metric-compatible sans where one is installed, else the common one.
    const std::string arial = std::filesystem::path(resolveSystemFont("arial")).filename();
    // Comparing find() with 0 tests for a prefix, which leaves the style suffix and extension of
    // the file name open.
    EXPECT_TRUE(arial.find("LiberationSans") == 0 || arial.find("DejaVuSans") == 0) << arial;
}

TEST(TextRender, LabelHasInkGrowsWithStringAndIsDeterministic) {
    const TextStyle style = sized(24);
    const RenderedText shortText = renderText("Hi", style);
    const RenderedText longText = renderText("Hi there", style);
    EXPECT_EQ(shortText.usedFontSize, 24.0f);

    const Ink shortInk = inkOf(shortText.image);
    ASSERT_TRUE(shortInk.any());
    EXPECT_GT(longText.image.width(), shortText.image.width());
    // The height comes from the line box and not from the ink, so a longer string on one line must
    // not change it.
    EXPECT_EQ(longText.image.height(), shortText.image.height());
    EXPECT_GT(inkOf(longText.image).count, shortInk.count);
    // One line box: about the em size high, not a sliver or a multiple.
    EXPECT_GE(shortText.image.height(), 24);
    EXPECT_LE(shortText.image.height(), 36);

    EXPECT_TRUE(isPremultiplied(longText.image));
    // White text: fully covered pixels are opaque white.
    EXPECT_TRUE(hasPixel(shortText.image, {255, 255, 255, 255}));

    TextStyle red = style;
    red.color = {255, 0, 0, 128};
    const Image half = renderText("Hi", red).image;
    // Red 255 at alpha 128 is stored as 255 * 128 / 255 = 128, so a fully covered pixel reads
    // {128, 0, 0, 128}.
    EXPECT_TRUE(hasPixel(half, {128, 0, 0, 128}));
    EXPECT_TRUE(isPremultiplied(half));

    // A second render of the same input has to match in every pixel; other tests here compare
    // whole images and depend on that.
    EXPECT_EQ(renderText("Hi there", style).image, longText.image);
}

TEST(TextRender, EmptyOrUnusableInputGivesBlankImages) {
    struct Case {
        std::string text;
        float size;
        Size box;
        int width, height;
    };
    // A box counts only when both sides are set: {50, 20} gives a blank image of that size, {50,
    // 0} gives 0 by 0. An unusable size keeps the box. NaN has its own case because it compares
    // false with everything, so a plain "size <= 0" test would let it through.
    const Case cases[] = {
        {"", 24, {0, 0}, 0, 0},       {"", 24, {50, 20}, 50, 20},
        {"", 24, {50, 0}, 0, 0},      {"Hi", 0, {0, 0}, 0, 0},
        {"Hi", -3, {40, 10}, 40, 10}, {"Hi", std::nanf(""), {40, 10}, 40, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " size " + std::to_string(c.size));
        TextStyle style = sized(c.size);
        style.dimensions = c.box;
        const RenderedText r = renderText(c.text, style);
        EXPECT_EQ(r.image.width(), c.width);
        EXPECT_EQ(r.image.height(), c.height);
        EXPECT_FALSE(inkOf(r.image).any());
    }
}

// Text that fits itself is cut at 16384 pixels a side, as a fixed box is: a damaged font's
// metrics (or a huge size) must not ask for an image of gigabytes.
TEST(TextRender, AFittedPictureIsAtMostTheLargestSide) {
    // Sixty letters pass the limit once each is wider than about 273 pixels (16384 / 60), which a
    // W at size 1000 far exceeds.
    const RenderedText wide = renderText(std::string(60, 'W'), sized(1000));
    EXPECT_EQ(wide.image.width(), 16384);
    EXPECT_GT(wide.image.height(), 0);
    EXPECT_TRUE(inkOf(wide.image).any());
    std::string tall;
    // Thirty lines need only about 547 pixels each to pass 16384, and at size 1000 a line is well
    // above that.
    for (int i = 0; i < 30; ++i) {
        tall += "I\n";
    }
    EXPECT_EQ(renderText(tall, sized(1000)).image.height(), 16384);
}

TEST(TextFonts, FontFileWinsWhenReadableAndFallsBackWhenNot) {
    const std::filesystem::path dir = scratchDir();
    const std::string notAFont = (dir / "garbage.ttf").string();
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the renderer opens it.
    std::ofstream(notAFont) << "this is not a font";
    const std::string absent = (dir / "NoSuchFont.ttf").string();

    const Image system = renderText("Hello", sized(24)).image;
    // The list is global and may hold entries from earlier tests; the exact comparison below needs
    // it to start empty.
    clearMissing();
    for (const std::string& file : {absent, notAFont}) {
        SCOPED_TRACE(file);
        TextStyle style = sized(24);
        style.fontFile = file;
        EXPECT_EQ(renderText("Hello", style).image, system);
        // The second render checks that a font that failed to load is not reported again: each
        // file is rendered twice but may appear in the list once.
        EXPECT_EQ(renderText("Hello", style).image, system);
    }
    EXPECT_EQ(missingResources(), (std::vector<std::string>{absent, notAFont}));

    // A readable file is used instead of the family.
    const std::string serif = resolveSystemFont("DejaVu Serif");
    ASSERT_FALSE(serif.empty());
    TextStyle style = sized(24);
    style.fontFile = serif;
    const Image fromFile = renderText("Hello", style).image;
    EXPECT_TRUE(inkOf(fromFile).any());
    // The serif must look different from the fallback, otherwise a file that was silently ignored
    // would pass as well.
    EXPECT_NE(fromFile, system);
    TextStyle serifFamily = sized(24);
    serifFamily.fontName = "DejaVu Serif";
    EXPECT_EQ(renderText("Hello", serifFamily).image, fromFile);
    clearMissing();
}

TEST(TextGlyphs, TypographicPunctuationHasRealGlyphs) {
    const TextStyle style = sized(32);
    EXPECT_TRUE(fontHasGlyph(style, U'A'));
    EXPECT_TRUE(fontHasGlyph(style, U'\u2026'));
    EXPECT_TRUE(fontHasGlyph(style, U'\u2019'));
    // U+FFFF is a Unicode noncharacter, so fonts have no glyph for it. Rendering it yields the
    // picture of a missing glyph, against which the punctuation is compared below.
    EXPECT_FALSE(fontHasGlyph(style, U'\uFFFF'));

    const Image notdef = renderText("\xEF\xBF\xBF", style).image;  // U+FFFF
    ASSERT_TRUE(inkOf(notdef).any());
    for (const char* text : {"\xE2\x80\xA6", "\xE2\x80\x99"}) {  // U+2026, U+2019
        const Image image = renderText(text, style).image;
        EXPECT_TRUE(inkOf(image).any());
        EXPECT_NE(image, notdef);
    }
    // The ellipsis sits on the baseline, the apostrophe near the cap height.
    const Ink ellipsis = inkOf(renderText("\xE2\x80\xA6", style).image);
    const Ink apostrophe = inkOf(renderText("\xE2\x80\x99", style).image);
    // Rows count downwards, so a larger minY is lower: the whole ellipsis lies beneath the lowest
    // row of the apostrophe.
    EXPECT_GT(ellipsis.minY, apostrophe.maxY);
    EXPECT_GT(ellipsis.width(), 3 * apostrophe.width());
}

TEST(TextUtf8, InvalidBytesRenderAsReplacementGlyphs) {
    const TextStyle style = sized(20);
    // In order: a byte that never occurs in UTF-8, a three-byte sequence cut short after valid
    // text, an overlong slash followed by an encoded surrogate, and a four-byte sequence cut
    // short.
    for (const std::string text : {"\xFF", "ok\xE2\x80", "\xC0\xAF\xED\xA0\x80", "\xF0\x9F"}) {
        const RenderedText r = renderText(text, style);
        EXPECT_TRUE(inkOf(r.image).any());
    }
    // One bad byte becomes exactly one U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(renderText("\xFF", style).image, renderText("\xEF\xBF\xBD", style).image);
}

TEST(TextEffects, ShadowIsOffsetDownRightInShadowColour) {
    TextStyle style = sized(32);
    // A fixed box keeps the glyphs in the same place in each render. A fitted image would grow
    // with the shadow, and positions could not be compared.
    style.dimensions = {120, 60};
    const Ink glyphs = inkOf(renderText("HI", style).image);
    ASSERT_TRUE(glyphs.any());

    // Invisible glyphs leave the shadow alone.
    style.color = {255, 255, 255, 0};
    style.shadow = true;
    // The offset's y axis points up while image rows run down, so -2 moves the shadow two rows
    // down, as the + 2 on minY and maxY below expects.
    style.shadowOffset = {2, -2};
    style.shadowColor = {200, 0, 0, 255};
    const Image shadowOnly = renderText("HI", style).image;
    const Ink shadow = inkOf(shadowOnly);
    EXPECT_EQ(shadow.minX, glyphs.minX + 2);
    EXPECT_EQ(shadow.maxX, glyphs.maxX + 2);
    EXPECT_EQ(shadow.minY, glyphs.minY + 2);
    EXPECT_EQ(shadow.maxY, glyphs.maxY + 2);
    EXPECT_EQ(shadow.alphaSum, glyphs.alphaSum);
    EXPECT_TRUE(hasPixel(shadowOnly, {200, 0, 0, 255}));
    EXPECT_TRUE(isPremultiplied(shadowOnly));

    style.shadowBlur = 2;
    const Ink blurred = inkOf(renderText("HI", style).image);
    // A blur of 2 may reach two pixels out, but the outermost one can be too faint to register, so
    // a spread of one or two pixels is accepted.
    EXPECT_LE(blurred.minX, shadow.minX - 1);
    EXPECT_GE(blurred.minX, shadow.minX - 2);
    EXPECT_GE(blurred.maxY, shadow.maxY + 1);
    EXPECT_LE(blurred.maxY, shadow.maxY + 2);

    // With the glyphs drawn, the shadow shows in its colour where they leave it uncovered.
    const Image glyphImage = [&] {
        TextStyle plain = sized(32);
        plain.dimensions = style.dimensions;
        return renderText("HI", plain).image;
    }();
    style.color = {255, 255, 255, 255};
    style.shadowBlur = 0;
    const Image both = renderText("HI", style).image;
    int uncovered = 0;
    for (int y = 0; y < both.height(); ++y) {
        for (int x = 0; x < both.width(); ++x) {
            // Only pixels with full shadow and no glyph at all have a predictable colour; on
            // antialiased edges the two blend.
            if (shadowOnly.at(x, y).a == 255 && glyphImage.at(x, y).a == 0) {
                EXPECT_EQ(both.at(x, y), (Color4B{200, 0, 0, 255}));
                ++uncovered;
            }
        }
    }
    // Without this count the loop would also pass if no pixel had met the condition.
    EXPECT_GT(uncovered, 0);
    EXPECT_TRUE(hasPixel(both, {255, 255, 255, 255}));

    // A fitted image holds the shadow too.
    TextStyle fitted = sized(32);
    const Ink plain = inkOf(renderText("HI", fitted).image);
    fitted.shadow = true;
    // This shadow goes left and up, so the fitted image has to make room on those sides. The ink
    // box is the union of glyphs and moved copy, hence 3 wider and 2 higher.
    fitted.shadowOffset = {-3, 2};
    const Ink withShadow = inkOf(renderText("HI", fitted).image);
    EXPECT_EQ(withShadow.width(), plain.width() + 3);
    EXPECT_EQ(withShadow.height(), plain.height() + 2);
}

TEST(TextEffects, OutlineWidensTheInkInOutlineColour) {
    TextStyle style = sized(32);
    const Ink plain = inkOf(renderText("HI", style).image);
    style.outline = true;
    style.outlineSize = 3;
    style.outlineColor = {0, 0, 255, 255};
    const Image outlined = renderText("HI", style).image;
    const Ink ink = inkOf(outlined);
    // An outline of 3 adds 3 pixels on both sides, 6 in all; one pixel either way is allowed for
    // antialiased edges.
    EXPECT_GE(ink.width(), plain.width() + 5);
    EXPECT_LE(ink.width(), plain.width() + 7);
    EXPECT_GE(ink.height(), plain.height() + 5);
    EXPECT_TRUE(hasPixel(outlined, {0, 0, 255, 255}));
    EXPECT_TRUE(hasPixel(outlined, {255, 255, 255, 255}));
    EXPECT_TRUE(isPremultiplied(outlined));

    // The outline lies under the shadow's shape too.
    style.shadow = true;
    style.shadowOffset = {4, 0};
    // With glyphs and outline both transparent, only the shadow leaves ink. Its size equals that
    // of the outlined text, which shows it is cast by the outline and not by the bare glyphs.
    style.color = {255, 255, 255, 0};
    style.outlineColor = {0, 0, 0, 0};
    const Ink shadow = inkOf(renderText("HI", style).image);
    EXPECT_EQ(shadow.width(), ink.width());
    EXPECT_EQ(shadow.height(), ink.height());
}

TEST(TextLayout, AlignmentPlacesInkInTheBox) {
    TextStyle style = sized(40);
    style.dimensions = {200, 100};
    style.hAlign = TextHAlign::Center;
    style.vAlign = TextVAlign::Center;
    const RenderedText centred = renderText("HH", style);
    ASSERT_EQ(centred.image.width(), 200);
    ASSERT_EQ(centred.image.height(), 100);
    const Ink ink = inkOf(centred.image);
    EXPECT_NEAR(ink.midX(), 100.0, 1.0);
    EXPECT_NEAR(ink.midY(), 50.0, 1.0);

    style.hAlign = TextHAlign::Left;
    style.vAlign = TextVAlign::Top;
    const Ink topLeft = inkOf(renderText("HH", style).image);
    style.hAlign = TextHAlign::Right;
    style.vAlign = TextVAlign::Bottom;
    const Ink bottomRight = inkOf(renderText("HH", style).image);
    // The margins are loose because the line box, not the ink, touches the edges: side bearings
    // and the space above and below the letters remain.
    EXPECT_LT(topLeft.minX, 6);
    EXPECT_GT(bottomRight.maxX, 200 - 6);
    EXPECT_LT(topLeft.minY, 15);
    EXPECT_GT(bottomRight.maxY, 100 - 15);
    // Same shape wherever it is placed.
    EXPECT_EQ(topLeft.alphaSum, ink.alphaSum);
    EXPECT_EQ(bottomRight.alphaSum, ink.alphaSum);

    // Each line is centred on its own.
    style.dimensions = {200, 0};
    style.hAlign = TextHAlign::Center;
    const Image lines = renderText("HHHHHH\nH", style).image;
    // Both lines have letters of the same height, so the middle of the ink falls in the gap
    // between them and splits the image into one line each.
    const int middle = static_cast<int>(inkOf(lines).midY());
    EXPECT_NEAR(inkOf(lines, 0, middle).midX(), 100.0, 1.0);
    EXPECT_NEAR(inkOf(lines, middle).midX(), 100.0, 1.0);
    EXPECT_LT(inkOf(lines, middle).width() * 3, inkOf(lines, 0, middle).width());
}

TEST(TextLayout, KerningPullsPairsTogether) {
    const TextStyle style = sized(64);
    const int a = inkOf(renderText("A", style).image).width();
    const int v = inkOf(renderText("V", style).image).width();
    // Without kerning the pair would be about as wide as both letters together; tucking the V over
    // the slope of the A must save at least 3 pixels.
    EXPECT_LE(inkOf(renderText("AV", style).image).width(), a + v - 3);
}

TEST(TextLayout, NewlinesAndFixedWidthBreakLines) {
    const TextStyle style = sized(20);
    const Image one = renderText("Ab", style).image;
    const Image two = renderText("Ab\nAb", style).image;
    const Image three = renderText("Ab\n\nAb", style).image;
    // Adding a second line grows the image by one line step, which gives the spacing without
    // asking the font for it.
    const int lineHeight = two.height() - one.height();
    EXPECT_GE(lineHeight, 20);
    EXPECT_LE(lineHeight, 28);
    // An empty line takes up a full line step.
    EXPECT_EQ(three.height(), two.height() + lineHeight);
    EXPECT_EQ(two.width(), one.width());

    TextStyle boxed = style;
    boxed.dimensions = {120, 0};  // fixed width, fitted height
    const std::string sentence = "one two three four five six seven";
    const RenderedText wrapped = renderText(sentence, boxed);
    EXPECT_EQ(wrapped.image.width(), 120);
    // Solves the height for the number of lines: with a step and single height of 23, an image 69
    // high gives (69 - 23) / 23 + 1 = 3.
    const int lines = (wrapped.image.height() - one.height()) / lineHeight + 1;
    EXPECT_GE(lines, 2);
    // Nothing is cut: about the same ink as on one long line (glyphs sit at other subpixels).
    const double sentenceInk = inkOf(renderText(sentence, style).image).alphaSum;
    EXPECT_NEAR(inkOf(wrapped.image).alphaSum, sentenceInk, sentenceInk * 0.01);

    // Spaces at a break vanish; a word wider than the box is split rather than cut.
    EXPECT_EQ(renderText("one   two", boxed).image.height(),
              renderText("one two", boxed).image.height());
    const std::string word = "Incomprehensibilities";
    const Image split = renderText(word, boxed).image;
    EXPECT_EQ(split.width(), 120);
    EXPECT_GT(split.height(), one.height());
    // Comparing total alpha with the unsplit word shows that no letter was lost at the split; 1%
    // allows for different subpixel positions.
    const double wordInk = inkOf(renderText(word, style).image).alphaSum;
    EXPECT_NEAR(inkOf(split).alphaSum, wordInk, wordInk * 0.01);
}

TEST(TextLayout, ShrinkToFitReducesSizeAndKeepsInkInside) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    TextStyle style = sized(40);
    style.dimensions = {150, 60};
    style.shrinkToFit = true;
    const RenderedText shrunk = renderText(text, style);
    EXPECT_LT(shrunk.usedFontSize, 40.0f);
    EXPECT_GE(shrunk.usedFontSize, 6.0f);
    ASSERT_EQ(shrunk.image.width(), 150);
    ASSERT_EQ(shrunk.image.height(), 60);

    // The same text at the used size with room to spare: nothing was clipped.
    TextStyle free = sized(shrunk.usedFontSize);
    free.dimensions = {150, 0};
    const Image unclipped = renderText(text, free).image;
    EXPECT_LE(unclipped.height(), 60);
    EXPECT_EQ(inkOf(shrunk.image).alphaSum, inkOf(unclipped).alphaSum);
    // One size up no longer fits.
    free.fontSize = shrunk.usedFontSize + 1;
    EXPECT_GT(renderText(text, free).image.height(), 60);

    // A long word shrinks instead of being split.
    style.dimensions = {100, 60};
    const RenderedText word = renderText("Incomprehensibilities", style);
    // Rendered without a box the word stays on one line, so its width shows whether it fits 100
    // pixels unsplit at the size chosen.
    TextStyle oneLine = sized(word.usedFontSize);
    EXPECT_LE(renderText("Incomprehensibilities", oneLine).image.width(), 100);

    // Text that fits keeps its size; shrinking needs a box.
    EXPECT_EQ(renderText("Hi", style).usedFontSize, 40.0f);
    TextStyle unboxed = sized(40);
    unboxed.shrinkToFit = true;
    EXPECT_EQ(renderText(text, unboxed).usedFontSize, 40.0f);
}

}  // namespace
}  // namespace engine
