/*
 * Sends cleared runs and the player's chosen name to a scores server and shows its boards, while a
 * device client keeps the local scores and supplies the board when the server is away. Names and
 * runs are written to PlayerPrefs first and removed once the server has given a final answer, so
 * they outlive a lost connection or a restart. tick() takes in answers and then calls pump(),
 * which starts at most one sign-in, name or run at a time; failures push back its next try. The
 * free functions find the installed client by its type and give empty results without one.
 */
#include "engine/sdk/online_services.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/sdk/display_name.h"
#include "engine/input/input.h"
#include "engine/store/store.h"

namespace engine::sdk {
namespace {

using json = nlohmann::json;

constexpr double kFirstWait = 1, kLongestWait = 300;  // seconds between tries that got no answer
constexpr double kBestsFresh = 60;                      // seconds a level's figures are kept

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The client field tells these lines from the device client's, which go out under the same
// heading.
void traceCall(const char* call, const json& extra = {}) {
    if (!trace::enabled()) return;
    json j = {{"call", call}, {"client", "online"}};
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    trace::emit("services", j);
}

// Padded to eight digits so that keys sort as text in the order of their numbers: 00000007 comes
// before 00000012, while a bare 7 would come after 12.
std::string outboxKey(int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08d", n);
    return std::string(PlayerPrefs::kBulkPrefix) + buf;
}

// A server's JSON answer, or an empty object when it is not one.
json answer(const HttpResponse& r) {
    // Parsed with exceptions off: a broken body gives a discarded value, which is not an object.
    json j = json::parse(r.body, nullptr, false);
    return j.is_object() ? j : json::object();
}

// The status comes first, then the server's own words when its body is JSON with an error string.
// With status 0 there is no body to read, so the transport's reason is used.
std::string reasonOf(const HttpResponse& r) {
    if (r.status == 0) return r.error.empty() ? "no answer" : r.error;
    const json j = answer(r);
    if (j.contains("error") && j["error"].is_string()) return "HTTP " + std::to_string(r.status) + ": " + j["error"].get<std::string>();
    return "HTTP " + std::to_string(r.status);
}

// Worth trying again later: no answer, the server busy or failing, or too many requests.
bool transient(const HttpResponse& r) { return r.status == 0 || r.status == 429 || r.status >= 500; }

// Answers from http_ arrive inside tick() or finish(), on the game's thread, so the members need
// no lock. sending_, signingIn_ and naming_ mark what is under way, and the handler of the answer
// clears its flag whatever the status. The transport must therefore answer each request, failed
// ones too, or the queue stands still. The stored player, token and name are keyed by the server's
// address.
class OnlineGameServices : public GameServicesClient {
public:
    OnlineGameServices(std::string url, std::unique_ptr<HttpTransport> t, std::unique_ptr<GameServicesClient> device,
                       std::string saveDir, bool waitForAnswers)
        : http_(std::move(t)), device_(std::move(device)), saveDir_(std::move(saveDir)), waitForAnswers_(waitForAnswers),
          playerKey_(scoresPlayerKey(url)), tokenKey_(scoresTokenKey(url)), nameKey_(scoresNameKey(url)),
          toSendKey_(scoresNameToSendKey(url)) {
        player_ = PlayerPrefs::getString(playerKey_);
        token_ = PlayerPrefs::getString(tokenKey_);
        // An id is of no use without its token, nor a token without its id, so half a pair counts
        // as none and a new player is made later.
        if (player_.empty() || token_.empty()) player_.clear(), token_.clear();
        name_.name = PlayerPrefs::getString(nameKey_);
        name_.asked = PlayerPrefs::getString(toSendKey_);
        if (!name_.asked.empty()) name_.state = OnlineName::State::Offline;  // set while the server was away
        view_.title = "World High Scores";
    }
    const char* name() const override { return "online"; }
    void activate() override {
        traceCall("activate");
        activated_ = true;
        device_->activate();
    }
    bool activated() const override { return activated_; }
    // The device's player signs in at once, as with the local client; the server's player is
    // made or loaded beside it, and later, in the background, when the server is away now.
    bool localUserAuthenticated() const override { return device_->localUserAuthenticated() || !token_.empty(); }
    void localUserAuthenticate(std::function<void(bool)> done) override {
        traceCall("localUserAuthenticate");
        // Starts the server sign-in, or leaves one under way alone, and does not wait for it. The
        // caller's answer comes from the device client.
        signIn(nullptr);
        device_->localUserAuthenticate(std::move(done));
    }
    void authenticate(std::function<void(SignInStatus)> done) override {
        traceCall("authenticate");
        signIn(nullptr);
        device_->authenticate(std::move(done));
    }

