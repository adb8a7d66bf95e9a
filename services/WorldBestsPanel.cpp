/*
 * Shows the world's and the player's best for the level in front on the level selection screen,
 * with a button to watch the world's best run. Each GUI pass builds the line anew from the online
 * bests. Pressing the button starts a fetch whose callback hands the run's bytes to the installed
 * watcher, or leaves a message that replaces the line for that level. The message, its level and
 * the fetching flag are shared by the whole file, so the callback does not need the panel itself.
 */
#include "services/WorldBestsPanel.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/resets.h"
#include "engine/core/screen.h"
#include "engine/sdk/ads.h"
#include "engine/sdk/online_services.h"
#include "game/data/LevelChoice.h"

namespace {
// While this is empty no Watch button is drawn. The reset at the end of the file leaves it
// installed.
WorldBestsPanel::Watcher gWatcher;
std::string gMessage;     // what became of the last "Watch"
int gMessageLevel = 0;    // the level it was about
bool gFetching = false;

constexpr const char* kScene = "levelselection";

// levelCount counts from zero and the bests are asked for from one: 0 gives level 1.
int levelInFront() { return LevelChoice::levelCount + 1; }

std::string lineFor(const engine::sdk::OnlineLevelBests& b) {
    // Offline is tested before the missing answer, so a lost server is not shown as a wait.
    if (b.offline) return "World best: the scores server cannot be reached";
    if (!b.answered) return "World best: ...";
    std::string s = b.worldBest > 0 ? "World best: " + std::to_string(b.worldBest) : "World best: none yet";
    if (b.worldBest > 0 && !b.worldName.empty()) s += " (" + b.worldName + ")";
    s += "     Your best: " + (b.mine > 0 ? std::to_string(b.mine) + " (#" + std::to_string(b.myRank) + ")" : std::string("none yet"));
    return s;
}
}  // namespace

void WorldBestsPanel::setWatcher(Watcher w) { gWatcher = std::move(w); }
const std::string& WorldBestsPanel::message() { return gMessage; }

std::string WorldBestsPanel::shownLine() {
    // An empty string, here or when there are no bests for the level, tells onGUI to draw nothing.
    if (engine::Engine::get().sceneName() != kScene) return "";
    const engine::sdk::OnlineLevelBests* b = engine::sdk::onlineLevelBests(levelInFront());
    return b ? lineFor(*b) : "";
}

void WorldBestsPanel::awake() {
    line_.name = "world bests";
    line_.background = {0.05f, 0.04f, 0.12f, 0.8f};
    line_.radius = 8;
    line_.textColor = {1, 1, 1, 1};
    line_.alignment = engine::GuiAlign::MiddleCenter;
    button_.name = "watch world best";
    button_.background = engine::Color::rgb(0x5a4fc0);
    button_.radius = 8;
    button_.textColor = {1, 1, 1, 1};
}

void WorldBestsPanel::onGUI() {
    const std::string text = shownLine();
    if (text.empty()) return;
    const int level = levelInFront();
    const engine::sdk::OnlineLevelBests* b = engine::sdk::onlineLevelBests(level);
    const float w = static_cast<float>(engine::Screen::width), h = static_cast<float>(engine::Screen::height);
    // Under the card, clear of the banner; sized from the screen's height. Where the banner
    // would cover it (a short screen), it stands in the gap between the title and the card.
    line_.fontSize = button_.fontSize = std::max(11.0f, h * 0.03f);
    const float rowH = line_.fontSize * 1.7f;
    // At a height of 1000 the font is 30 and the row 51, so the row ends at 891 and fits under the
    // card if the banner is at most 109 high. Otherwise it is centred on 135.
    const bool roomUnder = h * 0.84f + rowH <= h - engine::sdk::bannerHeight(engine::Screen::height);
    const float y = roomUnder ? h * 0.84f : h * 0.135f - rowH * 0.5f;
    const bool canWatch = gWatcher && b && !b->worldRun.empty();
    const float buttonW = canWatch ? line_.fontSize * 5 : 0, gap = canWatch ? line_.fontSize * 0.6f : 0;
    // The button and gap come out of the 90% width limit, so the whole row stays within it.
    const float lineW = std::min(w * 0.9f - buttonW - gap, line_.fontSize * 30);
    const float x = (w - lineW - buttonW - gap) / 2;
    // A message about another level is held back, and shows again when its level returns to the
    // front.
    const std::string shown = gMessage.empty() || gMessageLevel != level ? text : gMessage;
    engine::gui::box(engine::Rect{x, y, lineW, rowH}, shown, &line_);
    if (!canWatch) return;
    // The button stays visible as "..." during a fetch, but presses are ignored, so one fetch runs
    // at a time.
    if (engine::gui::button(engine::Rect{x + lineW + gap, y, buttonW, rowH}, gFetching ? "..." : "Watch", &button_) &&
        !gFetching) {
        gFetching = true;
        gMessage.clear();
        // Captures the level by value, because another may be in front when the run arrives.
        engine::sdk::fetchWorldBestRun(level, [level](std::string bytes, std::string why) {
            gFetching = false;
            gMessageLevel = level;
            // The watcher is tested again, as it may have been removed during the fetch.
            if (bytes.empty() || !gWatcher) {
                gMessage = why.empty() ? "The best run could not be fetched" : why;
                return;
            }
            if (!gWatcher(bytes, why)) gMessage = why;
        });
    }
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] {
    gMessage.clear();
    gMessageLevel = 0;
    gFetching = false;
}};
}  // namespace
