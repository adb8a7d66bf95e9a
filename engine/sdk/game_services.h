// The game-services client: sign-in, one high-score leaderboard, achievements, and the
// engine's generic social interface that the client takes over once activated.
// Stand-ins: a local client (the local player, a leaderboard file in the save folder, screens
// that a GUI overlay above the engine draws from localServicesView) and "none" (sign-in fails,
// reports are refused).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine::sdk {

enum class SignInStatus { Success, InternalError, Canceled };

struct LeaderboardEntry {
    std::string player;
    int64_t score = 0;
};

class GameServicesClient {
public:
    virtual ~GameServicesClient() = default;
    static GameServicesClient& instance();
    static void install(std::unique_ptr<GameServicesClient> c);
    static void reset();

    virtual const char* name() const = 0;
    // Makes this client the engine's social provider.
    virtual void activate() = 0;
    virtual bool activated() const = 0;
    // The client's local user.
    virtual bool localUserAuthenticated() const = 0;
    virtual void localUserAuthenticate(std::function<void(bool)> done) = 0;
    // Sign-in with a status callback.
    virtual void authenticate(std::function<void(SignInStatus)> done) = 0;
    virtual void showLeaderboardUI(const std::string& leaderboardId) = 0;
    virtual void incrementAchievement(const std::string& id, int steps, std::function<void(bool)> done) = 0;
    // Through the social interface.
    virtual void reportScore(int64_t score, const std::string& leaderboardId, std::function<void(bool)> done) = 0;
    virtual void showAchievementsUI() = 0;
    virtual void tick(double now) = 0;
};

// The engine's social interface: goes to the client once it is activated, and otherwise
// answers as a platform with no social provider (not signed in, reports fail).
struct Social {
    static bool localUserAuthenticated();
    static void reportScore(int64_t score, const std::string& leaderboardId, std::function<void(bool)> done);
    static void showAchievementsUI();
};

std::unique_ptr<GameServicesClient> makeNoGameServices();
// `saveDir`: where the leaderboard file lives; `achievementIds`: the five the screen lists.
std::unique_ptr<GameServicesClient> makeLocalGameServices(const std::string& saveDir, const std::string& leaderboardId,
                                                          std::vector<std::string> achievementIds);

// The local leaderboard file, for the overlay and tests: best first, at most `limit`.
std::vector<LeaderboardEntry> readLeaderboard(const std::string& saveDir, size_t limit = 10);

// What the local client's open screen shows, read from its file once when it opened.
struct LocalServicesView {
    enum class Screen { None, Leaderboard, Achievements };
    Screen screen = Screen::None;
    std::vector<LeaderboardEntry> entries;  // the leaderboard, best first
    int64_t best = 0;                       // the player's own best
    std::vector<std::pair<std::string, int>> achievements;  // id and steps, in the listed order
};
// The installed local client's screen; null when another client is installed.
const LocalServicesView* localServicesView();
// Closes the local client's open screen, as its "Close" button does.
void closeLocalServicesScreen();

}  // namespace engine::sdk
