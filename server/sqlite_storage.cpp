// The SQLite backend: one file, one connection behind a lock, every statement prepared once.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <vector>
#include <mutex>

#include "server/storage.h"

namespace scores {
namespace {

// Run by every connection as it opens, hence IF NOT EXISTS. name_key stays NULL until a name is
// set, and UNIQUE lets many NULLs stand side by side. The at columns hold a run's seq, not a time,
// so equal scores are ordered by which run was stored first.
const char* kSchema = R"(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = FULL;
CREATE TABLE IF NOT EXISTS players (
  id TEXT PRIMARY KEY, token_hash TEXT NOT NULL, name TEXT NOT NULL DEFAULT '',
  name_key TEXT UNIQUE, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS runs (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, player TEXT NOT NULL,
  level INTEGER NOT NULL, car TEXT NOT NULL, score INTEGER NOT NULL, replay BLOB NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS totals (player TEXT PRIMARY KEY, score INTEGER NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS totals_order ON totals (score DESC, at, player);
CREATE TABLE IF NOT EXISTS bests (
  player TEXT NOT NULL, level INTEGER NOT NULL, score INTEGER NOT NULL, run TEXT NOT NULL,
  at INTEGER NOT NULL, PRIMARY KEY (player, level));
CREATE INDEX IF NOT EXISTS bests_order ON bests (level, score DESC, at, player);
)";


int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) != SQLITE_OK)
            throw StorageError(std::string("cannot prepare a statement: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Binds the arguments in order, from ?1.
    template <typename... A>
    Statement& bind(const A&... args) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so this also
        // rewinds one that an earlier caller left on a row.
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        int i = 1;
        (bindOne(i++, args), ...);
        return *this;
    }
    // True while there is a row to read, false at the end; everything else throws, including a
    // lock still held by another connection after the busy timeout.
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StorageError(std::string("statement failed: ") + sqlite3_errmsg(sqlite3_db_handle(s_)));
    }
    int64_t integer(int c) { return sqlite3_column_int64(s_, c); }
    std::string text(int c) {
        // Read as a blob so that replay bytes come back unchanged; a NULL or zero-length value has
        // a null pointer and gives an empty string.
        const void* p = sqlite3_column_blob(s_, c);
        return p ? std::string(static_cast<const char*>(p), sqlite3_column_bytes(s_, c)) : std::string();
    }
    // A statement left on a row keeps its read transaction open, and with it an old view of the
    // file.
    void done() { sqlite3_reset(s_); }

private:
    void bindOne(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    void bindOne(int i, int v) { sqlite3_bind_int64(s_, i, v); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as nameKey(name) may be
    // passed. data() is not null even for an empty string, which therefore binds as empty text and
    // not as NULL.
    void bindOne(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
public:
    Statement& blob(int i, const std::string& v) {
        sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }

private:
    sqlite3_stmt* s_ = nullptr;
};

// What a board is read with, for the total board (0) and the level boards (1). Every statement
// takes ?1 = level (unused by the total board), and reads through its index: the page is cut
// from the index before the names are joined, and a place is counted on the index alone.
struct BoardSql {
    // top and mine yield player, name, score and run in that order, and mine adds at; ahead yields
    // one count. The total board gives '' for the run to keep the columns alike.
    const char *top, *mine, *ahead;
};
// ahead repeats the ORDER BY as conditions: higher scores, then equal scores with a lower at, then
// a lower player id. If one changes, the other must too, or ranks and pages disagree.
const BoardSql kBoardSql[2] = {
    {"SELECT b.player, p.name, b.score, '' FROM (SELECT player, score, at FROM totals "
     " ORDER BY score DESC, at, player LIMIT ?2 OFFSET ?3) b JOIN players p ON p.id = b.player "
     "ORDER BY b.score DESC, b.at, b.player",
     "SELECT t.player, p.name, t.score, '', t.at FROM totals t JOIN players p ON p.id = t.player WHERE t.player = ?2",
     "SELECT (SELECT COUNT(*) FROM totals WHERE score > ?2) + (SELECT COUNT(*) FROM totals "
     " WHERE score = ?2 AND (at < ?3 OR (at = ?3 AND player < ?4)))"},
    {"SELECT b.player, p.name, b.score, b.run FROM (SELECT player, score, at, run FROM bests WHERE level = ?1 "
     " ORDER BY score DESC, at, player LIMIT ?2 OFFSET ?3) b JOIN players p ON p.id = b.player "
     "ORDER BY b.score DESC, b.at, b.player",
     "SELECT t.player, p.name, t.score, t.run, t.at FROM bests t JOIN players p ON p.id = t.player "
     "WHERE t.level = ?1 AND t.player = ?2",
     "SELECT (SELECT COUNT(*) FROM bests WHERE level = ?1 AND score > ?2) + (SELECT COUNT(*) FROM bests "
     " WHERE level = ?1 AND score = ?2 AND (at < ?3 OR (at = ?3 AND player < ?4)))"},
};

// One connection and its statements. The first writes; the others only read, side by side (the
// file is in write-ahead-log mode, so readers and the writer do not wait for each other).
struct Connection {
    explicit Connection(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still leaves a handle, which holds the message and has to be
            // closed, so the text is copied first.
            std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw StorageError("cannot open the database " + path + ": " + why);
        }
        sqlite3_busy_timeout(db, 5000);
        char* err = nullptr;
        if (sqlite3_exec(db, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "?";
            sqlite3_free(err);
            sqlite3_close(db);
            throw StorageError("cannot set up the database " + path + ": " + why);
        }
        auto make = [&](const std::string& sql) { return std::make_unique<Statement>(db, sql); };
        insertPlayer = make("INSERT INTO players (id, token_hash, created) VALUES (?1, ?2, ?3)");
        findPlayer = make("SELECT id, token_hash, name FROM players WHERE id = ?1");
        setName = make("UPDATE players SET name = ?2, name_key = ?3 WHERE id = ?1");
        nameOwner = make("SELECT id FROM players WHERE name_key = ?1");
        // IMMEDIATE takes the write lock at the start, so what a transaction reads cannot be
        // changed by another writer before it writes.
        begin = make("BEGIN IMMEDIATE");
        commit = make("COMMIT");
        rollback = make("ROLLBACK");
        insertRun = make(
            "INSERT INTO runs (id, player, level, car, score, replay, created) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
            "ON CONFLICT (id) DO NOTHING RETURNING seq");
        // A total of 500 and a run of 120 become 620, and at moves to the new run, so among equal
        // totals the player who got there first leads.
        addTotal = make(
            "INSERT INTO totals (player, score, at) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (player) DO UPDATE SET score = totals.score + excluded.score, at = excluded.at");
        // Only a higher score replaces the best; an equal one keeps the older run and its place.
        setBest = make(
            "INSERT INTO bests (player, level, score, run, at) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT (player, level) DO UPDATE SET score = excluded.score, run = excluded.run, at = excluded.at "
            "WHERE excluded.score > bests.score");
        replay = make("SELECT replay FROM runs WHERE id = ?1");
        for (int k = 0; k < 2; ++k) boards[k] = {make(kBoardSql[k].top), make(kBoardSql[k].mine), make(kBoardSql[k].ahead)};
    }
    ~Connection() {
        // sqlite3_close() refuses while statements are unfinalized, and members would be destroyed
        // only after this body, so they are released by hand. A new statement has to be added
        // here.
        insertPlayer.reset(), findPlayer.reset(), setName.reset(), nameOwner.reset(), begin.reset();
        commit.reset(), rollback.reset(), insertRun.reset(), addTotal.reset(), setBest.reset(), replay.reset();
        for (auto& b : boards) b = {};
        sqlite3_close(db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::vector<BoardEntry> page(int level, int limit, int64_t offset) {
        std::vector<BoardEntry> out;
        Statement& s = boards[level != 0].top->bind(level, limit, offset);
        // Ranks count on from the offset, so offset 9 gives 10, 11, 12. Reading to the end
        // finishes the statement, so no done() is needed.
        while (s.step())
            out.push_back({offset + static_cast<int64_t>(out.size()) + 1, s.text(0), s.text(1), s.integer(2), s.text(3)});
        return out;
    }

    std::optional<BoardEntry> mine(int level, const std::string& player) {
        Statement& s = boards[level != 0].mine->bind(level, player);
        if (!s.step()) return std::nullopt;
        BoardEntry e{0, s.text(0), s.text(1), s.integer(2), s.text(3)};
        const int64_t at = s.integer(4);
        s.done();
        // The rank is one more than the number ahead: with scores 900, 700 and 700, the later 700
        // has one higher and one earlier equal, so it is third.
        Statement& a = boards[level != 0].ahead->bind(level, e.score, at, player);
        a.step();
        e.rank = a.integer(0) + 1;
        a.done();
        return e;
    }

    sqlite3* db = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking, so this must be held from bind until
    // the last column is read.
    std::mutex lock;
    std::unique_ptr<Statement> insertPlayer, findPlayer, setName, nameOwner, begin, commit, rollback, insertRun,
        addTotal, setBest, replay;
    struct BoardStatements {
        std::unique_ptr<Statement> top, mine, ahead;
    };
    BoardStatements boards[2];
};

class SqliteStorage final : public Storage {
public:
    static constexpr int kReaders = 4;

    explicit SqliteStorage(const std::string& path) {
        for (int i = 0; i <= kReaders; ++i) conns_.push_back(std::make_unique<Connection>(path));
    }

    void createPlayer(const std::string& id, const std::string& tokenHash) override {
        Connection& w = writer();
        std::lock_guard<std::mutex> hold(w.lock);
        // No Transaction here: a lone statement commits by itself. An id that exists breaks the
        // primary key and throws StorageError.
        w.insertPlayer->bind(id, tokenHash, nowSeconds()).step();
    }

    std::optional<Player> player(const std::string& id) override {
        return read([&](Connection& c) -> std::optional<Player> {
            Statement& s = c.findPlayer->bind(id);
            if (!s.step()) return std::nullopt;
            Player p{s.text(0), s.text(1), s.text(2)};
            s.done();
            return p;
        });
    }

    SetNameResult setName(const std::string& id, const std::string& name) override {
        Connection& w = writer();
        std::lock_guard<std::mutex> hold(w.lock);
        // Declared after hold, so its rollback on an early return runs while the connection is
        // still locked.
        Transaction t(w);
        Statement& owner = w.nameOwner->bind(nameKey(name));
        if (owner.step() && owner.text(0) != id) return SetNameResult::Taken;
        owner.done();
        w.setName->bind(id, name, nameKey(name)).step();
        if (sqlite3_changes(w.db) == 0) return SetNameResult::NoPlayer;
        t.commit();
        return SetNameResult::Ok;
    }

    AddRunResult addRun(const Run& r) override {
        Connection& w = writer();
        std::lock_guard<std::mutex> hold(w.lock);
        Transaction t(w);
        // The empty string only fills ?6 so that the time lands in ?7; the replay then replaces it
        // as a blob.
        Statement& ins = w.insertRun->bind(r.id, r.player, r.level, r.car, r.score, std::string(), nowSeconds());
        ins.blob(6, r.replay);
        if (!ins.step()) return AddRunResult::Duplicate;
        const int64_t seq = ins.integer(0);
        // COMMIT fails while an inserting statement is still on its RETURNING row.
        ins.done();
        w.addTotal->bind(r.player, r.score, seq).step();
        w.setBest->bind(r.player, r.level, r.score, r.id, seq).step();
        t.commit();
        return AddRunResult::Added;
    }

    std::optional<std::string> replay(const std::string& runId) override {
        return read([&](Connection& c) -> std::optional<std::string> {
            Statement& s = c.replay->bind(runId);
            if (!s.step()) return std::nullopt;
            std::string bytes = s.text(0);
            s.done();
            return bytes;
        });
    }

    std::vector<BoardEntry> top(int level, int limit) override {
        return read([&](Connection& c) { return c.page(level, limit, 0); });
    }

    std::optional<BoardEntry> entry(int level, const std::string& player) override {
        return read([&](Connection& c) { return c.mine(level, player); });
    }

    std::vector<BoardEntry> around(int level, const std::string& player, int limit) override {
        return read([&](Connection& c) {
            // One read transaction, so the place and the page come from the same moment.
            Transaction t(c, "BEGIN");
            auto me = c.mine(level, player);
            if (!me) return std::vector<BoardEntry>{};
            // Puts the player in the middle: rank 12 and limit 5 give offset 9, so ranks 10 to 14.
            // Near the top the offset stops at 0.
            return c.page(level, limit, std::max<int64_t>(0, me->rank - 1 - limit / 2));
        });
    }

private:
    struct Transaction {
        // Without how, this is a write transaction through BEGIN IMMEDIATE; a plain BEGIN takes
        // its view of the file at the first read.
        explicit Transaction(Connection& c, const char* how = nullptr) : c(c) {
            if (how) {
                sqlite3_exec(c.db, how, nullptr, nullptr, nullptr);
                readOnly = true;
            } else {
                c.begin->bind().step();
            }
        }
        void commit() {
            c.commit->bind().step();
            // Reached only when COMMIT succeeded; if it threw, the destructor rolls back.
            open = false;
        }
        ~Transaction() {
            if (!open) return;
            // An exception leaving a destructor would end the process, so a failed rollback is
            // dropped.
            try {
                if (readOnly) sqlite3_exec(c.db, "COMMIT", nullptr, nullptr, nullptr);
                else c.rollback->bind().step();
            } catch (const StorageError&) {
            }
        }
        Connection& c;
        bool open = true, readOnly = false;
    };

    Connection& writer() { return *conns_[0]; }

    template <typename F>
    auto read(F f) -> decltype(f(std::declval<Connection&>())) {
        // Readers take turns 1, 2, 3, 4, 1, and a call waits for its reader even when another is
        // free.
        const size_t i = 1 + next_++ % kReaders;
        Connection& c = *conns_[i];
        std::lock_guard<std::mutex> hold(c.lock);
        return f(c);
    }

    std::vector<std::unique_ptr<Connection>> conns_;
    // Atomic because callers pick their connection before holding any lock.
    std::atomic<size_t> next_{0};
};

}  // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path) { return std::make_unique<SqliteStorage>(path); }

}  // namespace scores
