/*
 * Checks the placeholder pictures all the way from manifest text to PNG files on disk. Text goes
 * through parseManifest(), which gives either a list of pictures or an error with a line number;
 * writePictures() draws that list into a folder and reports what it wrote, kept and removed;
 * loadPng() reads the results back for pixel checks. One test reads the project's own manifest,
 * while the other parsing and drawing tests use short manifests written inline. Tests that write
 * files get their folder from scratch(), which empties it first, so each needs a name of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/render/Font.h"
#include "engine/render/Png.h"
#include "tests/support/Files.h"
#include "tools/placeholder-art/Manifest.h"
#include "tools/placeholder-art/Placeholder.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The iterators cannot convert to bytes, so the braces pick the vector's range constructor and
    // read to the end of the file. A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh, empty folder for one test.
fs::path scratch(const std::string& name) {
    // A variable that is set but empty counts as unset; otherwise the scratch folder would become
    // relative to the working directory.
    const char* env = std::getenv("VELMORA_TEST_TMP");
    fs::path base = env != nullptr && env[0] != '\0' ? fs::path(env)
                                                     : fs::path(VELMORA_BINARY_DIR) / "tests/tmp";
    fs::path dir = base / ("art-" + name);
    // Clears what an earlier run left behind. Without this, the counts of written and unchanged
    // pictures would depend on the previous run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Keeps the order of the manifest, which the range test compares as well as the names themselves.
std::vector<std::string> names(const art::ParsedManifest& m) {
    std::vector<std::string> out;
    for (const art::Picture& p : m.pictures) {
        out.push_back(p.name);
    }
    return out;
}

// Brightness on the 0 to 255 scale with the Rec. 709 weights, applied directly to the stored
// channel values. Alpha plays no part.
double lum(engine::Color4B c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

}  // namespace

TEST(PictureManifest, ProjectManifestListsUniqueWellFormedPictures) {
    const std::string text =
        testsupport::readFile(fs::path(VELMORA_SOURCE_DIR) / "assets/pictures.manifest");
    ASSERT_FALSE(text.empty());
    const art::ParsedManifest m = art::parseManifest(text);
    // The message reads m.error, which is fine here because a streamed message is evaluated only
    // when the assertion fails.
    ASSERT_TRUE(m.ok()) << "line " << m.error->line << ": " << m.error->message;
    ASSERT_FALSE(m.pictures.empty());

    std::set<std::string> seen;
    for (const art::Picture& p : m.pictures) {
        // insert() reports false in `second` when the name is already in the set, which is how a
        // duplicate is found. The filled set then serves the lookups at the end of the test.
        EXPECT_TRUE(seen.insert(p.name).second) << p.name << " twice";
        EXPECT_TRUE(art::isValidPictureName(p.name)) << p.name;
        EXPECT_GT(p.width, 0) << p.name;
        EXPECT_GT(p.height, 0) << p.name;
        EXPECT_TRUE(art::isKnownFamily(p.family)) << p.name << ": " << p.family;
        if (p.kind == art::Kind::Opaque) {
            // A background must cover the design area in both orientations.
            EXPECT_EQ(p.width, 1024) << p.name;
            EXPECT_EQ(p.height, 1024) << p.name;
        }
    }

    // Numbered families end where the game stops probing; a missing number would hide items.
    const struct {
        // The GC_Chain rows expect a literal 0 in front of the number, so 09 is followed by 010
        // and not by 10.
        const char* name;
        bool listed;
    } cases[] = {
        {"LS_Level_1.png", true},          {"LS_Level_19.png", true},
        {"LS_Level_20.png", false},        {"GC_Chain_09.png", true},
        {"GC_Chain_010.png", true},        {"GC_Chain_10.png", false},
        {"Card_Use_3_Item_10.png", true},  {"Card_Use_4_Item_6.png", true},
        {"Card_Use_4_Item_7.png", false},  {"Car_Use_2_Item_0.png", true},
        {"Car_Panel_2_Item_5.png", true},  {"Car_Panel_2_Item_6.png", false},
        {"Doli_Panel_3_Item_5.png", true}, {"MV_UseItem_2_0.png", true},
        {"MV_UseItem_4_0.png", true},      {"MV_panelItem_11_10.png", true},
        {"MDV_Use_3_Item_10.png", true},   {"HandOrn_Use_3_Item_10.png", true},
        {"WV_Havan_Fire_25.png", true},    {"imageNameToSave.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seen.count(c.name) == 1, c.listed) << c.name;
    }
}

TEST(PictureManifest, ExpandsRangesCommentsAndSeparators) {
    // The text mixes the layouts the parser has to accept: a comment line, a blank line, a
    // trailing comment, tabs between fields, a CRLF ending and a last line without a newline.
    const art::ParsedManifest m = art::parseManifest(
        "# comment line\n"
        "\n"
        "A_%d.png 1-3 10 20 menu -   # trailing comment\n"
        "B_%d_%d.png\t1-2x5\t30 40 card overlay\r\n"
        "C_0%d.png 9-10 5 6 shared opaque\n"
        "D_%d.png 4-5,1 7 8 spa -\n"
        "E.png 1 2 doli overlay");
    ASSERT_TRUE(m.ok()) << m.error->message;
    // Ranges expand in the order written, so "4-5,1" gives 4, 5, 1 without sorting. In "1-2x5" the
    // x separates the groups for the two placeholders, giving 1_5 and 2_5. The 0 in "C_0%d" is
    // plain text, so 9 and 10 become 09 and 010.
    EXPECT_EQ(names(m), (std::vector<std::string>{"A_1.png", "A_2.png", "A_3.png", "B_1_5.png",
                                                  "B_2_5.png", "C_09.png", "C_010.png", "D_4.png",
                                                  "D_5.png", "D_1.png", "E.png"}));
    // Index 3 is the first B picture, after the three from A. Its line is 4 because the comment
    // and the blank line count too.
    const art::Picture& b = m.pictures[3];
    EXPECT_EQ(b.width, 30);
    EXPECT_EQ(b.height, 40);
    EXPECT_EQ(b.family, "card");
    EXPECT_EQ(b.kind, art::Kind::Overlay);
    EXPECT_EQ(b.line, 4);
    EXPECT_EQ(m.pictures[0].kind, art::Kind::Plain);
    // Index 5 is C_09.png: three A pictures and two B pictures come before it.
    EXPECT_EQ(m.pictures[5].kind, art::Kind::Opaque);
}

TEST(PictureManifest, MalformedLineIsReportedWithItsNumber) {
    const struct {
        const char* line;
        // A fragment the message must contain, so the wording around it can change without
        // breaking the test.
        const char* says;
    } cases[] = {
        {"X.png 10 menu -", "fields"},
        {"X_%d.png 10 10 menu -", "fields"},   // ranges left out
        {"X.png 1-3 10 10 menu -", "fields"},  // ranges without %d
        {"X.png 0 10 menu -", "size"},
        {"X.png 10 4097 menu -", "size"},
        {"X.png ten 10 menu -", "size"},
        {"X.png -5 10 menu -", "size"},
        {"X_%d.png 5-1 10 10 menu -", "range"},
        {"X_%d.png 1-2, 10 10 menu -", "range"},
        {"X_%d.png 1-2x3 10 10 menu -", "groups"},
        {"X.png 10 10 kitchen -", "family"},
        {"X.png 10 10 menu shiny", "flag"},
        {"../X.png 10 10 menu -", "name"},
        {"sub/X.png 10 10 menu -", "name"},
        {"X.jpg 10 10 menu -", "name"},
        {"X_%s.png 10 10 menu -", "name"},
        {"First.png 10 10 menu -", "first on line 2"},
        {"Big_%d_%d.png 0-9999x0-9999 1 1 menu -", "too many"},
    };
    for (const auto& c : cases) {
        // Each bad line is placed third, after a comment and a good entry. The good entry gives
        // the duplicate case something to clash with, and lets the last check show that one bad
        // line discards the pictures already read.
        const art::ParsedManifest m =
            art::parseManifest(std::string("# header\nFirst.png 10 10 menu -\n") + c.line + "\n");
        ASSERT_FALSE(m.ok()) << c.line;
        EXPECT_EQ(m.error->line, 3) << c.line;
        EXPECT_NE(m.error->message.find(c.says), std::string::npos)
            << c.line << " -> " << m.error->message;
        EXPECT_TRUE(m.pictures.empty()) << c.line;
    }
}

TEST(PlaceholderArt, PicturesHaveTheManifestSizeAndTheShapeOfTheirFlag) {
    const art::ParsedManifest m = art::parseManifest(
        "Opaque_Background.png 64 48 menu opaque\n"
        "Plain_Button.png 120 60 menu -\n"
        "Overlay_Ring.png 90 70 rings overlay\n"
        "Tiny_Dot.png 12 12 loading overlay\n");
    ASSERT_TRUE(m.ok());
    const fs::path dir = scratch("shapes");
    // The four entries cover all three flags, and the 12 x 12 one also checks that a very small
    // picture can still be drawn.
    const art::WriteReport report = art::writePictures(m.pictures, dir);
    ASSERT_TRUE(report.ok()) << report.errors.front();
    EXPECT_EQ(report.written, 4);

    for (const art::Picture& p : m.pictures) {
        SCOPED_TRACE(p.name);
        const std::optional<engine::Image> loaded = engine::loadPng((dir / p.name).string());
        ASSERT_TRUE(loaded.has_value());
        const engine::Image& img = *loaded;
        ASSERT_EQ(img.width(), p.width);
        ASSERT_EQ(img.height(), p.height);
        const int w = img.width();
        const int h = img.height();
        const int mid = h / 2;
        const engine::Color4B corners[] = {img.at(0, 0), img.at(w - 1, 0), img.at(0, h - 1),
                                           img.at(w - 1, h - 1)};
        // An opaque picture may not have a single see-through pixel, while the other kinds must
        // leave all four corners fully transparent.
        if (p.kind == art::Kind::Opaque) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    ASSERT_EQ(img.at(x, y).a, 255) << x << ", " << y;
                }
            }
        } else {
            for (engine::Color4B c : corners) {
                EXPECT_EQ(c.a, 0);
            }
        }
        if (p.kind == art::Kind::Overlay) {
            // Inside the ellipse, away from the border and the name: see-through fill.
            const engine::Color4B inside = img.at(w / 2, h - 6);
            EXPECT_GT(inside.a, 40);
            EXPECT_LT(inside.a, 200);
        }
        if (p.kind != art::Kind::Overlay) {
            // A darker border two pixels wide, then the fill.
            const engine::Color4B edge = img.at(0, mid);
            const engine::Color4B fill = img.at(3, mid);
            EXPECT_EQ(img.at(1, mid), edge);
            EXPECT_LT(lum(edge), lum(fill) - 20);
        }
    }

    // The name is drawn on a picture large enough for it (when the machine has a font).
    if (!engine::resolveSystemFont("arial").empty()) {
        const engine::Image img = *engine::loadPng((dir / "Plain_Button.png").string());
        const engine::Color4B fill = img.at(3, img.height() / 2);
        int differing = 0;
        // Scans the middle row of the 120 x 60 button from x = 10 to 109, clear of the border, and
        // counts pixels that are not the fill colour. More than ten of them means that the name
        // was drawn across it.
        for (int x = 10; x < img.width() - 10; ++x) {
            differing += img.at(x, img.height() / 2) != fill ? 1 : 0;
        }
        EXPECT_GT(differing, 10);
    }
}

TEST(PlaceholderArt, RewritesOnlyChangedPicturesAndRemovesDroppedOnes) {
    const fs::path dir = scratch("rewrite");
    // Each call writes into the same folder, so a run sees what the one before it left there. That
    // is what the unchanged and removed counts depend on.
    const auto run = [&](const char* text) {
        const art::ParsedManifest m = art::parseManifest(text);
        EXPECT_TRUE(m.ok());
        return art::writePictures(m.pictures, dir);
    };
    art::WriteReport r =
        run("Keep.png 40 30 car -\n"
            "Grow.png 40 30 car overlay\n"
            "Drop_%d.png 1-2 40 30 car -\n");
    ASSERT_TRUE(r.ok());
    // Four files: Keep, Grow and the two that the Drop range expands to.
    EXPECT_EQ(r.written, 4);
    const std::vector<std::uint8_t> keepBytes = readBytes(dir / "Keep.png");
    const fs::file_time_type keepTime = fs::last_write_time(dir / "Keep.png");

    r =
        run("Keep.png 40 30 car -\n"
            "Grow.png 40 30 car overlay\n"
            "Drop_%d.png 1-2 40 30 car -\n");
    // The same manifest again must write nothing and count all four as unchanged.
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(r.unchanged, 4);

    // Files the generator did not write stay, whatever their names.
    std::ofstream(dir / "Foreign.png") << "not ours";
    std::ofstream(dir / "longstar.plist") << "<plist/>";
    r =
        run("Keep.png 40 30 car -\n"
            "Grow.png 50 30 car overlay\n"
            "Drop_%d.png 2 40 30 car -\n");
    ASSERT_TRUE(r.ok());
    // Only Grow.png is written, since its width went from 40 to 50. Keep.png and Drop_2.png are
    // unchanged, and Drop_1.png is removed because the range no longer covers it.
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.unchanged, 2);
    EXPECT_EQ(r.removed, 1);
    EXPECT_FALSE(fs::exists(dir / "Drop_1.png"));
    EXPECT_TRUE(fs::exists(dir / "Drop_2.png"));
    EXPECT_EQ(engine::loadPng((dir / "Grow.png").string())->width(), 50);
    EXPECT_EQ(readBytes(dir / "Keep.png"), keepBytes);
    // Equal bytes alone would also result from writing the same content again; the unchanged time
    // shows that the file was left alone.
    EXPECT_EQ(fs::last_write_time(dir / "Keep.png"), keepTime);
    EXPECT_EQ(testsupport::readFile(dir / "Foreign.png"), "not ours");
    EXPECT_TRUE(fs::exists(dir / "longstar.plist"));
}

TEST(PlaceholderArt, ReportsAnOutputFolderItCannotCreate) {
    const fs::path dir = scratch("blocked");
    std::ofstream(dir / "file") << "a file, not a folder";
    const art::ParsedManifest m = art::parseManifest("A.png 10 10 menu -\n");
    // The path leads through a regular file, so the folder cannot be created. The failure has to
    // come back in the report, with nothing counted as written.
    const art::WriteReport r = art::writePictures(m.pictures, dir / "file" / "out");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.written, 0);
}

TEST(PlaceholderArt, FamiliesHaveTheirOwnHueAndNamesVaryTheShade) {
    for (std::size_t i = 0; i < art::kFamilies.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a family with itself.
        for (std::size_t j = i + 1; j < art::kFamilies.size(); ++j) {
            if (art::kFamilies[i] == "shared" || art::kFamilies[j] == "shared") {
                continue;  // a near grey, told apart by its saturation
            }
            const double d =
                std::abs(art::familyHue(art::kFamilies[i]) - art::familyHue(art::kFamilies[j]));
            // Hue is an angle, so the shorter way round the circle counts. Hues of 350 and 10
            // differ by 340, but min(340, 20) makes them 20 apart, which passes the limit of 15.
            EXPECT_GE(std::min(d, 360 - d), 15.0)
                << art::kFamilies[i] << " and " << art::kFamilies[j];
        }
    }
    // The two pictures differ only in name, so a different fill can only come from the name.
    const art::Palette a = art::paletteFor({"EV_GirlRing_1.png", 10, 10, "rings", {}, 1});
    const art::Palette b = art::paletteFor({"EV_GirlRing_2.png", 10, 10, "rings", {}, 1});
    EXPECT_NE(art::detail::straight(a.fill), art::detail::straight(b.fill));
}
