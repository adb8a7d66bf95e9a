/*
 * Ties the names in the settings file to the members of GameSettings and hands that list to the
 * engine's settings loader, which does the reading. load fills the one shared object behind
 * current(), while parse fills an object the caller supplies.
 */
#include "game/data/GameSettings.h"
#include "engine/core/resets.h"

#include <vector>

namespace {
std::string str(const char* prefix, int n) { return prefix + std::to_string(n); }

// The list holds pointers into s, so s must stay in place for as long as the list is used.
std::vector<engine::settings::Field> fieldsOf(GameSettings& s) {
    std::vector<engine::settings::Field> fields = {
        {"Android_APPID", &s.adAppKey},
        {"store_page_url", &s.storePageUrl, true},
        {"developer_page_url", &s.developerPageUrl, true},
        {"privacy_policy_url", &s.privacyPolicyUrl, true},
        {"leaderboard_high_scores", &s.leaderboardId},
        {"game_services", &s.gameServices},
        {"scores_url", &s.scoresUrl, true},
    };
    // File keys count from 1: achievementIds[0] is read from "achievement_achievement_1".
    for (int i = 0; i < 5; ++i)
        fields.push_back({str("achievement_achievement_", i + 1), &s.achievementIds[static_cast<size_t>(i)]});
    return fields;
}
}  // namespace

GameSettings GameSettings::defaults() {
    // Stand-ins for a development build; a deployment ships its own settings file.
    GameSettings s;
    s.adAppKey = "headlong-dev-appkey";
    s.storePageUrl = "https://headlong.example/store";
    s.developerPageUrl = "https://headlong.example/developer";
    s.privacyPolicyUrl = "https://headlong.example/privacy";
    // Console identifiers: one 16-character stem, two digits each.
    s.leaderboardId = "HdlngDevLocalIds00";
    // Gives endings 01 to 05, since 00 is taken by the leaderboard.
    for (int i = 0; i < 5; ++i) s.achievementIds[static_cast<size_t>(i)] = str("HdlngDevLocalIds0", i + 1);
    return s;
}

GameSettings& GameSettings::current() {
    // Built on the first call, from the defaults.
    static GameSettings s = defaults();
    return s;
}

// Assigns into the same object, so references obtained earlier from current() remain valid and see
// the defaults.
void GameSettings::reset() { current() = defaults(); }

std::string GameSettings::pathIn(const std::string& saveDir) {
    return saveDir.empty() ? "settings.json" : saveDir + "/settings.json";
}

bool GameSettings::parse(std::string_view text, const std::string& name, GameSettings& out, std::string& error) {
    return engine::settings::parse(text, name, fieldsOf(out), error);
}

GameSettings::Result GameSettings::load(const std::string& path, std::string& error) {
    return engine::settings::load(path, fieldsOf(current()), error);
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { GameSettings::reset(); }};
}
