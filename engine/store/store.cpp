#include "engine/store/store.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/trace.h"

namespace engine {

namespace {
auto lowerBound(std::vector<std::pair<std::string, StoreValue>>& v, std::string_view key) {
    return std::lower_bound(v.begin(), v.end(), key, [](const auto& p, std::string_view k) { return p.first < k; });
}
auto lowerBound(const std::vector<std::pair<std::string, StoreValue>>& v, std::string_view key) {
    return std::lower_bound(v.begin(), v.end(), key, [](const auto& p, std::string_view k) { return p.first < k; });
}
// The open transaction: how deep the calls are nested and whether a write inside it failed.
int gDepth = 0;
bool gFailed = false;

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
    auto it = lowerBound(items_, key);
    if (it != items_.end() && it->first == key)
        it->second = value;
    else
        items_.insert(it, {std::string(key), value});
    return true;
}

bool MemoryStore::remove(std::string_view key) {
    auto it = lowerBound(items_, key);
    if (it != items_.end() && it->first == key) items_.erase(it);
    return true;
}

bool MemoryStore::removeAll() {
    items_.clear();
    return true;
}

std::vector<std::pair<std::string, StoreValue>> MemoryStore::all() const { return items_; }

bool MemoryStore::begin() {
    before_ = items_;
    return true;
}

bool MemoryStore::commit() {
    before_.clear();
    return true;
}

void MemoryStore::rollback() { items_ = std::move(before_); }

void PlayerPrefs::setStore(std::unique_ptr<Store> s) { current() = std::move(s); }
Store& PlayerPrefs::store() { return *current(); }
void PlayerPrefs::reset() { current() = std::make_unique<MemoryStore>(); }

bool PlayerPrefs::hasKey(std::string_view key) { return store().hasKey(key); }

int PlayerPrefs::getInt(std::string_view key, int defaultValue) {
    StoreValue v;
    if (!store().get(key, v)) return defaultValue;
    // A value beyond int (only a hand-edited file holds one) saturates instead of wrapping.
    if (auto* i = std::get_if<int64_t>(&v))
        return static_cast<int>(std::clamp<int64_t>(*i, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return defaultValue;  // a string under that key reads as absent for integers
}

std::string PlayerPrefs::getString(std::string_view key, std::string_view defaultValue) {
    StoreValue v;
    if (!store().get(key, v)) return std::string(defaultValue);
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return std::string(defaultValue);
}

void PlayerPrefs::setInt(std::string_view key, int value) {
    if (!store().set(key, StoreValue{static_cast<int64_t>(value)})) gFailed = true;
    if (trace::enabled()) trace::emit("store", {{"key", key}, {"value", value}});
}

void PlayerPrefs::setString(std::string_view key, std::string_view value) {
    if (!store().set(key, StoreValue{std::string(value)})) gFailed = true;
    if (trace::enabled()) trace::emit("store", {{"key", key}, {"value", value}});
}

void PlayerPrefs::deleteKey(std::string_view key) {
    if (!store().remove(key)) gFailed = true;
}
void PlayerPrefs::deleteAll() {
    if (!store().removeAll()) gFailed = true;
}

bool PlayerPrefs::transaction(const std::function<void()>& writes) {
    if (gDepth > 0) {  // joins the outer one, which commits or rolls back for both
        writes();
        return !gFailed;
    }
    Store& s = store();
    if (!s.begin()) {
        log::error("store: a transaction could not begin; nothing was written");
        return false;
    }
    gDepth = 1;
    gFailed = false;
    try {
        writes();
    } catch (...) {
        gDepth = 0;
        s.rollback();
        log::error("store: a transaction was rolled back");
        throw;
    }
    gDepth = 0;
    if (!gFailed && s.commit()) return true;
    s.rollback();
    gFailed = false;
    log::error("store: a transaction was rolled back; none of its writes were kept");
    return false;
}

int PlayerPrefs::addInt(std::string_view key, int delta) {
    int result = 0;
    transaction([&] {
        const int64_t sum = static_cast<int64_t>(getInt(key)) + delta;
        result = static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        setInt(key, result);
    });
    return result;
}

}  // namespace engine
