// Runs sent to a real server that drives each one again with the game: a cleared run is accepted
// and ranked; edited, timed-out, other-version, damaged and repeated runs are refused with their
// reason. Against a SQLite file and a throw-away PostgreSQL.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "engine/input/replay.h"
#include "tests/server/pg_cluster.h"
#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"
#include "tests/support/run_binary.h"

namespace {

using json = nlohmann::json;
using testsupport::recordedRun;
using testsupport::ServerProcess;

// The same run with `edit` made to it, encoded afresh (so its checksum holds).
std::string edited(const std::string& bytes, const std::function<void(engine::Replay&)>& edit) {
    // A helper that returns a value can't use ASSERT_TRUE, so a run that fails to decode is
    // reported with its reason and the edit still goes on.
    engine::Replay r;
    std::string why;
    EXPECT_TRUE(engine::Replay::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r, why)) << why;
    edit(r);
    auto out = r.encode();
    return std::string(out.begin(), out.end());
}

// Each construction registers a new player and keeps its token, so two clients of one server are
// two players. The server must already be listening.
struct Client {
    explicit Client(int port) : http("127.0.0.1", port) {
        // The answer to a sent run carries its score and ranks, so it comes only after the server
        // has driven the run; the long limit leaves time for that.
        http.set_read_timeout(60, 0);
        json j = json::parse(http.Post("/v1/players", "", "application/json")->body);
        token = j["token"];
        id = j["id"];
    }
    // Gives the HTTP status and the parsed body. Status 0 with a null body means no answer came at
    // all, so a dead server shows up as a failed status check.
    std::pair<int, json> send(const std::string& bytes) {
        auto r = http.Post("/v1/runs", {{"Authorization", "Bearer " + token}}, bytes, "application/octet-stream");
        if (!r) return {0, json()};
        // Parsing without exceptions turns a body that is not JSON into a discarded value, so the
        // status can still be checked and printed.
        return {r->status, json::parse(r->body, nullptr, false)};
    }
    httplib::Client http;
    std::string id, token;
};

// The parameter is the backend's name, and every test of this suite starts its own server on a
// fresh database of that kind.
class RunFlow : public ::testing::TestWithParam<std::string> {
protected:
    std::vector<std::string> args() { return testsupport::flowServerArgs(GetParam()); }
};

TEST_P(RunFlow, AClearedRunIsAcceptedAndRankedOnce) {
    const std::string first = recordedRun("level1", "city", 1), second = recordedRun("level1", "city", 2);
    ServerProcess server(args());
    Client ann(server.port()), bob(server.port());

    auto [status, body] = ann.send(first);
    ASSERT_EQ(status, 201) << body.dump();
    EXPECT_EQ(body["level"], 1);
    EXPECT_EQ(body["car"], "playercar01");
    EXPECT_GT(body["score"].get<int64_t>(), 0);
    EXPECT_EQ(body["ranks"]["total"], 1);
    EXPECT_EQ(body["ranks"]["level"], 1);
    const int64_t annScore = body["score"];

    // Sending the same bytes again must answer 409 and leave the totals as they were; the board
    // below would show Ann's score doubled otherwise.
    auto [again, dup] = ann.send(first);
    EXPECT_EQ(again, 409) << dup.dump();
    auto [stolen, dup2] = bob.send(first);
    EXPECT_EQ(stolen, 409) << "another player's run is still the same run";

    auto [bobStatus, bobBody] = bob.send(second);
    ASSERT_EQ(bobStatus, 201) << bobBody.dump();
    const int64_t bobScore = bobBody["score"];
    // Bob overtakes only with a strictly higher score: if both had 900, Ann came first and Bob
    // would be ranked 2.
    EXPECT_EQ(bobBody["ranks"]["level"], bobScore > annScore ? 1 : 2);

    json board = json::parse(ann.http.Get("/v1/boards/total")->body);
    ASSERT_EQ(board["entries"].size(), 2u);
    EXPECT_EQ(board["entries"][0]["score"], std::max(annScore, bobScore)) << "each run counted once";
    EXPECT_EQ(board["entries"][1]["score"], std::min(annScore, bobScore));
    // The best run of the level can be fetched back, byte for byte.
    json level = json::parse(ann.http.Get("/v1/boards/level/1?limit=1")->body);
    // With limit=1 the level board holds just its leader, and that entry's run id is the key for
    // fetching the replay.
    auto replay = ann.http.Get(("/v1/runs/" + level["entries"][0]["run"].get<std::string>() + "/replay").c_str());
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->body, bobScore > annScore ? second : first);
}

TEST_P(RunFlow, EditedTimedOutOtherVersionAndDamagedRunsAreRefusedWithTheirReason) {
    const std::string run = recordedRun("level1", "city", 1);
    std::string damaged = run;
    // Flipping one bit always changes the byte and keeps the length. The result is not encoded
    // again, so the stored checksum no longer fits.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x20);
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Cases made with edited() carry a valid checksum and must be refused for what they say, while
    // the last two are broken as files. An empty reason is found in every string, so those rows
    // only ask that some reason is given.
    const Case cases[] = {
        {"score edited", edited(run, [](engine::Replay& r) { r.levelScore += 5000; }), "score does not match"},
        {"inputs edited",
         edited(run,
                [](engine::Replay& r) {
                    // The frames stay and only their events go, so the run keeps its length but
                    // nobody is driving.
                    for (auto& f : r.frames) f.events.clear();
                }),
         "does not match"},
        {"timed out", edited(run, [](engine::Replay& r) { r.outcome = engine::Replay::Outcome::Timeout; }),
         "only a cleared run"},
        {"another version", edited(run, [](engine::Replay& r) { r.simVersion = "sim-0"; }), "version"},
        {"unknown level", edited(run, [](engine::Replay& r) { r.level = "level99"; }), ""},
        {"damaged", damaged, ""},
        {"cut short", run.substr(0, run.size() / 2), ""},
    };
    ServerProcess server(args());
    Client c(server.port());
    for (const Case& k : cases) {
        auto [status, body] = c.send(k.bytes);
        EXPECT_EQ(status, 422) << k.what << ": " << body.dump();
        const std::string why = body.value("error", "");
        EXPECT_FALSE(why.empty()) << k.what;
        EXPECT_NE(why.find(k.reason), std::string::npos) << k.what << ": " << why;
        EXPECT_EQ(why.find("/tmp"), std::string::npos) << "the server's own folders are its own: " << why;
    }
    json board = json::parse(c.http.Get("/v1/boards/total")->body);
    EXPECT_TRUE(board["entries"].empty()) << "nothing refused counts";
    // The same server and player now send the untouched run, which shows that the refusals came
    // from the changes.
    auto [status, body] = c.send(run);
    EXPECT_EQ(status, 201) << "the run as recorded still passes: " << body.dump();
}

// The backend's name becomes the test name's suffix, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, RunFlow, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