    void showLeaderboardUI(const std::string& id) override {
        traceCall("showLeaderboardUI", {{"id", id}});
        boardId_ = id;
        view_.screen = LocalServicesView::Screen::Leaderboard;
        view_.loading = true;
        view_.note.clear();
        view_.rankLine.clear();
        view_.entries.clear();
        // Each opening takes a new number, and an answer carrying an older one is thrown away.
        // Without this, opening the board twice in quick succession could list its entries twice.
        const int asked = ++boardAsks_;
        http_->send({.path = "/v1/boards/total?limit=10"}, [this, asked](HttpResponse r) {
            if (asked != boardAsks_) return;  // a later opening asked again
            if (r.status != 200) return showDeviceBoard(reasonOf(r));
            view_.loading = false;
            const json j = answer(r);
            if (j.contains("entries") && j["entries"].is_array())
                for (const auto& e : j["entries"]) view_.entries.push_back(lineOf(e));
            if (player_.empty()) view_.rankLine = "Sign in to get a place on the board";
        });
        // Without a player there is no place to ask for; the line about signing in is set by the
        // answer above.
        if (player_.empty()) return;
        // A second request, for the player's own place. A 404 means no place yet; any other
        // failure leaves the rank line as it is, so the one showDeviceBoard() wrote stays.
        http_->send({.path = "/v1/boards/total?limit=1&around=" + player_}, [this, asked](HttpResponse r) {
            if (asked != boardAsks_) return;
            const json j = answer(r);
            if (r.status == 200 && j.contains("player") && j["player"].is_object())
                view_.rankLine = "Your rank: " + std::to_string(j["player"].value("rank", int64_t{0})) + "   score " +
                                 std::to_string(j["player"].value("score", int64_t{0}));
            else if (r.status == 404)
                view_.rankLine = queuedLine("Your rank: no verified run yet");
        });
    }

    void incrementAchievement(const std::string& id, int steps, std::function<void(bool)> done) override {
        device_->incrementAchievement(id, steps, std::move(done));
    }
    // The world's total board is made by the server from the runs it verified; the score also
    // goes on the device's own board.
    void reportScore(int64_t score, const std::string& id, std::function<void(bool)> done) override {
        device_->reportScore(score, id, std::move(done));
    }
    void showAchievementsUI() override { device_->showAchievementsUI(); }

    void tick(double now) override {
        // Set first, since the handlers run below measure their waits from it.
        now_ = now;
        // With waitForAnswers_ a tick holds for up to 10 seconds until the requests under way are
        // answered; without it, only the answers already there are taken.
        if (waitForAnswers_) http_->drain(10);
        else http_->poll();
        device_->tick(now);
        auto p = std::move(pending_);
        pending_.clear();
        for (auto& f : p) f();
        // Comes after the answers: one that has just cleared its flag lets the next run go out in
        // this same tick.
        pump();
        if (view_.screen != LocalServicesView::Screen::None) Input::pointerCaptured = true;
    }

    // Only stores the run. Sending is left to pump() on a tick, so nothing has gone to the server
    // if the banking is rolled back.
    void keepClearedRun(const std::vector<uint8_t>& replay) override {
        if (replay.empty()) return;
        // Inside the banking transaction: the number and the run are kept with it, or neither is.
        const int n = PlayerPrefs::addInt(kOutboxNextKey, 1);
        PlayerPrefs::setString(outboxKey(n), base64Encode(replay));
        traceCall("keepClearedRun", {{"bytes", replay.size()}});
        nextSend_ = 0;  // try at once
    }

