// The OpenGL ES 3 renderer: cameras by depth (clears, layer masks, viewports), lit flat-shaded
// meshes with fog, static meshes merged per material, 3D text and the immediate-mode GUI.
// It draws into whatever framebuffer is current; the window, context and swaps are the platform's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/sdl/font_atlas.h"
#include "engine/render/gui.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_stats.h"

namespace engine {

class MeshRenderer;
class Camera;

class GlRenderer : public System {
public:
    GlRenderer();
    ~GlRenderer() override;
    // Needs a current context. `desktopGl`: a 3.3 core context stands in for ES 3.
    bool init(bool desktopGl, std::string& error);
    void shutdown();
    // The context went away with everything in it (Android): forget our names without GL calls.
    void contextLost();
    // While suspended (an app in the background) no GL call is made.
    bool suspended = false;

    void render() override;
    void afterGUI() override;
    void sceneUnloading() override { staticDirty_ = true; }

    RenderStats stats;
    size_t staticBatches() const { return batches_.size(); }

    // Mesh vertex layout, shared with the static batches.
    struct MeshVertex {
        float px, py, pz;
        float nx, ny, nz;
        uint8_t r, g, b, a;
        float u, v;
    };
    // Quads for text and the GUI.
    struct QuadVertex {
        float px, py, pz;
        float u, v;
        float lx, ly;        // box-local pixels from the centre
        uint8_t c[4];        // fill / text colour
        uint8_t c2[4];       // border / outline colour
        float mode, hw, hh, radius;
        float border, outline;
    };

private:
    struct GpuMesh {
        std::weak_ptr<Mesh> owner;
        uint32_t vao = 0, vbo = 0, ibo = 0;
        uint32_t version = 0;
        int count = 0;
        Vec3 center;  // bounds sphere in mesh space
        float radius = 0;
        long vertexBytes = 0, indexBytes = 0;  // buffer sizes, so a changed dynamic mesh is rewritten in place
    };
    // Small meshes kept on the CPU in vertex form, for merging each frame.
    struct CpuMesh {
        std::weak_ptr<Mesh> owner;
        uint32_t version = 0;
        std::vector<MeshVertex> local;
        Vec3 center;
        float radius = 0;
    };
    struct GpuTexture {
        std::weak_ptr<Texture> owner;
        uint32_t id = 0;
        uint32_t version = 0;
    };
    struct Batch {
        MaterialPtr material;
        int layer = 0;
        uint32_t vao = 0, vbo = 0, ibo = 0;
        int count = 0;
        Vec3 center;
        float radius = 0;
    };
    struct StaticKey {
        const MeshRenderer* renderer;
        const Material* material;
        const Mesh* mesh;
        uint32_t version;
        int layer;
        bool operator==(const StaticKey&) const = default;
    };
    struct Draw {
        const Material* material;
        const GpuMesh* mesh;  // null for a batch or a streamed mesh
        const Batch* batch;
        Mat4 model;
        float distance;
        const Mesh* stream = nullptr;  // small opaque meshes: merged on the CPU each frame
        const CpuMesh* cpu = nullptr;
        uint32_t seq = 0;  // gathering order, so the merged order is the same frame to frame
    };
    // What last frame's merged buffer holds per mesh, so unchanged meshes are not redone.
    struct StreamKey {
        const Mesh* mesh;
        uint32_t version;
        const Material* material;
        bool mirrored;
        Mat4 model;
    };
    struct StreamRun {
        const Material* material;
        size_t firstIndex;
        int count;
    };
    struct Segment {
        size_t first, count;  // in quads
        uint32_t texture;
        Rect clip;
        bool text;
    };

