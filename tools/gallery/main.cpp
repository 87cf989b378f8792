// velmora-gallery: plays the whole road in the four window kinds and keeps a screenshot of
// every screen as it becomes ready, part-way through each activity and at its completion, with
// an index page.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "driver/Autoplay.h"
#include "driver/GameDriver.h"
#include "engine/render/Png.h"
#include "engine/scene/Scene.h"

namespace fs = std::filesystem;

namespace {

// Goes to standard output for --help, and to standard error after an unknown option.
constexpr const char* kUsage = R"(Usage: velmora-gallery [--out DIR] [--seed N]

Plays the road from launch to the level screen after the wedding on a landscape and a
portrait tablet (1024x768, 768x1024) and a landscape and a portrait phone (1920x1080,
1080x1920), and saves a screenshot of every screen when it is ready, part-way through each
activity and when it is complete, into DIR (default: gallery) with DIR/index.html.
)";

// One window to play in. The name serves both as a folder name and as the first part of each
// picture link, so it must suit a path and a URL; the label is the text of the page's column
// heading.
struct Kind {
    const char* name;
    const char* label;
    engine::Size window;
};

// The order here is the order of play and of the page's columns. The first kind names the rows,
// because the list of rows is empty when it starts.
constexpr Kind kKinds[] = {
    {"tablet-landscape", "Tablet, landscape (1024 × 768)", {1024, 768}},
    {"tablet-portrait", "Tablet, portrait (768 × 1024)", {768, 1024}},
    {"phone-landscape", "Phone, landscape (1920 × 1080)", {1920, 1080}},
    {"phone-portrait", "Phone, portrait (1080 × 1920)", {1080, 1920}},
};

// One row of the page, shared by the window kinds: picture n of each run belongs to row n.
struct Shot {
    std::string title;  // what the row shows
    std::string file;   // the picture's name in each kind's folder
};

// Escapes text for element content and for double-quoted attributes. It goes over the input once,
// so an ampersand it has written itself is not escaped again. Other bytes, such as the UTF-8 of
// the × in the labels, pass unchanged.
std::string html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// Plays one run per window kind, each with its own driver and autoplay but the same seed, so that
// the runs can be lined up picture by picture. Only the rows carry over from kind to kind. The
// page is written after the last run, so a run that fails ends with status 1 and no new page,
// though the pictures saved so far stay.
int main(int argc, char** argv) {
    fs::path out = "gallery";
    std::uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // An option that needs a value but comes last fails this test and ends at the
        // unknown-option message.
        if ((arg == "--out" || arg == "--seed") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--out") {
                out = value;
            } else {
                try {
                    std::size_t used = 0;
                    seed = std::stoull(value, &used);
                    // stoull stops at the first character that is no digit: 12x gives 12 with used
                    // at 2, while the size is 3. The throw sends such a value to the same message
                    // as an empty or too large one.
                    if (used != value.size()) {
                        throw std::invalid_argument(value);
                    }
                } catch (const std::exception&) {
                    std::cerr << "velmora-gallery: bad seed '" << value << "'\n";
                    return 1;
                }
            }
            continue;
        }
        std::cerr << "velmora-gallery: unknown option '" << arg << "'\n" << kUsage;
        return 1;
    }

    std::vector<Shot> rows;
    for (const Kind& kind : kKinds) {
        const fs::path folder = out / kind.name;
        std::error_code ec;
        // A folder that already exists leaves ec clear. This call also makes the output folder
        // itself, which index.html needs later.
        fs::create_directories(folder, ec);
        if (ec) {
            std::cerr << "velmora-gallery: cannot make " << folder << ": " << ec.message() << '\n';
            return 1;
        }
        DriverOptions options;
        options.window = kind.window;
        options.seed = seed;
        GameDriver driver(options);
        Autoplay bot(driver, seed);
        // The position within this kind's run: it starts again at 0 for each kind, while rows
        // keeps its length.
        std::size_t n = 0;
        bool saved = true;
        bot.observer = [&](const std::string& moment, engine::Layer* screen) {
            const std::string scene = screen->className();
            // File numbers start at 1: n = 0, a LevelScreen and the moment "ready" give
            // 01-LevelScreen-ready.png. A name longer than the buffer is cut short.
            char name[160];
            std::snprintf(name, sizeof name, "%02zu-%s-%s.png", n + 1, scene.c_str(),
                          moment.c_str());
            const bool activity =
                scene != "MainScreen" && scene != "LevelScreen" && scene != "LoadingScreen";
            const std::string title =
                (activity ? "Level " + std::to_string(whichLevel) + ": " : "") + scene + ", " +
                moment;
            // n cannot pass rows.size(), since a row is added whenever the two are equal and n
            // grows by one. A later kind that shows another screen at row n still saves under the
            // first kind's file name, so one name serves every column, and just the title grows.
            if (n == rows.size()) {
                rows.push_back({title, name});
            } else if (rows[n].file != name) {
                rows[n].title += " / " + title;  // the kinds paused at different screens
            }
            // savePng stands first so that it still runs after an earlier picture has failed; with
            // saved in front, && would skip it.
            saved = engine::savePng((folder / rows[n].file).string(), driver.screenshot()) && saved;
            ++n;
        };
        try {
            bot.run();
        } catch (const AutoplayError& e) {
            std::cerr << "velmora-gallery: " << e.what() << '\n';
            return 1;
        }
        if (!saved) {
            std::cerr << "velmora-gallery: cannot write the pictures into " << folder << '\n';
            return 1;
        }
        std::cerr << "velmora-gallery: " << n << " pictures in " << folder.string() << '\n';
    }

    std::ofstream index(out / "index.html", std::ios::binary | std::ios::trunc);
    index << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<title>Velmora: the road in four windows</title>\n<style>\n"
             "body { font-family: sans-serif; margin: 1em; background: #f4f4f4; }\n"
             "table { border-collapse: collapse; }\n"
             "th, td { padding: 6px; vertical-align: top; text-align: left; }\n"
             "tr:nth-child(even) { background: #e8e8e8; }\n"
             "img { max-width: 220px; max-height: 220px; border: 1px solid #888; }\n"
             "</style>\n</head>\n<body>\n<h1>The road in four windows</h1>\n"
             "<p>Every screen from launch to the level screen after the wedding, as the "
             "autoplay plays it: when it is ready, part-way through each activity and when it "
             "is complete. Click a picture for its full size.</p>\n<table>\n<tr><th></th>";
    for (const Kind& kind : kKinds) {
        index << "<th>" << html(kind.label) << "</th>";
    }
    index << "</tr>\n";
    for (const Shot& row : rows) {
        index << "<tr><th>" << html(row.title) << "</th>";
        for (const Kind& kind : kKinds) {
            const std::string src = std::string(kind.name) + "/" + row.file;
            index << "<td><a href=\"" << html(src) << "\"><img src=\"" << html(src) << "\" alt=\""
                  << html(row.title) << "\" loading=\"lazy\"></a></td>";
        }
        index << "</tr>\n";
    }
    index << "</table>\n</body>\n</html>\n";
    // A failed open or write leaves the stream in a failed state, and close flushes what is still
    // buffered, so the one test after it covers the whole page.
    index.close();
    if (!index) {
        std::cerr << "velmora-gallery: cannot write " << (out / "index.html") << '\n';
        return 1;
    }
    // Progress goes to standard error, so a caller can read the page's path from standard output
    // alone.
    std::cout << (out / "index.html").string() << '\n';
    return 0;
}
