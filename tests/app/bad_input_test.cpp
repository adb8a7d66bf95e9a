// Outside input that once crashed the game or slipped through: numbers too large for a double,
// "nan", counts too large to reserve, NUL bytes, huge values echoed back, failed writes of the
// report and the trace. Each is refused with the flag or the place named, on one short line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/input_script.h"
#include "game/data/GameSettings.h"
#include "tests/support/run_binary.h"

using testsupport::runHeadlong;

namespace {

// Each row is one bad flag. 18446744073709551616 is 2^64 and 9223372036854775808 is 2^63, each one
// past the largest value of its 64-bit type, so both ends of the integer ranges are covered.
TEST(BadInput, CommandLinesAreRefusedNamingTheFlag) {
    struct Row {
        std::vector<std::string> args;
        std::string mentions;
    } rows[] = {
        {{"--dt", "0"}, "--dt: expected a frame time from 0.0001 to 1 seconds, got \"0\""},
        {{"--dt", "nan"}, "--dt"},
        {{"--dt", "1e400"}, "--dt"},
        {{"--seconds", "nan"}, "--seconds"},
        {{"--seconds", "-inf"}, "--seconds"},
        {{"--trace-every", "nan"}, "--trace-every"},
        {{"--screenshot", "nan:shot.png"}, "--screenshot"},
        {{"--screenshot", "inf:shot.png"}, "--screenshot"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--frames", "9223372036854775808"}, "--frames"},
        // Bounds on how long a run may take, and names that are blank or padded.
        {{"--dt", "1e-300"}, "--dt: expected a frame time from 0.0001 to 1 seconds"},
        {{"--dt", "2"}, "--dt"},
        {{"--seconds", " 5"}, "--seconds"},
        {{"--save-dir", ""}, "--save-dir: expected a name"},
        {{"--report", " "}, "--report: expected a name"},
        {{"--width", "1e400"}, "--width"},
        {{"--render-scale", "0.4"}, "--render-scale: expected auto or a scale from 0.5 to 1, got \"0.4\""},
        {{"--scene", std::string(100000, 's')}, "no scene named \"sss"},
        {{"--" + std::string(100000, 'x')}, "not expected"},
    };
    const std::string save = testsupport::tempDir("badflags");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mentions);
        // The base command line is good by itself, so the flag appended from the row is the only
        // reason to refuse. Rows that repeat --frames or --save-dir put their bad value after the
        // good one.
        std::vector<std::string> args = {"--headless", "--frames", "1", "--save-dir", save};
        args.insert(args.end(), row.args.begin(), row.args.end());
        auto r = runHeadlong(args);
        // Status 2 means the run was refused for what it was given. Status 1, used further down,
        // means the run failed to keep or write something.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(row.mentions), std::string::npos) << r.err.substr(0, 400);
        // Two rows pass a text of 100000 characters, so this bound fails if the value is echoed
        // back whole.
        EXPECT_LT(r.err.size(), 400u) << "one short line";
        // These are the leading digits of the largest double, about 1.797e308, which would show up
        // if a limit were printed in full instead of as a short number.
        EXPECT_EQ(r.err.find("179769313"), std::string::npos) << "no largest double spelt out";
    }
}

// A run that would take more frames than any run should is refused; the first limit reached counts.
TEST(BadInput, RunsThatCouldNeverEndAreRefused) {
    const std::string save = testsupport::tempDir("endless");
    // At the default 1/60 s a frame, 1e9 seconds is 6e10 frames. In the last row 20000 / 0.0001 is
    // 200 million frames, twice the limit, though neither number is out of range by itself.
    for (auto [args, mentions] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--frames", "100000000000"}, "--frames asks for more than 100000000 frames"},
             {{"--seconds", "1e9"}, "--seconds at this --dt asks for more than 100000000 frames"},
             {{"--seconds", "20000", "--dt", "0.0001"}, "--seconds at this --dt"}}) {
        // No --frames is added here, unlike in the test above, so the row's own limit is the one
        // that gets judged.
        std::vector<std::string> all{"--headless", "--save-dir", save};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runHeadlong(all);
        EXPECT_EQ(r.status, 2) << mentions;
        EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err.substr(0, 400);
    }
}

