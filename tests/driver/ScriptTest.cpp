// The run-script language and the front ends' command line, parsed in-process.
#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/GameDriver.h"
#include "driver/Script.h"

namespace {

using Op = ScriptCommand::Op;

// Gives the parser's message as a string, so a line that is wrongly accepted shows up as "(no
// error)" in the comparison. Only ScriptError is caught; another exception goes through and fails
// the test.
std::string errorOf(const std::string& text, int line = 1) {
    try {
        parseScriptLine(text, line);
    } catch (const ScriptError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

// Each row is checked on every field of the parsed command, also those its command does not use. A
// parser that leaves a stray value in an unrelated field therefore fails here too.
TEST(ScriptTest, CommandsAndTheirArguments) {
    struct Case {
        const char* text;
        Op op;
        engine::Vec2 at;
        engine::Vec2 to;
        // The duration of a wait, or the time a drag takes; 0 for the other commands.
        double seconds;
        // The number of moves within a drag, its fifth argument; 0 for the other commands.
        int moves;
        bool on;
        const char* file;
    };
    // Besides one row per command, these cover the spelling: leading and trailing blanks, tabs,
    // the "\r" of a Windows line end, signs and exponents ("1e2" is 100). A "#" after a blank
    // starts a comment, while one inside a word belongs to it, so "a#1.png" stays whole. A file
    // name may also contain spaces.
    const Case cases[] = {
        {"wait 1.5", Op::Wait, {}, {}, 1.5, 0, false, ""},
        {"  tap 512 125   # Play", Op::Tap, {512, 125}, {}, 0, 0, false, ""},
        {"down -3 1e2", Op::Down, {-3, 100}, {}, 0, 0, false, ""},
        {"move +4.25 7\r", Op::Move, {4.25f, 7}, {}, 0, 0, false, ""},
        {"up 0 0", Op::Up, {0, 0}, {}, 0, 0, false, ""},
        {"cancel\t10\t20", Op::Cancel, {10, 20}, {}, 0, 0, false, ""},
        {"drag 100 200 300 400 12 0.75", Op::Drag, {100, 200}, {300, 400}, 0.75, 12, false, ""},
        {"key back", Op::KeyBack, {}, {}, 0, 0, false, ""},
        {"hostback", Op::HostBack, {}, {}, 0, 0, false, ""},
        {"background", Op::Background, {}, {}, 0, 0, false, ""},
        {"foreground # again", Op::Foreground, {}, {}, 0, 0, false, ""},
        {"online on", Op::Online, {}, {}, 0, 0, true, ""},
        {"online off", Op::Online, {}, {}, 0, 0, false, ""},
        {"screenshot out/My Shot.png  ", Op::Screenshot, {}, {}, 0, 0, false, "out/My Shot.png"},
        {"screenshot a#1.png # not part of it", Op::Screenshot, {}, {}, 0, 0, false, "a#1.png"},
        {"dump -", Op::Dump, {}, {}, 0, 0, false, "-"},
    };
    for (const Case& c : cases) {
        // The parser does not count lines itself: it takes the number from the caller, here 7, and
        // must hand it back in the command.
        const auto got = parseScriptLine(c.text, 7);
        // An assertion that ends the test, because the lines below dereference the result.
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(got->op, c.op) << c.text;
        EXPECT_EQ(got->line, 7);
        EXPECT_EQ(got->at, c.at) << c.text;
        EXPECT_EQ(got->to, c.to) << c.text;
        EXPECT_DOUBLE_EQ(got->seconds, c.seconds) << c.text;
        EXPECT_EQ(got->moves, c.moves) << c.text;
        EXPECT_EQ(got->on, c.on) << c.text;
        EXPECT_EQ(got->file, c.file) << c.text;
    }
    // Touches take an optional finger id; the edges of the sane ranges are accepted.
    const std::pair<const char*, int> ids[] = {{"down 1 2", 0},
                                               {"down 1 2 1", 1},
                                               {"move 1 2 +7", 7},
                                               {"up 1 2 99", 99},
                                               {"cancel 1 2 0 # first finger", 0}};
    // Leaving the id out means finger 0, the same as writing 0.
    for (const auto& [text, id] : ids) {
        const auto got = parseScriptLine(text, 1);
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(got->touchId, id) << text;
    }
    // The limits themselves are allowed: 3600 seconds, 10000 in either direction and 100000 moves.
    // The test of bad lines below takes values past them.
    for (const char* edge :
         {"wait 3600", "tap 10000 -10000", "drag -10000 0 0 10000 100000 3600"}) {
        EXPECT_TRUE(parseScriptLine(edge, 1).has_value()) << edge;
    }
    // A one-event command ending in "&" passes no frame after it; elsewhere "&" is no word.
    const std::tuple<const char*, int, bool> same[] = {
        {"down 1 2 &", 0, true},    {"move 1 2 3 & # with its finger", 3, true},
        {"up 1 2 99\t&", 99, true}, {"cancel 1 2", 0, false},
        {"key back &", 0, true},    {"key back", 0, false}};
    // The mark must not disturb the id before it: "up 1 2 99" with a tab and "&" still gives
    // finger 99, and "down 1 2 &" falls back to finger 0.
    for (const auto& [text, id, sameFrame] : same) {
        const auto got = parseScriptLine(text, 1);
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(got->touchId, id) << text;
        EXPECT_EQ(got->sameFrame, sameFrame) << text;
    }
    // Commands that are more than one event, or no input event at all, refuse the mark. So does a
    // mark that is doubled, is followed by another word, or stands where the coordinates should
    // be.
    for (const char* bad : {"tap 1 2 &", "drag 1 2 3 4 5 1 &", "wait 1 &", "down 1 2 & 3",
                            "down 1 2 &&", "background &", "down &"}) {
        EXPECT_THROW(parseScriptLine(bad, 1), ScriptError) << bad;
    }
    // A file name runs to the end of the line, so here "&" is part of the name.
    EXPECT_EQ(parseScriptLine("dump a &", 1)->file, "a &");
    // A line with nothing to do gives an empty result, not an error, which lets a caller skip it.
    for (const char* nothing : {"", "   ", "\r", "# a comment", "\t# indented", "#wait 1"}) {
        EXPECT_FALSE(parseScriptLine(nothing, 1).has_value()) << nothing;
    }
}

// Compares whole messages, so the wording is part of what is fixed here: the line number, what is
// wrong, the offending word, and the command's usage or the accepted range.
TEST(ScriptTest, BadLinesSayWhatIsWrong) {
    // Two kinds of bad number are told apart. "nan", "inf" and "1e999", which no double can hold,
    // are no numbers at all; "1e19" is a number but too long a wait. With several bad values the
    // leftmost is reported, as in the drag with 1e6 and -3.4e38. Command words are case-sensitive,
    // so "Wait" is unknown.
    const std::pair<const char*, const char*> cases[] = {
        {"jump 1", "line 3: unknown command 'jump'"},
        {"Wait 1", "line 3: unknown command 'Wait'"},
        {"wait", "line 3: missing number: wait S"},
        {"tap 1", "line 3: missing number: tap X Y"},
        {"tap 1 2 3", "line 3: too many arguments: tap X Y"},
        {"tap 1 x", "line 3: bad number 'x'"},
        {"tap 1,5 2", "line 3: bad number '1,5'"},
        {"wait nan", "line 3: bad number 'nan'"},
        {"wait inf", "line 3: bad number 'inf'"},
        {"wait 1e999", "line 3: bad number '1e999'"},
        {"wait -0.5", "line 3: bad duration '-0.5': seconds must not be negative"},
        {"drag 1 2 3 4 5 -1", "line 3: bad duration '-1': seconds must not be negative"},
        {"drag 1 2 3 4 0 1", "line 3: bad count '0': N is a whole number of at least 1"},
        {"drag 1 2 3 4 2.5 1", "line 3: bad count '2.5': N is a whole number of at least 1"},
        {"key", "line 3: missing argument: key back"},
        {"key menu", "line 3: unknown key 'menu': key back"},
        {"key back now", "line 3: too many arguments: key back"},
        {"online yes", "line 3: bad argument 'yes': online on|off"},
        {"background 1", "line 3: too many arguments: background (no arguments)"},
        {"screenshot   # comment only", "line 3: missing file name: screenshot FILE"},
        {"dump", "line 3: missing file name: dump FILE|-"},
        // Out of any sane range: a wait for ever, a point no window has.
        {"wait 1e19", "line 3: bad duration '1e19': at most 3600 seconds"},
        {"wait 1e12", "line 3: bad duration '1e12': at most 3600 seconds"},
        {"wait 3600.5", "line 3: bad duration '3600.5': at most 3600 seconds"},
        {"drag 1 2 3 4 5 4000", "line 3: bad duration '4000': at most 3600 seconds"},
        {"drag 1 2 3 4 100001 1", "line 3: bad count '100001': at most 100000 moves"},
        {"tap 1e6 10", "line 3: bad coordinate '1e6': coordinates are from -10000 to 10000"},
        {"move 10 -3.4e38",
         "line 3: bad coordinate '-3.4e38': coordinates are from -10000 to 10000"},
        {"drag 0 0 1e6 -3.4e38 3 1",
         "line 3: bad coordinate '1e6': coordinates are from -10000 to 10000"},
        // The touch id.
        {"down 1 2 100", "line 3: bad touch id '100': ID is a whole number from 0 to 99"},
        {"up 1 2 -1", "line 3: bad touch id '-1': ID is a whole number from 0 to 99"},
        {"move 1 2 1.5", "line 3: bad touch id '1.5': ID is a whole number from 0 to 99"},
        {"cancel 1 2 3 4", "line 3: too many arguments: cancel X Y [ID]"},
        {"down 1", "line 3: missing number: down X Y [ID]"},
    };
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(errorOf(text, 3), error) << text;
    }
}

// A huge bad token is shown by its start and its length, not whole.
TEST(ScriptTest, ErrorsCutLongTokens) {
    // Fifty million digits: a message that repeated the token would be as long as the input.
    const std::string huge(50 * 1000 * 1000, '7');
    const std::string shown = "'77777777777777777777777777777777...' (50000000 characters)";
    EXPECT_EQ(errorOf("tap " + huge + " 1", 2), "line 2: bad number " + shown);
    // A 1 with 59 zeros still fits a double, so it passes as a number and fails on the coordinate
    // range. The fifty million sevens above do not fit and are reported as a bad number.
    EXPECT_EQ(errorOf("tap 1" + std::string(59, '0') + " 1", 2),
              "line 2: bad coordinate '10000000000000000000000000000000...' (60 characters): "
              "coordinates are from -10000 to 10000");
    // The added "x" makes the count one higher: the length given is that of the whole token, not
    // of the part shown.
    EXPECT_EQ(errorOf("wait " + huge + "x", 1),
              "line 1: bad number '77777777777777777777777777777777...' (50000001 characters)");
    EXPECT_EQ(errorOf(std::string(100, 'z'), 1),
              "line 1: unknown command 'zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz...' (100 characters)");
    // Forty characters are shown whole.
    const std::string forty(40, 'k');
    // Forty characters stay whole while the sixty above were cut, so the limit lies between the
    // two.
    EXPECT_EQ(errorOf("key " + forty, 1), "line 1: unknown key '" + forty + "': key back");
    // The command line shortens its values in the same way as the script parser.
    try {
        const Option seedOnly[] = {{"--seed", "N", "seed", option::seed}};
        parseRunOptions(seedOnly, {"--seed", huge});
        ADD_FAILURE() << "no error for a huge seed";
    } catch (const UsageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "bad seed " + shown + " for --seed: expected a whole number 0 or more");
    }
}

TEST(ScriptTest, AWholeScriptCountsEveryLine) {
    const auto commands = parseScript("# start\nwait 1\n\n  \ntap 1 2\r\ndump -");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].line, 2);
    EXPECT_EQ(commands[1].line, 5);
    EXPECT_EQ(commands[2].line, 6);  // a last line without a newline
    // One bad line makes the whole parse throw, even after good commands. line() and reason() give
    // separately what what() joins into one message.
    try {
        parseScript("wait 1\n# c\n\ntap 1 2\nbogus\n");
        FAIL() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.line(), 5);
        EXPECT_EQ(e.reason(), "unknown command 'bogus'");
        EXPECT_STREQ(e.what(), "line 5: unknown command 'bogus'");
    }
}

