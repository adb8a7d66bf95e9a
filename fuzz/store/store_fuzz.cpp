// The store's files on any bytes: the main file and, after a line "--end of file--" each, its
// write-ahead log and a rollback journal, as a kill, a cut copy or another program may leave them.
// Opened, repaired, moved aside for an empty store or refused with one short message, never a
// crash; whatever opens lists only what it can read back, keeps a transaction whole, and shows it
// to the next open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"
#include "../scratch.h"  // beside the targets, not in a room

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::log::setEcho(false);
    const std::string dir = fuzzing::freshDir("store");
    const std::string path = dir + "/" + engine::SqliteStore::kFileName;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const size_t end = rest.find(fuzzing::kEndOfFile);
        const std::string_view part = rest.substr(0, end);
        if (!part.empty() || *suffix == 0) fuzzing::writeFile(path + suffix, part);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + fuzzing::kEndOfFile.size());
    }

    std::string error;
    auto store = engine::SqliteStore::open(dir, error);
    if (!store) {
        if (error.empty() || error.size() > 2000) std::abort();  // refused with one short message
        return 0;
    }
    for (auto& [key, value] : store->all()) {
        engine::StoreValue v;
        if (!store->gaveUp() && (!store->get(key, v) || v != value)) std::abort();  // what is listed can be read
    }
    engine::PlayerPrefs::setStore(std::move(store));
    const int before = engine::PlayerPrefs::getInt("TotalScore");
    const bool kept = engine::PlayerPrefs::transaction([] {
        engine::PlayerPrefs::setString("currentUnlockedLevel", "level2");
        engine::PlayerPrefs::addInt("TotalScore", 1000);
    });
    if (kept && (engine::PlayerPrefs::getString("currentUnlockedLevel") != "level2" ||
                 engine::PlayerPrefs::getInt("TotalScore") != (before > INT32_MAX - 1000 ? INT32_MAX : before + 1000)))
        std::abort();
    engine::PlayerPrefs::reset();
    auto again = engine::SqliteStore::open(dir, error);
    if (kept && again) {
        engine::StoreValue v;
        if (!again->get("currentUnlockedLevel", v) || v != engine::StoreValue{std::string("level2")}) std::abort();
    }
    return 0;
}
