#include "engine/store/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
// Marks a file as ours ("Hlng"), so another program's database is not taken for a store.
constexpr int kApplicationId = 0x486C6E67;

// Busy: another process holds a lock that this open cannot wait on inside SQLite (switching the
// journal mode, say); the open is tried again. IoError: the disk failed to read or write or to
// lock, which says nothing about the file; the open is tried again, and the file never moved.
// Foreign: the file holds objects the store never makes (triggers, views, other tables, a table
// of another shape); its rows are read into a table of our own.
// Wedged: SQLite met a lock it could not read for about 10 s (its own retries done); tried once more.
// Unwritable: the file's header asks for a newer SQLite to write it, though file and folder can be
// written; its rows are copied into a new file that takes its place.
enum class Outcome { Ok, Damaged, Failed, Busy, IoError, Wedged, Foreign, Unwritable };

// Each store file holds a random id of its own under a key no caller can name (it starts with a
// control character), left out of every listing and every delete. The note of the commit count
// beside the file repeats it, so a log or a file that came from another store is told apart from
// one that merely lost commits.
#define HL_STORE_ID_KEY "char(31) || 'store-id'"
constexpr const char* kAddStoreId =
    "INSERT OR IGNORE INTO kv(key, value) VALUES(" HL_STORE_ID_KEY ", lower(hex(randomblob(8))));";

// The one object a store file holds, exactly as the store creates it.
constexpr const char* kTableSql = "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";

// ---- the sync points: a thin VFS over the system's that calls a hook before each sync ----
std::function<void()> gSyncHook;
constexpr const char* kVfsName = "headlong";
sqlite3_vfs* gRealVfs = nullptr;
sqlite3_vfs gVfs;
sqlite3_io_methods gIo;

struct HookedFile {
    sqlite3_file base;
    sqlite3_file* real;  // the system VFS's file, stored right after this one
};
sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<HookedFile*>(f)->real; }
#define HL_FORWARD(name, ...) return realOf(f)->pMethods->name(realOf(f), ##__VA_ARGS__)
int ioClose(sqlite3_file* f) { HL_FORWARD(xClose); }
int ioRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) { HL_FORWARD(xRead, p, n, off); }
int ioWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) { HL_FORWARD(xWrite, p, n, off); }
int ioTruncate(sqlite3_file* f, sqlite3_int64 size) { HL_FORWARD(xTruncate, size); }
int ioSync(sqlite3_file* f, int flags) {
    if (gSyncHook) gSyncHook();
    HL_FORWARD(xSync, flags);
}
int ioFileSize(sqlite3_file* f, sqlite3_int64* size) { HL_FORWARD(xFileSize, size); }
int ioLock(sqlite3_file* f, int lock) { HL_FORWARD(xLock, lock); }
int ioUnlock(sqlite3_file* f, int lock) { HL_FORWARD(xUnlock, lock); }
int ioCheckReservedLock(sqlite3_file* f, int* out) { HL_FORWARD(xCheckReservedLock, out); }
int ioFileControl(sqlite3_file* f, int op, void* arg) { HL_FORWARD(xFileControl, op, arg); }
int ioSectorSize(sqlite3_file* f) { HL_FORWARD(xSectorSize); }
int ioDeviceCharacteristics(sqlite3_file* f) { HL_FORWARD(xDeviceCharacteristics); }
int ioShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    HL_FORWARD(xShmMap, region, size, extend, p);
}
int ioShmLock(sqlite3_file* f, int offset, int n, int flags) { HL_FORWARD(xShmLock, offset, n, flags); }
void ioShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int ioShmUnmap(sqlite3_file* f, int deleteFlag) { HL_FORWARD(xShmUnmap, deleteFlag); }
int ioFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** p) { HL_FORWARD(xFetch, off, n, p); }
int ioUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { HL_FORWARD(xUnfetch, off, p); }
#undef HL_FORWARD

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* h = reinterpret_cast<HookedFile*>(f);
    h->real = reinterpret_cast<sqlite3_file*>(h + 1);
    h->real->pMethods = nullptr;
    int rc = gRealVfs->xOpen(gRealVfs, name, h->real, flags, outFlags);
    h->base.pMethods = h->real->pMethods ? &gIo : nullptr;
    return rc;
}

