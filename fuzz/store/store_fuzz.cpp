// The store's file on any bytes: opened, repaired, or moved aside for an empty store, never a
// crash; whatever opens reads back only integers and strings and takes a transaction.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        engine::log::setEcho(false);
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        return (base / ("headlong-fuzz-store-" + std::to_string(getpid()))).string();
    }();
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    const std::string path = dir + "/" + engine::SqliteStore::kFileName;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::string error;
    auto store = engine::SqliteStore::open(dir, error);
    if (!store) return 0;  // refused with a message (a folder it cannot use, a full disk)
    for (auto& [key, value] : store->all()) {
        engine::StoreValue v;
        if (!store->get(key, v) || v != value) std::abort();  // what is listed can be read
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
    return 0;
}