    // Its own open board comes first, then an open screen of the device client, such as the
    // achievements. With both closed its own view is returned, so the result is not null and the
    // screen field says None.
    LocalServicesView* screenView() override {
        if (view_.screen != LocalServicesView::Screen::None) return &view_;
        if (LocalServicesView* d = device_->screenView(); d && d->screen != LocalServicesView::Screen::None) return d;
        return &view_;
    }

    // The game is closing: the requests under way, and the queued runs after them, get until
    // `seconds` from now to go out; a try that gets no answer ends it (the rest wait for next time).
    void finish(double seconds) override {
        if (!http_) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            // Gets only the time that is left, so that several rounds together keep to the limit.
            http_->drain(left);
            if (sending_ || signingIn_ || naming_) continue;  // still under way: the time decides
            if (failures_ > 0) break;
            // now_ does not move while the game closes, so the pause pump() sets on an empty queue
            // would not run out by itself.
            nextSend_ = now_;
            pump();
            if (!sending_ && !signingIn_ && !naming_) break;  // nothing more to send
        }
    }

    // Answers at once with what is known, which may be nothing yet, and asks the server when the
    // figures were not asked for or are 60 seconds old. The asking flag keeps frequent calls from
    // sending a request each. The reference stays good while other levels are added, as a map does
    // not move its elements.
    const OnlineLevelBests& bests(int level) {
        LevelAsk& a = bests_[level];
        if (!a.asking && (a.askedAt < 0 || now_ - a.askedAt >= kBestsFresh)) askBests(level);
        return a.bests;
    }

    bool fetchBestRun(int level, std::function<void(std::string, std::string)> done) {
        const OnlineLevelBests& b = bests(level);
        // With no run to fetch, the reason is queued for a tick, so done is called after this
        // returns, as it is with a real request. offline is copied because the figures may change
        // before then.
        if (b.worldRun.empty()) {
            pending_.push_back([done, offline = b.offline] {
                done("", offline ? "The scores server cannot be reached" : "No verified run of this level yet");
            });
            return true;
        }
        http_->send({.path = "/v1/runs/" + b.worldRun + "/replay"}, [done](HttpResponse r) {
            if (r.status == 200) return done(r.body, "");
            done("", r.status == 0 ? "The scores server cannot be reached" : "The best run could not be fetched");
        });
        return true;
    }

    const OnlineName& displayName() const { return name_; }

    void setName(const std::string& name) {
        traceCall("setName", {{"name", name}});
        // Set even for a name that breaks the rules. The answer to an earlier name still under way
        // then no longer counts as current and cannot overwrite the state shown for this one.
        name_.asked = name;
        name_.why = displayNameProblem(name);
        if (!name_.why.empty()) {
            name_.state = OnlineName::State::Invalid;
            return;
        }
        // Kept before it is sent: a name asked for while the server is away is sent later.
        PlayerPrefs::setString(toSendKey_, name);
        name_.state = OnlineName::State::Sending;
        nextSend_ = 0;  // try at once
        // Does nothing if something else is under way; a later tick then sends the name.
        pump();
    }

    OnlineStatus status() const {
        return {true, !token_.empty(), player_, sent_, refused_, failures_};
    }

private:
    // An askedAt below 0 means that the next call to bests() asks the server. It starts so, and
    // sent() sets it again; the old figures stay readable meanwhile.
    struct LevelAsk {
        OnlineLevelBests bests;
        double askedAt = -1;
        bool asking = false;
    };

    LeaderboardEntry lineOf(const json& e) const {
        LeaderboardEntry l;
        const std::string id = e.value("player", std::string());
        const std::string name = e.value("name", std::string());
        // The test for an empty id matters when nobody is signed in: player_ is empty then, and a
        // line without an id would pass for the player's own.
        l.mine = id == player_ && !id.empty();
        // The player's own line uses the name held here, not the one in the answer. Another player
        // without a name is shown by the first four characters of the id, so ab12cd34 becomes
        // "Player ab12".
        l.player = l.mine ? (name_.name.empty() ? "You" : name_.name + " (you)") : !name.empty() ? name : "Player " + id.substr(0, 4);
        l.score = e.value("score", int64_t{0});
        l.rank = e.value("rank", int64_t{0});
        return l;
    }

