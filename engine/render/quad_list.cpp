/*
 * Turns 3D text labels and GUI commands into four-corner quads, grouped into segments that can
 * each be issued as one draw. Both builders empty the lists first, then call setSegment before
 * push, because push counts each quad on the last segment. Labels share a single segment and stay
 * in world space. GUI quads are gathered in command order, and a last step regroups them into
 * fewer segments without changing what overlaps what. Glyph layout goes through one scratch list,
 * cleared before each use.
 */
#include "engine/render/quad_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/entity.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_pass.h"
#include "engine/render/renderer.h"

namespace engine {
namespace {

// Clamping comes first, so a colour above 1 saturates instead of wrapping round: 1.2 gives 255,
// and 0.5 gives 127.5, rounded to 128.
uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }
Color mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
void setColors(QuadVertex& q, Color c, Color c2) {
    q.c[0] = byte(c.r), q.c[1] = byte(c.g), q.c[2] = byte(c.b), q.c[3] = byte(c.a);
    q.c2[0] = byte(c2.r), q.c2[1] = byte(c2.g), q.c2[2] = byte(c2.b), q.c2[3] = byte(c2.a);
}

// Built once on first use and handed out by reference; stands in for a box command that carries no
// style.
const GuiStyle& defaultBoxStyle() {
    static const GuiStyle s = [] {
        GuiStyle st;
        st.name = "box";
        st.background = {0.1f, 0.1f, 0.12f, 0.75f};
        st.radius = 4;
        st.fontSize = 16;
        st.alignment = GuiAlign::MiddleCenter;
        return st;
    }();
    return s;
}
const GuiStyle& defaultLabelStyle() {
    static const GuiStyle s = [] {
        GuiStyle st;
        st.name = "label";
        st.fontSize = 16;
        st.alignment = GuiAlign::UpperLeft;
        return st;
    }();
    return s;
}
}  // namespace

// The pixel count is checked as well as the size, since the two are separate fields: a 2 x 2
// texture needs 16 bytes. The product is taken in size_t so large sizes don't overflow int.
bool drawableTexture(const TexturePtr& tex) {
    return tex && tex->width > 0 && tex->height > 0 &&
           tex->pixels.size() >= static_cast<size_t>(tex->width) * static_cast<size_t>(tex->height) * 4;
}

void QuadList::clear() {
    quads.clear();
    segments.clear();
}

size_t QuadList::drawCalls() const {
    size_t n = 0;
    // A segment is opened before its quads are known, so one whose text gave no glyphs stays at
    // zero and costs no call.
    for (const Segment& s : segments) n += s.count > 0 ? 1 : 0;
    return n;
}

void QuadList::push(const float* x, const float* y, const float* z, const float* u, const float* v, const QuadVertex& proto) {
    // Corners 0..3 go round the quad; the shared index list makes them (0 1 2) (0 2 3), drawn
    // without culling. Four corners a quad, not six: the rasteriser shades every vertex it is given.
    for (int k = 0; k < 4; ++k) {
        QuadVertex q = proto;
        q.px = x[k];
        q.py = y[k];
        q.pz = z[k];
        q.u = u[k];
        q.v = v[k];
        // Glyphs (1) and images (2) keep the prototype's lx and ly. For boxes they run from the
        // centre: an 80 x 20 box has (-40, -10) at corner 0 and (40, 10) at corner 2.
        if (proto.mode != 1 && proto.mode != 2) {
            q.lx = (k == 0 || k == 3) ? -proto.hw : proto.hw;
            q.ly = (k == 0 || k == 1) ? -proto.hh : proto.hh;
        }
        quads.push_back(q);
    }
    if (!segments.empty()) segments.back().count += 1;
}

void QuadList::setSegment(const TexturePtr& texture, Rect clip, bool text) {
    // An undrawable texture becomes null here, before the comparison, so its quads can share a
    // segment with untextured ones.
    const TexturePtr& tex = drawableTexture(texture) ? texture : nullptr;
    if (!segments.empty() && segments.back().texture == tex && segments.back().clip == clip && segments.back().text == text)
        return;
    segments.push_back({quads.size() / 4, 0, tex, clip, text});
}

