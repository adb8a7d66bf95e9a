/*
 * Tests how the game opens web addresses through the system and how it reads a settings file over
 * built-in defaults. The tests share one fixture, which resets the process-wide state of trace,
 * log, Application and GameSettings before and after each test and gathers log messages of Warning
 * level and above in a vector. Refusals and errors are therefore checked twice: by the value
 * returned, and by the number and wording of the warnings. A test that changes PATH first saves
 * the old value in the fixture, which puts it back at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/platform/application.h"
#include "game/data/GameSettings.h"
#include "tests/support/run_binary.h"

using namespace engine;

namespace {

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override {
        // PATH belongs to the whole process, so a changed value left behind would reach the tests
        // that run later in this binary.
        if (!savedPath.empty()) setenv("PATH", savedPath.c_str(), 1);
        resetAll();
    }
    void resetAll() {
        trace::reset();
        log::reset();
        log::setEcho(false);
        log::setSink([this](log::Level l, std::string_view m) {
            // Lower levels are dropped here, because the tests assert exact warning counts and an
            // informational message would upset them.
            if (l >= log::Level::Warning) warnings.emplace_back(m);
        });
        Application::reset();
        GameSettings::reset();
        // Cleared last, so that anything logged by the resets above does not count against the
        // test.
        warnings.clear();
    }
    // Puts a fake xdg-open first on PATH that writes its argument count and arguments to `out`.
    std::string fakeOpener(const std::string& dir) {
        const std::string out = dir + "/opened";
        // The script prints "$#" and then each argument on a line of its own, so a single argument
        // u gives "1\nu\n". It writes to a .tmp name and renames it, because waitForFile polls for
        // the final name and must not find it half written.
        testsupport::writeFile(dir + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + out + ".tmp && mv " +
                                                      out + ".tmp " + out + "\n");
        chmod((dir + "/xdg-open").c_str(), 0755);
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The directory goes in front so that the fake is found before a real xdg-open; the old
        // entries stay because the script itself needs mv.
        setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
        return out;
    }
    static std::string waitForFile(const std::string& path) {
        // The opener is a separate process that may still be running when openURL returns. 400
        // tries of 5 ms give it about two seconds, after which the path is read whether or not the
        // file has come.
        for (int i = 0; i < 400 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return testsupport::readFile(path);
    }
    std::vector<std::string> warnings;
    std::string savedPath;
};

TEST_F(ServicesTest, OnlyWebAddressesAreOpened) {
    const std::string dir = testsupport::tempDir("url");
    trace::open(dir + "/trace.jsonl");
    Application::isHeadless = true;
    // The list covers other schemes, an empty string, addresses without a host, a space or newline
    // inside, a leading dash that a command could take for an option, a near miss of the scheme,
    // and no scheme at all.
    const char* refused[] = {
        "ftp://example.com/file",  "file:///etc/passwd", "javascript:alert(1)", "mailto:someone@example.com",
        "market://details?id=x",   "",                   "http://",             "https:///no-host",
        "https://a b.example",     "https://x.example/\n--new-window",           "-https://x.example",
        "httpx://x.example",       "example.com",
    };
    for (const char* url : refused) {
        // Emptied for each address, so the count of one below belongs to this address and is not a
        // running total.
        warnings.clear();
        EXPECT_FALSE(Application::openURL(url)) << url;
        ASSERT_EQ(warnings.size(), 1u) << url;
        EXPECT_NE(warnings[0].find("only http and https"), std::string::npos) << warnings[0];
    }
    // The second address shows that the scheme is matched without regard to case.
    for (const char* url : {"https://headlong.example/store?id=1&x=%20", "HTTP://Example.COM"})
        EXPECT_TRUE(Application::openURL(url)) << url;
    // Closed before the file is read back, so that the records of both accepted addresses are
    // there to count.
    trace::close();
    auto lines = testsupport::lines(testsupport::readFile(dir + "/trace.jsonl"));
    std::vector<std::string> urls;
    for (auto& l : lines)
        if (l.find("\"ev\":\"url\"") != std::string::npos) urls.push_back(l);
    ASSERT_EQ(urls.size(), 2u) << "a refused address leaves no url record";
    EXPECT_NE(urls[0].find("https://headlong.example/store?id=1&x=%20"), std::string::npos) << urls[0];
}

TEST_F(ServicesTest, DesktopHandsTheAddressToXdgOpenAsOneArgumentWithoutAShell) {
    const std::string dir = testsupport::tempDir("opener");
    const std::string out = fakeOpener(dir);
    // Each of these would do something else if a shell saw it.
    const std::string url = "https://x.example/p?a=1&b=$(touch%20" + dir + "/pwned);c=`id`|'q'\"";
    EXPECT_TRUE(Application::openURL(url));
    // The leading 1 is the argument count: the quotes, semicolon, pipe and ampersand have not
    // split the address, and it arrives unchanged.
    EXPECT_EQ(waitForFile(out), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ServicesTest, AMissingOpenerIsAWarningNotACrash) {
    const std::string dir = testsupport::tempDir("noopener");
    savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH becomes this one empty directory instead of gaining an entry, so an xdg-open installed
    // on the machine cannot be found.
    setenv("PATH", dir.c_str(), 1);
    EXPECT_FALSE(Application::openURL("https://x.example"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("xdg-open"), std::string::npos) << warnings[0];
}

TEST_F(ServicesTest, DefaultSettingsAreUsable) {
    const GameSettings& s = GameSettings::current();
    EXPECT_FALSE(s.adAppKey.empty());
    for (const std::string* u : {&s.storePageUrl, &s.developerPageUrl, &s.privacyPolicyUrl})
        EXPECT_TRUE(Application::isWebAddress(*u)) << *u;
    // A set drops repeats, so the final count of six proves that the leaderboard and achievement
    // ids all differ. They share their first 16 characters, which leaves the last two of an
    // achievement's 18 to tell them apart.
    std::set<std::string> ids{s.leaderboardId};
    for (auto& a : s.achievementIds) {
        EXPECT_EQ(a.size(), 18u) << a;
        EXPECT_EQ(a.substr(0, 16), s.leaderboardId.substr(0, 16)) << "one stem for every id";
        ids.insert(a);
    }
    EXPECT_EQ(ids.size(), 6u);
}

TEST_F(ServicesTest, SettingsFileOverridesOnlyTheKeysItHas) {
    const std::string dir = testsupport::tempDir("settings");
    const std::string path = GameSettings::pathIn(dir);
    std::string error;
    // An absent file has a result of its own, apart from Error, and leaves the defaults in force.
    EXPECT_EQ(GameSettings::load(path, error), GameSettings::Result::Missing);
    EXPECT_EQ(GameSettings::current().adAppKey, GameSettings::defaults().adAppKey);

    testsupport::writeFile(path, R"({
  "Android_APPID": "live-key",
  "privacy_policy_url": "https://maker.example/privacy",
  "achievement_achievement_3": "ABCDEFGHIJKLMNOP33",
  "leaderbord_high_scores": "typo"
})");
    ASSERT_EQ(GameSettings::load(path, error), GameSettings::Result::Loaded) << error;
    const GameSettings& s = GameSettings::current();
    EXPECT_EQ(s.adAppKey, "live-key");
    EXPECT_EQ(s.privacyPolicyUrl, "https://maker.example/privacy");
    // The key counts from one and the array from zero, so achievement_3 lands at index 2.
    EXPECT_EQ(s.achievementIds[2], "ABCDEFGHIJKLMNOP33");
    EXPECT_EQ(s.storePageUrl, GameSettings::defaults().storePageUrl);
    EXPECT_EQ(s.leaderboardId, GameSettings::defaults().leaderboardId);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(path + ":5:"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("leaderbord_high_scores"), std::string::npos);
}

// Unknown keys are pointed at by their own line, not by the first text that looks like them.
TEST_F(ServicesTest, UnknownSettingsAreNamedByTheirOwnLine) {
    GameSettings s = GameSettings::defaults();
    std::string error;
    ASSERT_TRUE(GameSettings::parse("{\n  \"a\": {\"leaderbord_high_scores\": 1, \"q\": \"},\"},\n  \"x\\u0041\": 1,\n"
                                "  \"leaderbord_high_scores\": \"typo\"\n}",
                                "s.json", s, error))
        << error;
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("s.json:2: unknown setting \"a\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("s.json:4: unknown setting \"leaderbord_high_scores\""), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("s.json:3: unknown setting \"xA\""), std::string::npos) << warnings[2];

    // Thousands of them: ten named, then a count.
    std::string many = "{";
    // Builds {"k0":1,"k1":1, and so on up to k4999; only the first key goes without a leading
    // comma.
    for (int i = 0; i < 5000; ++i) many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    many += "}";
    warnings.clear();
    ASSERT_TRUE(GameSettings::parse(many, "s.json", s, error)) << error;
    // Ten warnings name a key and the eleventh stands for the other 5000 - 10 = 4990.
    ASSERT_EQ(warnings.size(), 11u);
    EXPECT_NE(warnings.back().find("4990 more"), std::string::npos) << warnings.back();
}

TEST_F(ServicesTest, MalformedSettingsNameFileAndLineAndKeepTheDefaults) {
    struct Case {
        const char* label;
        // A std::string because one case has a NUL byte in the middle and is built with an
        // explicit length; a plain C string would end there.
        std::string text;
        int line;
        const char* expect;
    } cases[] = {
        {"a number too large for a double", "{\n  \"Android_APPID\": 1e400\n}", 2, "too large"},
        {"an unknown key with one", "{\"Android_APPID\": \"a\",\n\n \"x\": [-1e999]}", 3, "too large"},
        {"a NUL byte", std::string("{\"Android_APPID\": \"a\"}\n\0{", 26), 2, "NUL"},
        {"a bad address is quoted and cut", "{\"store_page_url\": \"ftp://" + std::string(5000, 'x') + "\"}", 1,
         "got \"ftp://xxx"},
        {"missing comma", "{\n  \"Android_APPID\": \"a\"\n  \"store_page_url\": \"https://x.example\"\n}", 3, "malformed JSON"},
        {"cut short", "{\n  \"Android_APPID\": \"a\",\n", 3, "malformed JSON"},
        {"empty file", "", 1, "malformed JSON"},
        {"not an object", "[1, 2]", 1, "JSON object"},
        {"number for a key", "{\n\n  \"Android_APPID\": 12\n}", 3, "must be a non-empty string"},
        {"empty id", "{\"leaderboard_high_scores\": \"\"}", 1, "must be a non-empty string"},
        {"other scheme", "{\n \"Android_APPID\": \"x\",\n \"store_page_url\": \"market://details?id=1\"\n}", 3,
         "http or https"},
    };
    const std::string dir = testsupport::tempDir("badsettings");
    for (auto& c : cases) {
        GameSettings::reset();
        warnings.clear();
        const std::string path = dir + "/settings.json";
        testsupport::writeFile(path, c.text);
        std::string error;
        EXPECT_EQ(GameSettings::load(path, error), GameSettings::Result::Error) << c.label;
        EXPECT_NE(error.find(path + ":" + std::to_string(c.line) + ":"), std::string::npos) << c.label << ": " << error;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.label << ": " << error;
        // The "other scheme" case has a valid Android_APPID before its bad address, so a loader
        // that applied keys as it read them would leave "x" here.
        EXPECT_EQ(GameSettings::current().adAppKey, GameSettings::defaults().adAppKey) << c.label << ": nothing half-applied";
        EXPECT_EQ(warnings.size(), 1u) << c.label << ": the error is logged";
        // One case holds an address of over 5000 characters, so this bound, which also covers the
        // path, fails unless the message shortens what it quotes.
        EXPECT_LT(error.size(), 300u) << c.label;
    }
}

}  // namespace