// The VFS every store opens with; its methods are the system's but for opening files.
const char* hookedVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        gRealVfs = sqlite3_vfs_find(nullptr);
        gVfs = *gRealVfs;
        gVfs.pNext = nullptr;
        gVfs.zName = kVfsName;
        gVfs.szOsFile = static_cast<int>(sizeof(HookedFile)) + gRealVfs->szOsFile;
        gVfs.xOpen = vfsOpen;
        gIo = sqlite3_io_methods{3,          ioClose,       ioRead,
                                 ioWrite,    ioTruncate,    ioSync,
                                 ioFileSize, ioLock,        ioUnlock,
                                 ioCheckReservedLock,       ioFileControl,
                                 ioSectorSize,              ioDeviceCharacteristics,
                                 ioShmMap,   ioShmLock,     ioShmBarrier,
                                 ioShmUnmap, ioFetch,       ioUnfetch};
        sqlite3_vfs_register(&gVfs, 0);
    });
    return kVfsName;
}
static_assert(sizeof(HookedFile) % 8 == 0, "the system's file follows ours and must stay aligned");

bool isDamageCode(int rc) {
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}
// A read, write or lock the disk refused (or a lock left in a state SQLite cannot read).
bool isIoCode(int rc) {
    rc &= 0xff;
    return rc == SQLITE_IOERR || rc == SQLITE_PROTOCOL;
}

// Runs a one-row query and hands back its first column as text; the step's result code otherwise.
int queryText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            out.clear();
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return rc;
}

Outcome classify(sqlite3* db, int rc, std::string& why) {
    why = sqlite3_errmsg(db);
    if (why.empty() || why == "not an error") why = sqlite3_errstr(rc);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return Outcome::Busy;
    if ((rc & 0xff) == SQLITE_PROTOCOL) return Outcome::Wedged;
    if (isIoCode(rc)) return Outcome::IoError;
    return isDamageCode(rc) ? Outcome::Damaged : Outcome::Failed;
}

std::string stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// A dated name beside the store file that nothing else uses.
std::string asideName(const std::string& path) {
    std::string base = path + ".damaged-" + stamp();
    std::string target = base;
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) target = base + "-" + std::to_string(n);
    return target;
}

// Renames the file (and its write-ahead log, which belongs to it) aside. Returns the new name,
// or "" with `error` set.
std::string moveAside(const std::string& path, std::string& error) {
    const std::string target = asideName(path);
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        error = "cannot move " + path + " aside: " + ec.message();
        return "";
    }
    if (fs::exists(path + "-wal", ec)) fs::rename(path + "-wal", target + "-wal", ec);
    fs::remove(path + "-shm", ec);      // rebuilt from the log on every open; holds no data
    fs::remove(path + "-commits", ec);  // the count of the file moved aside; the new one starts at 0
    return target;
}

int execBound(sqlite3* db, const char* sql, std::string_view key, const int64_t* value) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (value) sqlite3_bind_int64(st, 2, *value);
        rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc;
}

