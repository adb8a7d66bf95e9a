/*
 * Queues submitted replays, drives each again in a child process and turns the child's report into
 * a verdict. submit() hands back a future; a worker thread takes the job in work(), runOne()
 * starts and watches the child, and judgeReport() compares what the replay claims with what the
 * new drive gave. The queue, the stop flag, the counters and the average run time are shared
 * between threads and are touched under lock_, while the slow child run happens outside it. A
 * refusal is an ordinary verdict with a reason, not an exception.
 */
#include "server/verifier.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/data/CommonFunctions.h"

namespace scores {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A file that cannot be opened reads as an empty string, so callers must treat empty as "nothing
// there".
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A reason from the runner's standard error, made safe to hand back: its last line, printable, short.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // The trailing newlines are already gone, so "loading\nbad header\n" gives "bad header" here,
    // not an empty line.
    if (size_t nl = text.rfind('\n'); nl != std::string::npos) text = text.substr(nl + 1);
    std::string out;
    for (unsigned char c : text) out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    // The result is at most 203 characters: 200 of text and the three dots.
    if (out.size() > 200) out = out.substr(0, 200) + "...";
    return out;
}

// Accepts a level as a number or as a key string; 0 means unknown, which judgeReport() relies on
// to refuse the run.
int knownLevel(const nlohmann::json& level) {
    std::string key;
    if (level.is_number_integer()) key = CommonFunctions::levelKey(level.get<int>());
    else if (level.is_string()) key = level.get<std::string>();
    if (CommonFunctions::themeForLevel(key).empty()) return 0;
    return CommonFunctions::getLevelNumber(key, 5);
}

bool knownCar(const nlohmann::json& car) {
    if (!car.is_string()) return false;
    for (int c = 0; c < CommonFunctions::totalPlayerCars; ++c)
        if (car.get<std::string>() == CommonFunctions::carKey(c)) return true;
    return false;
}

}  // namespace

// The checks run from outcome to level, car, score and state hash, and the first that fails gives
// the reason. `report` holds the new drive's results at its top level and the file's own claims
// under "replay". A late refusal may already carry level and car, so callers must look at
// `accepted` first.
Verdict judgeReport(const nlohmann::json& report) {
    Verdict v;
    auto refuse = [&](std::string why) {
        v.accepted = false;
        v.reason = std::move(why);
        return v;
    };
    if (!report.is_object() || !report.contains("replay") || !report["replay"].is_object())
        return refuse("the verifier's report is unreadable");
    const auto& claim = report["replay"];
    // A missing or non-string field becomes "", so an absent outcome fails the "cleared" test
    // below without throwing.
    auto str = [](const nlohmann::json& j, const char* k) {
        return j.contains(k) && j[k].is_string() ? j[k].get<std::string>() : std::string();
    };
    // Nothing is returned for a missing field or a non-integer such as 12.5, which keeps "no
    // score" apart from a score of 0.
    auto num = [](const nlohmann::json& j, const char* k) -> std::optional<int64_t> {
        if (j.contains(k) && j[k].is_number_integer()) return j[k].get<int64_t>();
        return std::nullopt;
    };
    const std::string claimed = str(claim, "outcome"), driven = str(report, "outcome");
    if (claimed != "cleared") return refuse("only a cleared run is scored; this run ended: " + oneLine(claimed));
    if (driven != "cleared") return refuse("driven again, the run did not clear its level; it ended: " + oneLine(driven));
    v.level = claim.contains("level") ? knownLevel(claim["level"]) : 0;
    if (v.level == 0) return refuse("the run is of no known level");
    if (!claim.contains("car") || !knownCar(claim["car"])) return refuse("the run is of no known car");
    v.car = claim["car"].get<std::string>();
    auto claimedScore = num(claim, "level_score"), drivenScore = num(report, "level_score");
    if (!claimedScore || !drivenScore) return refuse("the verifier's report has no level score");
    if (*claimedScore != *drivenScore)
        return refuse("the score does not match the run: it claims " + std::to_string(*claimedScore) +
                      ", driving it again gives " + std::to_string(*drivenScore));
    const std::string claimedHash = str(claim, "state_hash"), drivenHash = str(report, "state_hash");
    // The empty test matters: without it two absent hashes would compare equal and pass.
    if (claimedHash.empty() || claimedHash != drivenHash)
        return refuse("the run's final state does not match its inputs");
    v.accepted = true;
    v.score = *drivenScore;
    return v;
}

