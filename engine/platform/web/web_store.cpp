/*
 * Puts thin wrappers in place of SQLite's write, pwrite, pwrite64, unlink and ftruncate calls,
 * each raising one shared dirty flag before it passes the call on. syncStoreIfWritten polls that
 * flag, so however many writes came since the last poll, the page's script is asked for one copy.
 */
#if defined(__EMSCRIPTEN__)
#include "engine/platform/web/web_store.h"

#include <emscripten.h>
#include <sqlite3.h>
#include <sys/types.h>

#include "engine/core/log.h"

namespace engine::web {
namespace {
bool gDirty = false;

// SQLite's own calls for writing, taken over by name; ours note the write and pass it on.
// Removing a rollback journal is how a commit ends, so it counts as a write too.
using Write = ssize_t (*)(int, const void*, size_t);
using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
using Unlink = int (*)(const char*);
using Truncate = int (*)(int, off_t);
Write gWrite = nullptr;
Pwrite gPwrite = nullptr;
Pwrite gPwrite64 = nullptr;
Unlink gUnlink = nullptr;
Truncate gTruncate = nullptr;

ssize_t noteWrite(int fd, const void* p, size_t n) { gDirty = true; return gWrite(fd, p, n); }
ssize_t notePwrite(int fd, const void* p, size_t n, off_t at) { gDirty = true; return gPwrite(fd, p, n, at); }
ssize_t notePwrite64(int fd, const void* p, size_t n, off_t at) { gDirty = true; return gPwrite64(fd, p, n, at); }
int noteUnlink(const char* path) { gDirty = true; return gUnlink(path); }
int noteTruncate(int fd, off_t size) { gDirty = true; return gTruncate(fd, size); }

// Saves SQLite's current function before installing ours, since the wrapper calls through
// `original` as soon as it is in place.
template <typename F>
bool take(sqlite3_vfs* vfs, const char* name, F& original, F ours) {
    auto* was = reinterpret_cast<F>(vfs->xGetSystemCall(vfs, name));
    if (!was) return false;  // not a call this build makes
    original = was;
    return vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(ours)) == SQLITE_OK;
}
}  // namespace

void watchStoreWrites() {
    sqlite3_initialize();
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    bool ok = vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall;
    // A second call finds gWrite set and skips the swap: taking a wrapper as the original would
    // make it call itself without end. One of the three write calls is enough, but unlink and
    // ftruncate must both be taken.
    if (ok && !gWrite) {
        bool any = take(vfs, "write", gWrite, &noteWrite);
        any |= take(vfs, "pwrite", gPwrite, &notePwrite);
        any |= take(vfs, "pwrite64", gPwrite64, &notePwrite64);
        ok = any && take(vfs, "unlink", gUnlink, &noteUnlink) && take(vfs, "ftruncate", gTruncate, &noteTruncate);
    }
    if (!ok) log::error("store: cannot watch the store's writes; progress may not reach the browser's storage");
}

void noteWritten() { gDirty = true; }

void syncStoreIfWritten() {
    if (!gDirty) return;
    // Cleared before the copy is requested, so a write noted after this point leads to another
    // copy.
    gDirty = false;
    EM_ASM({ if (Module.headlongSyncStore) Module.headlongSyncStore(); });
}

}  // namespace engine::web
#endif
