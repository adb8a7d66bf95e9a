// Judging the runner's report, and the pool of worker processes when a worker fails.
#include <gtest/gtest.h>

#include <chrono>

#include "server/verifier.h"
#include "tests/server/server_process.h"
#include "tests/support/run_binary.h"

namespace {

using json = nlohmann::json;

// A report that passes. Outcome, score and hash each stand twice: at the top as the runner found
// them, and under "replay" as the run claims them. Acceptance needs the two to agree.
json goodReport() {
    return json::parse(R"({"outcome": "cleared", "level_score": 1234, "state_hash": "9f00aa", "sim_version": 1,
        "replay": {"format": 1, "build": "x", "platform": "desktop", "level": "level3", "car": "playercar02",
                   "seed": 7, "outcome": "cleared", "level_score": 1234, "state_hash": "9f00aa"}})");
}

TEST(JudgeReport, OnlyAClearedRunOfAKnownLevelAndCarWhoseScoreAndHashAgreeIsAccepted) {
    auto v = scores::judgeReport(goodReport());
    EXPECT_TRUE(v.accepted) << v.reason;
    EXPECT_EQ(v.level, 3);
    EXPECT_EQ(v.car, "playercar02");
    EXPECT_EQ(v.score, 1234);

    struct Case {
        const char* pointer;
        json value;
        const char* reason;
    };
    // Each row spoils one value. Some have the wrong type, such as a number for the level or text
    // for the score, and must be refused with a reason instead of throwing.
    const Case cases[] = {
        {"/replay/level_score", 99999, "the score does not match"},
        {"/level_score", 10, "the score does not match"},
        {"/replay/state_hash", "9f00ab", "final state does not match"},
        {"/state_hash", "", "final state does not match"},
        {"/replay/outcome", "timeout", "only a cleared run"},
        {"/outcome", "timeout", "did not clear"},
        {"/replay/level", "level99", "no known level"},
        {"/replay/level", 0, "no known level"},
        {"/replay/car", "playercar10", "no known car"},
        {"/replay/car", 3, "no known car"},
        {"/replay/level_score", "1234", "no level score"},
        {"/replay", "gone", "unreadable"},
    };
    for (const Case& c : cases) {
        json r = goodReport();
        // The change is made to a fresh report each time, so a refusal can only come from this one
        // value.
        r[json::json_pointer(c.pointer)] = c.value;
        auto w = scores::judgeReport(r);
        EXPECT_FALSE(w.accepted) << c.pointer;
        EXPECT_NE(w.reason.find(c.reason), std::string::npos) << c.pointer << ": " << w.reason;
    }
    // A report that is valid JSON but no object is refused too.
    EXPECT_FALSE(scores::judgeReport(json::parse("[1]")).accepted);
}

// A pool of workers that run the failing fixture, with the queue length and time limit chosen by
// the test.
scores::VerifierConfig fixturePool(int workers, int queue, double seconds) {
    scores::VerifierConfig c;
    c.runner = testsupport::failingRunner();
    c.workers = workers;
    c.queue = queue;
    c.seconds = seconds;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory would not fit under the 256 MB used otherwise.
    c.memoryMb = 0;
#else
    c.memoryMb = 256;
#endif
    return c;
}

// submit() gives no future when the queue is full. That counts as a test failure here, and an
// empty verdict keeps the caller going. Otherwise get() blocks until the run is judged.
scores::Verdict verify(scores::VerifierPool& pool, const std::string& replay) {
    auto f = pool.submit(replay);
    EXPECT_TRUE(f);
    return f ? f->get() : scores::Verdict{};
}

TEST(VerifierPool, AWorkerThatCrashesHangsOrOverrunsRefusesThatRunAndThePoolGoesOn) {
    // With a single worker, the run after a failure has to use the very slot that failed, which
    // proves the slot was made usable again.
    scores::VerifierPool pool(fixturePool(1, 4, 1.0));
    struct Case {
        const char* replay;
        const char* reason;
    };
    std::vector<Case> cases = {{"crash", "stopped on this run"}, {"hang", "time limit"}};
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory takes no address-space limit
    cases.push_back({"hog", "stopped on this run"});
#endif
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        auto v = verify(pool, c.replay);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(v.accepted) << c.replay;
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << c.replay << ": " << v.reason;
        // The time limit is one second; five leaves room for a slow machine but still catches a
        // worker that is never stopped.
        EXPECT_LT(took, 5.0) << c.replay;
        // The next run on the same slot is driven as usual.
        auto next = verify(pool, "garbage");
        EXPECT_NE(next.reason.find("is not a replay file"), std::string::npos) << "after " << c.replay << ": " << next.reason;
    }
    auto s = pool.stats();
    // The "hog" case is left out in sanitizer builds, so the crash count has only a lower bound,
    // while exactly one run, "hang", goes over its time.
    EXPECT_GE(s.crashed, 1);
    EXPECT_EQ(s.overran, 1);
}

TEST(VerifierPool, AFullQueueRefusesAtOnce) {
    // One worker and two waiting places: the pool holds three runs, and the fourth must be turned
    // away.
    scores::VerifierPool pool(fixturePool(1, 2, 10.0));
    std::vector<std::future<scores::Verdict>> waiting;
    auto first = pool.submit("slow 400");
    ASSERT_TRUE(first);
    // Without this pause the first run could still be in the queue, taking one of the two places,
    // and the second submit below would be refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // taken by the one worker
    for (int i = 0; i < 2; ++i) {
        auto f = pool.submit("slow 10");
        ASSERT_TRUE(f) << i;
        waiting.push_back(std::move(*f));
    }
    EXPECT_FALSE(pool.submit("slow 10")) << "a third waiting run is over the bound";
    EXPECT_GE(pool.retryAfterSeconds(), 1);
    // Waiting for both results empties the queue, so the next submit finds room.
    for (auto& f : waiting) EXPECT_FALSE(f.get().accepted);
    EXPECT_TRUE(pool.submit("slow 10")) << "room again once the queue drains";
    EXPECT_EQ(pool.stats().refusedBusy, 1);
}

TEST(VerifierPool, TheGameRefusesBytesThatAreNoReplayAndItsReasonIsPassedOn) {
    // The fixture's settings serve as a base; the real game then replaces the runner and gets more
    // time and memory.
    scores::VerifierConfig c = fixturePool(2, 4, 30.0);
    c.runner = testsupport::gameBinary();
#if defined(__SANITIZE_ADDRESS__)
    c.memoryMb = 0;
#else
    c.memoryMb = 1024;
#endif
    scores::VerifierPool pool(c);
    // The length is given because the bytes begin with NUL: two bytes and twelve letters and
    // spaces make 14.
    auto v = verify(pool, std::string("\x00\x01not a replay", 14));
    EXPECT_FALSE(v.accepted);
    EXPECT_FALSE(v.reason.empty());
    // These two texts are the pool's own reasons for a worker that hung or died. Their absence
    // shows that the game ran to its end and refused the bytes itself.
    EXPECT_EQ(v.reason.find("time limit"), std::string::npos) << v.reason;
    EXPECT_EQ(v.reason.find("stopped on this run"), std::string::npos) << v.reason;
}

}  // namespace
