#include "engine/store/sqlite_store.h"

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
// Marks a file as ours ("Hlng"), so another program's database is not taken for a store.
constexpr int kApplicationId = 0x486C6E67;

enum class Outcome { Ok, Damaged, Failed };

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
    return isDamageCode(rc) ? Outcome::Damaged : Outcome::Failed;
}

// Opens and checks the file; a fresh (empty) file gets the table. The connection is kept open
// only on Ok.
Outcome openChecked(const std::string& path, sqlite3*& db, std::string& why) {
    db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto finish = [&](Outcome o) {
        if (o != Outcome::Ok) {
            sqlite3_close(db);
            db = nullptr;
        }
        return o;
    };
    if (rc != SQLITE_OK) return finish(db ? classify(db, rc, why) : Outcome::Failed);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);  // another process of the game may be mid-write

    // Check before writing anything, so a foreign file is moved aside untouched.
    std::string text;
    if ((rc = queryText(db, "PRAGMA quick_check", text)) != SQLITE_OK) return finish(classify(db, rc, why));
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
            return finish(isDamageCode(rc) || (rc & 0xff) == SQLITE_ERROR ? Outcome::Damaged : Outcome::Failed);
        }
        if (text != "0") {
            why = text + " entries of an unknown type";
            return finish(Outcome::Damaged);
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
        return finish(isDamageCode(rc) ? Outcome::Damaged : Outcome::Failed);
    }
    return Outcome::Ok;
}
static_assert(kApplicationId == 1215065703, "the CREATE above spells the id out");

std::string stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Renames the file (and its write-ahead log, which belongs to it) to a dated name nothing
// else uses. Returns the new name, or "" with `error` set.
std::string moveAside(const std::string& path, std::string& error) {
    std::string base = path + ".damaged-" + stamp();
    std::string target = base;
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n)
        target = base + "-" + std::to_string(n);
    fs::rename(path, target, ec);
    if (ec) {
        error = "cannot move " + path + " aside: " + ec.message();
        return "";
    }
    if (fs::exists(path + "-wal", ec)) fs::rename(path + "-wal", target + "-wal", ec);
    fs::remove(path + "-shm", ec);  // rebuilt from the log on every open; holds no data
    return target;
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
        error = "cannot create the save folder " + dir + (ec ? ": " + ec.message() : ": not a folder");
        return nullptr;
    }
    std::unique_ptr<SqliteStore> s(new SqliteStore());
    s->path_ = (fs::path(dir) / kFileName).string();

    std::string why;
    Outcome o = openChecked(s->path_, s->db_, why);
    if (o == Outcome::Damaged) {
        s->movedAside_ = moveAside(s->path_, error);
        if (s->movedAside_.empty()) return nullptr;
        log::warning("store: " + s->path_ + " is damaged (" + why + "); moved aside to " + s->movedAside_ +
                     ", starting with an empty store");
        o = openChecked(s->path_, s->db_, why);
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
    for (sqlite3_stmt* st : {get_, set_, remove_, removeAll_, all_}) sqlite3_finalize(st);
    sqlite3_close(db_);
}

bool SqliteStore::fail(const char* what, std::string_view key) const {
    log::error(std::string("store: ") + what + " '" + std::string(key) + "' in " + path_ + " failed: " +
               sqlite3_errmsg(db_));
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
    // IMMEDIATE takes the write lock up front, so what is read inside is what gets written over.
    return sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK || fail("beginning", "transaction");
}

bool SqliteStore::commit() {
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK || fail("committing", "transaction");
}

void SqliteStore::rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace engine