    // With one run queued, "Your best: 900" becomes "Your best: 900 (1 run waiting to be sent)".
    std::string queuedLine(const std::string& base) const {
        const size_t n = outboxKeys().size();
        if (n == 0) return base;
        return base + " (" + std::to_string(n) + (n == 1 ? " run" : " runs") + " waiting to be sent)";
    }

    // The server is away: the device's own board, said so.
    void showDeviceBoard(const std::string& why) {
        log::info("scores: the world's board cannot be read (" + why + "); showing this device's");
        // Opens the device client's board only to have its view filled. The figures are copied and
        // that screen is closed again, so that just this client's screen is up.
        device_->showLeaderboardUI(boardId_);
        if (LocalServicesView* d = device_->screenView()) {
            view_.entries = d->entries;
            view_.best = d->best;
            d->screen = LocalServicesView::Screen::None;
        }
        view_.loading = false;
        view_.note = "offline: showing this device's scores";
        view_.rankLine = queuedLine("Your best: " + std::to_string(view_.best));
    }

    void askBests(int level) {
        LevelAsk& a = bests_[level];
        // Both are set before sending. The age counts from the question and not from the answer,
        // so a failed request is also left for 60 seconds, unless a sent run clears askedAt
        // sooner.
        a.asking = true;
        a.askedAt = now_;
        const std::string board = "/v1/boards/level/" + std::to_string(level);
        http_->send({.path = board + "?limit=1"}, [this, level](HttpResponse r) {
            LevelAsk& a = bests_[level];
            a.asking = false;
            // A failed answer sets offline but leaves the older figures in place.
            a.bests.offline = r.status != 200;
            if (r.status != 200) return;
            a.bests.answered = true;
            const json j = answer(r);
            if (j.contains("entries") && j["entries"].is_array() && !j["entries"].empty()) {
                const json& e = j["entries"][0];
                a.bests.worldBest = e.value("score", int64_t{0});
                a.bests.worldName = e.value("name", std::string());
                a.bests.worldRun = e.value("run", std::string());
            }
        });
        if (player_.empty()) return;
        // The player's own score and rank come in a separate answer; if it fails, they keep their
        // old values.
        http_->send({.path = board + "?limit=1&around=" + player_}, [this, level](HttpResponse r) {
            const json j = answer(r);
            OnlineLevelBests& b = bests_[level].bests;
            if (r.status == 200 && j.contains("player") && j["player"].is_object()) {
                b.mine = j["player"].value("score", int64_t{0});
                b.myRank = j["player"].value("rank", int64_t{0});
            }
        });
    }

    // Makes a new player on the server unless a token is already held. A caller that comes while a
    // request is under way joins its waiting list, so one answer serves them all and no second
    // player is made.
    void signIn(std::function<void(bool)> done) {
        if (!token_.empty()) {
            if (done) pending_.push_back([done] { done(true); });
            return;
        }
        if (done) waiting_.push_back(std::move(done));
        if (signingIn_) return;
        signingIn_ = true;
        http_->send({.method = "POST", .path = "/v1/players", .contentType = "application/json"}, [this](HttpResponse r) {
            signingIn_ = false;
            const json j = answer(r);
            bool ok = false;
            // The answer is taken only as a whole: status 201, an id of 16 characters and a token
            // that is a string.
            if (r.status == 201 && j.value("id", std::string()).size() == 16 && j.contains("token") && j["token"].is_string()) {
                const std::string id = j["id"], token = j["token"];
                // The id and token are stored in one transaction, and the members follow only when
                // it succeeded, so the pair in use is one that the next start will find.
                ok = PlayerPrefs::transaction([&] {
                    PlayerPrefs::setString(playerKey_, id);
                    PlayerPrefs::setString(tokenKey_, token);
                });
                if (ok) player_ = id, token_ = token;
                log::info(ok ? "scores: signed in as a new player" : "scores: the new player could not be kept");
            } else {
                log::info("scores: cannot sign in (" + reasonOf(r) + ")");
                if (name_.state == OnlineName::State::Sending) name_.state = OnlineName::State::Offline;  // kept, sent later
                backOff(r);
            }
            // Emptied first, as a callback may call signIn() again.
            auto w = std::move(waiting_);
            waiting_.clear();
            for (auto& f : w) f(ok);
        });
    }