void QuadList::buildLabels(const Camera& cam, const Mat4& vp, const FontAtlas& font, size_t& labels) {
    clear();
    if (!font.loaded()) return;
    // One clip far larger than any picture, so all labels fall into the same segment.
    setSegment(nullptr, Rect{-1e9f, -1e9f, 2e9f, 2e9f}, true);
    for (TextLabel* t : TextLabel::all()) {
        if (!cam.sees(t->entity().layer) || t->text().empty()) continue;
        // The outline fades with its letters, as the GUI's does: clear letters leave nothing.
        if (t->color().a <= 0) continue;
        ++labels;
        glyphs_.clear();
        int align = t->alignment == TextAlignment::Left ? 0 : t->alignment == TextAlignment::Center ? 1 : 2;
        TextBlock b = font.layout(t->text(), t->lineSpacing, align, glyphs_);
        // The anchor's number holds a column (a % 3) and a row (a / 3): 5 is column 2, the right
        // edge, and row 1, the middle. Row 0 takes maxY because label space has y up.
        int a = static_cast<int>(t->anchor);
        float ox = (a % 3 == 0) ? b.minX : (a % 3 == 1) ? (b.minX + b.maxX) * 0.5f : b.maxX;
        float oy = (a / 3 == 0) ? b.maxY : (a / 3 == 1) ? (b.minY + b.maxY) * 0.5f : b.minY;
        float s = t->characterSize;
        // Only ever shrinks. The outline counts on both sides, so a block 4 wide with a maxWidth
        // of 3 has its scale multiplied by 0.75.
        if (t->maxWidth > 0) {
            const float wide = (b.maxX - b.minX + 2 * t->outline) * s;
            if (wide > t->maxWidth) s *= t->maxWidth / wide;
        }
        Mat4 m = t->transform().localToWorldMatrix();
        Vec3 center = m.transformPoint({0, 0, 0});
        float extent = std::max(b.maxX - b.minX, b.maxY - b.minY) * s * drawmath::maxScale(m);
        if (!drawmath::sphereVisible(vp, center, extent + 0.01f)) continue;
        QuadVertex proto{};
        setColors(proto, t->color(), t->outlineColor.withAlpha(t->outlineColor.a * t->color().a));
        proto.mode = 1;
        proto.outline = std::min(t->outline * font.emPixels, 4.5f);
        for (const GlyphQuad& g : glyphs_) {
            float lx[4] = {g.x0, g.x1, g.x1, g.x0}, ly[4] = {g.y0, g.y0, g.y1, g.y1};
            float x[4], y[4], z[4];
            for (int k = 0; k < 4; ++k) {
                // The anchor offset is taken off before scaling, so the anchor point stays on the
                // transform's origin however much the text was shrunk.
                Vec3 p = m.transformPoint({(lx[k] - ox) * s, (ly[k] - oy) * s, 0});
                x[k] = p.x, y[k] = p.y, z[k] = p.z;
            }
            float u[4] = {g.u0, g.u1, g.u1, g.u0}, v[4] = {g.v0, g.v0, g.v1, g.v1};
            push(x, y, z, u, v, proto);
        }
    }
}

void QuadList::buildGui(const std::vector<const GuiCommand*>& list, const FontAtlas& font, Vec2 pointer) {
    clear();
    for (const GuiCommand* cmd : list) {
        const GuiCommand& c = *cmd;
        switch (c.kind) {
            case GuiCommand::Kind::Box: {
                const GuiStyle& s = c.style ? *c.style : defaultBoxStyle();
                Color bg = s.background;
                // A hover colour with zero alpha means the style has none, and the normal
                // background stays.
                if (s.hoverBackground.a > 0 && c.rect.contains(pointer)) bg = s.hoverBackground;
                // A texture with no fill colour is drawn as it is.
                if (s.backgroundTexture && bg.a <= 0) bg = Color::white();
                box(c, s, mul(bg, c.color), s.backgroundTexture);
                break;
            }
            case GuiCommand::Kind::Label: label(c, c.style ? *c.style : defaultLabelStyle(), font); break;
            case GuiCommand::Kind::Texture: image(c); break;
        }
    }
    joinRuns();
}

