/*
 * Starts the score server as a child process and learns its port from what it prints. Each launch
 * forks, sends both output streams to a new file and polls that file until the listening line
 * appears or the child exits. The port found is kept, so a restart asks for the same one. Killing
 * also reaps the child and clears the pid, which makes a second kill do nothing.
 */
#include "tests/server/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

#include "tests/server/pg_cluster.h"
#include "tests/support/run_binary.h"

namespace testsupport {

std::string gameBinary() { return HEADLONG_BINARY; }
std::string failingRunner() { return HEADLONG_VERIFIER_FIXTURE; }

std::vector<std::string> flowServerArgs(const std::string& backend) {
    const std::string db = backend == "sqlite" ? tempDir("runs") + "/scores.db" : sharedPgCluster().freshDatabase();
    std::vector<std::string> a{"--db", db, "--runner", gameBinary(), "--workers", "2", "--run-rate", "0"};
#if defined(__SANITIZE_ADDRESS__)
    // Instrumented code runs slower and reserves a vast address range, so the usual limits would
    // not fit.
    a.insert(a.end(), {"--verify-memory-mb", "0", "--verify-seconds", "120"});
#endif
    return a;
}

ServerProcess::ServerProcess(std::vector<std::string> args) : args_(std::move(args)), dir_(tempDir("server")) {
    launch();
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) kill(SIGTERM);
}

void ServerProcess::launch() {
    std::vector<std::string> argv{HEADLONG_SCORES_BINARY, "--host", "127.0.0.1", "--port", std::to_string(port_)};
    argv.insert(argv.end(), args_.begin(), args_.end());
    std::vector<char*> cargv;
    // The pointers refer into argv's strings, so argv must not change before execv.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // A file per launch keeps an earlier run's listening line from matching after a restart.
    const std::string out = dir_ + "/out" + std::to_string(launches_++);
    pid_ = fork();
    if (pid_ == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1), dup2(fd, 2);
        execv(cargv[0], cargv.data());
        // Reached only if execv fails; _exit skips the parent's exit handlers and buffers copied
        // by fork.
        _exit(127);
    }
    const std::regex listening("listening on https?://[0-9.]+:([0-9]+)");
    // 3000 waits of 10 ms give about 30 seconds.
    for (int i = 0; i < 3000; ++i) {
        std::smatch m;
        const std::string text = readFile(out);
        if (std::regex_search(text, m, listening)) {
            port_ = std::stoi(m[1]);
            return;
        }
        int st = 0;
        // The child is reaped here, so the pid is cleared.
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("headlong-scores stopped at start:\n" + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("headlong-scores did not start listening:\n" + readFile(out));
}

std::string ServerProcess::output() const {
    std::string all;
    for (int i = 0; i < launches_; ++i) all += readFile(dir_ + "/out" + std::to_string(i));
    return all;
}

void ServerProcess::kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
}

void ServerProcess::restart() {
    kill(SIGKILL);
    launch();
}

}  // namespace testsupport
