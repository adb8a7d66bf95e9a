// The menus played through the game binary as a hurried player plays them: two fingers lifted in
// the same frame, a button pressed the moment a window has gone, a key where a button would be,
// a tap while the carousel is still moving. Each run starts in level selection (or the main menu)
// with a fixed seed; what it did is read from the trace and the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/store/sqlite_store.h"
#include "tests/support/run_binary.h"

namespace {

using nlohmann::json;

struct MenuRun {
    int status = 0;
    std::string err;
    json report;
    std::vector<json> trace;
    std::vector<std::string> scenes() const {
        std::vector<std::string> out;
        for (const auto& j : trace)
            if (j["ev"] == "scene") out.push_back(j["name"]);
        return out;
    }
    bool showed(const std::string& path, const std::string& text) const {
        for (const auto& j : trace)
            if (j["ev"] == "text" && j["path"] == path && j["text"] == text) return true;
        return false;
    }
    bool sawAd(const std::string& call) const {
        for (const auto& j : trace)
            if (j["ev"] == "ad" && j["call"] == call) return true;
        return false;
    }
    // Whether the named object was moved to y = `y` by a tween at any time.
    bool movedTo(const std::string& path, double y) const {
        for (const auto& j : trace)
            if (j["ev"] == "tween" && j["kind"] == "moveTo" && j["path"].get<std::string>().ends_with(path) &&
                j["args"].contains("y") && j["args"]["y"] == y)
                return true;
        return false;
    }
};

std::string tap(double t, const std::string& name) {
    return "{\"t\":" + std::to_string(t) + ",\"tap\":\"" + name + "\"}\n";
}
std::string key(double t, const std::string& k) {
    return "{\"t\":" + std::to_string(t) + ",\"key\":\"" + k + "\",\"down\":true}\n" + "{\"t\":" + std::to_string(t + 0.1) +
           ",\"key\":\"" + k + "\",\"down\":false}\n";
}

// A save folder with these points banked (the lock flags are seeded by level selection).
std::string saveWith(const std::string& tag, int64_t points) {
    const std::string dir = testsupport::tempDir(tag);
    if (points) {
        std::string error;
        auto store = engine::SqliteStore::open(dir, error);
        EXPECT_TRUE(store) << error;
        if (store) store->set("TotalScore", points);
    }
    return dir;
}

MenuRun play(const std::string& dir, const std::string& scene, double seconds, const std::string& script) {
    testsupport::writeFile(dir + "/in.jsonl", script);
    auto r = testsupport::runHeadlong({"--headless", "--seed", "5", "--scene", scene, "--seconds", std::to_string(seconds),
                                       "--save-dir", dir, "--input", dir + "/in.jsonl", "--report", dir + "/r.json",
                                       "--trace", dir + "/t.jsonl"});
    MenuRun run;
    run.status = r.status;
    run.err = r.err;
    run.report = json::parse(testsupport::readFile(dir + "/r.json"), nullptr, false);
    for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) run.trace.push_back(json::parse(line));
    return run;
}

const std::vector<std::string> kToTheCity{"levelselection", "carselection", "loading", "city"};

