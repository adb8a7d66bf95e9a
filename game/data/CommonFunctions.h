// The game table (every tunable of levels and cars, as strings), the lock flags and their trip
// through the persistent store, lane positions and two sound helpers. All static, process-wide.
// It does not parse values for callers beyond the small locale-free helpers below; its ad and
// game-service members pass each call to the implementation the services install
// (AdsAndServices.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/sdk/game_services.h"

namespace engine {
class AudioSource;
}

class CommonFunctions : public engine::Component {
public:
    using Table = std::map<std::string, std::string, std::less<>>;

    static inline int32_t totalPlayerCars = 10;
    static inline int32_t totalLevels = 16;
    // Built from the compiled-in defaults when the process starts; only lock flags persist.
    static Table gameDictionary;

    // The value under a full key ("level1_time", "playercar00speed"). A key the table does not
    // hold is a programming error: asserts with the key named in debug builds, and returns ""
    // (logged) in release rather than reading past the map.
    static std::string getGameDictionaryData(std::string_view levelKey);
    // Replaces or adds one entry and writes it to the store under the same key.
    static void changeGameDictionary(const std::string& key, const std::string& val);
    // Lock flags, table -> store (the first-run seeding: one transaction that writes only the
    // flags the store lacks) and store -> table.
    static void savePlayerData();
    static void getPlayerData();
    // The first-run seeding as level selection makes it: savePlayerData when the store has no
    // "playercar00locked", checked and written in one transaction, so a second copy of the game
    // starting at the same moment cannot seed over progress made meanwhile. True when it seeded.
    static bool seedPlayerData();
    // Buying car `car` ("playercar03") for `price` points: in one transaction, the banked total
    // goes down by the price and the car's lock flag becomes "no", in the store and then in the
    // table. Checked against the stored total inside the transaction, so the total never goes
    // negative, even with another copy of the game spending from the same save folder; a car the
    // store already has unlocked (bought by that other copy) costs nothing and is marked unlocked
    // in the table. Returns the new total, or nothing when the car was already unlocked, the
    // points do not cover the price or the store failed (logged); then nothing was charged.
    static std::optional<int32_t> purchaseCar(const std::string& car, int32_t price);

    // The number after the first `len` characters: ("level12", 5) -> 12, ("playercar07", 9) -> 7.
    static int32_t getLevelNumber(std::string_view levelName, int32_t len);
    // x of traffic lane `rndVehicle` in the theme held in CarChoice::selectedEnv.
    static float getVehiclePos(int32_t rndVehicle);

    static void PlaySound(engine::AudioSource* sound);
    // Mutes or unmutes every source on "scenesounds" and its active descendants; they keep playing.
    static void PuaseAllSounds(bool isPause);

    // Table values use "." whatever the locale; unparsable text gives 0.
    static float toFloat(std::string_view s);
    static int32_t toInt(std::string_view s);
    static float floatData(std::string_view key) { return toFloat(getGameDictionaryData(key)); }
    static int32_t intData(std::string_view key) { return toInt(getGameDictionaryData(key)); }

    // Keys of the lock flags, in the order they are saved and read back.
    static std::string carKey(int32_t car);      // "playercar07"
    static std::string levelKey(int32_t level);  // "level12"
    // The driving scene a level is played in ("city" ...), or "" for an unknown level key.
    static std::string themeForLevel(std::string_view level);

    static Table defaults();
    // Back to the state of a fresh process: defaults, counts and selection values.
    static void resetStatics();

    // ---- ads and game services: each goes to the installed AdsAndServices (nothing without one) ----
    static inline int32_t AdTurn = 0;                     // interstitial turn, 0 or 1; never stored
    static inline std::function<void(bool)> action;       // passed by showVideoAd; never assigned
    static inline std::string HighScoresId;               // the high-score leaderboard, set at start-up
    static void showTurnAds();
    static void showVideoAd();
    static void RewardAd(std::function<void(bool)> _action, const std::string& Placement);
    static void hideBannerAds();
    static bool CheckInternetConnection();
    static void InitLeaderBoared();
    static void AuthenticateUser();
    static bool IsAuthenticated();
    static void ProcessAuthentication(engine::sdk::SignInStatus status);
    static void ShowLeaderboardUIWithGlobalID();
    static void ReportLeaderboardWithGlobalID(int64_t _randomScore);
    static void ReportProgressWithAchivementGlobalID(const std::string& id);
    static void ShowAchievementsUI();

    void start() override {}
};
