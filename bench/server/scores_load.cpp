// Load on the scores server over loopback: 64 clients read the boards at a fixed total rate for
// a fixed time, then it stops by itself. Prints the read latencies (min, p50, p99, max) and the
// server's memory at the start and the end of the load.
// Then the verifier alone: one recorded 75 s run driven again by a pool of one worker per core
// for --verify-seconds, giving runs verified a second per core and the CPU time of one.
//   headlong_scores_load [--seconds 30] [--rate 1000] [--clients 64] [--players 10000] [--postgresql]
//                        [--verify-seconds 10] [--workers N]
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <thread>

#include "server/crypto.h"
#include "server/storage.h"
#include "server/verifier.h"
#include "tests/server/pg_cluster.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Takes the number out of the VmRSS line of /proc/PID/status: substr(6) drops the "VmRSS:" prefix,
// and stol skips the blanks before the digits and stops at the unit after them. Gives -1 when the
// file or the line is not there, as after the process has ended.
long rssKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Players with names, and runs on every level, written straight into the database.
std::vector<std::string> seed(scores::Storage& db, int players) {
    // A fixed seed, so every new database gets the same levels and points for the same number of
    // players.
    std::mt19937 random(7);
    std::vector<std::string> ids;
    for (int p = 0; p < players; ++p) {
        char id[17];
        // Sixteen hex digits and the terminator fill the 17 bytes. Counting from p + 1, player 0
        // is 0000000000000001 and player 9 is 000000000000000a.
        std::snprintf(id, sizeof id, "%016x", p + 1);
        ids.push_back(id);
        db.createPlayer(id, scores::sha256Hex(id));
        db.setName(id, "Driver " + std::to_string(p));
        for (int r = 0; r < 4; ++r) {
            // Stands in for a replay's contents. Player and run number make it different for each
            // run, and so its hash too.
            const std::string bytes = std::string(id) + "/" + std::to_string(r);
            db.addRun({scores::sha256Hex(bytes), id, 1 + static_cast<int>(random() % 16), "playercar00",
                       static_cast<int64_t>(random() % 5000), bytes});
        }
    }
    return ids;
}

}  // namespace

