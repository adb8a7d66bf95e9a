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
    std::string player;  // "You" on the player's own line (or their name, on the world's board)
    int64_t score = 0;
    int64_t rank = 0;    // 0: its place in the list
    bool mine = false;   // the player's own line
};

struct LocalServicesView;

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
    // A cleared run's replay, called inside the transaction that banks the run: a client that
    // sends runs somewhere queues it there, kept or lost with the banking. Others ignore it.
    virtual void keepClearedRun(const std::vector<uint8_t>& replay) { (void)replay; }
    // The screen the client's overlay draws, when it has one.
    virtual LocalServicesView* screenView() { return nullptr; }
    // The game is closing: a request under way gets at most `seconds` to be answered.
    virtual void finish(double seconds) { (void)seconds; }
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
    // The online client's board: its title, a line under the list, and the player's own place.
    std::string title = "High Scores";
    std::string note;        // e.g. that the board is this device's because the server is away
    std::string rankLine;    // the player's own rank on the world's board; "" for none
    bool loading = false;    // the world's board has been asked for and not yet come
};
// The installed client's screen (the local one's, or the online one's); null when it has none.
const LocalServicesView* localServicesView();
// Closes the local client's open screen, as its "Close" button does.
void closeLocalServicesScreen();

}  // namespace engine::sdk
