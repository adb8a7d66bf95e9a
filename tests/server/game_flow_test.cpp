// The game's online client against a real server on loopback: a run cleared in the game is
// queued with its banking, sent, accepted and ranked; a run queued while the server is away goes
// out once it is back; and a client killed at any sync to disk while it signs in and delivers
// loses no run and gets none counted twice. Against a SQLite file and a throw-away PostgreSQL.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine/core/state_hash.h"
#include "engine/input/replay.h"
#include "engine/sdk/online_services.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"
#include "tests/server/pg_cluster.h"
#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"
#include "tests/support/kill_at_sync.h"
#include "tests/support/run_binary.h"

namespace {

using json = nlohmann::json;
using engine::PlayerPrefs;
using testsupport::ServerProcess;

// What a save folder's store holds of the online client and the banking.
struct Kept {
    std::string player;
    bool token = false;
    size_t queued = 0;
    int total = 0;
};
Kept kept(const std::string& dir, const std::string& url) {
    std::string error;
    auto s = engine::SqliteStore::open(dir, error);
    EXPECT_TRUE(s) << error;
    PlayerPrefs::setStore(std::move(s));
    Kept k{PlayerPrefs::getString(engine::sdk::scoresPlayerKey(url)), !PlayerPrefs::getString(engine::sdk::scoresTokenKey(url)).empty(),
           engine::sdk::outboxKeys().size(), PlayerPrefs::getInt("TotalScore")};
    PlayerPrefs::reset();
    return k;
}

std::string urlOf(const ServerProcess& s) { return "http://127.0.0.1:" + std::to_string(s.port()); }

json get(int port, const std::string& path) {
    httplib::Client c("127.0.0.1", port);
    auto r = c.Get(path);
    return r && r->status == 200 ? json::parse(r->body, nullptr, false) : json();
}

class GameFlow : public ::testing::TestWithParam<std::string> {
protected:
    std::vector<std::string> args() { return testsupport::flowServerArgs(GetParam()); }
    // The game as a player starts it against the server: `args` after the online flags.
    testsupport::RunResult game(int port, const std::string& saveDir, std::vector<std::string> more) {
        std::vector<std::string> a{"--headless", "--services", "online", "--scores-url", "http://127.0.0.1:" + std::to_string(port),
                                   "--save-dir", saveDir};
        a.insert(a.end(), more.begin(), more.end());
        return testsupport::runHeadlong(a);
    }
    std::vector<std::string> clearLevel1(const std::string& report) {
        return {"--scene", "city", "--level", "level1", "--car", "playercar01", "--seed", "1", "--seconds", "75",
                "--autopilot", "--report", report};
    }
};

TEST_P(GameFlow, ARunClearedInTheGameIsAcceptedAndRanked) {
    ServerProcess server(args());
    const std::string dir = testsupport::tempDir("save");
    auto r = game(server.port(), dir, clearLevel1(dir + "/report.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = json::parse(testsupport::readFile(dir + "/report.json"));
    ASSERT_EQ(report["outcome"], "cleared");
    const int64_t score = report["level_score"];

    const Kept k = kept(dir, urlOf(server));
    EXPECT_EQ(k.queued, 0u) << "sent and answered before the game closed:\n" << r.err;
    ASSERT_FALSE(k.player.empty());
    const json total = get(server.port(), "/v1/boards/total");
    ASSERT_EQ(total["entries"].size(), 1u) << total.dump() << "\n" << server.output();
    EXPECT_EQ(total["entries"][0]["player"], k.player);
    EXPECT_EQ(total["entries"][0]["score"], score);
    const json level = get(server.port(), "/v1/boards/level/1?around=" + k.player);
    EXPECT_EQ(level["player"]["rank"], 1);
    EXPECT_EQ(level["player"]["score"], score);
    EXPECT_EQ(r.err.find(k.player + "."), std::string::npos) << "the token is never printed";
}

TEST_P(GameFlow, ARunQueuedWhileTheServerIsAwayGoesOutWhenItIsBack) {
    ServerProcess server(args());
    server.kill(SIGKILL);
    const std::string dir = testsupport::tempDir("save");
    auto r = game(server.port(), dir, clearLevel1(dir + "/report.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    Kept k = kept(dir, urlOf(server));
    EXPECT_EQ(k.queued, 1u) << "the run waits in the store";
    EXPECT_GT(k.total, 0) << "and the banking was not held up";
    EXPECT_FALSE(k.token) << "no server, no player yet";

    server.restart();
    // The next time the game runs (here: a few seconds in the menus) it signs in and sends it.
    r = game(server.port(), dir, {"--seconds", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    k = kept(dir, urlOf(server));
    EXPECT_EQ(k.queued, 0u) << r.err;
    const json total = get(server.port(), "/v1/boards/total");
    ASSERT_EQ(total["entries"].size(), 1u) << total.dump();
    EXPECT_EQ(total["entries"][0]["player"], k.player);
}

// The client killed at each of its syncs to disk while it signs in and delivers a queued run:
// after each kill a fresh client on the same store finishes the job, and the server has the run
// once, under a player the store knows.
TEST_P(GameFlow, AKillWhileSigningInOrDeliveringLosesNothingAndSendsNothingTwice) {
    const std::string run = testsupport::recordedRun("level1", "city", 1);
    std::unique_ptr<ServerProcess> server;  // a new one for each kill, so each delivery is a first
    std::string url;
    const std::string dir = testsupport::tempDir("outbox-kill");
    auto client = [&] {
        std::string why;
        auto http = engine::sdk::makeDesktopHttpTransport(url, why);
        EXPECT_TRUE(http) << why;
        engine::sdk::GameServicesClient::install(engine::sdk::makeOnlineGameServices(url, std::move(http), engine::sdk::makeNoGameServices(), ""));
    };
    // Ticks the installed client until the outbox is empty.
    auto deliver = [&] {
        auto& c = engine::sdk::GameServicesClient::instance();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        double now = 0;
        while (!engine::sdk::outboxKeys().empty() && std::chrono::steady_clock::now() < end) {
            c.tick(now += 0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    int64_t score = 0;
    int kills = 0;
    const int syncs = testsupport::killAtEverySync(
        [&] {
            server.reset();
            server = std::make_unique<ServerProcess>(args());
            url = "http://127.0.0.1:" + std::to_string(server->port());
            std::filesystem::remove_all(dir);
            std::string error;
            PlayerPrefs::setStore(engine::SqliteStore::open(dir, error));
            engine::sdk::GameServicesClient::install(engine::sdk::makeOnlineGameServices(
                url, engine::sdk::makeOfflineTransport("queued only"), engine::sdk::makeNoGameServices(), ""));
            ASSERT_TRUE(PlayerPrefs::transaction([&] {
                engine::sdk::GameServicesClient::instance().keepClearedRun(std::vector<uint8_t>(run.begin(), run.end()));
            }));
            engine::sdk::GameServicesClient::reset();
            PlayerPrefs::reset();
        },
        [&] {
            std::string error;
            PlayerPrefs::setStore(engine::SqliteStore::open(dir, error));
            client();
        },
        deliver,
        [&](bool killed, int sync) {
            if (killed) ++kills;
            std::string error;
            PlayerPrefs::setStore(engine::SqliteStore::open(dir, error));
            if (killed && sync == 1) {
                EXPECT_EQ(engine::sdk::outboxKeys().size(), 1u) << "killed before it was sent, the run waits";
            }
            client();
            deliver();
            EXPECT_TRUE(engine::sdk::outboxKeys().empty()) << "killed at sync " << sync;
            const std::string player = PlayerPrefs::getString(engine::sdk::scoresPlayerKey(url));
            engine::sdk::GameServicesClient::reset();
            PlayerPrefs::reset();
            const json level = get(server->port(), "/v1/boards/level/1");
            ASSERT_EQ(level["entries"].size(), 1u) << "killed at sync " << sync << ": " << level.dump();
            if (score == 0) score = level["entries"][0]["score"];
            EXPECT_EQ(level["entries"][0]["score"], score);
            EXPECT_FALSE(player.empty());
            // The run counts once on the total board, whoever sent it first.
            const json total = get(server->port(), "/v1/boards/total");
            int64_t sum = 0;
            for (const auto& e : total["entries"]) sum += e["score"].get<int64_t>();
            EXPECT_EQ(sum, score) << "killed at sync " << sync << ": " << total.dump();
        });
    EXPECT_GE(syncs, 2) << "signing in and delivering each write through a sync";
    EXPECT_EQ(kills, syncs);
    server.reset();
}

// A kill after the server took a run but before the store let it go (the kills above stop the
// client at a sync, when the write is already on its way): the copy of the store from that moment
// sends the run again, and the server's "already have it" clears it there too.
TEST_P(GameFlow, ARunTheServerAlreadyHasIsTakenAsDelivered) {
    const std::string run = testsupport::recordedRun("level1", "city", 1);
    ServerProcess server(args());
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string dir = testsupport::tempDir("outbox"), copy = testsupport::tempDir("outbox-copy");
    auto deliver = [&](const std::string& where) {
        std::string error;
        PlayerPrefs::setStore(engine::SqliteStore::open(where, error));
        auto http = engine::sdk::makeDesktopHttpTransport(url, error);
        ASSERT_TRUE(http) << error;
        engine::sdk::GameServicesClient::install(engine::sdk::makeOnlineGameServices(url, std::move(http), engine::sdk::makeNoGameServices(), ""));
        EXPECT_EQ(engine::sdk::outboxKeys().size(), 1u) << where;
        engine::sdk::GameServicesClient::instance().finish(60);
        EXPECT_TRUE(engine::sdk::outboxKeys().empty()) << where;
        engine::sdk::GameServicesClient::reset();
        PlayerPrefs::reset();
    };
    {
        // Signed in and the run queued, then the store copied as it stands.
        std::string error;
        PlayerPrefs::setStore(engine::SqliteStore::open(dir, error));
        auto http = engine::sdk::makeDesktopHttpTransport(url, error);
        engine::sdk::GameServicesClient::install(engine::sdk::makeOnlineGameServices(url, std::move(http), engine::sdk::makeNoGameServices(), ""));
        auto& c = engine::sdk::GameServicesClient::instance();
        c.authenticate(nullptr);
        c.finish(10);
        ASSERT_TRUE(c.localUserAuthenticated());
        ASSERT_FALSE(PlayerPrefs::getString(engine::sdk::scoresTokenKey(url)).empty());
        ASSERT_TRUE(PlayerPrefs::transaction([&] { c.keepClearedRun(std::vector<uint8_t>(run.begin(), run.end())); }));
        engine::sdk::GameServicesClient::reset();
        PlayerPrefs::reset();
        std::filesystem::remove_all(copy);
        std::filesystem::copy(dir, copy);
    }
    deliver(dir);
    deliver(copy);
    const json total = get(server.port(), "/v1/boards/total");
    ASSERT_EQ(total["entries"].size(), 1u) << total.dump();
    const json level = get(server.port(), "/v1/boards/level/1");
    EXPECT_EQ(total["entries"][0]["score"], level["entries"][0]["score"]) << "counted once";
}

// The board the player opens: the world's top ten with their names and the player's own rank;
// and the device's own board, said so, once the server cannot be reached.
TEST_P(GameFlow, TheBoardShowsTheWorldsTopTenAndThePlayersRankOrTheDevicesWhenOffline) {
    ServerProcess server(args());
    httplib::Client http("127.0.0.1", server.port());
    http.set_read_timeout(60, 0);
    for (int seed = 2; seed <= 12; ++seed) {
        const json p = json::parse(http.Post("/v1/players", "", "application/json")->body);
        const httplib::Headers auth{{"Authorization", "Bearer " + p["token"].get<std::string>()}};
        if (seed % 2 == 0) {
            ASSERT_EQ(http.Put(("/v1/players/" + p["id"].get<std::string>() + "/name").c_str(), auth,
                               json{{"name", "Driver " + std::to_string(seed)}}.dump(), "application/json")->status, 200);
        }
        const std::string run = testsupport::recordedRun("level1", "city", seed);
        ASSERT_EQ(http.Post("/v1/runs", auth, run, "application/octet-stream")->status, 201);
    }
    const std::string dir = testsupport::tempDir("board"), deviceDir = testsupport::tempDir("device");
    std::string error;
    PlayerPrefs::setStore(engine::SqliteStore::open(dir, error));
    const std::string url = urlOf(server);
    auto transport = engine::sdk::makeDesktopHttpTransport(url, error);
    engine::sdk::GameServicesClient::install(engine::sdk::makeOnlineGameServices(
        url, std::move(transport), engine::sdk::makeLocalGameServices(deviceDir, "board", {}), deviceDir));
    auto& c = engine::sdk::GameServicesClient::instance();
    c.authenticate(nullptr);
    const std::string mine = testsupport::recordedRun("level1", "city", 1);
    ASSERT_TRUE(PlayerPrefs::transaction([&] { c.keepClearedRun(std::vector<uint8_t>(mine.begin(), mine.end())); }));
    c.finish(60);
    ASSERT_TRUE(engine::sdk::outboxKeys().empty());
    const std::string me = PlayerPrefs::getString(engine::sdk::scoresPlayerKey(url));
    const json myLine = get(server.port(), "/v1/boards/total?around=" + me)["player"];

    c.showLeaderboardUI("board");
    c.finish(10);
    const engine::sdk::LocalServicesView* v = engine::sdk::localServicesView();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->screen, engine::sdk::LocalServicesView::Screen::Leaderboard);
    EXPECT_FALSE(v->loading);
    EXPECT_TRUE(v->note.empty()) << v->note;
    ASSERT_EQ(v->entries.size(), 10u);
    const json top = get(server.port(), "/v1/boards/total?limit=10")["entries"];
    for (size_t i = 0; i < 10; ++i) {
        const json& e = top[i];
        const std::string name = e["player"] == me ? "You" : e["name"] != "" ? e["name"].get<std::string>()
                                                                         : "Player " + e["player"].get<std::string>().substr(0, 4);
        EXPECT_EQ(v->entries[i].player, name) << i;
        EXPECT_EQ(v->entries[i].score, e["score"]) << i;
        EXPECT_EQ(v->entries[i].rank, e["rank"]) << i;
    }
    EXPECT_EQ(v->rankLine, "Your rank: " + std::to_string(myLine["rank"].get<int64_t>()) + "   score " +
                               std::to_string(myLine["score"].get<int64_t>()));

    server.kill(SIGKILL);
    c.showLeaderboardUI("board");
    c.finish(10);
    v = engine::sdk::localServicesView();
    EXPECT_FALSE(v->loading);
    EXPECT_EQ(v->note, "offline: showing this device's scores");
    const auto device = engine::sdk::readLeaderboard(deviceDir, 10);
    ASSERT_EQ(v->entries.size(), device.size());
    for (size_t i = 0; i < device.size(); ++i) EXPECT_EQ(v->entries[i].player, device[i].player) << i;
    engine::sdk::GameServicesClient::reset();
    PlayerPrefs::reset();
}

// A game pointed at another server signs in there afresh: a server's token goes to it alone, and
// the first player stays kept for when the game is pointed back.
TEST_P(GameFlow, EachServerGetsOnlyItsOwnPlayersToken) {
    ServerProcess first(args()), second(args());
    const std::string dir = testsupport::tempDir("two-servers");
    std::string error;
    PlayerPrefs::setStore(engine::SqliteStore::open(dir, error));
    for (const ServerProcess* s : {&first, &second}) {
        engine::sdk::GameServicesClient::install(engine::sdk::makeOnlineGameServices(
            urlOf(*s), engine::sdk::makeDesktopHttpTransport(urlOf(*s), error), engine::sdk::makeNoGameServices(), ""));
        engine::sdk::GameServicesClient::instance().authenticate(nullptr);
        engine::sdk::GameServicesClient::instance().finish(10);
    }
    const std::string a = PlayerPrefs::getString(engine::sdk::scoresPlayerKey(urlOf(first)));
    const std::string b = PlayerPrefs::getString(engine::sdk::scoresPlayerKey(urlOf(second)));
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(get(first.port(), "/v1/players/" + a).is_object());
    EXPECT_TRUE(get(second.port(), "/v1/players/" + a).is_null()) << "the second server never heard of the first's player";
    engine::sdk::GameServicesClient::reset();
    PlayerPrefs::reset();
}

// Level selection under the online client: the level in front shows its world best, and "Watch"
// fetches that run from the server and plays it in the game, as the player's own best run plays.
TEST_P(GameFlow, WatchPlaysTheWorldsBestRunOfTheLevelInFront) {
    ServerProcess server(args());
    httplib::Client http("127.0.0.1", server.port());
    http.set_read_timeout(60, 0);
    const json p = json::parse(http.Post("/v1/players", "", "application/json")->body);
    auto sent = http.Post("/v1/runs", {{"Authorization", "Bearer " + p["token"].get<std::string>()}},
                          testsupport::recordedRun("level1", "city", 1), "application/octet-stream");
    ASSERT_EQ(sent->status, 201);
    const std::string run = json::parse(sent->body)["run"];

    engine::Replay recorded;
    std::string why;
    const std::string bytes = testsupport::recordedRun("level1", "city", 1);
    ASSERT_TRUE(engine::Replay::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), recorded, why)) << why;
    // The button sits right of the bests line: under the card at 1280 x 720, around (970, 97)
    // from the bottom left; on a screen so short that the banner would cover that, in the gap
    // between the title and the card, around (646, 357) at 915 x 412.
    struct Case {
        const char *width, *height;
        int x, y;
    } cases[] = {{"1280", "720", 970, 97}, {"915", "412", 646, 357}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        const std::string dir = testsupport::tempDir("watch");
        const std::string at = "\"x\": " + std::to_string(c.x) + ", \"y\": " + std::to_string(c.y);
        testsupport::writeFile(dir + "/tap.jsonl", "{\"t\": 3, \"touch\": {\"id\": 1, \"phase\": \"began\", " + at + "}}\n"
                                                   "{\"t\": 3.1, \"touch\": {\"id\": 1, \"phase\": \"ended\", " + at + "}}\n");
        auto r = game(server.port(), dir + "/save",
                      {"--scene", "levelselection", "--width", c.width, "--height", c.height, "--seconds", "90", "--input",
                       dir + "/tap.jsonl", "--report", dir + "/report.json"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("scene 'city' loaded"), std::string::npos) << "the run plays in its level's scene:\n" << r.err;
        // It plays here, to the very end its player reached.
        const json report = json::parse(testsupport::readFile(dir + "/report.json"));
        EXPECT_EQ(report["outcome"], "cleared") << report.dump();
        EXPECT_EQ(report["level_score"], recorded.levelScore) << report.dump();
        EXPECT_EQ(report["state_hash"], engine::hashText(recorded.stateHash)) << report.dump();
    }
    EXPECT_NE(server.output().find("GET /v1/runs/" + run + "/replay 200"), std::string::npos) << server.output();
}

// The player names themself in the settings, as they would: the gear, the name's row, typing
// (a "text" line is what the keyboard typed, \b a Backspace: the row starts with the name as
// it stands, so each name is typed over it), Enter. Each name is typed at a
// fresh tap of the row, `gap` seconds apart; the game runs on for a few seconds after the last.
std::string nameScript(const std::vector<std::string>& names, double gap = 1.5) {
    std::string s = "{\"t\": 1, \"tap\": \"btnsettings\"}\n";
    double t = 2;
    for (const std::string& n : names) {
        s += "{\"t\": " + std::to_string(t) + ", \"tap\": \"settings/name/face0\"}\n";
        s += "{\"t\": " + std::to_string(t + 0.3) + ", \"text\": " + json(std::string(16, '\b') + n).dump() + "}\n";
        s += "{\"t\": " + std::to_string(t + 0.5) + ", \"key\": \"enter\", \"down\": true}\n";
        s += "{\"t\": " + std::to_string(t + 0.6) + ", \"key\": \"enter\", \"down\": false}\n";
        t += gap;
    }
    return s;
}

// What the name's row said, in order, from a run's trace.
std::vector<std::string> nameLines(const std::string& tracePath) {
    std::vector<std::string> out;
    std::istringstream in(testsupport::readFile(tracePath));
    for (std::string line; std::getline(in, line);) {
        const json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.value("ev", "") == "text" && j.value("path", "") == "settings/name/note" && j.value("text", "") != "")
            out.push_back(j["text"]);
    }
    return out;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += "[" + x + "] ";
    return s;
}

// A name typed in the settings goes to the server, is kept for that server, and the boards show it:
// the server's and the game's own (the player's line carries their name).
TEST_P(GameFlow, ANameTypedInTheSettingsIsSetAndTheBoardShowsIt) {
    ServerProcess server(args());
    const std::string dir = testsupport::tempDir("name");
    testsupport::writeFile(dir + "/in.jsonl", nameScript({"Acf\be Driver"}));
    auto r = game(server.port(), dir + "/save", {"--scene", "mainmenu", "--seconds", "5", "--input", dir + "/in.jsonl",
                                                 "--trace", dir + "/trace.jsonl"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> said = nameLines(dir + "/trace.jsonl");
    ASSERT_FALSE(said.empty()) << r.err;
    EXPECT_EQ(said.back(), "Name set") << joined(said);

    const std::string url = urlOf(server);
    std::string error;
    PlayerPrefs::setStore(engine::SqliteStore::open(dir + "/save", error));
    const std::string me = PlayerPrefs::getString(engine::sdk::scoresPlayerKey(url));
    EXPECT_EQ(PlayerPrefs::getString(engine::sdk::scoresNameKey(url)), "Ace Driver");
    EXPECT_FALSE(PlayerPrefs::hasKey(engine::sdk::scoresNameToSendKey(url)));
    EXPECT_EQ(get(server.port(), "/v1/players/" + me)["name"], "Ace Driver");

    // A run of the player's, and the boards.
    engine::sdk::GameServicesClient::install(engine::sdk::makeOnlineGameServices(
        url, engine::sdk::makeDesktopHttpTransport(url, error), engine::sdk::makeNoGameServices(), ""));
    auto& c = engine::sdk::GameServicesClient::instance();
    const std::string run = testsupport::recordedRun("level1", "city", 1);
    ASSERT_TRUE(PlayerPrefs::transaction([&] { c.keepClearedRun(std::vector<uint8_t>(run.begin(), run.end())); }));
    c.finish(60);
    EXPECT_EQ(get(server.port(), "/v1/boards/total")["entries"][0]["name"], "Ace Driver");
    c.showLeaderboardUI("board");
    c.finish(10);
    const engine::sdk::LocalServicesView* v = engine::sdk::localServicesView();
    ASSERT_TRUE(v && v->entries.size() == 1u);
    EXPECT_EQ(v->entries[0].player, "Ace Driver (you)");
    EXPECT_TRUE(v->entries[0].mine);
    engine::sdk::GameServicesClient::reset();
    PlayerPrefs::reset();
}

// Another player on the server, holding `name`.
bool anotherPlayerNamed(int port, const std::string& name) {
    httplib::Client http("127.0.0.1", port);
    auto made = http.Post("/v1/players", "", "application/json");
    if (!made || made->status != 201) return false;
    const json other = json::parse(made->body);
    auto named = http.Put(("/v1/players/" + other["id"].get<std::string>() + "/name").c_str(),
                          {{"Authorization", "Bearer " + other["token"].get<std::string>()}}, json{{"name", name}}.dump(),
                          "application/json");
    return named && named->status == 200;
}

// A name the rule refuses is said so at once, with the rule; one another player holds (in any
// case) is said to be taken; and the player's name stays what it was.
TEST_P(GameFlow, AnInvalidOrTakenNameSaysWhy) {
    ServerProcess server(args());
    ASSERT_TRUE(anotherPlayerNamed(server.port(), "Taken One"));
    const std::string dir = testsupport::tempDir("badname");
    testsupport::writeFile(dir + "/in.jsonl", nameScript({"ab", "semi;colon", "taken one", "Mine"}));
    auto r = game(server.port(), dir + "/save", {"--scene", "mainmenu", "--seconds", "10", "--input", dir + "/in.jsonl",
                                                 "--trace", dir + "/trace.jsonl"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> said;
    for (const std::string& s : nameLines(dir + "/trace.jsonl"))
        if (s != "Enter to send, Escape to cancel" && s != "Sending...") said.push_back(s);
    // The row lets no ';' in as it is typed, so "semicolon" goes and is set, then refused as taken.
    const std::vector<std::string> expected{"A name has 3 to 16 characters", "Name set", "That name is taken", "Name set"};
    EXPECT_EQ(said, expected) << joined(said);
    const std::string url = urlOf(server);
    std::string error;
    PlayerPrefs::setStore(engine::SqliteStore::open(dir + "/save", error));
    EXPECT_EQ(PlayerPrefs::getString(engine::sdk::scoresNameKey(url)), "Mine");
    PlayerPrefs::reset();
}

// A refused name stays in the field to be mended, the spaces a phone's keyboard leaves around a
// word are dropped, and the board's Done takes the typed name as Enter does.
TEST_P(GameFlow, ARefusedNameStaysToMendAndDoneSendsTheTypedName) {
    ServerProcess server(args());
    ASSERT_TRUE(anotherPlayerNamed(server.port(), "Taken One"));
    const std::string dir = testsupport::tempDir("mendname");
    // "taken one" is refused; the field then starts from it, "one" goes for "1 ", and Done sends.
    testsupport::writeFile(dir + "/in.jsonl",
                           nameScript({"taken one"}) +
                               "{\"t\": 4, \"tap\": \"settings/name/face0\"}\n"
                               "{\"t\": 4.3, \"text\": \"\\b\\b\\b1 \"}\n"
                               "{\"t\": 4.6, \"tap\": \"settingsdone\"}\n");
    auto r = game(server.port(), dir + "/save", {"--scene", "mainmenu", "--seconds", "7", "--input", dir + "/in.jsonl",
                                                 "--trace", dir + "/trace.jsonl"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> said;
    for (const std::string& s : nameLines(dir + "/trace.jsonl"))
        if (s != "Enter to send, Escape to cancel" && s != "Sending...") said.push_back(s);
    EXPECT_EQ(said, (std::vector<std::string>{"That name is taken"})) << joined(said);  // then the board closed
    const std::string url = urlOf(server);
    std::string error;
    PlayerPrefs::setStore(engine::SqliteStore::open(dir + "/save", error));
    EXPECT_EQ(PlayerPrefs::getString(engine::sdk::scoresNameKey(url)), "taken 1");
    EXPECT_EQ(get(server.port(), "/v1/players/" + PlayerPrefs::getString(engine::sdk::scoresPlayerKey(url)))["name"], "taken 1");
    PlayerPrefs::reset();
}

// A name typed while the server is away is kept, said so, and sent the next time the game can
// reach it.
TEST_P(GameFlow, ANameSetWhileTheServerIsDownIsSentOnceItIsUp) {
    ServerProcess server(args());
    server.kill(SIGKILL);
    const std::string dir = testsupport::tempDir("name-offline");
    testsupport::writeFile(dir + "/in.jsonl", nameScript({"Night Owl"}));
    auto r = game(server.port(), dir + "/save", {"--scene", "mainmenu", "--seconds", "4", "--input", dir + "/in.jsonl",
                                                 "--trace", dir + "/trace.jsonl"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> said = nameLines(dir + "/trace.jsonl");
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Offline: sent when the server is back") << joined(said);
    const std::string url = urlOf(server);
    std::string error;
    PlayerPrefs::setStore(engine::SqliteStore::open(dir + "/save", error));
    EXPECT_EQ(PlayerPrefs::getString(engine::sdk::scoresNameToSendKey(url)), "Night Owl") << "kept in the store";
    PlayerPrefs::reset();

    server.restart();
    r = game(server.port(), dir + "/save", {"--seconds", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    PlayerPrefs::setStore(engine::SqliteStore::open(dir + "/save", error));
    const std::string me = PlayerPrefs::getString(engine::sdk::scoresPlayerKey(url));
    EXPECT_EQ(PlayerPrefs::getString(engine::sdk::scoresNameKey(url)), "Night Owl");
    EXPECT_FALSE(PlayerPrefs::hasKey(engine::sdk::scoresNameToSendKey(url)));
    PlayerPrefs::reset();
    ASSERT_FALSE(me.empty());
    EXPECT_EQ(get(server.port(), "/v1/players/" + me)["name"], "Night Owl");
}

INSTANTIATE_TEST_SUITE_P(Backends, GameFlow, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
