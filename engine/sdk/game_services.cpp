/*
 * Keeps one current game-services client and routes the engine's social calls to it. A client
 * answers a request by queueing its callback, and tick() runs the queue, so the caller hears back
 * later and not inside its own call. The local client keeps no board in memory between reports: it
 * reads the JSON file, changes it and writes it back, and an opened screen is a snapshot of that
 * file. Sign-in must have been answered by a tick before the local client accepts scores or
 * achievements. Until a client is activated or signed in, Social answers as a platform without a
 * provider.
 */
#include "engine/sdk/game_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/resets.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/sdk/sdk_system.h"

namespace engine::sdk {
namespace {

constexpr const char* kBoardFile = "leaderboard.json";

// Details that are not an object, as when none are given, add nothing and the call's name goes out
// alone.
void traceCall(const char* call, const nlohmann::json& extra = {}) {
    if (!trace::enabled()) return;
    nlohmann::json j = {{"call", call}};
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    trace::emit("services", j);
}

// Written to a temporary file, synced, then renamed over the old one: a crash leaves either
// the old board or the new one, never half of one.
bool writeAtomically(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    // A short write counts as a failure too. The sync comes before the rename, or after a crash
    // the new name could point at text the disk never got.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        // The old board has not been touched at this point; only the temporary copy goes.
        std::remove(tmp.c_str());
        return false;
    }
    // The rename is a change to the folder, so the folder is synced as well. The new board is
    // already in place by then, and a failure here is not reported.
    std::string dir = std::filesystem::path(path).parent_path().string();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Whether a parsed board has the shape its readers rely on; any other shape is damage too.
bool wellFormed(const nlohmann::json& j) {
    if (!j.is_object()) return false;
    // A missing key is fine, as on a new board. A string where a number belongs is not, because
    // value() would throw on it in the readers.
    for (const char* k : {"best", "last"})
        if (j.contains(k) && !j[k].is_number_integer()) return false;
    if (j.contains("id") && !j["id"].is_string()) return false;
    if (j.contains("achievements")) {
        const auto& a = j["achievements"];
        if (!a.is_object()) return false;
        for (const auto& v : a)
            if (!v.is_number_integer()) return false;
    }
    return true;
}

// The result is an object in every case, empty when there is no folder, no file or a damaged one,
// so callers can use value() and contains() without a check.
nlohmann::json readBoard(const std::string& saveDir) {
    if (saveDir.empty()) return nlohmann::json::object();  // a run that keeps nothing
    std::ifstream f(saveDir + "/" + kBoardFile);
    if (!f) return nlohmann::json::object();
    try {
        nlohmann::json j = nlohmann::json::parse(f);
        if (wellFormed(j)) return j;
    } catch (const nlohmann::json::exception&) {
    }
    // Reached by a parse error and by a wrong shape alike. The damaged file stays on disk until
    // the next save replaces it.
    log::warning(std::string("game services: ") + saveDir + "/" + kBoardFile + " is damaged; starting a new board");
    return nlohmann::json::object();
}

// Rivals on the local board, so the screen reads like a leaderboard before anyone plays.
const std::pair<const char*, int64_t> kRivals[] = {
    {"Skid Marks", 42000}, {"Nitro Nell", 31500}, {"Lane Changer", 24800}, {"Red Line", 18200},
    {"Sunday Driver", 9600}, {"Gravel Gus", 6100}, {"Turbo Tess", 3900}, {"Cone Crusher", 2200},
    {"Slow Poke", 900}, {"Learner", 250},
};

// The client in place while no other is installed. It refuses sign-ins and reports, but through
// the same queue as the local client, so callers meet the same order of events.
class NoGameServices : public GameServicesClient {
public:
    const char* name() const override { return "none"; }
    void activate() override {
        traceCall("activate");
        activated_ = true;
    }
    bool activated() const override { return activated_; }
    bool localUserAuthenticated() const override { return false; }
    void localUserAuthenticate(std::function<void(bool)> done) override {
        traceCall("localUserAuthenticate");
        pending_.push_back([done] { if (done) done(false); });
    }
    void authenticate(std::function<void(SignInStatus)> done) override {
        traceCall("authenticate");
        pending_.push_back([done] { if (done) done(SignInStatus::InternalError); });
    }
    void showLeaderboardUI(const std::string& id) override { traceCall("showLeaderboardUI", {{"id", id}}); }
    void incrementAchievement(const std::string& id, int steps, std::function<void(bool)> done) override {
        traceCall("incrementAchievement", {{"id", id}, {"steps", steps}});
        pending_.push_back([done] { if (done) done(false); });
    }
    void reportScore(int64_t score, const std::string& id, std::function<void(bool)> done) override {
        traceCall("reportScore", {{"score", score}, {"id", id}});
        pending_.push_back([done] { if (done) done(false); });
    }
    void showAchievementsUI() override { traceCall("showAchievementsUI"); }
    void tick(double) override {
        // The queue is emptied before it is run, so a callback that makes a new request adds to
        // the next tick's list and not to the one being walked.
        auto p = std::move(pending_);
        pending_.clear();
        for (auto& f : p) f();
    }

private:
    bool activated_ = false;
    std::vector<std::function<void()>> pending_;
};

// Signs its player in on request and keeps the scores in one file under dir_. An empty dir_ turns
// storage off: reads give an empty board and saves report success.
class LocalGameServices : public GameServicesClient {
public:
    LocalGameServices(std::string dir, std::string board, std::vector<std::string> ach)
        : dir_(std::move(dir)), board_(std::move(board)), achievements_(std::move(ach)) {}
    const char* name() const override { return "local"; }
    void activate() override {
        traceCall("activate");
        activated_ = true;
    }
    bool activated() const override { return activated_; }
    bool localUserAuthenticated() const override { return signedIn_; }
    void localUserAuthenticate(std::function<void(bool)> done) override {
        traceCall("localUserAuthenticate");
        // The player counts as signed in only when tick() runs this. A first score reported
        // between the request and that tick is refused.
        pending_.push_back([this, done] {
            signedIn_ = true;
            if (done) done(true);
        });
    }
    void authenticate(std::function<void(SignInStatus)> done) override {
        traceCall("authenticate");
        pending_.push_back([this, done] {
            signedIn_ = true;
            if (done) done(SignInStatus::Success);
        });
    }
    void showLeaderboardUI(const std::string& id) override {
        traceCall("showLeaderboardUI", {{"id", id}});
        snapshot(LocalServicesView::Screen::Leaderboard);
    }
    void incrementAchievement(const std::string& id, int steps, std::function<void(bool)> done) override {
        traceCall("incrementAchievement", {{"id", id}, {"steps", steps}});
        // Judged now, at the call, though the answer is handed over by a later tick.
        bool ok = signedIn_;
        if (ok) {
            nlohmann::json b = readBoard(dir_);
            nlohmann::json& a = b["achievements"];  // absent on a new board
            if (!a.is_object()) a = nlohmann::json::object();
            // With 3 steps stored, 2 more give 5; an id not seen before starts from 0.
            a[id] = a.value(id, 0) + steps;
            ok = save(b);
        }
        pending_.push_back([done, ok] { if (done) done(ok); });
    }
    void reportScore(int64_t score, const std::string& id, std::function<void(bool)> done) override {
        traceCall("reportScore", {{"score", score}, {"id", id}});
        bool ok = signedIn_;
        if (ok) {
            nlohmann::json b = readBoard(dir_);
            b["id"] = id;
            // A lower score does not replace the best: with 5000 stored, a score of 4200 leaves
            // best at 5000 and makes last 4200.
            b["best"] = std::max<int64_t>(b.value("best", int64_t{0}), score);
            b["last"] = score;
            // A failed write reaches the caller as a refused report.
            ok = save(b);
        }
        pending_.push_back([done, ok] { if (done) done(ok); });
    }
    void showAchievementsUI() override {
        traceCall("showAchievementsUI");
        snapshot(LocalServicesView::Screen::Achievements);
    }
    void tick(double) override {
        auto p = std::move(pending_);
        pending_.clear();
        for (auto& f : p) f();
        // Its screens cover the game: touches go to them alone (the ads tick ran just before).
        if (view.screen != LocalServicesView::Screen::None) Input::pointerCaptured = true;
    }