VerifierPool::VerifierPool(VerifierConfig config) : config_(std::move(config)) {
    // The process id keeps the default folders of two servers on one machine apart.
    if (config_.tempDir.empty()) config_.tempDir = (fs::temp_directory_path() / ("headlong-scores-" + std::to_string(getpid()))).string();
    fs::create_directories(config_.tempDir);
    // The threads start last because work() uses the configuration and the folder at once.
    for (int i = 0; i < config_.workers; ++i) workers_.emplace_back([this, i] { work(i); });
}

// A worker finishes the run it has in hand before join() returns, so stopping can take about one
// run's time limit. Jobs still queued are answered here, so their futures do not end in a broken
// promise.
VerifierPool::~VerifierPool() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : workers_) t.join();
    for (auto& j : queue_) j.done.set_value({false, "the server is stopping"});
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(config_.tempDir, ec);
}

std::optional<std::future<Verdict>> VerifierPool::submit(std::string replay) {
    std::lock_guard<std::mutex> hold(lock_);
    // Only waiting jobs count, since work() removes a job from the queue before running it.
    if (static_cast<int>(queue_.size()) >= config_.queue) {
        ++stats_.refusedBusy;
        return std::nullopt;
    }
    queue_.push_back({std::move(replay), {}});
    // The future is taken while the lock is held; once it is released a worker may move the job
    // away.
    auto f = queue_.back().done.get_future();
    ready_.notify_one();
    return f;
}

int VerifierPool::retryAfterSeconds() {
    std::lock_guard<std::mutex> hold(lock_);
    // The expected wait is the average run time, times the queue plus this one more run, shared
    // among the workers. With 8 waiting, 2 workers and an average of 0.5 s that is 0.5 * 9 / 2 =
    // 2.25, rounded up to 3. The answer is at least 1.
    double wait = averageSeconds_ * (static_cast<double>(queue_.size()) + 1) / std::max(1, config_.workers);
    return std::max(1, static_cast<int>(std::ceil(wait)));
}

VerifierStats VerifierPool::stats() {
    std::lock_guard<std::mutex> hold(lock_);
    return stats_;
}

void VerifierPool::work(int slot) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            ready_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
            // Stopping wins over a non-empty queue; the destructor answers what is left.
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        const auto start = Clock::now();
        Verdict v;
        try {
            v = runOne(slot, job.replay);
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the whole server, so it becomes a
            // refusal and the worker goes on.
            v = {false, std::string("the run could not be verified: ") + e.what()};
        }
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        {
            std::lock_guard<std::mutex> hold(lock_);
            // A moving average that gives the newest run a fifth of the weight: from 0.5 s, a run
            // of 2 s moves it to 0.4 + 0.4 = 0.8 s. Failed runs count too, as they also hold a
            // worker.
            averageSeconds_ = 0.8 * averageSeconds_ + 0.2 * took;
        }
        job.done.set_value(std::move(v));
    }
}