// Values of a type the store never writes (a hand edit, another program): each costs only its
// own key. A whole number written as a decimal (2.0, 2.5 -> 2) within the range of the game's
// integers is kept as an integer; anything else is dropped. The file as it was is copied aside
// first, and every key repaired or dropped is logged.
// With `rebuild`, the file is foreign: every object in it goes, and the rows of a "kv" it holds
// (table or view, any shape with a key and a value column) are read into a table of the store's
// own, in the same transaction as the value repairs.
Outcome repairValues(sqlite3* db, const std::string& path, std::string& why, bool rebuild = false) {
    const std::string copy = asideName(path);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, copy.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    const bool copied = rc == SQLITE_DONE;
    const std::string kept = copied ? "; the file as it was is kept at " + copy : "; no copy of the file could be kept";

    if ((rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) != SQLITE_OK) return classify(db, rc, why);
    std::vector<std::string> objects;  // what was dropped, for the log
    if (rebuild) {
        // Triggers first, so that nothing below runs code the file brought with it.
        std::vector<std::pair<std::string, std::string>> drop;  // type, name
        rc = sqlite3_prepare_v2(db,
                                "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                                "ORDER BY CASE type WHEN 'trigger' THEN 0 WHEN 'view' THEN 1 WHEN 'index' THEN 2 ELSE 3 END",
                                -1, &st, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            rc = SQLITE_OK;
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            drop.emplace_back(t ? t : "", n ? n : "");
        }
        sqlite3_finalize(st);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        bool haveKv = false;
        for (auto& [type, name] : drop) haveKv = haveKv || ((type == "table" || type == "view") && name == "kv");
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "CREATE TABLE kv_rebuilt(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID",
                                               nullptr, nullptr, nullptr);
        for (auto& [type, name] : drop) {
            if (rc != SQLITE_OK || type != "trigger") continue;
            rc = sqlite3_exec(db, ("DROP TRIGGER \"" + name + "\"").c_str(), nullptr, nullptr, nullptr);
        }
        // A key held twice (a table without its key) keeps its last row.
        if (rc == SQLITE_OK && haveKv)
            rc = sqlite3_exec(db, "INSERT OR REPLACE INTO kv_rebuilt(key, value) SELECT key, value FROM kv WHERE key IS NOT NULL",
                              nullptr, nullptr, nullptr);
        for (auto& [type, name] : drop) {
            if (rc != SQLITE_OK || type == "trigger" || type == "index") continue;
            std::string quoted;
            for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            rc = sqlite3_exec(db, ("DROP " + std::string(type == "view" ? "VIEW" : "TABLE") + " \"" + quoted + "\"").c_str(),
                              nullptr, nullptr, nullptr);
            objects.push_back(type + " " + log::quote(name));
        }
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "ALTER TABLE kv_rebuilt RENAME TO kv", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            // No key and value to read: the file is damaged as far as the store can tell.
            Outcome o = (rc & 0xff) == SQLITE_ERROR ? Outcome::Damaged : classify(db, rc, why);
            if (o == Outcome::Damaged) why = std::string("no usable table: ") + sqlite3_errmsg(db);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return o;
        }
    }
    struct Fix {
        std::string key, was;
        std::optional<int64_t> to;
    };
    std::vector<Fix> fixes;
    rc = sqlite3_prepare_v2(db,
                            "SELECT key, typeof(key), typeof(value), value, CAST(value AS TEXT) FROM kv "
                            "WHERE typeof(key) <> 'text' OR typeof(value) NOT IN ('integer', 'text')",
                            -1, &st, nullptr);
    int dropKeys = 0;
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        auto text = [&](int col) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            return std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, col)));
        };
        if (text(1) != "text") {
            ++dropKeys;
            continue;
        }
        Fix fix{text(0), text(2) == "blob" ? "a blob" : text(2) == "null" ? "no value" : log::quote(text(4)), std::nullopt};
        if (sqlite3_column_type(st, 3) == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(st, 3);
            if (std::isfinite(d) && std::abs(d) < 2147483648.0) fix.to = static_cast<int64_t>(std::trunc(d));
        }
        fixes.push_back(std::move(fix));
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    for (const Fix& f : fixes) {
        if (rc != SQLITE_OK) break;
        rc = f.to ? execBound(db, "UPDATE kv SET value = ?2 WHERE key = ?1", f.key, &*f.to)
                  : execBound(db, "DELETE FROM kv WHERE key = ?1", f.key, nullptr);
    }
    if (rc == SQLITE_OK && dropKeys > 0) rc = sqlite3_exec(db, "DELETE FROM kv WHERE typeof(key) <> 'text'", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Outcome o = classify(db, rc, why);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return o;
    }
    if (rebuild)
        log::warning("store: " + log::quote(path, 200) + " held objects the store does not make; its rows were kept in a " +
                     "table of the store's own" + (objects.empty() ? std::string() : " (dropped: " + [&] {
                         std::string list;
                         for (size_t i = 0; i < objects.size() && i < 5; ++i) list += (i ? ", " : "") + objects[i];
                         return list + (objects.size() > 5 ? ", ..." : "");
                     }() + ")") + kept);
    constexpr size_t kListed = 20;  // a file full of bad values gets a count, not a page per key
    for (size_t i = 0; i < fixes.size() && i < kListed; ++i) {
        const Fix& f = fixes[i];
        log::warning("store: " + log::quote(f.key) + " in " + path + " held " + f.was +
                     ", not an integer or a string; " +
                     (f.to ? "repaired to " + std::to_string(*f.to) : std::string("dropped")) + kept);
    }
    if (fixes.size() > kListed)
        log::warning("store: " + std::to_string(fixes.size() - kListed) + " more values like these in " + path + kept);
    if (dropKeys > 0)
        log::warning("store: " + std::to_string(dropKeys) + " entries whose key is not text dropped from " + path + kept);
    return Outcome::Ok;
}

// Byte 18 of the header is the version of SQLite's format needed to write the file: above 2 no
// SQLite we know writes it, though it reads it (byte 19, above 2, would stop the read as well).
bool writeVersionTooNew(const std::string& path) {
    unsigned char header[20] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
    return read && header[18] > 2 && header[19] <= 2;
}

