/*
 * Finds an installed PostgreSQL, creates a data folder with initdb and drives the server through
 * pg_ctl. These commands go through run, which waits for the child process and turns a failure
 * into an exception carrying its log. The constructor picks the folder and port once; start and
 * freshDatabase reuse that port, so a URL handed out earlier still points at the server after a
 * restart.
 */
#include "tests/server/pg_cluster.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <pqxx/pqxx>
#include <stdexcept>
#include <vector>

#include "tests/support/run_binary.h"

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// Runs argv (as `postgres` when we are root) and throws with its log when it fails.
void run(std::vector<std::string> argv, const std::string& log) {
    if (geteuid() == 0) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
    std::vector<char*> cargv;
    // These pointers refer into argv's strings, so argv must not change from here until execv.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::fopen(log.c_str(), "a");
        if (f) dup2(fileno(f), 1), dup2(fileno(f), 2);
        execv(cargv[0], cargv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process, and the parent sees status 127 as a failure.
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // As root, four runuser words precede the command, so index 4 names the real program, such as
    // initdb.
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        throw std::runtime_error(argv[argv.size() > 4 && geteuid() == 0 ? 4 : 0] + " failed:\n" + readFile(log));
}

int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port stays 0, which makes the kernel pick an unused port; getsockname then reads it
    // back.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

std::string postgresBin() {
    std::string best;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql"))
        if (fs::exists(e.path() / "bin/initdb") && e.path().string() > best) best = e.path().string();
    if (best.empty()) throw std::runtime_error("PostgreSQL is not installed (scripts/deps.sh installs it)");
    return best + "/bin/";
}

}  // namespace

PgCluster::PgCluster() : bin_(postgresBin()) {
    dir_ = tempDir("pg");
    if (geteuid() == 0) {
        passwd* pw = getpwnam("postgres");
        if (!pw) throw std::runtime_error("no postgres user: the postgresql package makes it");
        // initdb and the server run as postgres and must be able to write here.
        for (const auto& p : {dir_}) chown(p.c_str(), pw->pw_uid, pw->pw_gid);
    }
    run({bin_ + "initdb", "-D", dir_ + "/data", "-U", "postgres", "--auth=trust", "--no-sync", "-E", "UTF8"},
        dir_ + "/initdb.log");
    port_ = freePort();
    start();
}

PgCluster::~PgCluster() {
    try {
        // Immediate mode skips the shutdown checkpoint, as the data is not needed again. A failed
        // stop is swallowed because an exception must not leave a destructor.
        run({bin_ + "pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"}, dir_ + "/pg_ctl.log");
    } catch (const std::exception&) {
    }
}

void PgCluster::start() {
    // -w waits up to 60 seconds for the server to be ready, so callers can connect on return. -k
    // keeps the Unix socket in the cluster's own folder.
    run({bin_ + "pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "60", "-o",
         std::string("-p ").append(std::to_string(port_)).append(" -c listen_addresses=127.0.0.1 -k ").append(dir_).append(
             " -c fsync=off -c max_connections=200"),
         "start"},
        dir_ + "/pg_ctl.log");
}

void PgCluster::stop() { run({bin_ + "pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "stop"}, dir_ + "/pg_ctl.log"); }

std::string PgCluster::freshDatabase() {
    const std::string base = "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/";
    const std::string name = std::string("t").append(std::to_string(++databases_));
    pqxx::connection c(base + "postgres");
    // CREATE DATABASE cannot run inside a transaction block, hence nontransaction. Names count up:
    // t1, t2 and so on.
    pqxx::nontransaction w(c);
    w.exec("CREATE DATABASE " + name);
    return base + name;
}

PgCluster& sharedPgCluster() {
    static std::unique_ptr<PgCluster> cluster = std::make_unique<PgCluster>();
    return *cluster;
}

}  // namespace testsupport
