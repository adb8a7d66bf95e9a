// A real headlong-scores process on loopback for the server's tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class ServerProcess {
public:
    // Starts the server on a free port with `args` added and waits until it listens.
    explicit ServerProcess(std::vector<std::string> args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    // Everything it printed so far.
    std::string output() const;
    void kill(int signal);  // and waits for it
    // Starts it again with the same arguments on the same port.
    void restart();

private:
    void launch();
    std::vector<std::string> args_;
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    int launches_ = 0;
};

// A server's flags for the flow tests on `backend` ("sqlite": a new file; "postgresql": a new
// database in the shared cluster), verifying with the real game and no per-player run limit.
std::vector<std::string> flowServerArgs(const std::string& backend);

// The game binary that verifies runs, and the fixture that only fails.
std::string gameBinary();
std::string failingRunner();

}  // namespace testsupport