// Fsyncs a folder, so a rename in it survives a power cut.
void syncFolder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A store whose header forbids writing it: every readable row of its table goes into a new file
// of the store's own (one transaction, the commit count carried over), which is renamed over it
// once whole, so a kill at any moment leaves the old file or the new one. The file as it was is
// kept aside first. Copies of the game that meet the file at once take turns on a lock of it;
// one that finds it already replaced answers Busy, and the new file is opened.
Outcome rebuildUnwritable(const std::string& path, std::string& why, std::string& aside) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot open it to rebuild it: ") + std::strerror(errno);
        return Outcome::Failed;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }  // drops the lock too
    } closer{fd};
    struct stat held {}, now {};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0) {
        why = std::string("cannot lock it to rebuild it: ") + std::strerror(errno);
        return Outcome::Failed;
    }
    if (::stat(path.c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev) return Outcome::Busy;

    const std::string fresh = path + ".rebuilding";  // only ever written under the lock
    std::error_code ec;
    fs::remove(fresh, ec);
    fs::remove(fresh + "-journal", ec);
    sqlite3* db = nullptr;
    // CREATE for the file attached below, which takes this connection's flags.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, hookedVfs());
    std::string count, rows;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, SqliteStore::kBusyTimeoutMs);
        rc = queryText(db, "PRAGMA main.user_version", count);
    }
    aside = asideName(path);
    if (rc == SQLITE_OK) rc = execBound(db, "VACUUM INTO ?1", aside, nullptr);
    if (rc == SQLITE_OK) rc = execBound(db, "ATTACH ?1 AS fresh", fresh, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db,
                          ("BEGIN IMMEDIATE; PRAGMA fresh.application_id=" + std::to_string(kApplicationId) +
                           "; PRAGMA fresh.user_version=" + std::to_string(std::strtoll(count.c_str(), nullptr, 10)) + ";" +
                           std::string(kTableSql).replace(13, 0, "fresh.") +
                           "; INSERT OR REPLACE INTO fresh.kv(key, value) SELECT key, value FROM main.kv WHERE key IS NOT NULL;"
                           "COMMIT")
                              .c_str(),
                          nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = queryText(db, "SELECT count(*) FROM fresh.kv", rows);
    if (rc != SQLITE_OK) {
        why = std::string("rebuilding it failed: ") + sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);  // the last connection: folds the log into the file and deletes it
    if (rc == SQLITE_OK && fs::exists(path + "-wal", ec)) {
        why = "its log could not be folded into it (another copy of the game has it open)";
        rc = SQLITE_BUSY;
    }
    if (rc == SQLITE_OK) {
        fs::rename(fresh, path, ec);
        if (ec) why = "cannot put the rebuilt file in its place: " + ec.message();
    }
    if (rc != SQLITE_OK || ec) {
        fs::remove(fresh, ec);
        return Outcome::Failed;
    }
    syncFolder(fs::path(path).parent_path().string());
    fs::remove(path + "-shm", ec);
    log::warning("store: " + log::quote(path, 200) + " could be read but not written (its header asks for a newer " +
                 "format to write it); its " + rows + " values were copied into a new file of the store's own, and " +
                 "the file as it was is kept at " + log::quote(aside, 200));
    return Outcome::Ok;
}

