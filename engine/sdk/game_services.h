// The game-services client: sign-in, one high-score leaderboard, achievements, and the
// engine's generic social interface that the client takes over once activated.
// Stand-ins: a local client (the local player, a leaderboard file in the save folder, overlay
// screens) and "none" (sign-in fails, reports are refused).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

}  // namespace engine::sdk