Verdict VerifierPool::runOne(int slot, const std::string& replay) {
    int64_t n;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The number makes file names unique within the pool, so no run reads an earlier run's
        // report.
        n = ++counter_;
    }
    const std::string base = config_.tempDir + "/w" + std::to_string(slot) + "-" + std::to_string(n);
    const std::string replayPath = base + ".replay", reportPath = base + ".json", errPath = base + ".err";
    // Removes the three files on every way out, exceptions included. The child never gets here, as
    // it ends in execv or _exit.
    struct Cleanup {
        std::vector<std::string> paths;
        ~Cleanup() {
            std::error_code ec;
            for (auto& p : paths) fs::remove(p, ec);
        }
    } cleanup{{replayPath, reportPath, errPath}};
    {
        std::ofstream f(replayPath, std::ios::binary);
        f.write(replay.data(), static_cast<std::streamsize>(replay.size()));
        if (!f) throw std::runtime_error("cannot write the run to " + replayPath);
    }
    std::vector<std::string> args{config_.runner};
    args.insert(args.end(), config_.extraArgs.begin(), config_.extraArgs.end());
    for (const char* a : {"--headless", "--replay"}) args.emplace_back(a);
    args.push_back(replayPath);
    args.emplace_back("--report");
    args.push_back(reportPath);
    args.emplace_back("--save-dir");
    args.emplace_back("none");
    std::vector<char*> argv;
    // These pointers reach into the strings of `args`, which must not change from here until the
    // child has called execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Everything the child needs is made before fork: after it, only calls safe in a child of a
    // threaded process.
    const rlim_t memory = static_cast<rlim_t>(config_.memoryMb) * 1024 * 1024;
    // One second above the wall-clock limit, rounded up: 10 s gives 11 s of processor time. It is
    // a second bound, enforced by the kernel without the parent's polling.
    const rlim_t cpu = static_cast<rlim_t>(std::ceil(config_.seconds)) + 1;
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start a verifier process");
    if (pid == 0) {
        // The child leads its own process group, so the kill below also reaches processes it may
        // have started.
        setpgid(0, 0);
        if (memory > 0) {
            rlimit r{memory, memory};
            setrlimit(RLIMIT_AS, &r);
        }
        rlimit c{cpu, cpu};
        setrlimit(RLIMIT_CPU, &c);
        rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY),
            err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Standard error goes to a file because the parent takes the refusal's reason from it.
        dup2(in, 0), dup2(out, 1), dup2(err, 2);
        // execv returns only on failure; the parent reads 127 as "could not be started".
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(config_.seconds);
    int status = 0;
    bool overran = false;
    // Polls with growing pauses of 200, 400, 800, 1600 and 3200 microseconds, then 5000, so short
    // runs are noticed quickly and long ones cost little.
    for (auto pause = std::chrono::microseconds(200);; pause = std::min(pause * 2, std::chrono::microseconds(5000))) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (Clock::now() > deadline) {
            kill(-pid, SIGKILL);
            // Covers a child that has not yet reached setpgid and so has no group of its own.
            kill(pid, SIGKILL);
            // The killed child must still be waited for, or it would stay behind as a zombie.
            waitpid(pid, &status, 0);
            overran = true;
            break;
        }
        std::this_thread::sleep_for(pause);
    }
    auto count = [&](int64_t VerifierStats::*field) {
        std::lock_guard<std::mutex> hold(lock_);
        ++(stats_.*field);
    };
    // The processor limit can end the child by either signal, so both count as running over time.
    if (overran || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))) {
        count(&VerifierStats::overran);
        return {false, "verifying the run went over its time limit"};
    }
    if (WIFSIGNALED(status)) {
        count(&VerifierStats::crashed);
        return {false, "the verifier stopped on this run (signal " + std::to_string(WTERMSIG(status)) + ")"};
    }
    const int code = WEXITSTATUS(status);
    if (code == 127) return {false, "the verifier could not be started"};
    if (code != 0) {
        // The runner names the file it read; the player hears of "the run", not of our folders.
        std::string why = readAll(errPath);
        // The quoted form goes first, otherwise the quotes would be left standing around "the
        // run".
        for (const std::string& name : {"\"" + replayPath + "\"", replayPath})
            for (size_t at; (at = why.find(name)) != std::string::npos;) why.replace(at, name.size(), "the run");
        why = oneLine(why);
        return {false, why.empty() ? "the run was refused by the verifier (exit " + std::to_string(code) + ")" : why};
    }
    // Counts runs whose runner exited with 0, including those judgeReport() then refuses.
    count(&VerifierStats::verified);
    // With exceptions off, a missing or broken report parses to a discarded value, which
    // judgeReport() refuses as unreadable.
    nlohmann::json report = nlohmann::json::parse(readAll(reportPath), nullptr, false);
    return judgeReport(report);
}

}  // namespace scores