// Opens and checks the file; a fresh (empty) file gets the table. The connection is kept open
// only on Ok.
Outcome openChecked(const std::string& path, sqlite3*& db, std::string& why) {
    db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, hookedVfs());
    auto finish = [&](Outcome o) {
        if (o != Outcome::Ok) {
            sqlite3_close(db);
            db = nullptr;
        }
        return o;
    };
    if (rc != SQLITE_OK) return finish(db ? classify(db, rc, why) : Outcome::Failed);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, SqliteStore::kBusyTimeoutMs);  // another process of the game may be mid-write

    // Check before writing anything, so a foreign file is moved aside untouched. The checks
    // read one snapshot, so another process creating the store meanwhile is seen whole or not.
    std::string text;
    if ((rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK) return finish(classify(db, rc, why));
    // The full check: the quick one passes keys out of order, which lookups then miss.
    if ((rc = queryText(db, "PRAGMA integrity_check", text)) != SQLITE_OK) return finish(classify(db, rc, why));
    if (text != "ok") {
        why = "integrity check: " + text;
        // A page the disk would not hand over is an I/O error, not damage; a page that came back
        // unreadable (error code 11) is damage.
        const size_t at = text.find("unable to get the page. error code=");
        if (at != std::string::npos && text.compare(at + 35, 3, "11 ") != 0 && text.compare(at + 35, 2, "11") != 0)
            return finish(Outcome::IoError);
        return finish(Outcome::Damaged);
    }
    if ((rc = queryText(db, "PRAGMA application_id", text)) != SQLITE_OK) return finish(classify(db, rc, why));
    const long appId = std::strtol(text.c_str(), nullptr, 10);
    if ((rc = queryText(db, "SELECT count(*) FROM sqlite_master", text)) != SQLITE_OK)
        return finish(classify(db, rc, why));
    const bool fresh = text == "0" && appId == 0;
    bool foreign = false;
    if (!fresh && appId == kApplicationId) {
        // Exactly the one table, as the store makes it: anything more could run code on our writes.
        std::string shape;
        if ((rc = queryText(db, "SELECT group_concat(type || ' ' || name || ' ' || coalesce(sql, ''), ';') FROM sqlite_master",
                            shape)) != SQLITE_OK)
            return finish(classify(db, rc, why));
        foreign = shape != std::string("table kv ") + kTableSql;
    }
    if (!fresh && !foreign) {
        if (appId != kApplicationId) {
            why = "not a store file";
            return finish(Outcome::Damaged);
        }
        rc = queryText(db,
                       "SELECT count(*) FROM kv WHERE typeof(key) <> 'text' OR "
                       "typeof(value) NOT IN ('integer', 'text')",
                       text);
        if (rc != SQLITE_OK) {
            why = std::string("no usable table: ") + sqlite3_errmsg(db);
            return finish(isDamageCode(rc) || (rc & 0xff) == SQLITE_ERROR ? Outcome::Damaged : classify(db, rc, why));
        }
    }
    if ((rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK) return finish(classify(db, rc, why));
    // A file, a folder or a log beside it that can only be read would fail every write later.
    if (sqlite3_db_readonly(db, "main") == 1) {
        if (!fresh && writeVersionTooNew(path) && ::access(path.c_str(), W_OK) == 0 &&
            ::access(fs::path(path).parent_path().c_str(), W_OK) == 0)
            return finish(Outcome::Unwritable);
        why = "the file can only be read";
        return finish(Outcome::Failed);
    }
    if (!fresh && (foreign || text != "0")) {
        Outcome o = repairValues(db, path, why, foreign);
        if (o != Outcome::Ok) return finish(o);
    }

    // WAL with a full sync on every commit: one fsync per write, and a commit that returned
    // is on the disk.
    if ((rc = queryText(db, "PRAGMA journal_mode=WAL", text)) != SQLITE_OK) return finish(classify(db, rc, why));
    char* err = nullptr;
    rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, &err);
    if (rc == SQLITE_OK && fresh) {
        rc = sqlite3_exec(db,
                          (std::string("BEGIN IMMEDIATE;"
                                       "PRAGMA application_id=1215065703;") +
                           "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;" + kAddStoreId +
                           "COMMIT;")
                              .c_str(),
                          nullptr, nullptr, &err);
        static_assert(sizeof(kTableSql) > 0, "the schema check compares against the same table");
    } else if (rc == SQLITE_OK) {
        // One write now, so a store that cannot be written (a log that is a folder, a full disk)
        // is found at the start and not at the first clear.
        // Rewriting the commit count as it stands changes nothing, yet writes the header; a store
        // from before the ids gets its id here.
        std::string count;
        rc = queryText(db, "PRAGMA user_version", count);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, ("BEGIN IMMEDIATE; PRAGMA user_version=" + std::to_string(std::strtoll(count.c_str(), nullptr, 10)) +
                                   ";" + kAddStoreId + "COMMIT;").c_str(),
                              nullptr, nullptr, &err);
    }
    if (rc != SQLITE_OK) {
        why = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return finish((rc & 0xff) == SQLITE_BUSY ? Outcome::Busy
                      : (rc & 0xff) == SQLITE_PROTOCOL ? Outcome::Wedged
                      : isIoCode(rc)            ? Outcome::IoError
                      : isDamageCode(rc)        ? Outcome::Damaged
                                                : Outcome::Failed);
    }
    return Outcome::Ok;
}
static_assert(kApplicationId == 1215065703, "the CREATE above spells the id out");

}  // namespace