// Counts are not turned into memory up front: these run their second and stop.
TEST(BadInput, HugeFrameCountsRunLikeAnyOther) {
    const std::string save = testsupport::tempDir("frames");
    // The first count is the largest signed 64-bit value. Half a second at 1/60 s is 30 frames, so
    // the run ends on --seconds long before either count matters.
    for (const char* frames : {"9223372036854775807", "100000000000"}) {  // --seconds ends it
        auto r = runHeadlong({"--headless", "--scene", "sandbox", "--frames", frames, "--seconds", "0.5", "--report", "-",
                              "--save-dir", save});
        EXPECT_EQ(r.status, 0) << frames << ": " << r.err;
        EXPECT_NE(r.out.find("\"exit\":\"seconds\""), std::string::npos) << r.out;
    }
    // This seed is 2^64 - 1, the largest accepted. A double cannot hold it and would round it to
    // 2^64, so finding the exact digits in the report shows it was kept as an integer all the way.
    auto r = runHeadlong({"--headless", "--scene", "sandbox", "--seed", "18446744073709551615", "--frames", "2",
                          "--report", "-", "--save-dir", save});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"seed\":18446744073709551615"), std::string::npos) << "the largest seed is kept, not clamped";
}

// Calls the parser directly, without starting the game. In the NUL row the explicit length of 25
// keeps the bytes after the NUL: 19 characters of JSON, the NUL at column 20, then five more. The
// finger id 4294967296 is 2^32, which would turn into a valid 0 if it were cut to 32 bits.
TEST(BadInput, ScriptsAreRefusedNamingTheLine) {
    struct Row {
        const char* label;
        std::string text;
        int line;
        std::string what;
    } rows[] = {
        {"a time too large", "{\"t\":0,\"focus\":true}\n{\"t\":1e400,\"quit\":true}\n", 2, "too large"},
        {"in a tilt", "{\"t\":1,\"tilt\":[0,-1e999,0]}\n", 1, "too large"},
        {"in a hold", "{\"t\":1,\"tap\":\"A\",\"hold\":1e400}\n", 1, "too large"},
        {"a NUL byte hiding the rest", std::string("{\"t\":1,\"quit\":true}\0 junk", 25), 1, "NUL byte at column 20"},
        {"a finger id beyond int", "{\"t\":1,\"touch\":{\"id\":4294967296,\"phase\":\"began\",\"x\":1,\"y\":2}}\n", 1, "\"id\""},
        {"a huge unknown key", "{\"t\":1,\"key\":\"" + std::string(3 << 20, 'k') + "\",\"down\":true}\n", 1, "unknown key \"kkk"},
        {"a NUL inside a value is shown, not cut at", "{\"t\":1,\"key\":\"a\\u0000b\",\"down\":true}\n", 1,
         "unknown key \"a\\u0000b\""},
        {"a run of control bytes stays short once escaped", std::string("\"").append(5000, '\x7f').append("\n"), 1,
         "not valid JSON"},
        {"a huge bad token", "{\"t\":1,\"quit\":" + std::string(1 << 20, 't') + "}\n", 1, "not valid JSON"},
        {"time going back, briefly", "{\"t\":1e300,\"quit\":true}\n{\"t\":1,\"quit\":true}\n", 2, "(1 after 1e+300)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<app::ScriptEvent> evs;
        std::string err;
        EXPECT_FALSE(app::parseInputScript(row.text, "s.jsonl", evs, err));
        // Searching backwards from position 0 can match only at the start, so the message must
        // begin with the script's name and the line, such as "s.jsonl:2:".
        EXPECT_EQ(err.rfind("s.jsonl:" + std::to_string(row.line) + ":", 0), 0u) << err.substr(0, 300);
        EXPECT_NE(err.find(row.what), std::string::npos) << err.substr(0, 300);
        // The longest row carries 3 << 20 bytes, about 3 MB, in one key.
        EXPECT_LT(err.size(), 400u);
        // A raw NUL would end the message early for anything that reads it as a C string.
        EXPECT_EQ(err.find('\0'), std::string::npos);
    }
}

// Takes script errors through the whole program, where the message must also name the --input
// flag.
TEST(BadInput, TheRunnerRefusesScriptsItCannotUse) {
    const std::string dir = testsupport::tempDir("script");
    testsupport::writeFile(dir + "/big.jsonl", "{\"t\":1e400,\"quit\":true}\n");
    // This script is well formed, so the parser has nothing against it. It is refused only when
    // the tap looks for its object in the scene, and the 3 MB name must still be cut short in that
    // message.
    testsupport::writeFile(dir + "/tap.jsonl", "{\"t\":0,\"tap\":\"" + std::string(3 << 20, 'b') + "\"}\n");
    struct Row {
        std::string input;
        int status;
        std::string mentions;
    } rows[] = {
        {dir + "/big.jsonl", 2, "big.jsonl:1: a number too large"},
        {dir, 2, "it is a folder"},
        {dir + "/tap.jsonl", 2, "no object \"bbb"},
    };
    for (const Row& row : rows) {
        auto r = runHeadlong({"--headless", "--scene", "sandbox", "--seconds", "1", "--input", row.input, "--save-dir", dir});
        EXPECT_EQ(r.status, row.status) << row.input;
        EXPECT_NE(r.err.find("--input"), std::string::npos) << r.err.substr(0, 400);
        EXPECT_NE(r.err.find(row.mentions), std::string::npos) << r.err.substr(0, 400);
        EXPECT_LT(r.err.size(), 1000u);
    }
}

// On Linux /dev/full opens normally and fails every write for lack of space. The path therefore
// passes the checks made at the start and the failure comes while writing, which is why the status
// is 1 and not 2.
TEST(BadInput, AReportOrTraceThatCannotBeWrittenFailsTheRun) {
    const std::string save = testsupport::tempDir("full");
    for (const char* flag : {"--report", "--trace"}) {
        auto r = runHeadlong({"--headless", "--scene", "sandbox", "--frames", "30", flag, "/dev/full", "--save-dir", save});
        EXPECT_EQ(r.status, 1) << flag;
        EXPECT_NE(r.err.find(std::string(flag) + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
}

// A settings file with a number too large for a double no longer stops every start.
TEST(BadInput, ABadSettingsFileStartsTheGameWithTheBuiltInSettings) {
    // The settings file lies in the save folder, where the run picks it up without a flag. The bad
    // number is reported with its line, yet the status stays 0.
    const std::string save = testsupport::tempDir("settings");
    testsupport::writeFile(save + "/settings.json", "{\"Android_APPID\":1e400}");
    auto r = runHeadlong({"--headless", "--scene", "sandbox", "--frames", "2", "--save-dir", save});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("settings.json:1: a number too large"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("built-in settings"), std::string::npos) << r.err;
}

}  // namespace

// An output aimed at the store, at the script the run reads or at another output (by any name
// for the same file) is refused before anything is written: the store keeps every key.
TEST(BadInput, OutputsThatNameTheStoreOrAnInputAreRefusedUntouched) {
    const std::string save = testsupport::tempDir("clash");
    // A first, valid run creates the store that the rows below then aim at.
    auto seeded = runHeadlong({"--headless", "--frames", "2", "--scene", "levelselection", "--save-dir", save});
    ASSERT_EQ(seeded.status, 0) << seeded.err;
    const std::string db = save + "/progress.db";
    const std::string before = testsupport::readFile(db);
    // Comparing against an empty file would prove little, so the store must hold something first.
    ASSERT_GT(before.size(), 0u);
    const std::string script = save + "/../clash-script.jsonl";
    testsupport::writeFile(script, "{\"t\":0,\"key\":\"p\",\"down\":true}\n");
    // A second name for the store that shares no text with the first, so comparing paths as
    // strings would not catch it.
    std::filesystem::create_symlink(db, save + "/link.db");
    // The rows reach the store by its plain path, through "/./", through a link and by its "-wal"
    // companion, the write-ahead log that SQLite keeps beside a database. The out.json row spells
    // one file in two ways for two outputs, and that file does not exist yet, so the clash has to
    // be found without it.
    struct Row {
        std::vector<std::string> args;
        std::string mentions;
    } rows[] = {
        {{"--report", db}, "--report: "},
        {{"--trace", save + "/./progress.db"}, "is the store"},
        {{"--trace", save + "/link.db"}, "is the store"},
        {{"--report", save + "/progress.db-wal"}, "is the store"},
        {{"--input", script, "--report", script}, "is the file of --input"},
        {{"--trace", save + "/out.json", "--report", save + "/../" + std::filesystem::path(save).filename().string() + "/out.json"},
         "--report: "},
        {{"--screenshot", "1:" + db}, "--screenshot: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mentions);
        std::vector<std::string> args{"--headless", "--frames", "1", "--save-dir", save};
        args.insert(args.end(), row.args.begin(), row.args.end());
        auto r = runHeadlong(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(row.mentions), std::string::npos) << r.err;
        // The check is repeated after every row, byte for byte, so a row that truncated or changed
        // the store is caught where it happened.
        EXPECT_EQ(testsupport::readFile(db), before);
    }
    // The row with two clashing outputs must be refused before either of them is created.
    EXPECT_FALSE(std::filesystem::exists(save + "/out.json"));
}

// Only regular files are read, and only up to a size: a device or a FIFO is refused at once.
TEST(BadInput, InputsThatAreNotRegularFilesAreRefused) {
    const std::string dir = testsupport::tempDir("devices");
    const std::string fifo = dir + "/fifo";
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait for ever
    // and hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir + "/big.jsonl";
    // The left side of the comma runs first and creates the empty file, which is then stretched to
    // 16777217 bytes, one more than 16 MB, without writing them out.
    std::filesystem::resize_file((testsupport::writeFile(big, ""), big), (16u << 20) + 1);
    for (auto [input, mentions] : std::vector<std::pair<std::string, std::string>>{
             {"/dev/zero", "not a regular file"}, {fifo, "not a regular file"}, {big, "larger than 16 MB"}}) {
        auto r = runHeadlong({"--headless", "--frames", "1", "--save-dir", dir, "--input", input});
        EXPECT_EQ(r.status, 2) << input;
        EXPECT_NE(r.err.find("--input: cannot read \"" + input + "\": " + mentions), std::string::npos) << r.err;
    }
    // A settings file that is a link to a device leaves the built-in settings, and the run goes on.
    std::filesystem::create_symlink("/dev/zero", GameSettings::pathIn(dir));
    // No --input this time, so the complaint can only concern the linked settings file. Unlike a
    // bad script it is no reason to stop.
    auto r = runHeadlong({"--headless", "--frames", "1", "--save-dir", dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
}

// Values with control bytes or of any length reach the terminal quoted, escaped and cut short.
TEST(BadInput, BadValuesAreQuotedEscapedAndCutShort) {
    const std::string save = testsupport::tempDir("quoted");
    // A newline, then the escape sequence that clears a terminal, then enough text to flood it.
    const std::string nasty = "x\n\x1b[2J" + std::string(100000, 'y');
    for (const char* flag : {"--level", "--car", "--anims"}) {
        auto r = runHeadlong({"--headless", "--frames", "1", "--save-dir", save, flag, nasty});
        EXPECT_EQ(r.status, 2) << flag;
        EXPECT_NE(r.err.find("\"x\\n\\u001b[2J"), std::string::npos) << flag << ": " << r.err.substr(0, 300);
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << flag;
        EXPECT_LT(r.err.size(), 2000u) << flag;
    }
}

// Progress that cannot be kept fails the run, unless the run asked for a memory store.
TEST(BadInput, ProgressThatCannotBeKeptFailsTheRun) {
    const std::string dir = testsupport::tempDir("unkept");
    const std::string notAFolder = dir + "/file";
    testsupport::writeFile(notAFolder, "x");
    // The save folder's path is a plain file here, so no store can be created in it. The run still
    // finishes and writes its report, and only then fails with status 1.
    auto r = runHeadlong({"--headless", "--frames", "2", "--scene", "levelselection", "--save-dir", notAFolder, "--report", "-"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("progress was not saved"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"store_kept\":false"), std::string::npos) << r.out;

    // "none" is a keyword that asks for a store in memory, not a folder name. The report says
    // again that nothing was kept, but as that was asked for the status is 0, and no folder called
    // "none" may appear.
    r = runHeadlong({"--headless", "--frames", "2", "--scene", "levelselection", "--save-dir", "none", "--report", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"store_kept\":false"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists("none"));

    // The test does not create this folder itself, so the run has to.
    r = runHeadlong({"--headless", "--frames", "2", "--scene", "levelselection", "--save-dir", dir + "/ok", "--report", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"store_kept\":true"), std::string::npos) << r.out;
}

// A screenshot that cannot be written fails the run like a report that cannot.
TEST(BadInput, AScreenshotThatCannotBeWrittenFailsTheRun) {
    const std::string save = testsupport::tempDir("shot");
    // The shot is due at time 0, within the three frames. The missing folder gives status 1 here,
    // whereas a --report into a missing folder is refused with 2 before the run.
    auto r = runHeadlong({"--offscreen", "--mute", "--frames", "3", "--scene", "sandbox", "--width", "480", "--height", "320",
                          "--save-dir", save, "--screenshot", "0:" + save + "/no/such/folder/shot.png"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("--screenshot"), std::string::npos) << r.err;
}
