// The persistent key-value store: integers and strings by key. An absent key reads as 0 or "".
// Backends: in memory (tests) and SQLite on disk (one durable transaction per write, or per
// transaction). PlayerPrefs is the process-wide facade game code uses; every kept write is traced.
// A step that writes several keys wraps them in PlayerPrefs::transaction, so a kill leaves all
// of them or none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

using StoreValue = std::variant<int64_t, std::string>;

class Store {
public:
    virtual ~Store() = default;
    virtual bool hasKey(std::string_view key) const = 0;
    // The stored value, if any.
    virtual bool get(std::string_view key, StoreValue& out) const = 0;
    // Durable when it returns true; false (logged) when the write could not be made.
    virtual bool set(std::string_view key, const StoreValue& value) = 0;
    virtual bool remove(std::string_view key) = 0;
    virtual bool removeAll() = 0;
    // Every key with its value, sorted by key.
    virtual std::vector<std::pair<std::string, StoreValue>> all() const = 0;

    // Writes between begin() and commit() are kept together or not at all; rollback() undoes
    // them. Transactions do not nest here (PlayerPrefs joins nested ones). A backend shared
    // between processes takes its write lock in begin(), so reads inside see the latest values.
    // The defaults keep a copy of everything and put it back on rollback.
    virtual bool begin();
    virtual bool commit();
    virtual void rollback();

private:
    std::optional<std::vector<std::pair<std::string, StoreValue>>> before_;
};

class MemoryStore : public Store {
public:
    bool hasKey(std::string_view key) const override;
    bool get(std::string_view key, StoreValue& out) const override;
    bool set(std::string_view key, const StoreValue& value) override;
    bool remove(std::string_view key) override;
    bool removeAll() override;
    std::vector<std::pair<std::string, StoreValue>> all() const override;

private:
    std::vector<std::pair<std::string, StoreValue>> items_;  // sorted by key
};

class PlayerPrefs {
public:
    // Installs the store every call below goes to (a MemoryStore until one is set).
    static void setStore(std::unique_ptr<Store> s);
    static Store& store();
    static void reset();

    static bool hasKey(std::string_view key);
    static int getInt(std::string_view key, int defaultValue = 0);
    static std::string getString(std::string_view key, std::string_view defaultValue = "");
    static void setInt(std::string_view key, int value);
    static void setString(std::string_view key, std::string_view value);
    static void deleteKey(std::string_view key);
    static void deleteAll();

    // Runs `writes` as one transaction: every PlayerPrefs write made inside it is kept together when
    // this returns true, or none is (rolled back and logged) when it returns false. Reads inside see the
    // transaction's own writes. A nested call joins the outer transaction. An exception from `writes`
    // rolls everything back and goes on to the caller.
    static bool transaction(const std::function<void()>& writes);
    // Adds `delta` to the stored integer inside the store (so two processes on one save folder lose
    // nothing) and returns the new value. An absent key counts as 0; a string under the key is logged
    // and replaced. Saturates at the limits of int. When the store cannot be written, the stored value
    // as it stands is returned (the failure is logged).
    static int addInt(std::string_view key, int delta);
    static bool inTransaction();
    // Called after a file beside the store is written or removed (a replay), for a backend that
    // must copy the save folder elsewhere (the browser's storage); none on the desktop.
    static inline void (*fileWritten)() = nullptr;

    // Progress that could not be kept: the first reason this run's progress is not (or not all) on
    // disk — no store could be opened, a write or a transaction failed — or "" while all is kept.
    static const std::string& notKept();

    // Keys under these prefixes never show their values in traces and reports: a secret (a
    // sign-in token) is hidden, a bulk value (a queued replay) shows only its size.
    static constexpr std::string_view kSecretPrefix = "secret.";
    static constexpr std::string_view kBulkPrefix = "outbox/";
    static std::string shownValue(std::string_view key, const std::string& value);
    static void markNotKept(std::string_view why);
};

}  // namespace engine
