/*
 * Starts the game as a child process with its output going to files, waits for it, and returns its
 * status and texts; small helpers handle temp folders and text files. Each run gets a folder of
 * its own from tempDir(), which also lists it for removal when the test process exits.
 */
#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

extern char** environ;

namespace testsupport {
namespace {
struct TempDirs {
    std::vector<std::string> dirs;
    ~TempDirs() {
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor, which would end the process.
        std::error_code ec;
        for (auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
};
TempDirs gTemp;
}  // namespace

RunResult runHeadlong(const std::vector<std::string>& args) { return runHeadlong(args, {}); }

RunResult runHeadlong(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    RunResult r;
    std::vector<std::string> envText(env);
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);  // the first of a name wins
    std::vector<char*> cenv;
    // Pointers are taken only once envText is complete; a later emplace_back could move the
    // strings and leave them dangling.
    for (auto& e : envText) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    // Output goes to files, so a chatty run can never fill a pipe and stall.
    std::string dir = tempDir("run");
    std::string outPath = dir + "/out", errPath = dir + "/err";
    std::vector<std::string> argv{HEADLONG_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // A read from standard input meets end of file at once instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns its error directly. The status then stays at -1, which no finished run
    // produces.
    if (rc != 0) {
        r.err = "cannot start " + argv[0];
        return r;
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A run ended by SIGKILL, signal 9, reports 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

std::string tempDir(const std::string& tag) {
    // Tests start several copies of the game from threads of their own, so the counter and the
    // list of folders to clean up are shared.
    static std::mutex lock;
    static int counter = 0;
    std::filesystem::path base;
    {
        std::lock_guard<std::mutex> hold(lock);
        base = std::filesystem::temp_directory_path() /
               ("headlong-test-" + std::to_string(getpid()) + "-" + tag + "-" + std::to_string(counter++));
        gTemp.dirs.push_back(base.string());
    }
    // Process ids are reused, so a folder of the same name may remain from a run that never
    // cleaned up.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    return base.string();
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

// Blank lines are dropped, so the size of the result counts only lines with content.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (!l.empty()) out.push_back(l);
    return out;
}

}  // namespace testsupport