namespace {
// How often an open that meets an I/O error is tried before the store is given up.
constexpr int kIoAttempts = 3;

// Opens the file, waiting out another process's lock and trying again after a read or lock error:
// `ioAttempts` times in all, and a wedged lock (which has cost SQLite's 10 s already) twice at most.
Outcome openRetrying(const std::string& path, sqlite3*& db, std::string& why, int ioAttempts = kIoAttempts) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SqliteStore::kBusyTimeoutMs);
    int ioErrors = 0;
    for (;;) {
        Outcome o = openChecked(path, db, why);
        if (o == Outcome::Wedged) {
            if (ioErrors == 0 && ioAttempts > 1) ioErrors = ioAttempts - 2;  // one more try
            o = Outcome::IoError;
        }
        if (o == Outcome::Busy && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else if (o == Outcome::IoError && ++ioErrors < ioAttempts) {
            log::warning("store: reading " + log::quote(path, 200) + " failed (" + why + "); trying again");
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * ioErrors));
        } else {
            if (o == Outcome::IoError) why += " (tried again, in vain; the file is left as it is)";
            if (o == Outcome::Busy) why += " (another process held the store for " +
                                           std::to_string(SqliteStore::kBusyTimeoutMs / 1000) + " s)";
            return o;
        }
    }
}
}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& dir, std::string& error) {
    if (dir.empty()) {
        error = "no save folder given";
        return nullptr;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        error = "cannot create the save folder " + log::quote(dir, 200) + (ec ? ": " + ec.message() : ": not a folder");
        return nullptr;
    }
    std::unique_ptr<SqliteStore> s(new SqliteStore());
    s->path_ = (fs::path(dir) / kFileName).string();

    std::string why;
    Outcome o = openRetrying(s->path_, s->db_, why);
    if (o == Outcome::Damaged) {
        s->movedAside_ = moveAside(s->path_, error);
        if (s->movedAside_.empty()) return nullptr;
        log::warning("store: " + log::quote(s->path_, 200) + " is damaged (" + log::escape(why) + "); moved aside to " +
                     log::quote(s->movedAside_, 200) + ", starting with an empty store");
        o = openRetrying(s->path_, s->db_, why);
    }
    for (int turns = 0; o == Outcome::Unwritable && turns < 3; ++turns) {
        // Busy: another copy of the game rebuilt it meanwhile; the new file is opened.
        const Outcome rebuilt = rebuildUnwritable(s->path_, why, s->movedAside_);
        o = rebuilt == Outcome::Ok || rebuilt == Outcome::Busy ? openRetrying(s->path_, s->db_, why) : rebuilt;
    }
    if (o == Outcome::Unwritable) why = "the file can only be read";
    if (o != Outcome::Ok || !s->prepare(why)) {
        error = "cannot open the store " + log::quote(s->path_, 200) + ": " + log::escape(why);
        return nullptr;
    }
    s->checkCommits();
    return s;
}

bool SqliteStore::prepare(std::string& why) {
    struct {
        sqlite3_stmt** st;
        const char* sql;
    } stmts[] = {
        {&get_, "SELECT value FROM kv WHERE key = ?1"},
        {&set_, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&remove_, "DELETE FROM kv WHERE key = ?1"},
        {&removeAll_, "DELETE FROM kv WHERE key <> " HL_STORE_ID_KEY},
        {&all_, "SELECT key, value FROM kv WHERE key <> " HL_STORE_ID_KEY " ORDER BY key"},
        // IMMEDIATE: the write lock is taken (or waited for) before anything is read, so a
        // read-then-write inside is never overtaken by another process.
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
        {&version_, "PRAGMA user_version"},
    };
    for (auto& p : stmts) {
        if (sqlite3_prepare_v3(db_, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.st, nullptr) != SQLITE_OK) {
            why = sqlite3_errmsg(db_);
            return false;
        }
    }
    return true;
}

