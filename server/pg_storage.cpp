// The PostgreSQL backend: a small pool of connections, each with the statements prepared on it.
// A connection that breaks (the database restarting, a network cut) is dropped and made again,
// and the statement retried, for up to kRideOut; only then does a request fail.
#include <pqxx/pqxx>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/storage.h"

namespace scores {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRideOut = std::chrono::seconds(30);

const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS players (
  id TEXT PRIMARY KEY, token_hash TEXT NOT NULL, name TEXT NOT NULL DEFAULT '',
  name_key TEXT UNIQUE, created BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS runs (
  seq BIGSERIAL PRIMARY KEY, id TEXT NOT NULL UNIQUE, player TEXT NOT NULL,
  level INTEGER NOT NULL, car TEXT NOT NULL, score BIGINT NOT NULL, replay BYTEA NOT NULL,
  created BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS totals (player TEXT PRIMARY KEY, score BIGINT NOT NULL, at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS totals_order ON totals (score DESC, at, player);
CREATE TABLE IF NOT EXISTS bests (
  player TEXT NOT NULL, level INTEGER NOT NULL, score BIGINT NOT NULL, run TEXT NOT NULL,
  at BIGINT NOT NULL, PRIMARY KEY (player, level));
CREATE INDEX IF NOT EXISTS bests_order ON bests (level, score DESC, at, player);
)";

// What a board is read with, for the total board and the level boards, as in the SQLite backend:
// every statement takes $1 = level (the total board only checks it is 0), the page is cut from
// the index before names are joined, and a place is counted on the index alone.
struct BoardSql {
    const char *name, *top, *mine, *ahead;
};
const BoardSql kBoardSql[2] = {
    {"total",
     "SELECT b.player, p.name, b.score, '' FROM (SELECT player, score, at FROM totals WHERE $1::int = 0 "
     " ORDER BY score DESC, at, player LIMIT $2 OFFSET $3) b JOIN players p ON p.id = b.player "
     "ORDER BY b.score DESC, b.at, b.player",
     "SELECT t.player, p.name, t.score, '', t.at FROM totals t JOIN players p ON p.id = t.player "
     "WHERE $1::int = 0 AND t.player = $2",
     "SELECT (SELECT COUNT(*) FROM totals WHERE $1::int = 0 AND score > $2) + (SELECT COUNT(*) FROM totals "
     " WHERE score = $2 AND (at < $3 OR (at = $3 AND player < $4)))"},
    {"level",
     "SELECT b.player, p.name, b.score, b.run FROM (SELECT player, score, at, run FROM bests WHERE level = $1 "
     " ORDER BY score DESC, at, player LIMIT $2 OFFSET $3) b JOIN players p ON p.id = b.player "
     "ORDER BY b.score DESC, b.at, b.player",
     "SELECT t.player, p.name, t.score, t.run, t.at FROM bests t JOIN players p ON p.id = t.player "
     "WHERE t.level = $1 AND t.player = $2",
     "SELECT (SELECT COUNT(*) FROM bests WHERE level = $1 AND score > $2) + (SELECT COUNT(*) FROM bests "
     " WHERE level = $1 AND score = $2 AND (at < $3 OR (at = $3 AND player < $4)))"},
};

void prepareAll(pqxx::connection& c) {
    c.prepare("insert_player", "INSERT INTO players (id, token_hash, created) VALUES ($1, $2, extract(epoch from now())::bigint) "
                               "ON CONFLICT (id) DO NOTHING RETURNING id");
    c.prepare("find_player", "SELECT id, token_hash, name FROM players WHERE id = $1");
    c.prepare("set_name", "UPDATE players SET name = $2, name_key = $3 WHERE id = $1");
    c.prepare("insert_run",
              "INSERT INTO runs (id, player, level, car, score, replay, created) "
              "VALUES ($1, $2, $3, $4, $5, $6, extract(epoch from now())::bigint) ON CONFLICT (id) DO NOTHING RETURNING seq");
    c.prepare("run_player", "SELECT player FROM runs WHERE id = $1");
    c.prepare("add_total",
              "INSERT INTO totals (player, score, at) VALUES ($1, $2, $3) "
              "ON CONFLICT (player) DO UPDATE SET score = totals.score + excluded.score, at = excluded.at");
    c.prepare("set_best",
              "INSERT INTO bests (player, level, score, run, at) VALUES ($1, $2, $3, $4, $5) "
              "ON CONFLICT (player, level) DO UPDATE SET score = excluded.score, run = excluded.run, at = excluded.at "
              "WHERE excluded.score > bests.score");
    c.prepare("replay", "SELECT replay FROM runs WHERE id = $1");
    for (const BoardSql& b : kBoardSql) {
        const std::string name = b.name;
        c.prepare(name + "_top", b.top);
        c.prepare(name + "_mine", b.mine);
        c.prepare(name + "_ahead", b.ahead);
    }
}

class PostgresStorage final : public Storage {
public:
    PostgresStorage(std::string url, int connections) : url_(std::move(url)), size_(connections) {
        // Several server processes may start at once on one database: the schema is made under a lock.
        with([](pqxx::connection& c) {
            pqxx::work w(c);
            w.exec("SELECT pg_advisory_xact_lock(7302130)");
            w.exec(kSchema);
            w.commit();
            return 0;
        });
    }

    void createPlayer(const std::string& id, const std::string& tokenHash) override {
        with([&](pqxx::connection& c) {
            pqxx::work w(c);
            if (w.exec_prepared("insert_player", id, tokenHash).empty()) {
                // A commit whose answer was lost to a broken connection may have gone through: the
                // player found on the retry with this very token is this one.
                auto had = w.exec_prepared("find_player", id);
                if (had.empty() || had[0][1].as<std::string>() != tokenHash)
                    throw StorageError("database: a player " + id + " exists already");
                return 0;
            }
            w.commit();
            return 0;
        });
    }

    std::optional<Player> player(const std::string& id) override {
        return with([&](pqxx::connection& c) -> std::optional<Player> {
            pqxx::read_transaction w(c);
            auto r = w.exec_prepared("find_player", id);
            if (r.empty()) return std::nullopt;
            return Player{r[0][0].as<std::string>(), r[0][1].as<std::string>(), r[0][2].as<std::string>()};
        });
    }

    SetNameResult setName(const std::string& id, const std::string& name) override {
        return with([&](pqxx::connection& c) {
            try {
                pqxx::work w(c);
                auto r = w.exec_prepared("set_name", id, name, nameKey(name));
                if (r.affected_rows() == 0) return SetNameResult::NoPlayer;
                w.commit();
                return SetNameResult::Ok;
            } catch (const pqxx::unique_violation&) {
                return SetNameResult::Taken;
            }
        });
    }

    AddRunResult addRun(const Run& r) override {
        bool retried = false;
        return with([&](pqxx::connection& c) {
            const bool again = retried;
            retried = true;
            pqxx::work w(c);
            auto ins = w.exec_prepared("insert_run", r.id, r.player, r.level, r.car, r.score,
                                       pqxx::binarystring(r.replay.data(), r.replay.size()));
            if (ins.empty()) {
                // A commit whose answer was lost to a broken connection may have gone through:
                // the same run from the same player found on a retry is this one.
                if (again) {
                    auto owner = w.exec_prepared("run_player", r.id);
                    if (!owner.empty() && owner[0][0].as<std::string>() == r.player) return AddRunResult::Added;
                }
                return AddRunResult::Duplicate;
            }
            const int64_t seq = ins[0][0].as<int64_t>();
            w.exec_prepared("add_total", r.player, r.score, seq);
            w.exec_prepared("set_best", r.player, r.level, r.score, r.id, seq);
            w.commit();
            return AddRunResult::Added;
        });
    }

    std::optional<std::string> replay(const std::string& runId) override {
        return with([&](pqxx::connection& c) -> std::optional<std::string> {
            pqxx::read_transaction w(c);
            auto r = w.exec_prepared("replay", runId);
            if (r.empty()) return std::nullopt;
            pqxx::binarystring b(r[0][0]);
            return b.str();
        });
    }

    std::vector<BoardEntry> top(int level, int limit) override {
        return with([&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            return page(w, level, limit, 0);
        });
    }

    std::optional<BoardEntry> entry(int level, const std::string& player) override {
        return with([&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            return mine(w, level, player);
        });
    }

    std::vector<BoardEntry> around(int level, const std::string& player, int limit) override {
        return with([&](pqxx::connection& c) {
            // The place and the page from the same moment.
            pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(c);
            auto me = mine(w, level, player);
            if (!me) return std::vector<BoardEntry>{};
            return page(w, level, limit, std::max<int64_t>(0, me->rank - 1 - limit / 2));
        });
    }

private:
    static std::string board(int level, const char* what) { return std::string(kBoardSql[level != 0].name) + what; }

    std::vector<BoardEntry> page(pqxx::transaction_base& w, int level, int limit, int64_t offset) {
        std::vector<BoardEntry> out;
        for (const auto& row : w.exec_prepared(board(level, "_top"), level, limit, offset))
            out.push_back({offset + static_cast<int64_t>(out.size()) + 1, row[0].as<std::string>(),
                           row[1].as<std::string>(), row[2].as<int64_t>(), row[3].as<std::string>()});
        return out;
    }

    std::optional<BoardEntry> mine(pqxx::transaction_base& w, int level, const std::string& player) {
        auto r = w.exec_prepared(board(level, "_mine"), level, player);
        if (r.empty()) return std::nullopt;
        BoardEntry e{0, r[0][0].as<std::string>(), r[0][1].as<std::string>(), r[0][2].as<int64_t>(),
                     r[0][3].as<std::string>()};
        const int64_t at = r[0][4].as<int64_t>();
        e.rank = w.exec_prepared(board(level, "_ahead"), level, e.score, at, player)[0][0].as<int64_t>() + 1;
        return e;
    }

    // Runs `f` on a pooled connection, making connections as needed and riding out broken ones.
    template <typename F>
    auto with(F f) -> decltype(f(std::declval<pqxx::connection&>())) {
        const auto deadline = Clock::now() + kRideOut;
        auto pause = std::chrono::milliseconds(50);
        std::string last;
        for (;;) {
            std::unique_ptr<pqxx::connection> c = take();
            try {
                if (!c) {
                    c = std::make_unique<pqxx::connection>(url_);
                    prepareAll(*c);
                }
                auto result = f(*c);
                give(std::move(c));
                return result;
            } catch (const pqxx::broken_connection& e) {
                last = e.what();
            } catch (const pqxx::in_doubt_error& e) {
                last = e.what();
            } catch (const pqxx::sql_error& e) {
                // A database shutting down ends sessions with class 57 (operator intervention).
                // A database starting up may also refuse for want of room (class 53) for a moment, and
                // any error that leaves the connection closed is the connection's, not the statement's.
                const std::string state = e.sqlstate();
                const bool lost = state.rfind("57", 0) == 0 || state.rfind("08", 0) == 0 || state.rfind("53", 0) == 0 ||
                                  !c || !c->is_open();
                if (!lost) {
                    give(std::move(c));
                    throw StorageError(std::string("database statement failed: ") + e.what());
                }
                last = e.what();
            } catch (const std::exception& e) {
                if (c && c->is_open()) {
                    give(std::move(c));
                    throw StorageError(std::string("database: ") + e.what());
                }
                last = e.what();  // no connection came of it, or it closed under us: try again
            }
            give(nullptr);  // the broken connection goes; its place is free for a new one
            if (Clock::now() + pause > deadline) throw StorageError("database unreachable: " + last);
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(1000));
        }
    }

    // A free connection (empty when a new one must be made), waiting while all are in use.
    std::unique_ptr<pqxx::connection> take() {
        std::unique_lock<std::mutex> hold(lock_);
        free_.wait(hold, [&] { return !idle_.empty() || out_ < size_; });
        ++out_;
        if (idle_.empty()) return nullptr;
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
    }
    void give(std::unique_ptr<pqxx::connection> c) {
        std::lock_guard<std::mutex> hold(lock_);
        if (c && c->is_open()) idle_.push_back(std::move(c));
        --out_;
        free_.notify_one();
    }

    std::string url_;
    int size_;
    std::mutex lock_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    int out_ = 0;
};

}  // namespace

std::unique_ptr<Storage> openPostgresStorage(const std::string& url, int connections) {
    return std::make_unique<PostgresStorage>(url, connections);
}

}  // namespace scores
