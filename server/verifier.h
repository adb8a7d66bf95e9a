// Re-driving submitted runs. Each run is played again by the game's own headless runner in a
// process of its own (the game keeps process-wide state, so one run per process), with a time
// and a memory limit; a pool of worker slots takes runs from a bounded queue.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace scores {

struct Verdict {
    bool accepted = false;
    std::string reason;  // why not, in words fit for the player
    int level = 0;
    std::string car;
    int64_t score = 0;
};

// What the runner's report says about a run, judged: only a cleared run of a known level and
// car whose recomputed score and final state hash equal what the file claims is accepted.
Verdict judgeReport(const nlohmann::json& report);

struct VerifierConfig {
    std::string runner;           // the game binary
    std::vector<std::string> extraArgs;  // put before the runner's own flags (tests)
    int workers = 2;
    int queue = 8;                // runs waiting beyond those being verified
    double seconds = 10;          // wall-clock limit of one run
    int64_t memoryMb = 1024;      // address-space limit of one run; 0 = none
    std::string tempDir;          // where replay and report files live for a moment
};

struct VerifierStats {
    int64_t verified = 0, crashed = 0, overran = 0, refusedBusy = 0;
};

class VerifierPool {
public:
    explicit VerifierPool(VerifierConfig config);
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // Nothing when the queue is full: the caller answers "busy" at once instead of waiting.
    std::optional<std::future<Verdict>> submit(std::string replay);
    // Seconds a client should wait before trying again, from the queue and recent run times.
    int retryAfterSeconds();
    VerifierStats stats();

private:
    struct Job {
        std::string replay;
        std::promise<Verdict> done;
    };
    void work(int slot);
    Verdict runOne(int slot, const std::string& replay);

    VerifierConfig config_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    double averageSeconds_ = 0.5;
    int64_t counter_ = 0;
    VerifierStats stats_;
    std::vector<std::thread> workers_;
};

}  // namespace scores
