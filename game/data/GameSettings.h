// The game's deployment settings: the ad key, the menu's web addresses and the game-services
// identifiers, with compiled-in defaults, read from a settings file next to the store.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/platform/settings_loader.h"

struct GameSettings {
    std::string adAppKey;            // "Android_APPID": the ad SDK's application key
    std::string storePageUrl;        // "store_page_url": the game's page in the app store
    std::string developerPageUrl;    // "developer_page_url": the maker's other games
    std::string privacyPolicyUrl;    // "privacy_policy_url"
    std::string leaderboardId;       // "leaderboard_high_scores"
    std::array<std::string, 5> achievementIds;  // "achievement_achievement_1" .. "_5"
    std::string gameServices;        // "game_services": local, online or none ("" = local)
    std::string scoresUrl;           // "scores_url": the scores server of the online client

    static GameSettings defaults();

    // The settings in force (the defaults until a file is loaded).
    static GameSettings& current();
    static void reset();

    using Result = engine::settings::Result;
    // Reads a JSON object of the keys above into current(); every key is optional. A missing
    // file keeps the settings as they are; a malformed one too, with `error` naming the file
    // and the line (also logged). Unknown keys are logged as warnings and skipped.
    static Result load(const std::string& path, std::string& error);
    // The same on text already read; `name` appears in errors. `out` is changed only on success.
    static bool parse(std::string_view text, const std::string& name, GameSettings& out, std::string& error);
    // Where a run keeps its deployment settings: next to the store.
    static std::string pathIn(const std::string& saveDir);
};
