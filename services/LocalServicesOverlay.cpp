/*
 * Draws the leaderboard or achievements panel from the view the local services client offers, and
 * returns at once when there is none. Each GUI pass compares the view's screen with the one last
 * shown; a difference plays the sounds and restarts the slide. The curve's value then drives both
 * the dimming and the panel's offset, and the rows are laid out from the shifted panel so they
 * move with it. Closing is only requested from the client, and the next pass that sees the changed
 * screen reacts to it.
 */
#include "services/LocalServicesOverlay.h"

#include <string>

#include "engine/audio/audio.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "services/OverlaySounds.h"
#include "toolkit/anim/Interpolations.h"

using engine::Color;
using engine::Rect;
namespace gui = engine::gui;

namespace {
constexpr float kDimAlpha = 0.85f;
}

void LocalServicesOverlay::awake() {
    dim_.background = Color{0.02f, 0.02f, 0.06f, kDimAlpha};
    panel_.background = Color::rgb(0x2b2458);
    panel_.radius = 18;
    title_.fontSize = 40;
    title_.textColor = Color::rgb(0xffd54a);
    row_.fontSize = 24;
    row_.alignment = engine::GuiAlign::MiddleLeft;
    // Copied after the size and alignment are set, so the player's own rows line up with the
    // others; a later change to row_ would not reach mine_ or note_.
    mine_ = row_;
    mine_.textColor = Color::rgb(0x7fffb0);
    note_ = row_;
    note_.fontSize = 20;
    note_.alignment = engine::GuiAlign::MiddleCenter;
    note_.textColor = Color::rgb(0xffb070);
    button_.background = Color::rgb(0x5a4fc0);
    button_.radius = 12;
    button_.fontSize = 26;
}

void LocalServicesOverlay::onGUI() {
    const engine::sdk::LocalServicesView* v = engine::sdk::localServicesView();
    if (!v) return;
    const float volume = engine::AudioListener::volume();
    // Going straight from one screen to the other plays Close, then Open, and slides the new panel
    // in from the start.
    if (v->screen != shown_) {
        if (shown_ != Screen::None) OverlaySounds::play(OverlaySounds::Close, volume);
        shown_ = v->screen;
        if (shown_ != Screen::None) {
            OverlaySounds::play(OverlaySounds::Open, volume);
            slide_ = Interpolations::EaseOutCurve(0, 1, slideTime, 0);
            elapsed_ = 0;
        }
    }
    if (shown_ == Screen::None) return;
    // The first pass draws it at its starting place; real time, so it slides the same whether
    // or not the game's clock runs.
    const float toGo = slide_.evaluate(elapsed_);
    elapsed_ += engine::Time::unscaledDeltaTime;

    const float w = static_cast<float>(engine::Screen::width), h = static_cast<float>(engine::Screen::height);
    const gui::ScopedState keep;
    gui::setDepth(-9000);
    {
        const gui::ScopedState undimmed;
        // The dimming grows as the panel arrives: with a quarter of the way to go, the tint's
        // alpha is 0.75.
        gui::setColor(Color{1, 1, 1, 1 - toGo});
        gui::box(Rect{0, 0, w, h}, &dim_);
    }
    Rect p{w * 0.25f, h * 0.08f, w * 0.5f, h * 0.84f};
    // On a screen 1000 high the panel spans 80 to 920. At the start the offset is 920, which puts
    // its top at -840 and its bottom edge at 0, just out of sight.
    offset_ = toGo * p.yMax();  // starts just above the screen
    p.y -= offset_;
    gui::box(p, &panel_);
    float rowH = p.height * 0.065f;
    // Rows start at 14% of the panel's height and the button at about 89.6%, so at 6.5% a row
    // eleven fit between them, or ten with the closing line.
    float y = p.y + p.height * 0.14f;
    if (shown_ == Screen::Leaderboard) {
        gui::label(Rect{p.x, p.y + 10, p.width, p.height * 0.1f}, v->title, &title_);
        if (!v->note.empty()) gui::label(Rect{p.x, p.y + p.height * 0.09f, p.width, rowH * 0.8f}, v->note, &note_);
        if (v->loading) gui::label(Rect{p.x + 30, y, p.width - 60, rowH}, "Loading the world's scores...", &row_);
        int rank = 1;
        for (const auto& e : v->entries) {
            const engine::GuiStyle* s = e.mine ? &mine_ : &row_;
            // An entry's own rank wins; otherwise its position counts. The third entry shows 3
            // when its rank is 0, but 57 when its rank is 57.
            const int64_t place = e.rank > 0 ? e.rank : rank;
            ++rank;
            gui::label(Rect{p.x + 30, y, p.width * 0.6f, rowH}, std::to_string(place) + ".  " + e.player, s);
            gui::label(Rect{p.x + p.width * 0.65f, y, p.width * 0.3f, rowH}, std::to_string(e.score), s);
            y += rowH;
        }
        // The device's board ends with the player's best; the world's with their rank in it.
        const std::string last = !v->rankLine.empty() ? v->rankLine
                                 : v->loading || v->title != "High Scores" ? std::string()
                                                                          : "Your best: " + std::to_string(v->best);
        // The rank line has priority. Without one, the best score appears only when loading is
        // over and the title is exactly "High Scores"; otherwise this label is blank.
        gui::label(Rect{p.x + 30, y + rowH * 0.3f, p.width - 60, rowH}, last, &mine_);
    } else {
        gui::label(Rect{p.x, p.y + 10, p.width, p.height * 0.1f}, "Achievements", &title_);
        int n = 1;
        // The number shown follows the container's order, not the id.
        for (const auto& [id, steps] : v->achievements) {
            gui::label(Rect{p.x + 30, y, p.width - 60, rowH},
                       "Achievement " + std::to_string(n++) + "   progress " + std::to_string(steps), &row_);
            y += rowH;
        }
    }
    if (gui::button(Rect{p.x + p.width * 0.3f, p.yMax() - rowH * 1.6f, p.width * 0.4f, rowH * 1.2f}, "Close", &button_))
        engine::sdk::closeLocalServicesScreen();
}