    GpuMesh* upload(const MeshPtr& mesh);
    const CpuMesh& cpuMesh(const MeshPtr& mesh);
    uint32_t texture(const TexturePtr& tex);
    void rebuildStatic();
    void drawCamera(Camera& cam);
    void buildStream();
    size_t drawMeshes(const Camera& cam, const Mat4& viewProj, Vec3 camPos);  // triangles drawn
    void drawLabels(const Camera& cam, const Mat4& viewProj);
    void drawSky(const Camera& cam);
    void applyMaterial(const Material& m);
    void useMeshProgram(int variant);
    bool makeMeshProgram(int variant, std::string& error);
    bool lazyProgram(int which);  // 0 textured mesh, 1 sky: made on first use
    bool lazyFailed_[2] = {false, false};
    // The "2D/UnlitAlpha Opacity" program, made on first use; meshVariant_ kSpriteVariant.
    static constexpr int kSpriteVariant = 2;
    bool spriteProgram();
    int meshVariantFor(const Material& m);
    static float viewDepth(const Camera& cam, Vec3 p, Vec3 camPos);
    uint32_t spriteProgram_ = 0;
    bool spriteFailed_ = false;
    std::vector<MeshVertex> uploadScratch_;
    void flushQuads(const Mat4& proj, bool gui);
    void pushQuad(const float* x, const float* y, const float* z, const float* u, const float* v, const QuadVertex& proto);
    void guiBox(const GuiCommand& c, const GuiStyle& s, Color fill, const TexturePtr& tex);
    void guiLabel(const GuiCommand& c, const GuiStyle& s);
    void guiTexture(const GuiCommand& c);
    void setSegment(uint32_t texture, Rect clip, bool text);
    void batchGuiQuads();
    void pruneCaches();

    bool ready_ = false;
    bool desktopGl_ = false;
    uint32_t meshPrograms_[2] = {0, 0};  // untextured, textured
    uint32_t quadPrograms_[2] = {0, 0};  // shapes, text
    uint32_t skyProgram_ = 0;
    int meshVariant_ = -1;
    bool softwareRaster_ = false;  // the driver rasterises on the CPU (hand-offs pay there)
    int handedOff_ = 0;            // flushes so far this frame
    size_t lastFrameTriangles_ = 0;
    void handOff();
    Mat4 passViewProj_;
    Vec3 passCamPos_;
    bool cullOrtho_ = false;
    Vec3 cullDir_;  // towards an orthographic camera
    uint32_t quadVao_ = 0, quadVbo_ = 0, quadIbo_ = 0, skyVao_ = 0;
    size_t quadCapacity_ = 0;
    size_t quadIndexQuads_ = 0;  // quads the shared index list covers
    uint32_t fontTexture_ = 0, whiteTexture_ = 0;
    FontAtlas font_;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<const Mesh*, CpuMesh> cpuMeshes_;
    std::unordered_map<const Texture*, GpuTexture> textures_;
    std::vector<Batch> batches_;
    std::vector<StaticKey> staticKeys_, scratchKeys_;
    bool staticDirty_ = true;
    std::vector<Draw> opaque_, transparent_, streamed_;
    std::vector<MeshVertex> streamVerts_;
    std::vector<uint32_t> streamIndices_;
    std::vector<StreamRun> streamRuns_;
    std::vector<StreamKey> streamKeys_;
    uint32_t streamVao_ = 0, streamVbo_ = 0, streamIbo_ = 0;
    size_t streamVboCap_ = 0, streamIboCap_ = 0;
    std::vector<QuadVertex> quads_;
    std::vector<Segment> segments_;
    struct GuiRun {
        uint32_t texture;
        Rect clip;
        bool text;
        float x0, y0, x1, y1;  // bounds of its quads so far, in GUI pixels
        size_t count;
    };
    std::vector<GuiRun> guiRuns_;
    std::vector<uint32_t> quadRun_;  // per quad: the run it is drawn in
    std::vector<QuadVertex> sortedQuads_;
    std::vector<GlyphQuad> glyphs_;
    uint64_t frame_ = 0;
    struct Uniforms {
        int viewProj, model, normalMat, color, lit, vertexColor, useTex, lightDir, lightColor, ambient, fog,
            fogColor, camPos, tex;
    } mu_{}, mus_[2]{}, spriteUniforms_{};
    struct QuadUniforms {
        int proj, font, image;
    } qus_[2]{};
    struct SkyUniforms {
        int invViewProj, camPos, sky, horizon;
    } su_{};
};

}  // namespace engine