// The phases run strictly in turn: seed, start the server, load it, stop it, then verify, so the
// server and the verifier never share the cores. The exit status is 1 if the server or the
// recording fails, a read fails or a run is refused.
int main(int argc, char** argv) {
    double seconds = 30, rate = 1000;
    int clients = 64, players = 10000;
    std::string db;  // a new database, seeded
    CLI::App cli{"Board reads against a real scores server on loopback.", "headlong_scores_load"};
    cli.add_option("--seconds", seconds, "how long the load runs")->check(CLI::Range(1.0, 3600.0));
    cli.add_option("--rate", rate, "requests a second, all clients together")->check(CLI::Range(1.0, 1e6));
    cli.add_option("--clients", clients, "concurrent clients")->check(CLI::Range(1, 1024));
    // At least one player, because the clients pick an id with a modulo by the number of ids.
    cli.add_option("--players", players, "players seeded into a new database")->check(CLI::Range(1, 10000000));
    bool postgresql = false;
    cli.add_flag("--postgresql", postgresql, "a throw-away PostgreSQL cluster instead of a SQLite file");
    double verifySeconds = 10;
    // hardware_concurrency() may return 0 when the count is unknown; the max keeps at least one
    // worker.
    int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    cli.add_option("--verify-seconds", verifySeconds, "how long the verifier runs, 0 = not at all")->check(CLI::Range(0.0, 3600.0));
    cli.add_option("--workers", workers, "verifier workers")->check(CLI::Range(1, 1024));
    // Returns from main on a bad option or --help, before any folder or process has been made.
    CLI11_PARSE(cli, argc, argv);

    // On a memory-backed folder where there is one, so seeding is not a wait on the disk.
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("headlong-scores-load-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Declared outside the branch so that the cluster lives on while the server uses its database.
    std::unique_ptr<testsupport::PgCluster> cluster;
    if (postgresql) {
        cluster = std::make_unique<testsupport::PgCluster>();
        db = cluster->freshDatabase();
    } else {
        db = (dir / "scores.db").string();
    }
    std::vector<std::string> ids;
    {
        auto t0 = Clock::now();
        // The storage is closed at the end of this block, before the server opens the same
        // database. The ids stay, and the client threads only read them.
        auto storage = scores::openStorage(db);
        ids = seed(*storage, players);
        std::printf("seeded %s with %d players, %d runs in %.1f s\n", postgresql ? "PostgreSQL" : "SQLite", players, players * 4,
                    std::chrono::duration<double>(Clock::now() - t0).count());
    }

    // The server and the game are looked for beside this executable, whatever the working
    // directory.
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string server = (self / "headlong-scores").string(), log = (dir / "server.log").string();
    // Forked before the client threads exist: the child still uses stdio and allocates strings
    // before execl, and a lock held by another thread at the fork would stay locked in it.
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::fopen(log.c_str(), "w");
        // Both streams go to the log, where the parent looks for the port.
        dup2(fileno(f), 1), dup2(fileno(f), 2);
        execl(server.c_str(), server.c_str(), "--port", "0", "--db", db.c_str(), "--address-rate", "0", "--no-log",
              "--threads", std::to_string(clients + 16).c_str(), static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves out the destructors and the flushing of stdio
        // buffers copied from the parent.
        _exit(127);
    }
    int port = 0;
    // Up to 500 tries 10 ms apart, so about five seconds. The pattern wants ", database" after the
    // digits, so a half-written line cannot give a cut-off port: ":41873, database" gives 41873,
    // ":418" nothing yet.
    for (int i = 0; i < 500 && !port; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream f(log);
        std::string text((std::istreambuf_iterator<char>(f)), {});
        std::smatch m;
        if (std::regex_search(text, m, std::regex(":([0-9]+), database"))) port = std::stoi(m[1]);
    }
    if (!port) {
        // The folder is left in place here, since the message points to the log inside it.
        std::fprintf(stderr, "the server did not start; see %s\n", log.c_str());
        kill(pid, SIGKILL);
        return 1;
    }

    std::mutex lock;
    std::vector<double> latencies;
    std::atomic<int> errors{0};
    // A little ahead of now, so the threads can be made before the first beat is due.
    const auto start = Clock::now() + std::chrono::milliseconds(200);
    const auto end = start + std::chrono::duration<double>(seconds);
    // The time between two requests of one client. With 64 clients at 1000 a second it is 64 ms,
    // and the offsets below set neighbouring clients 1 ms apart.
    const auto every = std::chrono::duration<double>(clients / rate);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            std::mt19937 random(c);
            // Kept per thread and merged under the lock at the end, so clients do not wait for
            // each other during the load.
            std::vector<double> mine;
            // Each client sends on its own fixed beat, offset from the others: an open load, not
            // one that slows down when the server does.
            auto next = start + std::chrono::duration_cast<Clock::duration>(every * (static_cast<double>(c) / clients));
            // Tests the schedule, not the clock. After a slow reply `next` is already past,
            // sleep_until returns at once and the client catches up, so the requests due are still
            // sent.
            while (next < end) {
                std::this_thread::sleep_until(next);
                std::string path;
                switch (random() % 3) {
                    case 0: path = "/v1/boards/total?limit=10"; break;
                    case 1: path = "/v1/boards/level/" + std::to_string(1 + random() % 16) + "?limit=10"; break;
                    default: path = "/v1/boards/total?limit=10&around=" + ids[random() % ids.size()]; break;
                }
                const auto t0 = Clock::now();
                auto r = http.Get(path.c_str());
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                // No response at all counts as an error, like any status but 200. Its time is in
                // the latencies either way.
                if (!r || r->status != 200) ++errors;
                next += std::chrono::duration_cast<Clock::duration>(every);
            }
            std::lock_guard<std::mutex> hold(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    std::this_thread::sleep_until(start + std::chrono::seconds(1));
    const long rssStart = rssKb(pid);
    long rssMax = rssStart;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        rssMax = std::max(rssMax, rssKb(pid));
    }
    for (auto& t : threads) t.join();
    // Read before the kill, while the process still has its /proc entry.
    const long rssEnd = rssKb(pid);
    kill(pid, SIGTERM);
    // Waits until the server has really ended, so its folder is not removed under it.
    waitpid(pid, nullptr, 0);
    fs::remove_all(dir);

    std::sort(latencies.begin(), latencies.end());
    // Indexes the sorted list, capped at the last element: of 30000 reads, p50 is element 15000
    // and p99 element 29700.
    auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * latencies.size()))]; };
    std::printf("board reads: %zu in %.0f s (%.0f a second) from %d clients, %d failed\n", latencies.size(), seconds,
                latencies.size() / seconds, clients, errors.load());
    std::printf("latency ms: min %.2f  p50 %.2f  p99 %.2f  max %.2f   (target: p99 under 10)\n", at(0), at(0.5), at(0.99),
                latencies.back());
    std::printf("server memory: %ld KB after 1 s of load, %ld KB at the end, %ld KB at most\n", rssStart, rssEnd, rssMax);
    if (verifySeconds > 0) {
        const std::string game = (self / "headlong").string(), run = (dir / "run.hlr").string();
        // Made again, as it was removed together with the server's files.
        fs::create_directories(dir);
        const std::string record = game + " --headless --scene city --level level1 --car playercar01 --seed 1 --seconds 75"
                                          " --autopilot --save-dir none --record " + run + " >/dev/null 2>&1";
        if (std::system(record.c_str()) != 0) {
            std::fprintf(stderr, "could not record a run with %s\n", game.c_str());
            return 1;
        }
        std::ifstream f(run, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), {});
        scores::VerifierConfig vc;
        vc.runner = game;
        vc.workers = workers;
        // Each sender has one run pending at a time, so no more than `workers` are outstanding,
        // half of this figure.
        vc.queue = workers * 2;
        scores::VerifierPool pool(vc);
        rusage before{}, after{};
        // RUSAGE_CHILDREN covers children already waited for, which includes the server and the
        // recording; subtracting this reading takes them out.
        getrusage(RUSAGE_CHILDREN, &before);
        std::atomic<long> verified{0}, refused{0};
        const auto vEnd = Clock::now() + std::chrono::duration<double>(verifySeconds);
        std::vector<std::thread> senders;
        for (int w = 0; w < workers; ++w)
            senders.emplace_back([&] {
                // The deadline is checked only before a submission, so a run already handed in is
                // still waited for and counted.
                while (Clock::now() < vEnd) {
                    auto pending = pool.submit(bytes);
                    // The pool did not take the run: try again until the deadline, counting
                    // nothing.
                    if (!pending) continue;
                    auto v = pending->get();
                    ++(v.accepted ? verified : refused);
                }
            });
        for (auto& t : senders) t.join();
        getrusage(RUSAGE_CHILDREN, &after);
        auto cpu = [](const rusage& u) {
            return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        const long n = verified + refused;
        std::printf("verifier: %ld runs of 75 s in %.0f s with %d workers: %.1f a second, %.1f a second per core, "
                    "%.3f s of CPU each (target: a 60 s run under 0.2 s), %ld refused\n",
                    n, verifySeconds, workers, n / verifySeconds, n / verifySeconds / workers,
                    n ? (cpu(after) - cpu(before)) / n : 0.0, refused.load());
        fs::remove_all(dir);
        // One refusal is enough to fail, since every sender submits the same recorded run.
        if (refused) return 1;
    }
    return errors ? 1 : 0;
}