void SqliteStore::closeDb() const {
    for (sqlite3_stmt** st : {&get_, &set_, &remove_, &removeAll_, &all_, &begin_, &commit_, &rollback_, &version_}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

// After a read, write or lock error the connection may be left wedged (SQLite retries a lock it
// cannot read for seconds on every later statement): it is closed and the store opened again,
// once. When that fails too, the store is given up for the rest of the run, with one message.
bool SqliteStore::recover(int rc) const {
    // A lock held past the whole wait is given the same one reopen: it may be this connection's.
    if (gaveUp_ || !(isIoCode(rc) || (rc & 0xff) == SQLITE_BUSY)) return false;
    const std::string was = sqlite3_errmsg(db_);
    closeDb();
    std::string why;
    if (!reopened_) {
        reopened_ = true;
        auto* self = const_cast<SqliteStore*>(this);
        if (openRetrying(path_, self->db_, why, 1) == Outcome::Ok && self->prepare(why)) {
            log::warning("store: " + log::quote(path_, 200) + " failed (" + was + "); opened it again");
            return true;
        }
        closeDb();
    } else {
        why = was;
    }
    gaveUp_ = true;
    log::error("store: " + log::quote(path_, 200) + " cannot be used any more (" + why +
               "); progress from now on is not saved");
    return false;
}

SqliteStore::~SqliteStore() {
    closeDb();
    if (commitsFd_ >= 0) ::close(commitsFd_);
}

bool SqliteStore::fail(const char* what, std::string_view key) const {
    std::string msg = std::string("store: ") + what;
    if (key != "*") msg.append(" ").append(log::quote(key));
    msg.append(" in ").append(log::quote(path_, 200)).append(" failed: ").append(db_ ? sqlite3_errmsg(db_) : "the store was given up");
    log::error(msg);
    return false;
}

namespace {
void bindKey(sqlite3_stmt* st, std::string_view key) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}
// Resets the statement after use so it holds no read lock and no bound pointer.
struct Done {
    sqlite3_stmt* st;
    ~Done() {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};
bool readValue(sqlite3_stmt* st, int col, StoreValue& out) {
    switch (sqlite3_column_type(st, col)) {
        case SQLITE_INTEGER: out = static_cast<int64_t>(sqlite3_column_int64(st, col)); return true;
        case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            out = std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, col)));
            return true;
        }
        default: return false;
    }
}
}  // namespace

bool SqliteStore::hasKey(std::string_view key) const {
    StoreValue v;
    return get(key, v);
}

// Runs one statement; after an I/O error outside a transaction, once more on a reopened store.
// Inside a transaction a reopen would lose the writes before it, so the error stands (the caller
// rolls back). `st` names the member, as a reopen replaces the statements.
template <typename Body>
int SqliteStore::attempt(sqlite3_stmt* SqliteStore::*st, Body&& body) const {
    if (gaveUp_ || !db_) return SQLITE_IOERR;
    const bool outside = sqlite3_get_autocommit(db_) != 0;
    int rc;
    {
        Done d{this->*st};
        rc = body(this->*st);
    }
    if (rc == SQLITE_ROW || rc == SQLITE_DONE || !outside || !recover(rc)) return rc;
    Done d{this->*st};
    return body(this->*st);
}

bool SqliteStore::get(std::string_view key, StoreValue& out) const {
    bool found = false;
    const int rc = attempt(&SqliteStore::get_, [&](sqlite3_stmt* st) {
        bindKey(st, key);
        int r = sqlite3_step(st);
        found = r == SQLITE_ROW && readValue(st, 0, out);
        return r;
    });
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail("reading", key);
    return found;
}

// A write outside a transaction is a transaction of its own, so it is counted like any other.
template <typename Op>
bool SqliteStore::alone(Op&& op) {
    if (gaveUp_ || !db_ || !sqlite3_get_autocommit(db_)) return op();
    if (!begin()) return false;
    if (!op()) {
        rollback();
        return false;
    }
    return commit();
}

bool SqliteStore::set(std::string_view key, const StoreValue& value) {
    return alone([&] { return setInside(key, value); });
}

