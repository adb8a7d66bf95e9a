/*
 * Expands two compiled-in tables, levels and cars, into one map of strings, and carries the lock
 * flags between that map and the persistent store. The map is filled at process start;
 * seedPlayerData then puts missing flags into the store and getPlayerData copies the stored flags
 * back over the map, so seeding has to come first. purchaseCar works on the store inside a
 * transaction and touches the map only once that has been kept. The map, the store and the
 * selected theme are shared process-wide state.
 */
#include "game/data/CommonFunctions.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/store/store.h"
#include "game/data/BridgeCarPosition.h"
#include "game/data/CityCarPosition.h"
#include "game/data/DryCarPosition.h"
#include "game/data/SnowCarPosition.h"
#include "game/data/CarChoice.h"
#include "game/data/LevelChoice.h"

namespace {

// The values in fields pair by position with the suffixes in kLevelFields, so a column must be
// added or moved in both. The theme does not enter the map; themeForLevel reads it from here.
struct LevelRow {
    const char* theme;
    const char* fields[13];
};

// distance, time, traffic interval, loop min, loop max, dist min, dist max, collectible interval,
// collectible 1/2/3 points, finish-line bonus, locked
constexpr const char* kLevelFields[13] = {
    "_distance", "_time", "_trafficecarinterval", "_trafficecarloopmin", "_trafficecarloopmax",
    "_trafficecardistmin", "_trafficecardistmax", "_collectibleinterval", "_collectible1points",
    "_collectible2points", "_collectible3points", "_finishlinebonus", "_locked"};

// Row i describes level i + 1: the third row, kLevels[2], gives "level3_time" the value "53" and
// plays in "bridge". Distances are negative because the car drives toward -z.
constexpr LevelRow kLevels[16] = {
    {"city", {"-5100", "58", "3", "2", "4", "60", "80", "5", "100", "200", "500", "1000", "no"}},
    {"jungle", {"-5300", "59", "3", "2", "5", "60", "80", "5", "100", "200", "500", "1600", "yes"}},
    {"bridge", {"-5100", "53", "3", "2", "4", "100", "120", "4", "100", "200", "500", "1900", "yes"}},
    {"snow", {"-6000", "59", "3", "3", "5", "60", "80", "5", "100", "200", "500", "2500", "yes"}},
    {"jungle", {"-5500", "49", "3", "3", "5", "60", "80", "5", "100", "200", "500", "3100", "yes"}},
    {"dry", {"-4000", "46", "3", "2", "5", "100", "120", "4", "200", "400", "700", "3400", "yes"}},
    {"bridge", {"-12500", "111", "3", "2", "5", "100", "120", "5", "200", "400", "700", "4000", "yes"}},
    {"city", {"-6500", "61", "3", "3", "6", "60", "80", "5", "200", "400", "700", "4400", "yes"}},
    {"snow", {"-5000", "46", "3", "3", "6", "60", "80", "4", "200", "400", "700", "5100", "yes"}},
    {"jungle", {"-5700", "51", "3", "3", "5", "60", "80", "5", "200", "400", "700", "5400", "yes"}},
    {"dry", {"-3700", "31", "3", "3", "5", "100", "120", "3", "300", "500", "800", "6000", "yes"}},
    {"city", {"-8650", "71", "3", "4", "7", "60", "80", "5", "300", "500", "800", "6400", "yes"}},
    {"snow", {"-9000", "61", "3", "3", "6", "60", "80", "4", "300", "500", "800", "6900", "yes"}},
    {"bridge", {"-13000", "91", "3", "2", "5", "100", "120", "4", "300", "500", "800", "7500", "yes"}},
    {"jungle", {"-7300", "51", "3", "2", "7", "60", "80", "4", "300", "500", "800", "8000", "yes"}},
    {"dry", {"-16300", "101", "3", "3", "6", "110", "130", "5", "300", "500", "800", "11000", "yes"}},
};

// speed, handling, locked, speed booster, unlock value
constexpr const char* kCarFields[5] = {"speed", "handling", "locked", "speedbuster", "unlockvalue"};
// The row index is the car number itself, and columns follow kCarFields: kCars[2][4] becomes
// "playercar02unlockvalue" with the value "10000".
constexpr const char* kCars[10][5] = {
    {"100", "1.25", "no", "0.26", "0"},      {"110", "1.3", "no", "0.26", "0"},
    {"115", "1.35", "yes", "0.27", "10000"}, {"125", "1.4", "yes", "0.28", "20000"},
    {"130", "1.45", "yes", "0.28", "28000"}, {"135", "1.35", "yes", "0.29", "35000"},
    {"150", "1.5", "yes", "0.31", "44000"},  {"165", "1.4", "yes", "0.34", "52000"},
    {"180", "1.7", "yes", "0.36", "60000"},  {"200", "2.1", "yes", "0.4", "75000"},
};

// The 26 lock-flag keys in save order: cars 00..09, then levels 1..16.
const std::array<std::string, 26>& lockKeys() {
    // Built on the first call and shared afterwards, so saving and loading walk the same keys.
    static const std::array<std::string, 26> keys = [] {
        std::array<std::string, 26> k;
        for (int c = 0; c < 10; ++c) k[static_cast<size_t>(c)] = CommonFunctions::carKey(c) + "locked";
        // Levels count from 1, so 9 + l puts level 1 in slot 10, right after car 9, and level 16
        // in slot 25, the last. Level flags have an underscore before "locked" and car flags do
        // not.
        for (int l = 1; l <= 16; ++l) k[static_cast<size_t>(9 + l)] = CommonFunctions::levelKey(l) + "_locked";
        return k;
    }();
    return keys;
}

}  // namespace

