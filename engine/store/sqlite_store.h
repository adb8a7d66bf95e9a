// The store on disk: one SQLite file in the save folder, one durable transaction per write
// (WAL, synchronous=FULL), so a write that returned survives a kill or a power cut.
// A damaged file, or one that is not a store, is moved aside and replaced by an empty store.
// It keeps no cache: every read goes to the file, so other processes' writes are seen.
#pragma once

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

    const std::string& path() const { return path_; }
    // Where the last damaged file went, or "" when none was moved aside by this open.
    const std::string& movedAside() const { return movedAside_; }

private:
    SqliteStore() = default;
    bool fail(const char* what, std::string_view key) const;

    std::string path_;
    std::string movedAside_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* removeAll_ = nullptr;
    sqlite3_stmt* all_ = nullptr;
};

}  // namespace engine