bool SqliteStore::setInside(std::string_view key, const StoreValue& value) {
    return attempt(&SqliteStore::set_,
                   [&](sqlite3_stmt* st) {
                       bindKey(st, key);
                       if (auto* i = std::get_if<int64_t>(&value)) {
                           sqlite3_bind_int64(st, 2, *i);
                       } else {
                           const std::string& s = std::get<std::string>(value);
                           sqlite3_bind_text(st, 2, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
                       }
                       return sqlite3_step(st);
                   }) == SQLITE_DONE ||
           fail("writing", key);
}

bool SqliteStore::remove(std::string_view key) {
    return alone([&] {
        return attempt(&SqliteStore::remove_,
                       [&](sqlite3_stmt* st) {
                           bindKey(st, key);
                           return sqlite3_step(st);
                       }) == SQLITE_DONE ||
               fail("deleting", key);
    });
}

bool SqliteStore::removeAll() {
    return alone([&] {
        return attempt(&SqliteStore::removeAll_, [](sqlite3_stmt* st) { return sqlite3_step(st); }) == SQLITE_DONE ||
               fail("deleting", "*");
    });
}

std::vector<std::pair<std::string, StoreValue>> SqliteStore::all() const {
    std::vector<std::pair<std::string, StoreValue>> out;
    const int rc = attempt(&SqliteStore::all_, [&](sqlite3_stmt* st) {
        out.clear();
        int r;
        while ((r = sqlite3_step(st)) == SQLITE_ROW) {
            StoreValue v;
            const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            if (readValue(st, 1, v)) out.emplace_back(std::move(key), std::move(v));
        }
        return r;
    });
    if (rc != SQLITE_DONE) fail("listing", "*");
    return out;
}

bool SqliteStore::begin() {
    return attempt(&SqliteStore::begin_, [](sqlite3_stmt* st) { return sqlite3_step(st); }) == SQLITE_DONE ||
           fail("starting a transaction", "*");
}

// Each commit counts itself in the file's header (its user version), and the count is noted beside
// the file once the commit is on the disk. The note is never ahead of what was kept (it is written
// after the sync), so an open that finds the file behind it knows commits were lost since.
bool SqliteStore::commit() {
    int64_t count = -1;
    if (db_ && version_ && !sqlite3_get_autocommit(db_)) {
        {
            Done d{version_};
            if (sqlite3_step(version_) == SQLITE_ROW) count = sqlite3_column_int64(version_, 0) + 1;
        }
        if (count > INT32_MAX) count = 1;
        if (count > 0) {
            char sql[48];
            std::snprintf(sql, sizeof sql, "PRAGMA user_version=%lld", static_cast<long long>(count));
            sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        }
    }
    const bool ok = attempt(&SqliteStore::commit_, [](sqlite3_stmt* st) { return sqlite3_step(st); }) == SQLITE_DONE;
    if (ok && count > 0) noteCommits(count);
    return ok || fail("committing", "*");
}

std::string SqliteStore::commitsPath() const { return path_ + "-commits"; }

void SqliteStore::noteCommits(int64_t count) const {
    // One write of a fixed width at the start of the note, so copies of the game writing it at
    // once never leave a mixture. Not synced: a note lost to a power cut only hides a loss.
    if (commitsFd_ < 0) return;
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%20lld %-16.16s\n", static_cast<long long>(count), storeId_.c_str());
    if (::pwrite(commitsFd_, text, static_cast<size_t>(n), 0) != n) return;  // a hint only: never fails a write
}

void SqliteStore::checkCommits() const {
    if (commitsFd_ < 0) commitsFd_ = ::open(commitsPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    std::string text, noted, why;
    if (queryText(db_, "PRAGMA user_version", text) != SQLITE_OK) return;
    const int64_t inFile = std::strtoll(text.c_str(), nullptr, 10);
    if (queryText(db_, "SELECT value FROM kv WHERE key = " HL_STORE_ID_KEY, storeId_) != SQLITE_OK) storeId_.clear();
    if (files::readRegular(commitsPath(), noted, why, 64) == files::Read::Ok && !noted.empty()) {
        char* rest = nullptr;
        const int64_t made = std::strtoll(noted.c_str(), &rest, 10);
        std::string notedId(rest);
        while (!notedId.empty() && (notedId.back() == '\n' || notedId.back() == ' ')) notedId.pop_back();
        notedId.erase(0, notedId.find_first_not_of(' '));
        if (!notedId.empty() && notedId != storeId_) {
            // The commits since the last checkpoint are another store's, laid over this one.
            log::warning("store: " + log::quote(path_, 200) + " is not the store last written here: its -wal, or the " +
                         "file itself, came from another store (" + std::to_string(made) + " commits were made here; " +
                         "it holds " + std::to_string(inFile) + "), so the last commits made here are gone or replaced");
            noteCommits(inFile);
            return;
        }
        if (made == inFile) return;
        if (made > inFile)
            log::warning("store: " + log::quote(path_, 200) + " holds " + std::to_string(inFile) + " commits, but " +
                         std::to_string(made) + " were made: the last " + std::to_string(made - inFile) +
                         " are gone (its -wal was deleted, cut or replaced, or an older copy of the file was put back)");
    }
    noteCommits(inFile);
}

void SqliteStore::rollback() {
    // After a failed statement SQLite may have rolled back already; then there is nothing to undo.
    if (!db_ || sqlite3_get_autocommit(db_)) return;
    Done d{rollback_};
    if (sqlite3_step(rollback_) != SQLITE_DONE) fail("rolling back", "*");
}

void SqliteStore::setSyncHook(std::function<void()> hook) { gSyncHook = std::move(hook); }

}  // namespace engine