// Runs during static initialisation. This is independent of the order in which source files are
// initialised, because defaults() reads constexpr tables.
CommonFunctions::Table CommonFunctions::gameDictionary = CommonFunctions::defaults();

// Produces 16 * 13 + 10 * 5 = 258 entries. emplace keeps the first value for a repeated key, so
// two fields must not form the same name.
CommonFunctions::Table CommonFunctions::defaults() {
    Table t;
    for (int l = 0; l < 16; ++l)
        for (int f = 0; f < 13; ++f) t.emplace(levelKey(l + 1) + kLevelFields[f], kLevels[l].fields[f]);
    for (int c = 0; c < 10; ++c)
        for (int f = 0; f < 5; ++f) t.emplace(carKey(c) + kCarFields[f], kCars[c][f]);
    return t;
}

// The store is not touched: the map's lock flags return to their compiled-in values until
// getPlayerData is called again.
void CommonFunctions::resetStatics() {
    totalPlayerCars = 10;
    totalLevels = 16;
    gameDictionary = defaults();
    CarChoice::resetStatics();
    LevelChoice::resetStatics();
}

// The map's transparent comparator lets find take the string_view without building a string. The
// result is a copy, so later table changes do not reach it.
std::string CommonFunctions::getGameDictionaryData(std::string_view levelKey) {
    auto it = gameDictionary.find(levelKey);
    if (it == gameDictionary.end()) {
#ifndef NDEBUG
        std::fprintf(stderr, "game table has no key \"%.*s\"\n", static_cast<int>(levelKey.size()), levelKey.data());
        std::abort();
#else
        engine::log::error("game table has no key \"" + std::string(levelKey) + "\"");
        return {};
#endif
    }
    return it->second;
}

void CommonFunctions::changeGameDictionary(const std::string& key, const std::string& val) {
    // emplace does not overwrite an existing entry, so the old one has to go first.
    gameDictionary.erase(key);
    gameDictionary.emplace(key, val);
    engine::PlayerPrefs::setString(key, val);
}

void CommonFunctions::savePlayerData() {
    // One transaction, and never over a flag already stored: a store that holds progress without
    // "playercar00locked" (written by a run started in a driving scene, or by an older build)
    // keeps the levels and cars it has unlocked.
    engine::PlayerPrefs::transaction([] {
        for (const auto& k : lockKeys()) {
            if (engine::PlayerPrefs::hasKey(k)) continue;
            auto it = gameDictionary.find(k);
            // A flag missing from the table is stored as an empty string, which purchaseCar does
            // not take for unlocked, since it looks for "no".
            engine::PlayerPrefs::setString(k, it == gameDictionary.end() ? std::string() : it->second);
        }
    });
}

bool CommonFunctions::seedPlayerData() {
    bool seeded = false;
    engine::PlayerPrefs::transaction([&] {
        if (engine::PlayerPrefs::hasKey("playercar00locked")) return;
        // Opens a transaction inside the one already running, so this relies on PlayerPrefs
        // accepting nested transactions.
        savePlayerData();
        seeded = true;
    });
    return seeded;
}