TEST(MenuFingersFlow, TwoFingersLiftedInOneFrameStartTheRunWithWhatWasChosen) {
    struct Case {
        const char* what;
        std::string script;
    };
    // Level selection is ready 1.5 s after it opens, car selection half a second after.
    const Case cases[] = {
        {"a car and next", tap(2, "level1") + tap(3, "playercar00") + tap(3, "buttonnext")},
        {"next and a car", tap(2, "level1") + tap(3, "buttonnext") + tap(3, "playercar00")},
        {"a car and free points", tap(2, "level1") + tap(3, "playercar00") + tap(3, "btnFreePoints2")},
        {"a car and back", tap(2, "level1") + tap(3, "playercar00") + tap(3, "buttonback")},
        {"a level and next", tap(2, "level1") + tap(2, "buttonnext") + tap(3, "playercar00")},
        {"a level and back", tap(2, "level1") + tap(2, "buttonback") + tap(3, "playercar00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = saveWith("fingers", 0);
        MenuRun r = play(dir, "levelselection", 12, c.script);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.scenes(), kToTheCity);
        EXPECT_EQ(r.report["store"]["selectedCar"], "playercar00");
        // The car is there and drives: the countdown is over and the run is under way.
        EXPECT_EQ(r.report["state"]["countdown"], false);
        EXPECT_GT(r.report["state"].value("speed", 0.0), 0);
    }
}

TEST(MenuFingersFlow, ACarJustBoughtCanBeChosenAfterNextIsPressedTheMomentTheWindowHasGone) {
    const std::string dir = saveWith("fastnext", 10000);
    // Car 02 is bought with every point, next is pressed 0.05 s after "OK", and the player
    // comes back to car 02 and drives it.
    MenuRun r = play(dir, "levelselection", 15,
                     tap(2, "level1") + tap(3, "buttonnext") + tap(4.5, "buttonnext") + tap(6, "unlock") + tap(7, "btnok") +
                         tap(7.05, "buttonnext") + tap(8.3, "buttonprev") + tap(9.8, "playercar02"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.scenes(), kToTheCity);
    EXPECT_EQ(r.report["store"]["selectedCar"], "playercar02");
    EXPECT_EQ(r.report["store"]["TotalScore"], 0);
}

TEST(MenuFingersFlow, UnlockTappedWhileTheCarouselSlidesOpensNoWindow) {
    // Car 02 (locked) is shown with its unlock button; next sends it away toward car 03, and the
    // button, still on its way down, is tapped: no window for a car not yet shown.
    const std::string dir = saveWith("slide", 0);
    MenuRun r = play(dir, "levelselection", 8,
                 tap(2, "level1") + tap(3, "buttonnext") + tap(4.5, "buttonnext") + tap(6, "buttonnext") + tap(6.05, "unlock"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.movedTo("purchasemessage", 0));
    EXPECT_FALSE(r.movedTo("purchasewindow", 0));
}

TEST(MenuFingersFlow, FreePointsAndUnlockLiftedInOneFrameDoWhatTheFirstFingerChose) {
    // On car 02 (locked, 10000 to buy with 10000 banked), free points and unlock lift together.
    const std::string toCar02 = tap(2, "level1") + tap(3, "buttonnext") + tap(4.5, "buttonnext");
    {
        SCOPED_TRACE("free points first: the video plays and no purchase window opens behind it");
        MenuRun r = play(saveWith("pair", 10000), "levelselection", 13, toCar02 + tap(6, "btnFreePoints2") + tap(6, "unlock"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.sawAd("showRewardedVideo"));
        EXPECT_TRUE(r.showed("totalpoints", "11000"));
        EXPECT_FALSE(r.movedTo("purchasewindow", 0));
        EXPECT_FALSE(r.movedTo("purchasemessage", 0));
        EXPECT_EQ(r.report["store"]["playercar02locked"], "yes");
    }
    {
        SCOPED_TRACE("unlock first: the window opens and no video is asked for");
        MenuRun r = play(saveWith("pair", 10000), "levelselection", 8, toCar02 + tap(6, "unlock") + tap(6, "btnFreePoints2"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.movedTo("purchasewindow", 0));
        EXPECT_TRUE(r.showed("purchasewindow/pointsafterunlock", "Points after unlock: 0"));
        EXPECT_FALSE(r.sawAd("showRewardedVideo"));
        EXPECT_EQ(r.report["store"]["TotalScore"], 10000);
    }
}

TEST(MenuFingersFlow, EscapeAndTheBackKeyDoWhatTheScreensOwnBackDoes) {
    struct Case {
        const char* what;
        const char* scene;
        std::string script;
        std::vector<std::string> scenes;
        std::string exit;
    };
    const Case cases[] = {
        {"level selection", "levelselection", key(2, "escape"), {"levelselection", "mainmenu"}, "seconds"},
        {"car selection", "levelselection", tap(2, "level1") + key(3, "back"),
         {"levelselection", "carselection", "levelselection"}, "seconds"},
        // The message window (too few points) goes first, as its OK would send it; then back.
        {"car selection with a window open", "levelselection",
         tap(2, "level1") + tap(3, "buttonnext") + tap(4.5, "buttonnext") + tap(6, "unlock") + key(7, "escape") +
             key(8, "escape"),
         {"levelselection", "carselection", "levelselection"}, "seconds"},
        // Open credits close on the key; the menu stays.
        {"credits", "mainmenu", tap(2, "btnInfo") + key(3, "escape"), {"mainmenu"}, "seconds"},
        // Play during the quit fade leads nowhere: the game goes.
        {"play while quitting", "mainmenu", key(2, "escape") + tap(2.1, "btnPlay"), {"mainmenu"}, "quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRun r = play(saveWith("keys", 0), c.scene, 9.5, c.script);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.scenes(), c.scenes);
        EXPECT_EQ(r.report["exit"], c.exit);
    }
    // The window case: the message went away (and the lock came back) before the screen did.
    MenuRun w = play(saveWith("keys", 0), "levelselection", 7.5,
                 tap(2, "level1") + tap(3, "buttonnext") + tap(4.5, "buttonnext") + tap(6, "unlock") + key(7, "escape"));
    EXPECT_TRUE(w.movedTo("purchasemessage", 11));
}

}  // namespace
