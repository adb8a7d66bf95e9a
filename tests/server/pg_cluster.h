// A throw-away PostgreSQL cluster for the server's tests: made with initdb in a temporary
// folder, run by the `postgres` user when the tests run as root (PostgreSQL refuses root),
// reached on loopback at a free port, and stopped and removed when the object goes.
#pragma once

#include <string>

namespace testsupport {

class PgCluster {
public:
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // A new empty database in the cluster, as a postgresql:// URL.
    std::string freshDatabase();
    // Stops the server (a fast shutdown: sessions are ended) and starts it again on the same port.
    void stop();
    void start();
    int port() const { return port_; }

private:
    void pgCtl(const std::string& action);
    std::string dir_, bin_;
    int port_ = 0;
    int databases_ = 0;
};

// One cluster for the whole test process, started on first use.
PgCluster& sharedPgCluster();

}  // namespace testsupport