    LocalServicesView* screenView() override { return &view; }
    LocalServicesView view;

private:
    // Copies what the screen shows, so the figures stay as they were at opening even if a score is
    // reported meanwhile. Opening again reads the file afresh.
    void snapshot(LocalServicesView::Screen screen) {
        const nlohmann::json b = readBoard(dir_);
        view.screen = screen;
        view.entries = readLeaderboard(dir_, 10);
        view.best = b.value("best", int64_t{0});
        view.achievements.clear();
        // The board is const here, and [] on a const object needs the key to exist, hence the
        // contains() test. An achievement without progress is listed with 0.
        for (const auto& id : achievements_)
            view.achievements.emplace_back(id, b.contains("achievements") ? b["achievements"].value(id, 0) : 0);
    }
    bool save(const nlohmann::json& b) {
        if (dir_.empty()) return true;  // a run that keeps nothing (--save-dir none)
        // An error from making the folders is not looked at: if they are missing, opening the
        // temporary file fails and that is logged below.
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        if (!writeAtomically(dir_ + "/" + kBoardFile, b.dump(2))) {
            log::error("game services: cannot write " + dir_ + "/" + kBoardFile);
            return false;
        }
        return true;
    }
    std::string dir_, board_;
    std::vector<std::string> achievements_;
    bool activated_ = false, signedIn_ = false;
    std::vector<std::function<void()>> pending_;
};

// Built at first use, so a caller finds a client even while other globals are still being set up.
// install() must be given a client, since instance() dereferences this without a check.
std::unique_ptr<GameServicesClient>& current() {
    static std::unique_ptr<GameServicesClient> c = std::make_unique<NoGameServices>();
    return c;
}

}  // namespace

GameServicesClient& GameServicesClient::instance() { return *current(); }
// The previous client is destroyed here, and callbacks still queued in it are not called.
// References and view pointers taken from it must not be used after this.
void GameServicesClient::install(std::unique_ptr<GameServicesClient> c) {
    current() = std::move(c);
    SdkSystem::install();
}
void GameServicesClient::reset() { current() = std::make_unique<NoGameServices>(); }

namespace {
// The client serves the social interface once it is activated, and also once its own local
// user has signed in: that player is then the platform's signed-in user, and their scores must
// reach the client rather than a provider that does not exist.
bool clientIsProvider(const GameServicesClient& c) { return c.activated() || c.localUserAuthenticated(); }
}  // namespace

// A signed-in client is the provider (see clientIsProvider), so its own answer is the platform's.
bool Social::localUserAuthenticated() { return GameServicesClient::instance().localUserAuthenticated(); }

// Without a provider, done is called before this returns and not on a later tick, so callers must
// be ready for both.
void Social::reportScore(int64_t score, const std::string& id, std::function<void(bool)> done) {
    auto& c = GameServicesClient::instance();
    if (clientIsProvider(c)) return c.reportScore(score, id, std::move(done));
    traceCall("reportScore", {{"score", score}, {"id", id}, {"provider", "none"}});
    if (done) done(false);
}

void Social::showAchievementsUI() {
    auto& c = GameServicesClient::instance();
    if (clientIsProvider(c)) c.showAchievementsUI();
}

const LocalServicesView* localServicesView() { return current()->screenView(); }

// Only the screen field changes; the entries stay in the view until the next opening replaces
// them.
void closeLocalServicesScreen() {
    if (LocalServicesView* v = current()->screenView()) v->screen = LocalServicesView::Screen::None;
}

std::unique_ptr<GameServicesClient> makeNoGameServices() { return std::make_unique<NoGameServices>(); }
std::unique_ptr<GameServicesClient> makeLocalGameServices(const std::string& saveDir, const std::string& leaderboardId,
                                                          std::vector<std::string> achievementIds) {
    return std::make_unique<LocalGameServices>(saveDir, leaderboardId, std::move(achievementIds));
}

// Merges ten fixed rivals with the player's best, if the file has one. A best of 2000 comes ninth
// and pushes Learner off a list of ten; a best of 100 comes eleventh and takes the last line from
// Learner.
std::vector<LeaderboardEntry> readLeaderboard(const std::string& saveDir, size_t limit) {
    nlohmann::json b = readBoard(saveDir);
    std::vector<LeaderboardEntry> all;
    for (auto& [name, score] : kRivals) all.push_back({name, score});
    if (b.contains("best")) all.push_back({"You", b.value("best", int64_t{0}), 0, true});
    // The sort is stable and the player was added last, so on a tie the rival stays above.
    std::stable_sort(all.begin(), all.end(), [](auto& a, auto& c) { return a.score > c.score; });
    // The player's own line stays on the screen even below the top ten.
    std::vector<LeaderboardEntry> out(all.begin(), all.begin() + static_cast<long>(std::min(limit, all.size())));
    auto mine = std::find_if(all.begin(), all.end(), [](auto& x) { return x.player == "You"; });
    bool shown = std::any_of(out.begin(), out.end(), [](auto& x) { return x.player == "You"; });
    // Replaces the last line and does not add one, so the limit holds; with a limit of 0 there is
    // no line to replace.
    if (mine != all.end() && !shown && !out.empty()) out.back() = *mine;
    return out;
}

}  // namespace engine::sdk

namespace {
// Registered while globals are set up, so that a reset at the Systems stage brings back the client
// that refuses everything.
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::sdk::GameServicesClient::reset(); }};
}