std::optional<int32_t> CommonFunctions::purchaseCar(const std::string& car, int32_t price) {
    std::optional<int32_t> total;
    bool owned = false;
    // The lock is read inside the transaction, under the store's write lock: another copy of the
    // game on the same save may have bought the car since this one last looked.
    const bool kept = engine::PlayerPrefs::transaction([&] {
        if (engine::PlayerPrefs::getString(car + "locked") == "no") {
            owned = true;
            return;
        }
        // A negative price would add points, so it is refused before being negated. With 12000
        // banked and a price of 10000 the total becomes 2000; with 9000 banked nothing is written.
        if (price < 0 || engine::PlayerPrefs::getInt("TotalScore", 0) < price) return;
        total = engine::PlayerPrefs::addInt("TotalScore", -price);
        engine::PlayerPrefs::setString(car + "locked", "no");
    });
    // Here the car was already unlocked in the store: the table catches up, but total is still
    // empty, so the next line returns nothing.
    if (kept && owned) gameDictionary[car + "locked"] = "no";
    // A total computed in a transaction that was not kept is discarded, leaving the table as it
    // was.
    if (!kept || !total) return std::nullopt;
    gameDictionary[car + "locked"] = "no";
    return total;
}

// Overwrites the table's flags without checking that the store has them, which is why seeding must
// come before.
void CommonFunctions::getPlayerData() {
    for (const auto& k : lockKeys()) gameDictionary[k] = engine::PlayerPrefs::getString(k);
}

int32_t CommonFunctions::getLevelNumber(std::string_view levelName, int32_t len) {
    // substr throws when the start lies past the end, so ("level12", 8) returns 0 here. A length
    // equal to the size leaves empty text, which toInt also turns into 0.
    if (len < 0 || static_cast<size_t>(len) > levelName.size()) return 0;
    return toInt(levelName.substr(static_cast<size_t>(len)));
}

float CommonFunctions::getVehiclePos(int32_t rndVehicle) {
    const std::string& env = CarChoice::selectedEnv;
    // An index outside the theme's lanes gives x = 0 instead of reading past the list.
    auto pick = [rndVehicle](std::initializer_list<float> lanes) {
        if (rndVehicle < 0 || static_cast<size_t>(rndVehicle) >= lanes.size()) return 0.0f;
        return *(lanes.begin() + rndVehicle);
    };
    if (env == "bridge") return pick({BridgeCarPosition::Left, BridgeCarPosition::Right});
    // Indexes 0 to 3 give 2.5, 6.74, -2.5 and -6.74, so reordering this list changes the lane a
    // given index means.
    if (env == "city") return pick({CityCarPosition::LI, CityCarPosition::LO, CityCarPosition::RI, CityCarPosition::RO});
    if (env == "dry") return pick({DryCarPosition::Left, DryCarPosition::Right});
    if (env == "snow" || env == "jungle")
        return pick({SnowCarPosition::Left, SnowCarPosition::Center, SnowCarPosition::Right});
    return 0;
}

void CommonFunctions::PlaySound(engine::AudioSource* sound) {
    if (sound) sound->play();
}

void CommonFunctions::PuaseAllSounds(bool isPause) {
    engine::Entity* root = engine::find("scenesounds");
    if (!root) return;
    std::vector<engine::AudioSource*> sources;
    // The false leaves inactive descendants out, so their mute state stays as it was.
    root->getComponentsInChildren(sources, false);
    for (auto* s : sources) s->setMute(isPause);
}

float CommonFunctions::toFloat(std::string_view s) {
    float v = 0;
    const char* b = s.data();
    // from_chars rejects a leading plus sign, so it is skipped by hand.
    if (!s.empty() && *b == '+') ++b;
    auto r = std::from_chars(b, s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0.0f;
}

// Stops at the first character that is not part of the number: "12ab" gives 12 and "1.25" gives 1.
// A value too large for 32 bits, such as "3000000000", gives 0.
int32_t CommonFunctions::toInt(std::string_view s) {
    int32_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0;
}

// Pads to at least two digits, matching keys such as "playercar07". Even the longest 32-bit number
// needs 21 bytes with the terminator, so the buffer holds it.
std::string CommonFunctions::carKey(int32_t car) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "playercar%02d", static_cast<int>(car));
    return buf;
}

std::string CommonFunctions::levelKey(int32_t level) { return "level" + std::to_string(level); }

// Compares whole keys, so "level6" gives "dry" while "level17" and "level6_time" give an empty
// string.
std::string CommonFunctions::themeForLevel(std::string_view level) {
    for (int l = 1; l <= 16; ++l)
        if (level == levelKey(l)) return kLevels[l - 1].theme;
    return {};
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { CommonFunctions::resetStatics(); }};
}