// A size is two whole numbers from 1 to 16384 with an "x" of either case between them; anything
// else gives an empty result.
TEST(ScriptTest, WindowSizes) {
    const std::pair<const char*, engine::Size> good[] = {{"1024x768", {1024, 768}},
                                                         {"1080X1920", {1080, 1920}},
                                                         {"1x1", {1, 1}},
                                                         {"16384x16384", {16384, 16384}}};
    for (const auto& [text, size] : good) {
        const auto got = parseWindowSize(text);
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(*got, size) << text;
    }
    // Signs, fractions, leading blanks and a third part are refused. 16385 is one past the limit,
    // and 99999999999 does not fit 32 bits, so it must be turned down and not wrapped into some
    // smaller size.
    for (const char* bad : {"", "1024", "x768", "1024x", "0x768", "1024x0", "-1x5", "+5x5",
                            "10.5x5", "1024x768x2", " 1024x768", "16385x10", "99999999999x1"}) {
        EXPECT_FALSE(parseWindowSize(bad).has_value()) << bad;
    }
}

// A front end's option set: every shared option, as a front end lists them.
const Option kEvery[] = {
    {"--size", "WxH", "window", option::size},
    {"--offline", "", "no connection", option::offline},
    {"--seed", "N", "seed", option::seed},
    {"--assets", "DIR", "resources", option::assets},
    {"--writable", "DIR", "writable", option::writable},
    {"--script", "FILE", "script", option::script},
    {"--zoom", "F", "zoom", option::zoom},
    {"--renderer", "R", "renderer", option::renderer},
    {"--record", "FILE", "record", option::record},
    {"--autoplay", "", "the road", option::autoplay},
    {"--draw-every-frame", "", "every frame\ndrawn", option::drawEveryFrame},
    {"--help", "", "this text", option::help},
};
// A smaller set: what it does not list is no option.
const Option kFew[] = {
    {"--seed", "N", "seed", option::seed},
    {"--help", "", "this text", option::help},
};

