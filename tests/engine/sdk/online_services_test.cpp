// The online client's outbox against a scripted server: how long it waits after answers that
// leave a run queued, and what each kind of answer does to the run and the player's token.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "engine/sdk/online_services.h"
#include "engine/store/store.h"

namespace {

using engine::PlayerPrefs;
using namespace engine::sdk;

constexpr const char* kUrl = "http://scores.test";

// Answers each request at the next poll with what `answer` says.
class ScriptedServer : public HttpTransport {
public:
    std::function<HttpResponse(const HttpRequest&)> answer;
    std::vector<HttpRequest> seen;
    std::vector<double> runTimes;  // when each run was sent, by the client's clock
    // Set by the fixture to its own `now`; while null, send times are not recorded.
    double* clock = nullptr;

    void send(HttpRequest r, std::function<void(HttpResponse)> done) override {
        seen.push_back(r);
        if (r.path == "/v1/runs" && clock) runTimes.push_back(*clock);
        // The answer is worked out when the request comes due, not when it is sent. The request
        // and its callback are copied in, because both must outlive this call.
        due_.push_back([this, r, done] { done(answer(r)); });
    }
    void poll() override {
        // The queue is emptied before any callback runs, because a callback may send again and so
        // push onto due_. Such a request waits for the next poll.
        auto due = std::move(due_);
        due_.clear();
        for (auto& d : due) d();
    }
    void drain(double) override { poll(); }

private:
    std::deque<std::function<void()>> due_;
};

class OnlineOutbox : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerPrefs::reset();
        PlayerPrefs::setString(scoresPlayerKey(kUrl), "00112233445566ff");
        PlayerPrefs::setString(scoresTokenKey(kUrl), "00112233445566ff.secret");
        auto t = std::make_unique<ScriptedServer>();
        // The client takes ownership of the transport, so this plain pointer is taken before the
        // move and is good only until the client is reset.
        server = t.get();
        server->clock = &now;
        GameServicesClient::install(makeOnlineGameServices(kUrl, std::move(t), makeNoGameServices(), ""));
    }
    void TearDown() override {
        GameServicesClient::reset();
        PlayerPrefs::reset();
    }
    void queue(const std::string& bytes) {
        ASSERT_TRUE(PlayerPrefs::transaction(
            [&] { GameServicesClient::instance().keepClearedRun(std::vector<uint8_t>(bytes.begin(), bytes.end())); }));
    }
    void runFor(double seconds) {
        // The clock carries on from one call to the next, in ticks of 0.1 s, so send times are
        // only as fine as a tick.
        for (const double end = now + seconds; now < end; now += 0.1) GameServicesClient::instance().tick(now);
    }
    ScriptedServer* server = nullptr;
    double now = 0;
};

TEST_F(OnlineOutbox, NoAnswerWaitsTwiceAsLongEachTimeAndKeepsTheRun) {
    server->answer = [](const HttpRequest&) { return HttpResponse{.error = "refused"}; };
    queue("run");
    runFor(200);
    // 0, then waits of 1, 2, 4, ... s, each spread by a quarter either way: 8 or 9 tries in 200 s.
    EXPECT_GE(server->runTimes.size(), 8u);
    // Without the spread the tries fall at 0, 1, 3, 7, 15, 31, 63, 127 and 255 s. At a quarter
    // shorter the ninth comes at about 191 s, inside the 200; a tenth could not come before 383 s.
    EXPECT_LE(server->runTimes.size(), 9u);
    // Two gaps are needed, hence the start at 2. The spread can shrink the doubling to 2 * 0.75 /
    // 1.25 = 1.2 times, and 1.1 leaves room for the ticks.
    for (size_t i = 2; i < server->runTimes.size(); ++i)
        EXPECT_GT(server->runTimes[i] - server->runTimes[i - 1], 1.1 * (server->runTimes[i - 1] - server->runTimes[i - 2]))
            << "try " << i;
    EXPECT_EQ(outboxKeys().size(), 1u);
}

TEST_F(OnlineOutbox, EachAnswerDoesWhatItSaysToTheRunAndTheToken) {
    struct Case {
        const char* what;
        HttpResponse response;
        bool runKept, tokenKept;
        double nextTryAfter;  // seconds to the next try of the same run; 0: none is due
    };
    const Case cases[] = {
        {"accepted", {.status = 201, .body = R"({"run":"x"})"}, false, true, 0},
        {"sent before", {.status = 409, .body = R"({"run":"x"})"}, false, true, 0},
        {"refused for good", {.status = 422, .body = R"({"error":"score does not match"})"}, false, true, 0},
        {"too large", {.status = 413}, false, true, 0},
        {"busy", {.status = 503, .retryAfter = 30}, true, true, 30},
        {"too many", {.status = 429, .retryAfter = 12}, true, true, 12},
        {"token unknown", {.status = 401}, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh client, server and token by hand, within one test. `now` is not
        // set back, so the clock simply runs on.
        TearDown();
        SetUp();
        int answered = 0;
        server->answer = [&](const HttpRequest& r) {
            // Only the first run request gets the case's answer. Whatever follows fails, so a
            // later success cannot hide what that answer did.
            if (r.path == "/v1/runs" && answered++ == 0) return c.response;
            return HttpResponse{.error = "offline now"};
        };
        queue("run");
        runFor(0.5);
        ASSERT_GE(server->runTimes.size(), 1u);
        EXPECT_EQ(server->seen.front().token, "00112233445566ff.secret");
        EXPECT_EQ(server->seen.front().body, "run");
        EXPECT_EQ(outboxKeys().size(), c.runKept ? 1u : 0u);
        EXPECT_EQ(!PlayerPrefs::getString(scoresTokenKey(kUrl)).empty(), c.tokenKept);
        if (c.nextTryAfter > 0) {
            // For a wait of 30 s this stops about 29.5 s after the run was queued, just short of
            // the retry; the 2 s after it reach 31.5 s, just past it.
            runFor(c.nextTryAfter - 1);
            EXPECT_EQ(server->runTimes.size(), 1u) << "waits as the server asked";
            runFor(2);
            EXPECT_EQ(server->runTimes.size(), 2u);
        }
    }
}

}  // namespace
