// The online game-services client: the world's boards from a scores server, beside the device's
// own board (which it keeps as the local client does, and shows when the server is away).
//
// Sign-in makes a player on the server once and keeps its token in the store; later runs load it.
// A cleared run's replay goes into the outbox, a list in the store written in the very
// transaction that banks the run, and is sent from there whenever the server can be reached,
// oldest first, one at a time, waiting longer after each failure (1 s doubling to 5 min, or what
// the server's Retry-After asks). A run leaves the outbox only once the server has answered for
// it: accepted, already had (a run counts once, so a resend after a kill is harmless), or
// refused for good (logged). So a kill, a crash or no network loses no run, and no run counts twice.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sdk/game_services.h"
#include "engine/sdk/http_transport.h"

namespace engine::sdk {

// `serverUrl` names the server `transport` reaches: the player and token are kept for that
// server alone, so a game pointed at another never sends it this one's token.
// `device` is the device's own client (its board and achievements), shown when offline.
// `saveDir` is where that board lives ("" for none). `waitForAnswers` (headless runs): each frame
// waits for the answers under way (up to 10 s), so what a run shows does not hang on how fast
// the machine runs it; nothing of the simulation depends on them either way.
std::unique_ptr<GameServicesClient> makeOnlineGameServices(std::string serverUrl, std::unique_ptr<HttpTransport> transport,
                                                           std::unique_ptr<GameServicesClient> device,
                                                           std::string saveDir, bool waitForAnswers = false);

// The store keys the client keeps: the player and token for one server, and the outbox's count.
std::string scoresPlayerKey(const std::string& serverUrl);
std::string scoresTokenKey(const std::string& serverUrl);
// The display name that server accepted, and a name asked for and not yet answered (kept while
// the server is away, and sent once it can be reached).
std::string scoresNameKey(const std::string& serverUrl);
std::string scoresNameToSendKey(const std::string& serverUrl);
inline constexpr const char* kOutboxNextKey = "outbox_next";

// What the online client knows of a level's boards.
struct OnlineLevelBests {
    bool answered = false;  // the server has answered at least once
    bool offline = false;   // the last ask got no answer
    int64_t worldBest = 0;  // 0: no verified run yet
    std::string worldName;  // the holder's display name ("" when they have none)
    std::string worldRun;   // the run that set it, for watching
    int64_t mine = 0;       // the player's best verified score, 0 for none
    int64_t myRank = 0;
};

// The installed online client's figures for level N (asked for again when older than a minute);
// null when another client is installed.
const OnlineLevelBests* onlineLevelBests(int level);
// Fetches the world's best run of level N; `done` gets the replay's bytes, or "" and why not.
// False when another client is installed.
bool fetchWorldBestRun(int level, std::function<void(std::string bytes, std::string why)> done);

// The outbox, for the client and tests: the store keys of the queued runs, oldest first, and a
// queued run's bytes.
std::vector<std::string> outboxKeys();
std::string outboxRun(const std::string& key);

struct OnlineStatus {
    bool installed = false, signedIn = false;
    std::string player;
    int64_t sent = 0, refused = 0;  // runs answered this session
    int failures = 0;               // tries in a row that got no answer
};
OnlineStatus onlineStatus();

// The player's display name on the server, as the settings screen shows it.
struct OnlineName {
    enum class State { None, Sending, Set, Taken, Invalid, Offline };
    State state = State::None;  // what became of the last name asked for (None: nothing asked)
    std::string name;           // the name the server holds for the player ("" for none)
    std::string asked;          // the name last asked for
    std::string why;            // Invalid: which rule it breaks, in a few words
};
// Null-free: a default OnlineName when another client is installed.
OnlineName onlineName();
// Asks for `name` as the player's display name: checked at once by the server's own rule
// (Invalid, nothing kept), else kept in the store and sent, now or once the server can be reached.
// False when another client is installed.
bool setOnlineName(const std::string& name);
// The settings screen's line for the name's state: "Name set", "That name is taken", ...
std::string onlineNameLine(const OnlineName& n);

// Base64, for replays kept as store text.
std::string base64Encode(const std::vector<uint8_t>& bytes);
bool base64Decode(const std::string& text, std::string& out);

}  // namespace engine::sdk