    void backOff(const HttpResponse& r) {
        ++failures_;
        // The wait doubles with each failure in a row: 1, 2, 4 and so on to 256 seconds at the
        // ninth, then 300 from the tenth. The cap on the exponent keeps the power small however
        // long an outage lasts.
        double wait = std::min(kLongestWait, kFirstWait * std::pow(2.0, std::min(failures_ - 1, 16)));
        // Spread out, so the devices that waited out one outage do not all come back at once.
        static std::minstd_rand spread{std::random_device{}()};
        // A factor from 0.75 to 1.25: 4 seconds become 3 to 5, and the longest wait can reach 375.
        wait *= 0.75 + 0.5 * std::uniform_real_distribution<double>(0, 1)(spread);
        // Applied after the spread, because the server's Retry-After is a lower limit that the
        // factor must not shorten.
        wait = std::max(wait, static_cast<double>(r.retryAfter));
        nextSend_ = now_ + wait;
    }

    // Sends the name waiting to be sent, else the oldest queued run, when nothing is under way
    // and the wait is over.
    void pump() {
        if (sending_ || signingIn_ || naming_ || now_ < nextSend_) return;
        // A name goes ahead of the runs. It is read from the store and not from name_.asked, which
        // may by now hold a later name that broke the rules and was not stored.
        const std::string toSend = PlayerPrefs::getString(toSendKey_);
        if (!toSend.empty()) {
            // This round goes to signing in; a later one comes back for the name.
            if (token_.empty()) return signIn(nullptr);
            return sendName(toSend);
        }
        const std::vector<std::string> keys = outboxKeys();
        if (keys.empty()) {
            // keepClearedRun() and setName() cut this pause short by setting nextSend_ to 0.
            nextSend_ = now_ + 5;  // another copy of the game on this save folder may queue one
            return;
        }
        if (token_.empty()) return signIn(nullptr);
        std::string bytes;
        const std::string key = keys.front();
        // The oldest run is taken first each time, so one that cannot be decoded would block those
        // behind it. It is removed, and a later tick takes the next.
        if (!base64Decode(PlayerPrefs::getString(key), bytes)) {
            log::warning("scores: the queued run " + key + " is damaged; it is dropped");
            PlayerPrefs::deleteKey(key);
            return;
        }
        // The run stays in the store while it is being sent; sent() deletes it when the answer is
        // final.
        sending_ = true;
        traceCall("sendRun", {{"key", key}});
        http_->send({.method = "POST", .path = "/v1/runs", .body = std::move(bytes), .contentType = "application/octet-stream",
                     .token = token_},
                    [this, key](HttpResponse r) { sent(key, r); });
    }

    void sendName(const std::string& name) {
        naming_ = true;
        // A name kept from an earlier try is shown as being sent again. If a different name has
        // been asked for since, its state is left alone.
        if (name_.asked == name && name_.state == OnlineName::State::Offline) name_.state = OnlineName::State::Sending;
        http_->send({.method = "PUT", .path = "/v1/players/" + player_ + "/name", .body = json{{"name", name}}.dump(),
                     .contentType = "application/json", .token = token_},
                    [this, name](HttpResponse r) { named(name, r); });
    }

