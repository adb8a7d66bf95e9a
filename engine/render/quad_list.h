// Text and GUI as quads, decided without a GPU: 3D labels' glyphs and the GUI's boxes, labels and
// images, grouped into runs that share a program, texture and clip. A GUI quad joins an earlier
// run of its kind when nothing drawn since overlaps it, so a HUD is a few draw calls. The GL
// renderer uploads and issues the runs; the headless renderer only counts them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/font_atlas.h"
#include "engine/render/gui.h"
#include "engine/render/material.h"

namespace engine {

class Camera;

struct QuadVertex {
    float px, py, pz;
    float u, v;
    float lx, ly;        // box-local pixels from the centre
    uint8_t c[4];        // fill / text colour
    uint8_t c2[4];       // border / outline colour
    float mode, hw, hh, radius;
    float border, outline;
};

class QuadList {
public:
    struct Segment {
        size_t first, count;  // in quads
        TexturePtr texture;   // null: the plain white one
        Rect clip;
        bool text;
    };

    // The glyphs of the labels `cam` sees, in world space; counts the labels drawn.
    void buildLabels(const Camera& cam, const Mat4& viewProj, const FontAtlas& font, size_t& labels);
    // The GUI's draw list, in pixels (y down), with runs joined where order allows.
    void buildGui(const std::vector<const GuiCommand*>& list, const FontAtlas& font, Vec2 pointer);

    size_t drawCalls() const;
    size_t triangles() const { return quads.size() / 2; }  // two a quad, four corners each

    std::vector<QuadVertex> quads;  // four corners a quad
    std::vector<Segment> segments;

private:
    void clear();
    void push(const float* x, const float* y, const float* z, const float* u, const float* v, const QuadVertex& proto);
    void setSegment(const TexturePtr& texture, Rect clip, bool text);
    void box(const GuiCommand& c, const GuiStyle& s, Color fill, const TexturePtr& tex);
    void label(const GuiCommand& c, const GuiStyle& s, const FontAtlas& font);
    void image(const GuiCommand& c);
    void joinRuns();

    struct Run {
        TexturePtr texture;
        Rect clip;
        bool text;
        float x0, y0, x1, y1;  // bounds of its quads so far, in GUI pixels
        size_t count;
    };
    std::vector<Run> runs_;
    std::vector<uint32_t> quadRun_;  // per quad: the run it is drawn in
    std::vector<QuadVertex> sorted_;
    std::vector<GlyphQuad> glyphs_;
};

// Whether a texture has pixels to upload; one that has not is drawn as plain white.
bool drawableTexture(const TexturePtr& tex);

}  // namespace engine
