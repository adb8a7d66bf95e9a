// Where the scores server keeps players, accepted runs and the boards made from them. Two
// backends share this interface and the same tests: a SQLite file (one server process) and a
// PostgreSQL database (any number of server processes on any number of machines).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace scores {

struct Player {
    std::string id;
    std::string tokenHash;  // hex SHA-256 of the bearer token; the token itself is never kept
    std::string name;       // "" until one is set
};

struct Run {
    std::string id;  // hex SHA-256 of the replay's bytes: a run sent twice is one run
    std::string player;
    int level = 0;
    std::string car;
    int64_t score = 0;
    std::string replay;  // the file as it came
};

// One line of a board. Players are ordered by score, then by who reached it first; `rank` is
// the place in that order, from 1.
struct BoardEntry {
    int64_t rank = 0;
    std::string player;
    std::string name;
    int64_t score = 0;
    std::string run;  // level boards: the run that set the score
};

enum class AddRunResult { Added, Duplicate };
enum class SetNameResult { Ok, Taken, NoPlayer };

// The storage cannot be reached or refused a statement; the request fails with 503.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Level 0 names the total board (each player's sum of the scores of all their accepted runs);
// levels 1 and up the level boards (each player's best accepted score on that level).
class Storage {
public:
    virtual ~Storage() = default;
    virtual void createPlayer(const std::string& id, const std::string& tokenHash) = 0;
    virtual std::optional<Player> player(const std::string& id) = 0;
    // `name` is checked by the caller; uniqueness without regard to case is kept here.
    virtual SetNameResult setName(const std::string& id, const std::string& name) = 0;
    // The run and both boards it changes, in one transaction.
    virtual AddRunResult addRun(const Run& run) = 0;
    virtual std::optional<std::string> replay(const std::string& runId) = 0;
    virtual std::vector<BoardEntry> top(int level, int limit) = 0;
    virtual std::optional<BoardEntry> entry(int level, const std::string& player) = 0;
    // `limit` lines with the player's line in the middle (or as near it as the board allows).
    virtual std::vector<BoardEntry> around(int level, const std::string& player, int limit) = 0;
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is a SQLite file path.
std::unique_ptr<Storage> openStorage(const std::string& where);
std::unique_ptr<Storage> openSqliteStorage(const std::string& path);
std::unique_ptr<Storage> openPostgresStorage(const std::string& url, int connections);

// The case-free form a name is unique under.
std::string nameKey(const std::string& name);

}  // namespace scores
