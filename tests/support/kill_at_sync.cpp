/*
 * Forks one child per attempt, so that the kill never reaches the test process, and counts syncs
 * inside the child through hooks. The parent waits, tells a kill from a clean exit and passes the
 * result to the check; the first clean exit ends the loop.
 */
#include "tests/support/kill_at_sync.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/input/replay.h"
#include "engine/store/sqlite_store.h"

namespace testsupport {

int killAtEverySync(const std::function<void()>& reset, const std::function<void()>& prepare,
                    const std::function<void()>& step, const std::function<void(bool killed, int sync)>& check) {
    constexpr int kMostSyncs = 64;  // far beyond any one step; a runaway child is a failure
    for (int n = 1; n <= kMostSyncs; ++n) {
        reset();
        pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            prepare();
            // Static so that the hook can reach them without a capture.
            static int syncs, killAt;
            syncs = 0;
            killAt = n;
            auto hook = [] {
                if (++syncs == killAt) raise(SIGKILL);
            };
            // The store's syncs and those of the files written beside it (replays) alike.
            engine::SqliteStore::setSyncHook(hook);
            engine::Replay::setSyncHook(hook);
            step();
            engine::SqliteStore::setSyncHook(nullptr);
            engine::Replay::setSyncHook(nullptr);
            // Skips static destructors and exit handlers, which in this copy of the test process
            // could delete temp folders the parent still uses.
            _exit(0);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        const bool killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
        if (!killed && !(WIFEXITED(st) && WEXITSTATUS(st) == 0)) return -1;
        check(killed, n);
        // A step with 3 syncs is killed for n = 1, 2 and 3, exits cleanly at n = 4, and 3 is
        // returned.
        if (!killed) return n - 1;
    }
    return -1;
}

}  // namespace testsupport