    // Sorts the answer into three: try again later, sign in as a new player, or final. Only a
    // final answer removes the name from the store.
    void named(const std::string& name, const HttpResponse& r) {
        naming_ = false;
        const bool current = name_.asked == name;  // no other name was asked for meanwhile
        if (transient(r)) {
            log::info("scores: the name could not be sent (" + reasonOf(r) + "); it is kept and sent later");
            if (current) name_.state = OnlineName::State::Offline;
            return backOff(r);
        }
        // The server has answered, so the row of failures ends and the next item may go at once.
        failures_ = 0;
        nextSend_ = now_;
        if (r.status == 401) return forgetPlayer();  // the name stays, for the new player
        // Answered for good: the name waiting goes, and an accepted one is kept, in one step.
        const bool ok = PlayerPrefs::transaction([&] {
            // Compared first: a name asked for meanwhile waits under the same key and must stay to
            // be sent next.
            if (PlayerPrefs::getString(toSendKey_) == name) PlayerPrefs::deleteKey(toSendKey_);
            if (r.status == 200) PlayerPrefs::setString(nameKey_, name);
        });
        if (r.status == 200 && ok) name_.name = name;
        traceCall("nameAnswered", {{"status", r.status}});
        // The accepted name has been kept above, but the state on show belongs to the newer name.
        if (!current) return;
        if (r.status == 200) {
            name_.state = OnlineName::State::Set;
        } else if (r.status == 409) {
            name_.state = OnlineName::State::Taken;
        } else {
            name_.state = OnlineName::State::Invalid;
            const json j = answer(r);
            // The player sees the server's own sentence when there is one, and otherwise the bare
            // reason.
            name_.why = j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : reasonOf(r);
            log::warning("scores: the server refused the name (" + reasonOf(r) + ")");
        }
    }

    // The server no longer knows this player (its database was replaced): a new one.
    void forgetPlayer() {
        log::warning("scores: the server refused the player's token; signing in afresh");
        // The accepted name goes too, as it belonged to the lost player. Queued runs and a name
        // waiting to be sent are left in the store and go out under the next player.
        PlayerPrefs::transaction([this] {
            PlayerPrefs::deleteKey(playerKey_);
            PlayerPrefs::deleteKey(tokenKey_);
            PlayerPrefs::deleteKey(nameKey_);
        });
        player_.clear();
        token_.clear();
        name_.name.clear();
    }

    void sent(const std::string& key, const HttpResponse& r) {
        sending_ = false;
        if (transient(r)) {
            log::info("scores: a run could not be sent (" + reasonOf(r) + "); it stays queued");
            return backOff(r);
        }
        failures_ = 0;
        // Returns before the run is deleted, so it is sent again once there is a new player.
        if (r.status == 401) return forgetPlayer();
        // A 409 counts as delivered, like a 201.
        if (r.status == 201 || r.status == 409) {
            ++sent_;
            for (auto& [level, a] : bests_) a.askedAt = -1;  // the boards have changed
        } else {
            ++refused_;
            log::warning("scores: the server refused a run for good (" + reasonOf(r) + "); it is dropped");
        }
        traceCall("runAnswered", {{"status", r.status}});
        // Accepted or refused, the answer is final here. A refused run left in place would be the
        // oldest again and hold up the rest.
        PlayerPrefs::deleteKey(key);
        nextSend_ = now_;
    }

    std::unique_ptr<HttpTransport> http_;
    std::unique_ptr<GameServicesClient> device_;
    std::string saveDir_, boardId_;
    const bool waitForAnswers_;
    const std::string playerKey_, tokenKey_, nameKey_, toSendKey_;
    std::string player_, token_;
    OnlineName name_;
    bool activated_ = false, signingIn_ = false, sending_ = false, naming_ = false;
    double now_ = 0, nextSend_ = 0;
    int failures_ = 0, boardAsks_ = 0;
    int64_t sent_ = 0, refused_ = 0;
    LocalServicesView view_;
    std::map<int, LevelAsk> bests_;
    std::vector<std::function<void(bool)>> waiting_;
    std::vector<std::function<void()>> pending_;
};

// Null when another kind of client is installed; the functions below test for that.
OnlineGameServices* installed() { return dynamic_cast<OnlineGameServices*>(&GameServicesClient::instance()); }

}  // namespace

std::unique_ptr<GameServicesClient> makeOnlineGameServices(std::string serverUrl, std::unique_ptr<HttpTransport> transport,
                                                           std::unique_ptr<GameServicesClient> device,
                                                           std::string saveDir, bool waitForAnswers) {
    return std::make_unique<OnlineGameServices>(std::move(serverUrl), std::move(transport), std::move(device),
                                                std::move(saveDir), waitForAnswers);
}

// The address is part of each key, so a player made on one server is not presented to another.
std::string scoresPlayerKey(const std::string& serverUrl) { return "scores_player@" + serverUrl; }
std::string scoresNameKey(const std::string& serverUrl) { return "scores_name@" + serverUrl; }
std::string scoresNameToSendKey(const std::string& serverUrl) { return "scores_name_to_send@" + serverUrl; }
// The token alone is stored under the secret prefix.
std::string scoresTokenKey(const std::string& serverUrl) { return std::string(PlayerPrefs::kSecretPrefix) + "scores_token@" + serverUrl; }