void QuadList::box(const GuiCommand& c, const GuiStyle& s, Color fill, const TexturePtr& tex) {
    Rect r = c.rect;
    // Besides skipping empty boxes, this keeps hw and hh positive, which the clamp of the radius
    // below relies on: its upper bound must not be under 0.
    if (r.width <= 0 || r.height <= 0) return;
    Color border = mul(s.border, c.color);
    bool hasBorder = s.borderWidth > 0 && border.a > 0;
    if (fill.a <= 0 && !hasBorder && !tex) return;
    QuadVertex proto{};
    proto.mode = tex ? 3.0f : 0.0f;
    proto.hw = r.width * 0.5f;
    proto.hh = r.height * 0.5f;
    // A corner can't be rounder than half the shorter side: radius 4 on an 80 x 6 box becomes 3.
    proto.radius = std::clamp(s.radius, 0.0f, std::min(proto.hw, proto.hh));
    proto.border = hasBorder ? s.borderWidth : 0;
    setColors(proto, fill, border);
    setSegment(tex, c.clip, false);
    float x[4] = {r.x, r.xMax(), r.xMax(), r.x}, y[4] = {r.y, r.y, r.yMax(), r.yMax()}, z[4] = {0, 0, 0, 0};
    // Texture rows start at the bottom; the GUI's y goes down.
    float u[4] = {0, 1, 1, 0}, v[4] = {1, 1, 0, 0};
    push(x, y, z, u, v, proto);
}

void QuadList::label(const GuiCommand& c, const GuiStyle& s, const FontAtlas& font) {
    if (!font.loaded() || c.text.empty()) return;
    glyphs_.clear();
    // Alignment splits like a label's anchor, three columns to a row; the column also tells the
    // layout how to align lines within the block.
    int col = static_cast<int>(s.alignment) % 3, row = static_cast<int>(s.alignment) / 3;
    TextBlock b = font.layout(c.text, 1, col, glyphs_);
    // The fallback also keeps size from being zero where the outline is divided by it. With
    // emPixels 32, size 16 gives 1.6 screen pixels, 3.2 in the atlas; size 8 gives 1.5, which
    // would be 6 and is capped at 4.5.
    const float size = s.fontSize > 0 ? s.fontSize : 16;
    Rect r{c.rect.x + s.padding, c.rect.y + s.padding, c.rect.width - 2 * s.padding, c.rect.height - 2 * s.padding};
    float w = (b.maxX - b.minX) * size, h = (b.maxY - b.minY) * size;
    // Text isn't shrunk to fit. In a rect at x 10, 100 wide, text 60 wide starts at 10, 30 or 50;
    // wider than the rect, centred text spills over both sides.
    float left = col == 0 ? r.x : col == 1 ? r.x + (r.width - w) * 0.5f : r.xMax() - w;
    float top = row == 0 ? r.y : row == 1 ? r.y + (r.height - h) * 0.5f : r.yMax() - h;
    Color oc = mul(s.outlineColor, c.color);
    QuadVertex proto{};
    proto.mode = 1;
    setColors(proto, mul(s.textColor, c.color), oc);
    // About a tenth of an em of outline, at least a pixel and a half on screen.
    proto.outline = oc.a > 0 ? std::min(std::max(1.5f, size * 0.1f) * font.emPixels / size, 4.5f) : 0;
    setSegment(nullptr, c.clip, true);
    for (const GlyphQuad& g : glyphs_) {
        float x0 = left + (g.x0 - b.minX) * size, x1 = left + (g.x1 - b.minX) * size;
        // Glyph y goes up and the GUI's goes down, so the glyph's upper edge g.y1 gives the
        // smaller screen y, and v1 goes with it.
        float y0 = top + (b.maxY - g.y1) * size, y1 = top + (b.maxY - g.y0) * size;
        float x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1}, z[4] = {0, 0, 0, 0};
        float u[4] = {g.u0, g.u1, g.u1, g.u0}, v[4] = {g.v1, g.v1, g.v0, g.v0};
        push(x, y, z, u, v, proto);
    }
}

