// The server under load when things go wrong: killed outright, or its database restarted.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include "server/crypto.h"
#include <thread>

#include "tests/server/pg_cluster.h"
#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"
#include "tests/support/run_binary.h"

namespace {

using json = nlohmann::json;
using testsupport::ServerProcess;

// What the server has promised to keep for one player, checked later by expectAllKept().
struct Answered {
    std::string id, token, name;  // name: "" unless the server said it was set
};

// Clients that make players and name them until told to stop, keeping what the server answered
// with success. A failed or refused request is only counted.
class Load {
public:
    // The clients start at once, and client c names its players c0n0, c0n1 and so on. Every Load
    // starts these names afresh, so on a database that already has them the renaming is refused
    // and the player is kept with an empty name.
    Load(int port, int clients) {
        for (int c = 0; c < clients; ++c)
            threads_.emplace_back([this, port, c] {
                for (int i = 0; !stop_; ++i) one(port, c, i);
            });
    }
    ~Load() { finish(); }
    // May be called twice, as the destructor does, because joined threads are skipped. Clients
    // look at the flag only between players, so this waits for requests under way.
    void finish() {
        stop_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    // The clients add to this under lock_, so read it only after finish().
    std::vector<Answered> answered;
    // Atomic, so a test can read them while the clients still run.
    std::atomic<int> failures{0}, successes{0};
    std::vector<std::string> failed;  // the first few, for the message

private:
    void one(int port, int c, int i) {
        httplib::Client http("127.0.0.1", port);
        http.set_connection_timeout(10, 0);
        // Long enough for a request to wait out a database restart instead of giving up.
        http.set_read_timeout(40, 0);
        auto made = http.Post("/v1/players", "", "application/json");
        if (!made || made->status != 201) return report(made);
        json j = json::parse(made->body);
        Answered a{j["id"], j["token"], ""};
        const std::string name = std::string("c").append(std::to_string(c)).append("n").append(std::to_string(i));
        auto named = http.Put(("/v1/players/" + a.id + "/name").c_str(), {{"Authorization", "Bearer " + a.token}},
                              json{{"name", name}}.dump(), "application/json");
        // If the answer is lost, the server may or may not have set the name. It stays empty, and
        // expectAllKept() then leaves it unchecked.
        if (named && named->status == 200) a.name = name;
        else report(named);
        auto read = http.Get("/v1/boards/total?limit=10");
        if (!read || read->status != 200) report(read);
        // Counts players made, even when the naming or the board request failed.
        ++successes;
        std::lock_guard<std::mutex> hold(lock_);
        answered.push_back(a);
    }
    void report(const httplib::Result& r) {
        ++failures;
        std::lock_guard<std::mutex> hold(lock_);
        if (failed.size() < 5) failed.push_back(r ? std::to_string(r->status) + " " + r->body : httplib::to_string(r.error()));
    }
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::thread> threads_;
};

// Every player the server answered for is there with the name it said it set, and signs in.
void expectAllKept(int port, const std::vector<Answered>& answered) {
    httplib::Client http("127.0.0.1", port);
    int lost = 0;
    for (const Answered& a : answered) {
        auto kept = http.Get(("/v1/players/" + a.id).c_str());
        // The name is read before the request below changes it.
        if (!kept || kept->status != 200 || (!a.name.empty() && json::parse(kept->body)["name"] != a.name)) ++lost;
        // Only the right token can rename, so this proves the sign-in survived. The letter z and
        // 12 characters of the id make 13, within the 16 allowed.
        auto again = http.Put(("/v1/players/" + a.id + "/name").c_str(), {{"Authorization", "Bearer " + a.token}},
                              json{{"name", std::string("z").append(a.id, 0, 12)}}.dump(), "application/json");
        if (!again || again->status != 200) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << answered.size() << " answered";
}

TEST(ServerFaults, KilledAtRandomMomentsUnderLoadItLosesNothingItAnswered) {
    // All clients share the loopback address, and a limit on it would refuse most of this load.
    ServerProcess server({"--db", testsupport::tempDir("fault") + "/scores.db", "--runner", testsupport::gameBinary(),
                          "--address-rate", "0", "--no-log"});
    // A fixed seed repeats the same delays, though what a kill interrupts still varies with the
    // threads.
    std::mt19937 random(20261225);
    std::vector<Answered> all;
    for (int round = 0; round < 4; ++round) {
        Load load(server.port(), 16);
        // Between 150 and 549 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 400));
        // SIGKILL cannot be caught, so the server gets no chance to write anything out on its way
        // down.
        server.kill(SIGKILL);
        // Ends this round's clients before the restart, so none reaches the new process, and makes
        // answered readable without the lock.
        load.finish();
        server.restart();
        EXPECT_GT(load.successes, 0) << "round " << round;
        all.insert(all.end(), load.answered.begin(), load.answered.end());
    }
    // Checked once at the end, so players of the first round must have outlived all the later
    // kills.
    expectAllKept(server.port(), all);
}

TEST(ServerFaults, KilledAtRandomMomentsWhileRunsAreVerifiedItLosesNoRunItAccepted) {
    std::vector<std::string> runs;
    for (int seed = 1; seed <= 20; ++seed) runs.push_back(testsupport::recordedRun("level1", "city", seed));
    ServerProcess server({"--db", testsupport::tempDir("fault") + "/scores.db", "--runner", testsupport::gameBinary(),
                          "--address-rate", "0", "--run-rate", "0", "--workers", "4", "--no-log"
#if defined(__SANITIZE_ADDRESS__)
                          , "--verify-memory-mb", "0"
#endif
    });
    httplib::Client setup("127.0.0.1", server.port());
    json player = json::parse(setup.Post("/v1/players", "", "application/json")->body);
    const std::string auth = "Bearer " + player["token"].get<std::string>();
    std::mt19937 random(42);
    std::set<std::string> accepted;
    std::mutex lock;
    std::vector<size_t> todo;  // runs without an answer yet; one cut off by a kill is sent again
    for (size_t i = 0; i < runs.size(); ++i) todo.push_back(i);
    // Each round sends what is left, four at a time, until the server is killed under it.
    for (int round = 0; round < 40 && !todo.empty(); ++round) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        for (int c = 0; c < 4; ++c)
            clients.emplace_back([&] {
                httplib::Client http("127.0.0.1", server.port());
                http.set_read_timeout(60, 0);
                while (!stop) {
                    size_t i;
                    {
                        // Held only to take a run, not during the request, or the four clients
                        // would send one at a time.
                        std::lock_guard<std::mutex> hold(lock);
                        if (todo.empty()) return;
                        i = todo.back();
                        todo.pop_back();
                    }
                    auto r = http.Post("/v1/runs", {{"Authorization", auth}}, runs[i], "application/octet-stream");
                    std::lock_guard<std::mutex> hold(lock);
                    // A run's id is the hash of its bytes. One without any answer goes to the
                    // front while runs are taken from the back, so the others get their turn
                    // first. Any answer other than 201 drops the run without counting it.
                    if (r && r->status == 201) accepted.insert(scores::sha256Hex(runs[i]));
                    else if (!r) todo.insert(todo.begin(), i);
                }
            });
        // A sanitizer build's worker takes several times as long to re-drive a run: the kills
        // come as many times later, so some runs are answered between them.
#if defined(__SANITIZE_ADDRESS__)
        constexpr int kSlower = 8;
#else
        constexpr int kSlower = 1;
#endif
        // 200 to 799 ms, or 1.6 to about 6.4 seconds under the sanitizer.
        std::this_thread::sleep_for(std::chrono::milliseconds((200 + random() % 600) * kSlower));
        // The kill comes before stop is set, so that it hits clients still sending.
        server.kill(SIGKILL);
        stop = true;
        for (auto& t : clients) t.join();
        server.restart();
    }
    // With nothing accepted, the loop below would check nothing and pass.
    EXPECT_FALSE(accepted.empty());
    httplib::Client http("127.0.0.1", server.port());
    for (const std::string& id : accepted) {
        auto r = http.Get(("/v1/runs/" + id + "/replay").c_str());
        EXPECT_TRUE(r && r->status == 200) << "run " << id << " was accepted and then lost";
    }
}

TEST(ServerFaults, APostgresqlRestartUnderLoadIsRiddenOutWithoutRestartingTheServer) {
    auto& cluster = testsupport::sharedPgCluster();
    ServerProcess server({"--db", cluster.freshDatabase(), "--runner", testsupport::gameBinary(), "--address-rate", "0",
                          "--no-log"});
    Load load(server.port(), 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Taken while the clients run, to tell work done before the outage from work done after it.
    const int before = load.successes;
    cluster.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    cluster.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The counts and the failure texts are final only once the clients have joined.
    load.finish();
    EXPECT_GT(before, 0);
    EXPECT_GT(load.successes, before) << "the server went on after the database came back";
    // The database is new and the names differ, so no refusal is expected and even one failure
    // counts.
    EXPECT_EQ(load.failures, 0) << "a request failed instead of waiting for the database, e.g. "
                                << (load.failed.empty() ? "" : load.failed[0]) << "\nthe server said:\n"
                                << server.output();
    expectAllKept(server.port(), load.answered);
}

}  // namespace
