// headlong-scores: the scores server. Accepts cleared runs only after driving them again with
// the game's own headless runner, and serves the boards made from them.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "server/api.h"
#include "server/storage.h"
#include "server/verifier.h"

namespace fs = std::filesystem;

namespace {

// The game binary beside this one, as the build and an install lay them out.
std::string runnerBesideUs() {
    std::error_code ec;
    // The link gives the path of the running binary, so the result does not depend on the working
    // directory: /opt/bin/headlong-scores leads to /opt/bin/headlong.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("headlong") : (self.parent_path() / "headlong").string();
}

}  // namespace

// Sets things up in order of dependence: options, storage, verifier pool, server. Locals die in
// reverse, so the server goes before the pool and the storage its routes use. Settings refused
// after parsing return 2, a database or port that cannot be opened returns 1, and a stopped server
// returns 0.
int main(int argc, char** argv) {
    std::string host = "127.0.0.1", db = "headlong-scores.db", cert, key;
    int port = 8787, threads = 64;
    scores::VerifierConfig verifier;
    verifier.runner = runnerBesideUs();
    // hardware_concurrency() may return 0 when the count is unknown.
    verifier.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Minus one means not given, since 0 is a valid queue length; the default is worked out after
    // parsing, when the number of workers is known.
    verifier.queue = -1;
#if defined(__SANITIZE_ADDRESS__)
    verifier.memoryMb = 0;  // the sanitizer's shadow memory needs more address space than any sane limit
#endif
    scores::ApiConfig api;
    api.corsOrigins = {"https://localhost:8443"};
    // Kept apart from the default, so that origins given on the command line replace it rather
    // than add to it.
    std::vector<std::string> origins;

    CLI::App cli{"The Headlong scores server.", "headlong-scores"};
    cli.add_option("--host", host, "address to listen on (default 127.0.0.1)");
    cli.add_option("--port", port, "port to listen on, 0 = any free one (default 8787)")->check(CLI::Range(0, 65535));
    cli.add_option("--db", db, "a SQLite file (default headlong-scores.db) or postgresql://USER@HOST:PORT/DB");
    cli.add_option("--runner", verifier.runner, "the game binary that drives runs again (default: the one beside this)");
    cli.add_option("--runner-arg", verifier.extraArgs, "an argument put before the runner's own (repeatable)");
    cli.add_option("--workers", verifier.workers, "runs verified at once (default: one per core)")->check(CLI::Range(1, 1024));
    cli.add_option("--queue", verifier.queue, "runs that may wait for a worker (default 4 per worker)")->check(CLI::Range(0, 100000));
    cli.add_option("--verify-seconds", verifier.seconds, "time limit of one verification (default 10)")->check(CLI::Range(0.1, 3600.0));
    cli.add_option("--verify-memory-mb", verifier.memoryMb, "memory limit of one verification, 0 = none (default 1024)")
        ->check(CLI::Range(0, 1 << 20));
    cli.add_option("--threads", threads, "requests handled at once (default 64)")->check(CLI::Range(4, 4096));
    cli.add_option("--cors-origin", origins, "an origin whose pages may call the API (repeatable; * = any)");
    cli.add_option("--address-rate", api.addressRate, "requests a second allowed per address, 0 = no limit (default 50)")
        ->check(CLI::Range(0.0, 1e9));
    // A CLI11 check returns an empty string to accept a value and an error text to refuse it.
    cli.add_option("--trusted-proxy", api.trustedProxies,
                   "the address of a proxy in front, whose X-Forwarded-For names the client (repeatable)")
        ->check([](const std::string& a) { return scores::isAddress(a) ? std::string() : "not an IP address: " + a; });
    cli.add_option("--run-rate", api.runRate, "runs a second allowed per player, 0 = no limit (default 0.5)")
        ->check(CLI::Range(0.0, 1e9));
    cli.add_option("--cert", cert, "TLS certificate (PEM); with --key, the server speaks HTTPS");
    cli.add_option("--key", key, "TLS private key (PEM)");
    // The leading ! makes the flag store false, so --no-log turns api.log off.
    cli.add_flag("!--no-log", api.log, "no line per request");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (!origins.empty()) api.corsOrigins = origins;
    // Bursts: four seconds' worth of requests, a minute's worth of runs (an outbox that was offline).
    api.addressBurst = std::max(1.0, 4 * api.addressRate);
    // At least 1, because a RateLimiter bucket must hold a whole token to let anything through: a
    // rate of 0.01 would give only 0.6.
    api.runBurst = std::max(1.0, 60 * api.runRate);
    if (verifier.queue < 0) verifier.queue = 4 * verifier.workers;
    if (cert.empty() != key.empty()) {
        std::fprintf(stderr, "headlong-scores: --cert and --key go together\n");
        return 2;
    }
    if (access(verifier.runner.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "headlong-scores: --runner: %s is not a program this server can run\n", verifier.runner.c_str());
        return 2;
    }

    // SIGINT and SIGTERM stop the server cleanly; they are taken by one thread of our own.
    sigset_t stopSignals;
    // Blocked before the pool and the server's threads exist, because threads inherit the mask: a
    // thread with these signals open could take one and end the process before sigwait() sees it.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection the client has closed then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<scores::Storage> storage;
    try {
        storage = scores::openStorage(db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "headlong-scores: --db: %s\n", e.what());
        return 1;
    }
    scores::VerifierPool pool(verifier);

    std::unique_ptr<httplib::Server> server;
    if (!cert.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        if (!tls->is_valid()) {
            std::fprintf(stderr, "headlong-scores: cannot use the certificate %s with the key %s\n", cert.c_str(), key.c_str());
            return 2;
        }
        server = std::move(tls);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    scores::installApi(*server, *storage, pool, api);

    // Binding apart from listening makes the port known for the line printed below, also when port
    // 0 left the choice to the system.
    const int bound = port == 0 ? server->bind_to_any_port(host) : (server->bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
        std::fprintf(stderr, "headlong-scores: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    // Started only after the checks that return early, since destroying a thread that is still
    // joinable terminates the process.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server->stop();
    });
    std::printf("headlong-scores: listening on %s://%s:%d, database %s, %d workers\n", cert.empty() ? "http" : "https",
                host.c_str(), bound, db.rfind("postgres", 0) == 0 ? "postgresql" : db.c_str(), verifier.workers);
    std::fflush(stdout);
    server->listen_after_bind();
    // Stopped by a signal, or the listener failed: either way the waiting thread is let go.
    kill(getpid(), SIGTERM);
    // After a signal the stopper has already left sigwait(), so the extra SIGTERM just stays
    // pending, still blocked; after a failed listen it is what wakes the stopper.
    stopper.join();
    std::printf("headlong-scores: stopped\n");
    return 0;
}