// Parses one command line with nearly every option, then an empty one for the defaults, then a
// table of bad ones.
TEST(ScriptTest, CommandLineOptions) {
    // Values come in both accepted forms: as the next argument, as with --size, and after "=", as
    // with --seed and --record.
    const RunOptions all = parseRunOptions(
        kEvery, {"--size", "1920x1080", "--offline", "--seed=42", "--assets", ".", "--writable",
                 "/tmp/w", "--script", "-", "--zoom", "0.5", "--renderer", "gl", "--record=r.txt",
                 "--autoplay", "--draw-every-frame"});
    EXPECT_EQ(all.driver.window, engine::Size(1920, 1080));
    EXPECT_FALSE(all.driver.online);
    EXPECT_EQ(all.driver.seed, 42u);
    EXPECT_EQ(all.driver.assets, ".");
    EXPECT_EQ(all.driver.writable, "/tmp/w");
    EXPECT_EQ(all.script, "-");
    EXPECT_DOUBLE_EQ(all.zoom, 0.5);
    EXPECT_EQ(all.renderer, RendererKind::Gl);
    EXPECT_EQ(all.record, "r.txt");
    EXPECT_TRUE(all.autoplay);
    EXPECT_TRUE(all.drawEveryFrame);
    EXPECT_FALSE(all.help);
    EXPECT_EQ(parseRunOptions(kEvery, {"--renderer=software"}).renderer, RendererKind::Software);

    // With no arguments each setting must show its default: a 1024 x 768 window, online, seed 1
    // and empty names.
    const RunOptions none = parseRunOptions(kEvery, {});
    EXPECT_EQ(none.driver.window, engine::Size(1024, 768));
    EXPECT_TRUE(none.driver.online);
    EXPECT_EQ(none.driver.seed, 1u);
    EXPECT_EQ(none.driver.assets, "");
    EXPECT_EQ(none.driver.writable, "");
    EXPECT_EQ(none.script, "");
    EXPECT_EQ(none.record, "");
    // Left empty when no renderer was asked for, so a caller can tell that from an explicit choice
    // of either kind.
    EXPECT_FALSE(none.renderer.has_value());
    EXPECT_FALSE(none.autoplay);
    EXPECT_FALSE(none.drawEveryFrame);
    // Asking for help only sets a flag: the parser returns as usual and leaves the printing to its
    // caller.
    EXPECT_TRUE(parseRunOptions(kEvery, {"--help"}).help);

    struct Bad {
        // Points at the first element of kEvery or kFew, so it says which set is meant but not how
        // long it is.
        const Option* set;
        std::vector<std::string> args;
        const char* message;
        // Whether the error must be an UnknownOption, and not another UsageError.
        bool unknown;
    };
    // Pairs worth noting: an option without its value ("--size") differs from one with an empty
    // value ("--script="), and a plain word such as "script.txt" is treated as an unknown option.
    // The kFew rows use names that kEvery accepts, which shows that the set passed in decides what
    // is known.
    const Bad bad[] = {
        {kEvery,
         {"--size", "big"},
         "bad size 'big' for --size: expected WxH in pixels, e.g. 1024x768",
         false},
        {kEvery, {"--size"}, "option --size needs a value", false},
        {kEvery,
         {"--seed", "-1"},
         "bad seed '-1' for --seed: expected a whole number 0 or more",
         false},
        {kEvery,
         {"--seed", "1.5"},
         "bad seed '1.5' for --seed: expected a whole number 0 or more",
         false},
        {kEvery, {"--offline=yes"}, "option --offline takes no value", false},
        {kEvery, {"--frobnicate"}, "unknown option '--frobnicate'", true},
        {kEvery, {"script.txt"}, "unknown option 'script.txt'", true},
        {kEvery, {"-h"}, "unknown option '-h'", true},
        {kEvery, {"--script="}, "--script needs a file name (or - for standard input)", false},
        {kEvery, {"--record", ""}, "--record needs a file name", false},
        {kEvery,
         {"--renderer", "vulkan"},
         "bad renderer 'vulkan' for --renderer: expected software or gl",
         false},
        {kEvery, {"--renderer"}, "option --renderer needs a value", false},
        {kEvery,
         {"--zoom", "0"},
         "bad zoom '0' for --zoom: expected a number from 0.1 to 8",
         false},
        {kEvery,
         {"--zoom", "9"},
         "bad zoom '9' for --zoom: expected a number from 0.1 to 8",
         false},
        {kEvery,
         {"--zoom", "x"},
         "bad zoom 'x' for --zoom: expected a number from 0.1 to 8",
         false},
        {kFew, {"--zoom", "2"}, "unknown option '--zoom'", true},
        {kFew, {"--draw-every-frame"}, "unknown option '--draw-every-frame'", true},
        {kFew, {"--seed=3", "--offline"}, "unknown option '--offline'", true},
    };
    for (const auto& [set, args, message, unknown] : bad) {
        // The array is picked by comparing addresses, because an OptionSet built from the pointer
        // alone could not know the array's length.
        const OptionSet options = set == kFew ? OptionSet(kFew) : OptionSet(kEvery);
        try {
            parseRunOptions(options, args);
            // Every row has at least one argument, so args[0] exists.
            ADD_FAILURE() << "no error for " << args[0];
        } catch (const UnknownOption& e) {
            // UnknownOption is caught ahead of UsageError to keep the two kinds apart; each
            // handler then checks that the row expected its kind.
            EXPECT_TRUE(unknown) << args[0];
            EXPECT_STREQ(e.what(), message);
        } catch (const UsageError& e) {
            EXPECT_FALSE(unknown) << args[0];
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// The one-line synopsis leaves out --help, while the full help lists it.
TEST(ScriptTest, AnOptionSetsHelpListsExactlyItsOptions) {
    EXPECT_EQ(optionSynopsis(kFew), "[--seed N]");
    EXPECT_EQ(optionHelp(kFew),
              "  --seed N         seed\n"
              "  --help           this text\n");
    // An option spelled too wide for the column starts its help on the next line; lines of
    // help after the first keep the column.
    const std::string every = optionHelp(kEvery);
    // Help text begins after 19 characters. "--draw-every-frame" with its indent of two takes 20,
    // so its text moves to the next line, and the second line of that text is indented by the same
    // 19.
    EXPECT_NE(every.find("  --draw-every-frame\n                   every frame\n"
                         "                   drawn\n"),
              std::string::npos)
        << every;
    // The two leading blanks tie the match to an entry of the list, not to a name mentioned inside
    // some help text.
    for (const Option& o : kEvery) {
        EXPECT_NE(every.find("  " + std::string(o.name)), std::string::npos) << o.name;
    }
}

// Here the script comes from a stream and is carried out while it is read, unlike parseScript,
// which would throw on the bad last line.
TEST(ScriptTest, ARunnerStopsReadingOnceTheGameHasEnded) {
    GameDriver driver;
    std::ostringstream out;
    // "dump -" writes to this stream, which is how the test sees which commands ran.
    ScriptRunner runner(driver, out);
    // The bad line after the host's back key is never read.
    std::istringstream in("wait 0.5\ndump -\nhostback\ndump -\nbogus\n");
    // The result is false because the game ended during the script.
    EXPECT_FALSE(runner.run(in));
    EXPECT_TRUE(driver.ended());
    const std::string text = out.str();
    // One line means one dump: the second, which follows "hostback", was not carried out.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("{\"time\":", 0), 0u);
}
