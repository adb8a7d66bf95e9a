/*
 * Drawing calls append commands to one shared state, and drawList hands them out sorted.
 * beginFrame rewinds that state, each call then places its rectangle within the innermost group,
 * and buttons test the pointer setPointer last stored. GuiSystem drives this: beforeGUI starts the
 * frame before passing in the mouse or first touch, and afterGUI drops groups left open. Commands
 * outlive endFrame, so the list can be read until the next beginFrame or reset.
 */
#include "engine/render/gui.h"

#include <algorithm>

namespace engine::gui {
namespace {
struct State {
    // Commands are reused from frame to frame (strings keep their capacity), and the sorted
    // view is pointers, so a steady GUI allocates nothing.
    std::vector<GuiCommand> commands;
    // Commands in use this frame; entries past it are leftovers waiting to be overwritten.
    size_t count = 0;
    std::vector<const GuiCommand*> sorted;
    std::vector<Rect> groups;  // absolute rectangles
    Color color{1, 1, 1, 1};
    int depth = 0;
    int order = 0;
    Vec2 pointer{-1e9f, -1e9f};
    bool down = false, pressed = false, released = false;
    // Survives beginFrame, because a press and its release usually fall in different frames.
    Vec2 pressStart{-1e9f, -1e9f};
    bool sortedValid = false;
};
State& st() {
    static State s;
    return s;
}

// Groups are stored already resolved, so adding the innermost origin is enough: a group at (10,
// 20) inside one at (100, 50) is stored at (110, 70), and a box at (5, 5) in it lands at (115,
// 75).
Rect absolute(Rect r) {
    auto& s = st();
    if (s.groups.empty()) return r;
    const Rect& g = s.groups.back();
    return {g.x + r.x, g.y + r.y, r.width, r.height};
}
Rect currentClip() {
    auto& s = st();
    // Outside any group the rectangle is vast, so it cuts nothing off.
    return s.groups.empty() ? Rect{-1e9f, -1e9f, 2e9f, 2e9f} : s.groups.back();
}
// The text is copied but the style is kept as a pointer, so a style must outlive the drawing of
// the list.
void push(GuiCommand::Kind kind, Rect r, const GuiStyle* style, std::string_view text, const TexturePtr& tex, Rect uv) {
    auto& s = st();
    if (s.count == s.commands.size()) s.commands.emplace_back();
    GuiCommand& c = s.commands[s.count++];
    c.kind = kind;
    c.rect = absolute(r);
    c.clip = currentClip();
    c.color = s.color;
    c.style = style;
    c.text.assign(text);
    c.texture = tex;
    c.uv = uv;
    c.depth = s.depth;
    c.order = s.order++;
    // Growing `commands` can move its elements, which leaves the pointers in `sorted` dangling
    // until drawList rebuilds them.
    s.sortedValid = false;
}
}  // namespace

void beginFrame() {
    auto& s = st();
    s.count = 0;
    s.groups.clear();
    s.color = {1, 1, 1, 1};
    s.depth = 0;
    s.order = 0;
    s.sortedValid = false;
}

void endFrame() {
    auto& s = st();
    s.groups.clear();
}

const std::vector<const GuiCommand*>& drawList() {
    auto& s = st();
    if (!s.sortedValid) {
        s.sorted.clear();
        for (size_t i = 0; i < s.count; ++i) s.sorted.push_back(&s.commands[i]);
        // Insertion sort: stable, in place, and nearly sorted input (depth changes are rare).
        auto before = [](const GuiCommand* a, const GuiCommand* b) {
            // Depths 0, 5, 0 submitted in that order come out as the second, first, third command,
            // so depth 5 is painted first and ends up underneath.
            return a->depth != b->depth ? a->depth > b->depth : a->order < b->order;
        };
        for (size_t i = 1; i < s.sorted.size(); ++i) {
            const GuiCommand* x = s.sorted[i];
            size_t j = i;
            while (j > 0 && before(x, s.sorted[j - 1])) {
                s.sorted[j] = s.sorted[j - 1];
                --j;
            }
            s.sorted[j] = x;
        }
        s.sortedValid = true;
    }
    return s.sorted;
}

size_t commandCount() { return st().count; }

void setPointer(Vec2 pos, bool down, bool pressedThisFrame, bool releasedThisFrame) {
    auto& s = st();
    s.pointer = pos;
    s.down = down;
    s.pressed = pressedThisFrame;
    s.released = releasedThisFrame;
    if (pressedThisFrame) s.pressStart = pos;
}

void setColor(Color c) { st().color = c; }
Color color() { return st().color; }
void setDepth(int d) { st().depth = d; }
int depth() { return st().depth; }

void beginGroup(Rect r) { st().groups.push_back(absolute(r)); }
void endGroup() {
    auto& s = st();
    // An unmatched endGroup is ignored, since popping an empty vector is undefined.
    if (!s.groups.empty()) s.groups.pop_back();
}

void box(Rect r, const GuiStyle* style) { push(GuiCommand::Kind::Box, r, style, {}, nullptr, {}); }
void box(Rect r, std::string_view text, const GuiStyle* style) {
    push(GuiCommand::Kind::Box, r, style, {}, nullptr, {});
    // Pushed after the box, so at equal depth the text is painted over the fill.
    push(GuiCommand::Kind::Label, r, style, text, nullptr, {});
}
void label(Rect r, std::string_view text, const GuiStyle* style) {
    // A style with a background draws it behind a label too (a bar's marker is an empty label).
    if (style && (style->background.a > 0 || style->backgroundTexture || style->border.a > 0))
        push(GuiCommand::Kind::Box, r, style, {}, nullptr, {});
    push(GuiCommand::Kind::Label, r, style, text, nullptr, {});
}

bool button(Rect r, std::string_view text, const GuiStyle* style) {
    box(r, text, style);
    auto& s = st();
    Rect a = absolute(r);
    // The far edges are excluded, so a point on the border shared by two adjoining buttons belongs
    // to just one.
    auto inside = [&](Vec2 p) { return p.x >= a.x && p.x < a.xMax() && p.y >= a.y && p.y < a.yMax(); };
    return s.released && inside(s.pointer) && inside(s.pressStart);
}

void drawTexture(Rect r, const TexturePtr& tex, Rect uv) { push(GuiCommand::Kind::Texture, r, nullptr, {}, tex, uv); }

void reset() {
    auto& s = st();
    // Also frees the command storage, so pointers from an earlier drawList die here.
    s = State{};
}

}  // namespace engine::gui

#include "engine/core/resets.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"

namespace engine {

void GuiSystem::beforeGUI() {
    gui::beginFrame();
    const InputState& in = Input::state();
    // GUI pixels have y down; input pixels have y up.
    Vec2 p = in.mousePosition;
    bool down = in.mouseHeld[0], pressed = in.mouseDown[0], released = in.mouseUp[0];
    // A touch replaces the mouse entirely. A cancelled one counts as neither down nor released, so
    // it fires no button.
    if (in.touchCount > 0) {
        const Touch& t = in.touches[0];
        p = t.position;
        pressed = t.phase == TouchPhase::Began;
        released = t.phase == TouchPhase::Ended;
        down = !released && t.phase != TouchPhase::Canceled;
    }
    // With a height of 1080, an input y of 1000 becomes 80 from the top.
    gui::setPointer({p.x, static_cast<float>(Screen::height) - p.y}, down, pressed, released);
}

void GuiSystem::afterGUI() { gui::endFrame(); }

}  // namespace engine

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::gui::reset(); }};
}
