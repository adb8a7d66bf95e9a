/*
 * Passes PlayerPrefs calls to one process-wide store, a MemoryStore until setStore installs
 * another, and provides the in-memory backend and the default copy-and-restore transactions. A set
 * goes to the store first and then through wrote(), which notes a failure and either traces the
 * value or queues its record while a transaction is open. The outermost transaction() decides
 * whether everything is committed or rolled back, and nested calls only join it. The store, the
 * open transaction, the keys already reported and the first reason progress was not kept are
 * function-local statics, which reset() puts back to their starting state.
 */
#include "engine/store/store.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/core/trace.h"

namespace engine {

namespace {
// Binary search that is right only while the vector is sorted by key. It gives the first entry not
// below `key`, which is also the place to insert it, so callers must still compare the key found.
auto lowerBound(std::vector<std::pair<std::string, StoreValue>>& v, std::string_view key) {
    return std::lower_bound(v.begin(), v.end(), key, [](const auto& p, std::string_view k) { return p.first < k; });
}
auto lowerBound(const std::vector<std::pair<std::string, StoreValue>>& v, std::string_view key) {
    return std::lower_bound(v.begin(), v.end(), key, [](const auto& p, std::string_view k) { return p.first < k; });
}
// A function-local static, so the store exists on first use even if that comes during another
// file's static initialisation.
std::unique_ptr<Store>& current() {
    static std::unique_ptr<Store> s = std::make_unique<MemoryStore>();
    return s;
}
}  // namespace

bool MemoryStore::hasKey(std::string_view key) const {
    auto it = lowerBound(items_, key);
    return it != items_.end() && it->first == key;
}

bool MemoryStore::get(std::string_view key, StoreValue& out) const {
    auto it = lowerBound(items_, key);
    if (it == items_.end() || it->first != key) return false;
    out = it->second;
    return true;
}

bool MemoryStore::set(std::string_view key, const StoreValue& value) {
    // Inserting at the lower bound keeps items_ sorted, which the other lookups and the order of
    // all() depend on.
    auto it = lowerBound(items_, key);
    if (it != items_.end() && it->first == key)
        it->second = value;
    else
        items_.insert(it, {std::string(key), value});
    return true;
}

bool MemoryStore::remove(std::string_view key) {
    // An absent key is not a failure: the result is the same as after a removal.
    auto it = lowerBound(items_, key);
    if (it != items_.end() && it->first == key) items_.erase(it);
    return true;
}

bool MemoryStore::removeAll() {
    items_.clear();
    return true;
}

std::vector<std::pair<std::string, StoreValue>> MemoryStore::all() const { return items_; }

bool Store::begin() {
    // A second begin() would replace this copy, so the earlier state could no longer be restored.
    before_ = all();
    return true;
}

bool Store::commit() {
    // The writes already went into the store as they were made, so keeping them only means
    // dropping the copy.
    before_.reset();
    return true;
}

void Store::rollback() {
    // Without a begin(), or after commit(), there is no copy and the contents must stay as they
    // are.
    if (!before_) return;
    // Emptying first also removes keys added since begin(), which setting the old values back
    // would leave behind.
    removeAll();
    for (auto& [k, v] : *before_) set(k, v);
    before_.reset();
}

namespace {
// The open transaction of PlayerPrefs: how deep the nesting is, whether any write in it failed,
// and the trace records of its writes, which are written only once they are kept.
struct Tx {
    int depth = 0;
    bool failed = false;
    // Counts attempted sets, failed ones included, for the log messages; deletes are not counted.
    size_t writes = 0;
    std::vector<nlohmann::json> records;
};
Tx& tx() {
    static Tx t;
    return t;
}
// Keys whose mistyped value has been reported, so a value read every frame is reported once.
std::vector<std::string>& reported() {
    static std::vector<std::string> keys;
    return keys;
}
void reportOnce(std::string_view key, const std::string& msg) {
    auto& r = reported();
    if (std::find(r.begin(), r.end(), key) != r.end()) return;
    r.emplace_back(key);
    log::warning(msg);
}

std::string& notKeptReason() {
    static std::string why;
    return why;
}

// Takes the outcome of a set the store has already tried. The value passes through shownValue
// first, so a trace record never holds the text of a secret or bulk key.
void wrote(bool ok, std::string_view key, const nlohmann::json& given) {
    const nlohmann::json value = given.is_string() ? nlohmann::json(PlayerPrefs::shownValue(key, given.get<std::string>())) : given;
    if (!ok) PlayerPrefs::markNotKept("writing " + log::quote(key) + " failed");
    Tx& t = tx();
    if (t.depth > 0) {
        ++t.writes;
        if (!ok) t.failed = true;
        // Held back until the commit, since a rollback would make an emitted record untrue.
        if (ok && trace::enabled()) t.records.push_back({{"key", key}, {"value", value}});
        return;
    }
    if (ok && trace::enabled()) trace::emit("store", {{"key", key}, {"value", value}});
}

// Clamps to the range of int, so 3000000000 becomes 2147483647.
int saturate(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

std::string PlayerPrefs::shownValue(std::string_view key, const std::string& value) {
    if (key.starts_with(kSecretPrefix)) return "(hidden)";
    if (key.starts_with(kBulkPrefix)) {
        // A bulk value of 120 bytes is shown as "(120 bytes)".
        std::string shown = std::to_string(value.size());
        shown.insert(0, 1, '(');
        shown.append(" bytes)");
        return shown;
    }
    return value;
}

// Takes ownership and destroys the previous store, so a reference from store() must not be held
// across this or reset().
void PlayerPrefs::setStore(std::unique_ptr<Store> s) { current() = std::move(s); }
Store& PlayerPrefs::store() { return *current(); }
void PlayerPrefs::reset() {
    current() = std::make_unique<MemoryStore>();
    tx() = Tx{};
    reported().clear();
    notKeptReason().clear();
}

const std::string& PlayerPrefs::notKept() { return notKeptReason(); }
void PlayerPrefs::markNotKept(std::string_view why) {
    if (notKeptReason().empty()) notKeptReason() = why.empty() ? "a write failed" : std::string(why);
}

bool PlayerPrefs::hasKey(std::string_view key) { return store().hasKey(key); }

int PlayerPrefs::getInt(std::string_view key, int defaultValue) {
    StoreValue v;
    if (!store().get(key, v)) return defaultValue;
    // A value beyond int (only a hand-edited file holds one) saturates instead of wrapping.
    if (auto* i = std::get_if<int64_t>(&v)) return saturate(*i);
    reportOnce(key, "store: " + log::quote(key) + " holds the text " + log::quote(std::get<std::string>(v)) +
                        ", not an integer; read as " + std::to_string(defaultValue));
    return defaultValue;
}

std::string PlayerPrefs::getString(std::string_view key, std::string_view defaultValue) {
    StoreValue v;
    if (!store().get(key, v)) return std::string(defaultValue);
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    // An integer under the key is not converted; the caller gets the default, without a log line.
    return std::string(defaultValue);
}

void PlayerPrefs::setInt(std::string_view key, int value) {
    wrote(store().set(key, StoreValue{static_cast<int64_t>(value)}), key, value);
}

void PlayerPrefs::setString(std::string_view key, std::string_view value) {
    wrote(store().set(key, StoreValue{std::string(value)}), key, value);
}

void PlayerPrefs::deleteKey(std::string_view key) {
    const bool ok = store().remove(key);
    if (!ok) markNotKept("deleting " + log::quote(key) + " failed");
    // Deletes do not pass through wrote(), so a failure has to mark the open transaction here, or
    // it would be committed without the delete.
    if (tx().depth > 0 && !ok) tx().failed = true;
}

void PlayerPrefs::deleteAll() {
    const bool ok = store().removeAll();
    if (!ok) markNotKept("deleting every key failed");
    if (tx().depth > 0 && !ok) tx().failed = true;
}

bool PlayerPrefs::inTransaction() { return tx().depth > 0; }

bool PlayerPrefs::transaction(const std::function<void()>& writes) {
    Tx& t = tx();
    if (t.depth > 0) {  // joins the outer one, which decides
        // The depth is restored on both ways out. If the outer callback catches the exception, the
        // nested writes made so far remain part of the outer transaction.
        ++t.depth;
        try {
            writes();
        } catch (...) {
            --t.depth;
            throw;
        }
        --t.depth;
        // Says only that no write has failed so far; the outer commit can still fail afterwards.
        return !t.failed;
    }
    // When begin() fails, `writes` is never called and the depth stays 0.
    if (!store().begin()) {
        markNotKept("a transaction could not be started");
        log::error("store: cannot start a transaction; nothing of it was written");
        return false;
    }
    t = Tx{};
    t.depth = 1;
    try {
        writes();
    } catch (...) {
        store().rollback();
        log::error("store: a step failed part way; its " + std::to_string(t.writes) + " writes were rolled back");
        t = Tx{};
        throw;
    }
    // A failed write skips the commit altogether, and the rollback below covers both that case and
    // a failed commit.
    bool kept = !t.failed && store().commit();
    if (!kept) {
        markNotKept("a transaction of " + std::to_string(t.writes) + " writes could not be kept");
        store().rollback();
        log::error("store: a transaction of " + std::to_string(t.writes) +
                   " writes could not be kept; none of them was written");
    } else if (trace::enabled()) {
        for (auto& r : t.records) trace::emit("store", r);
    }
    t = Tx{};
    return kept;
}

int PlayerPrefs::addInt(std::string_view key, int delta) {
    int result = 0;
    const bool kept = transaction([&] {
        // The read happens after begin(), so a backend that locks there lets no other process
        // write between this read and the set.
        StoreValue v;
        int64_t now = 0;
        if (store().get(key, v)) {
            if (auto* i = std::get_if<int64_t>(&v))
                now = saturate(*i);
            else
                log::warning("store: " + log::quote(key) + " held the text " + log::quote(std::get<std::string>(v)) +
                             ", not an integer; counted as 0 and replaced");
        }
        // Both terms fit in int, so the 64-bit sum cannot overflow: 2147483640 plus 10 is clamped
        // to 2147483647.
        result = saturate(now + delta);
        setInt(key, result);
    });
    // The computed value was rolled back, so the stored one is read again. Inside an outer
    // transaction the outcome is still open, and the computed value is returned.
    if (!kept && !inTransaction()) result = getInt(key);
    return result;
}

}  // namespace engine

namespace {
// Static construction registers the reset, so PlayerPrefs returns to an empty MemoryStore when the
// Systems stage is run.
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::PlayerPrefs::reset(); }};
}
