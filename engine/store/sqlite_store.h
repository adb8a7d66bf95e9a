// The store on disk: one SQLite file in the save folder, one durable transaction per write or
// per begin()/commit() (WAL, synchronous=FULL), so a write that returned survives a kill or a
// power cut. A damaged file, or one that is not a store, is moved aside and replaced by an empty
// store; a file with a few values of a type the store never writes keeps every other key, and one
// whose header forbids writing it is rebuilt from its rows.
// It keeps no cache: every read goes to the file, so other processes' writes are seen, and a
// transaction waits for another process's write lock rather than failing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/store/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteStore : public Store {
public:
    static constexpr const char* kFileName = "progress.db";

    // Opens dir/progress.db, creating the folder and the file as needed. A damaged file is
    // moved aside (logged as a warning). nullptr with `error` set when no store can be opened.
    static std::unique_ptr<SqliteStore> open(const std::string& dir, std::string& error);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    bool hasKey(std::string_view key) const override;
    bool get(std::string_view key, StoreValue& out) const override;
    bool set(std::string_view key, const StoreValue& value) override;
    bool remove(std::string_view key) override;
    bool removeAll() override;
    std::vector<std::pair<std::string, StoreValue>> all() const override;
    bool begin() override;
    bool commit() override;
    void rollback() override;

    // Called just before each sync the store asks of the disk in this process (the log's at
    // every commit, the file's at checkpoints). The kill tests stop the process there.
    static void setSyncHook(std::function<void()> hook);
    // How long a write waits for another process holding the lock before it fails.
    static constexpr int kBusyTimeoutMs = 10000;

    const std::string& path() const { return path_; }
    // Where the last damaged file went, or "" when none was moved aside by this open.
    const std::string& movedAside() const { return movedAside_; }

    // True once a read, write or lock error outlived a reopen: every later call fails at once.
    bool gaveUp() const { return gaveUp_; }

private:
    SqliteStore() = default;
    bool fail(const char* what, std::string_view key) const;
    bool prepare(std::string& why);
    void closeDb() const;
    bool recover(int rc) const;
    template <typename Body>
    int attempt(sqlite3_stmt* SqliteStore::*st, Body&& body) const;
    template <typename Op>
    bool alone(Op&& op);
    bool setInside(std::string_view key, const StoreValue& value);
    std::string commitsPath() const;
    void noteCommits(int64_t count) const;
    void checkCommits() const;

    std::string path_;
    std::string movedAside_;
    // A reopen after an I/O error replaces the connection under the const reads too.
    mutable sqlite3* db_ = nullptr;
    mutable sqlite3_stmt* get_ = nullptr;
    mutable sqlite3_stmt* set_ = nullptr;
    mutable sqlite3_stmt* remove_ = nullptr;
    mutable sqlite3_stmt* removeAll_ = nullptr;
    mutable sqlite3_stmt* all_ = nullptr;
    mutable sqlite3_stmt* begin_ = nullptr;
    mutable sqlite3_stmt* commit_ = nullptr;
    mutable sqlite3_stmt* rollback_ = nullptr;
    mutable sqlite3_stmt* version_ = nullptr;  // the commit count in the file's header
    mutable int commitsFd_ = -1;               // the note of the count beside the file
    mutable std::string storeId_;              // this file's id, noted with the count
    mutable bool reopened_ = false;
    mutable bool gaveUp_ = false;
};

}  // namespace engine