void QuadList::image(const GuiCommand& c) {
    if (!c.texture) return;
    Rect r = c.rect;
    QuadVertex proto{};
    proto.mode = 2;
    // The test below reads the rounded byte, not the float: an alpha of 0.001 becomes 0 and is
    // skipped, 0.002 becomes 1 and is drawn.
    setColors(proto, c.color, Color{0, 0, 0, 0});
    // Clear, it covers nothing: a fade at rest asks for no program (a first frame's cost).
    if (proto.c[3] == 0) return;
    setSegment(c.texture, c.clip, false);
    float x[4] = {r.x, r.xMax(), r.xMax(), r.x}, y[4] = {r.y, r.y, r.yMax(), r.yMax()}, z[4] = {0, 0, 0, 0};
    float u0 = c.uv.x, u1 = c.uv.xMax(), vb = c.uv.y, vt = c.uv.yMax();
    float u[4] = {u0, u1, u1, u0}, v[4] = {vt, vt, vb, vb};
    push(x, y, z, u, v, proto);
}

// Two separate buttons, each a box then its text, start as four segments. The second box passes
// the first text's run and joins the first box, the second text joins the first text, and two
// draws remain.
void QuadList::joinRuns() {
    // Every run of quads is a draw call, and every draw call costs the driver a state change. The
    // GUI alternates (a box, its text, the next box...), but order only matters where quads
    // overlap: a quad may join an earlier run of its kind if nothing drawn since touches it.
    constexpr size_t kLookBack = 16;
    const size_t quadCount = quads.size() / 4;
    runs_.clear();
    quadRun_.resize(quadCount);
    for (const Segment& seg : segments) {
        for (size_t q = seg.first; q < seg.first + seg.count; ++q) {
            const QuadVertex* v = &quads[q * 4];
            float x0 = v[0].px, x1 = v[0].px, y0 = v[0].py, y1 = v[0].py;
            for (int k = 1; k < 4; ++k) {
                x0 = std::min(x0, v[k].px), x1 = std::max(x1, v[k].px);
                y0 = std::min(y0, v[k].py), y1 = std::max(y1, v[k].py);
            }
            x0 -= 1, y0 -= 1, x1 += 1, y1 += 1;  // edges are smoothed over a pixel
            size_t join = SIZE_MAX;
            // Walks from the newest run back, and tests for a match before overlap: a quad may
            // cover its own run, since it is drawn after the quads already there. Past the
            // look-back limit it opens a new run, which costs a call but keeps the order right.
            for (size_t back = 0; back < std::min(kLookBack, runs_.size()); ++back) {
                const Run& run = runs_[runs_.size() - 1 - back];
                if (run.texture == seg.texture && run.text == seg.text && run.clip == seg.clip) {
                    join = runs_.size() - 1 - back;
                    break;
                }
                // A run's bounds are the union of its quads, so this can stop at a gap between
                // them; that only misses a join, never reorders overlapping quads.
                if (x0 < run.x1 && run.x0 < x1 && y0 < run.y1 && run.y0 < y1) break;  // overlaps
            }
            if (join == SIZE_MAX) {
                join = runs_.size();
                runs_.push_back({seg.texture, seg.clip, seg.text, x0, y0, x1, y1, 0});
            }
            // Taken only after the push_back above, which may move the runs in memory.
            Run& run = runs_[join];
            run.x0 = std::min(run.x0, x0), run.y0 = std::min(run.y0, y0);
            run.x1 = std::max(run.x1, x1), run.y1 = std::max(run.y1, y1);
            ++run.count;
            quadRun_[q] = static_cast<uint32_t>(join);
        }
    }
    // Neighbouring quads of one segment always share a run, so there are never more runs than
    // segments. Equal numbers mean nothing joined, and the quads are already in place.
    if (runs_.size() >= segments.size()) return;  // nothing to merge
    segments.clear();
    // Lays the runs end to end: counts of 3 and 2 give firsts of 0 and 3. Each segment's count
    // starts at 0 because the copy below uses it as its write position.
    size_t first = 0;
    for (Run& run : runs_) {
        segments.push_back({first, 0, run.texture, run.clip, run.text});
        first += run.count;
    }
    sorted_.resize(quads.size());
    // Going in the original order keeps quads of one run in the order they were pushed, so
    // overlaps inside it still draw correctly.
    for (size_t q = 0; q < quadCount; ++q) {
        Segment& to = segments[quadRun_[q]];
        std::copy(&quads[q * 4], &quads[q * 4] + 4, &sorted_[(to.first + to.count) * 4]);
        ++to.count;
    }
    // Swapping leaves the old storage in sorted_ for reuse by the next build.
    quads.swap(sorted_);
}

}  // namespace engine