// The first call for a level starts the request and returns figures still unanswered, so callers
// must ask again later. Null means there is no online client.
const OnlineLevelBests* onlineLevelBests(int level) {
    OnlineGameServices* c = installed();
    return c ? &c->bests(level) : nullptr;
}

// False means there is no online client, and done is then not called.
bool fetchWorldBestRun(int level, std::function<void(std::string, std::string)> done) {
    OnlineGameServices* c = installed();
    return c && c->fetchBestRun(level, std::move(done));
}

OnlineStatus onlineStatus() {
    OnlineGameServices* c = installed();
    return c ? c->status() : OnlineStatus{};
}

OnlineName onlineName() {
    OnlineGameServices* c = installed();
    return c ? c->displayName() : OnlineName{};
}

// True says only that an online client took the request. Whether the name is valid, taken or set
// is read from onlineName().
bool setOnlineName(const std::string& name) {
    OnlineGameServices* c = installed();
    if (c) c->setName(name);
    return c != nullptr;
}

std::string onlineNameLine(const OnlineName& n) {
    using S = OnlineName::State;
    switch (n.state) {
        case S::None: return "";
        case S::Sending: return "Sending...";
        case S::Set: return "Name set";
        case S::Taken: return "That name is taken";
        case S::Invalid: {
            std::string why = n.why;
            // The rule texts start in lower case, so "a name has 3 to 16 characters" is shown as
            // "A name has 3 to 16 characters". Other first characters are left as they are.
            if (!why.empty() && why[0] >= 'a' && why[0] <= 'z') why[0] = static_cast<char>(why[0] - 'a' + 'A');
            return why;
        }
        case S::Offline: return "Offline: sent when the server is back";
    }
    return "";
}

// Walks the whole store and keeps its order, which pump() relies on when it takes the first key as
// the oldest run.
std::vector<std::string> outboxKeys() {
    std::vector<std::string> keys;
    for (const auto& [k, v] : PlayerPrefs::store().all())
        if (k.starts_with(PlayerPrefs::kBulkPrefix)) keys.push_back(k);
    return keys;  // sorted by key, and the keys count up: oldest first
}

// A damaged run gives an empty string, the same as a run without bytes.
std::string outboxRun(const std::string& key) {
    std::string bytes;
    return base64Decode(PlayerPrefs::getString(key), bytes) ? bytes : std::string();
}

// Three bytes become four characters of six bits each, and a short last group is filled with =.
// The single byte 77 makes n 0x4D0000, whose first two sixes are 19 and 16, so the text is "TQ==".
std::string base64Encode(const std::vector<uint8_t>& in) {
    std::string out;
    // Rounds up to whole groups: 4 bytes take 8 characters.
    out.reserve((in.size() + 2) / 3 * 4);
    for (size_t i = 0; i < in.size(); i += 3) {
        const uint32_t n = (uint32_t{in[i]} << 16) | (i + 1 < in.size() ? uint32_t{in[i + 1]} << 8 : 0) |
                           (i + 2 < in.size() ? uint32_t{in[i + 2]} : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// Strict: spaces, line breaks and a length that is not a multiple of four are refused. On failure
// out may hold the groups decoded so far, so it is to be used only after true. Empty text succeeds
// with an empty result.
bool base64Decode(const std::string& text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding is accepted only in the last two places of the last group. After one =,
            // anything but another = fails, so "TQ=A" is refused.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad > 0 || (v[k] = value(c)) < 0) {
                return false;
            }
        }
        // "TQ==" gives 19, 16, 0 and 0, so n is 0x4D0000. Two pads leave only the top byte, 77,
        // and one pad leaves two bytes.
        const uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        out += static_cast<char>((n >> 16) & 255);
        if (pad < 2) out += static_cast<char>((n >> 8) & 255);
        if (pad < 1) out += static_cast<char>(n & 255);
    }
    return true;
}

}  // namespace engine::sdk
