#include "engine/store/sqlite_store.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
// Marks a file as ours ("Hlng"), so another program's database is not taken for a store.
constexpr int kApplicationId = 0x486C6E67;

// Busy: another process holds a lock that this open cannot wait on inside SQLite (switching the
// journal mode, say); the open is tried again.
enum class Outcome { Ok, Damaged, Failed, Busy };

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
    fs::remove(path + "-shm", ec);  // rebuilt from the log on every open; holds no data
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
Outcome repairValues(sqlite3* db, const std::string& path, std::string& why) {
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
        return finish(Outcome::Damaged);
    }
    if ((rc = queryText(db, "PRAGMA application_id", text)) != SQLITE_OK) return finish(classify(db, rc, why));
    const long appId = std::strtol(text.c_str(), nullptr, 10);
    if ((rc = queryText(db, "SELECT count(*) FROM sqlite_master", text)) != SQLITE_OK)
        return finish(classify(db, rc, why));
    const bool fresh = text == "0" && appId == 0;
    if (!fresh) {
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
    if (!fresh) {
        if (text != "0") {
            Outcome o = repairValues(db, path, why);
            if (o != Outcome::Ok) return finish(o);
        }
    }

    // WAL with a full sync on every commit: one fsync per write, and a commit that returned
    // is on the disk.
    if ((rc = queryText(db, "PRAGMA journal_mode=WAL", text)) != SQLITE_OK) return finish(classify(db, rc, why));
    char* err = nullptr;
    rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, &err);
    if (rc == SQLITE_OK && fresh) {
        rc = sqlite3_exec(db,
                          "BEGIN IMMEDIATE;"
                          "PRAGMA application_id=1215065703;"
                          "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
                          "COMMIT;",
                          nullptr, nullptr, &err);
    }
    if (rc != SQLITE_OK) {
        why = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return finish((rc & 0xff) == SQLITE_BUSY ? Outcome::Busy : isDamageCode(rc) ? Outcome::Damaged : Outcome::Failed);
    }
    return Outcome::Ok;
}
static_assert(kApplicationId == 1215065703, "the CREATE above spells the id out");

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& dir, std::string& error) {
    if (dir.empty()) {
        error = "no save folder given";
        return nullptr;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        error = "cannot create the save folder " + dir + (ec ? ": " + ec.message() : ": not a folder");
        return nullptr;
    }
    std::unique_ptr<SqliteStore> s(new SqliteStore());
    s->path_ = (fs::path(dir) / kFileName).string();

    std::string why;
    auto openWaiting = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        Outcome o;
        while ((o = openChecked(s->path_, s->db_, why)) == Outcome::Busy && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return o;
    };
    Outcome o = openWaiting();
    if (o == Outcome::Damaged) {
        s->movedAside_ = moveAside(s->path_, error);
        if (s->movedAside_.empty()) return nullptr;
        log::warning("store: " + s->path_ + " is damaged (" + why + "); moved aside to " + s->movedAside_ +
                     ", starting with an empty store");
        o = openWaiting();
    }
    if (o != Outcome::Ok) {
        error = "cannot open the store " + s->path_ + ": " + why;
        return nullptr;
    }

    struct {
        sqlite3_stmt** st;
        const char* sql;
    } stmts[] = {
        {&s->get_, "SELECT value FROM kv WHERE key = ?1"},
        {&s->set_, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
        {&s->remove_, "DELETE FROM kv WHERE key = ?1"},
        {&s->removeAll_, "DELETE FROM kv"},
        {&s->all_, "SELECT key, value FROM kv ORDER BY key"},
        // IMMEDIATE: the write lock is taken (or waited for) before anything is read, so a
        // read-then-write inside is never overtaken by another process.
        {&s->begin_, "BEGIN IMMEDIATE"},
        {&s->commit_, "COMMIT"},
        {&s->rollback_, "ROLLBACK"},
    };
    for (auto& p : stmts) {
        if (sqlite3_prepare_v3(s->db_, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.st, nullptr) != SQLITE_OK) {
            error = "cannot open the store " + s->path_ + ": " + sqlite3_errmsg(s->db_);
            return nullptr;
        }
    }
    return s;
}

SqliteStore::~SqliteStore() {
    for (sqlite3_stmt* st : {get_, set_, remove_, removeAll_, all_, begin_, commit_, rollback_}) sqlite3_finalize(st);
    sqlite3_close(db_);
}

bool SqliteStore::fail(const char* what, std::string_view key) const {
    std::string msg = std::string("store: ") + what;
    if (key != "*") msg.append(" ").append(log::quote(key));
    msg.append(" in ").append(path_).append(" failed: ").append(sqlite3_errmsg(db_));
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

bool SqliteStore::get(std::string_view key, StoreValue& out) const {
    Done d{get_};
    bindKey(get_, key);
    int rc = sqlite3_step(get_);
    if (rc == SQLITE_ROW) return readValue(get_, 0, out);
    if (rc != SQLITE_DONE) fail("reading", key);
    return false;
}

bool SqliteStore::set(std::string_view key, const StoreValue& value) {
    Done d{set_};
    bindKey(set_, key);
    if (auto* i = std::get_if<int64_t>(&value)) {
        sqlite3_bind_int64(set_, 2, *i);
    } else {
        const std::string& s = std::get<std::string>(value);
        sqlite3_bind_text(set_, 2, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    return sqlite3_step(set_) == SQLITE_DONE || fail("writing", key);
}

bool SqliteStore::remove(std::string_view key) {
    Done d{remove_};
    bindKey(remove_, key);
    return sqlite3_step(remove_) == SQLITE_DONE || fail("deleting", key);
}

bool SqliteStore::removeAll() {
    Done d{removeAll_};
    return sqlite3_step(removeAll_) == SQLITE_DONE || fail("deleting", "*");
}

std::vector<std::pair<std::string, StoreValue>> SqliteStore::all() const {
    std::vector<std::pair<std::string, StoreValue>> out;
    Done d{all_};
    int rc;
    while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
        StoreValue v;
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(all_, 0));
        std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(all_, 0)));
        if (readValue(all_, 1, v)) out.emplace_back(std::move(key), std::move(v));
    }
    if (rc != SQLITE_DONE) fail("listing", "*");
    return out;
}

bool SqliteStore::begin() {
    Done d{begin_};
    return sqlite3_step(begin_) == SQLITE_DONE || fail("starting a transaction", "*");
}

bool SqliteStore::commit() {
    Done d{commit_};
    return sqlite3_step(commit_) == SQLITE_DONE || fail("committing", "*");
}

void SqliteStore::rollback() {
    Done d{rollback_};
    // After a failed statement SQLite may have rolled back already; then there is nothing to undo.
    if (sqlite3_get_autocommit(db_)) return;
    if (sqlite3_step(rollback_) != SQLITE_DONE) fail("rolling back", "*");
}

void SqliteStore::setSyncHook(std::function<void()> hook) { gSyncHook = std::move(hook); }

}  // namespace engine
