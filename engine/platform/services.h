// Platform services the game asks for by name: network reachability, the screen's sleep
// setting values, and the deployment settings (ad key, menu web addresses, game-services ids)
// with compiled-in defaults. Opening a web address is Application::openURL (application.h).
// Nothing here talks to a store page or a service; it only says where they are.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// Values for Screen::sleepTimeout.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

struct Settings {
    std::string adAppKey;            // "Android_APPID": the ad SDK's application key
    std::string storePageUrl;        // "store_page_url": the game's page in the app store
    std::string developerPageUrl;    // "developer_page_url": the maker's other games
    std::string privacyPolicyUrl;    // "privacy_policy_url"
    std::string leaderboardId;       // "leaderboard_high_scores"
    std::array<std::string, 5> achievementIds;  // "achievement_achievement_1" .. "_5"

    static Settings defaults();

    // The settings in force (the defaults until a file is loaded).
    static Settings& current();
    static void reset();

    enum class Result { Loaded, Missing, Error };
    // Reads a JSON object of the keys above into current(); every key is optional. A missing
    // file keeps the settings as they are; a malformed one too, with `error` naming the file
    // and the line (also logged). Unknown keys are logged as warnings and skipped.
    static Result load(const std::string& path, std::string& error);
    // The same on text already read; `name` appears in errors. `out` is changed only on success.
    static bool parse(std::string_view text, const std::string& name, Settings& out, std::string& error);
    // Where a run keeps its deployment settings: next to the store.
    static std::string pathIn(const std::string& saveDir);
};

}  // namespace engine
