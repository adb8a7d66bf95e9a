// The OpenGL ES 3 renderer: cameras by depth (clears, layer masks, viewports), lit flat-shaded
// meshes with fog, 3D text and the immediate-mode GUI. What is drawn and how it is batched is
// decided in engine/render (MeshPass, QuadList), shared with the headless counter; this uploads
// and issues it. It draws into whatever framebuffer is current; the window and swaps are the platform's.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/font_atlas.h"
#include "engine/render/gui.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_pass.h"
#include "engine/render/quad_list.h"
#include "engine/render/render_stats.h"
#include "engine/render/still_frames.h"
#include "engine/render/stream_ring.h"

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
    // A frame drawn on a screen of a fixed size other than the window's (see Screen::fixSize) went
    // into a picture of that size: this scales it into the window, centred between black bars.
    // The platform calls it before the frame is shown or read back; once a frame.
    void compose();
    void sceneUnloading() override { staticDirty_ = unloaded_ = true; }

    RenderStats stats;
    float drawnScale() const { return drawnScale_; }  // the render scale the last frame's world was drawn at
    size_t staticBatches() const { return statics_.batches().size(); }

private:
    struct GpuMesh {
        std::weak_ptr<Mesh> owner;
        uint32_t vao = 0, vbo = 0, ibo = 0;
        uint32_t version = 0;
        int count = 0;
        long vertexBytes = 0, indexBytes = 0;  // buffer sizes, so a changed dynamic mesh is rewritten in place
    };
    struct GpuTexture {
        std::weak_ptr<Texture> owner;
        uint32_t id = 0;
        uint32_t version = 0;
    };
    struct GpuBatch {
        uint32_t vao = 0, vbo = 0, ibo = 0;
    };

    GpuMesh* upload(const MeshPtr& mesh);
    uint32_t texture(const TexturePtr& tex);
    void uploadStatic();
    void deleteBatches();
    void drawCamera(Camera& cam, bool depthAfter);  // depthAfter: the next camera draws on its depth
    // What a frame writes for the GPU to read once (merged meshes, their indices, quads) goes
    // round a buffer of its own, each frame's writes fenced, instead of into fresh storage
    // every pass: the storage stops growing once it holds a few frames' writes.
    struct StreamBuffer {
        uint32_t name = 0;
        unsigned target = 0;
        StreamRing ring;
        std::deque<void*> fences;  // one a frame in flight in `ring`, oldest first
    };
    size_t streamWrite(StreamBuffer& b, const void* data, size_t bytes);  // where it went
    void endStreamFrame();
    void dropStreamFences(bool glCalls);
    StreamBuffer streamVertices_, streamIndices_, quadVertices_;
    size_t streamIndexAt_ = 0;  // where the last uploaded pass's indices start, in bytes
    void uploadStream(const MeshPass& pass);
    size_t drawMeshes(const MeshPass& pass, const Camera& cam);  // triangles drawn
    void clearFor(const Camera& cam);
    // A still camera's picture (see StillFrames): what does not move, drawn once into colour and
    // depth of our own and put back by a copy each frame. Made when first wanted, freed when
    // unused for a while; broken for good when the driver refuses to copy it.
    bool pictureUsable(const Camera& cam);
    void takePicture(int x, int y, int w, int h);
    bool showPicture(int x, int y, int w, int h, bool withDepth);
    void freePicture();
    // The world's picture at a render scale below 1 (see RenderScale): the perspective cameras
    // draw into it, and it is stretched over the screen before the cameras after them.
    bool scaledTarget(int w, int h);
    void upscale(int screenFb, bool clearDepth);
    void freeScaled();
    // The fixed-size screen's picture, and the framebuffer of the window it is fitted into.
    bool fittedTarget(int w, int h);
    void freeFitted();
    uint32_t fittedFbo_ = 0, fittedColor_ = 0, fittedDepth_ = 0;
    int fittedW_ = 0, fittedH_ = 0;
    int fittedFailedW_ = 0, fittedFailedH_ = 0;  // a size the driver refused
    int windowFb_ = 0;
    bool composePending_ = false;
    // A texture over the whole viewport, nothing tested or blended, by a program of kSkyVs's corners.
    void drawScreenTexture(uint32_t program, uint32_t texture);
    uint32_t scaledFbo_ = 0, scaledColor_ = 0, scaledDepth_ = 0;
    int scaledW_ = 0, scaledH_ = 0, scaledIdle_ = 0;
    bool scaledBroken_ = false;
    uint32_t upscaleProgram_ = 0;  // made when first scaled up; failing that, a blit does it
    bool upscaleFailed_ = false;
    int targetW_ = 0, targetH_ = 0;  // what the cameras now draw into
    float drawScaleX_ = 1, drawScaleY_ = 1;  // from window pixels to that
    StillFrames still_;
    MeshPass stillPass_;
    uint32_t pictureFbo_ = 0, pictureColor_ = 0, pictureDepth_ = 0, pictureProgram_ = 0;
    int pictureW_ = 0, pictureH_ = 0, pictureIdle_ = 0;
    int screenFb_ = 0;  // the framebuffer being drawn into when the picture is made or shown
    bool pictureChecked_ = false, depthChecked_ = false, pictureBroken_ = false;
    void drawLabels(const Camera& cam, const Mat4& viewProj);
    void drawSky(const Camera& cam);
    bool skyPending_ = false;  // the camera clears to the sky, drawn once the opaque world is in
    bool applyMaterial(const Material& m);  // false: no program to draw it with
    bool useMeshProgram(int variant);
    // Every program is made when something first draws with it, so a start compiles only what
    // the first frame needs; a failure is said once and what needs it is not drawn.
    bool plainMeshProgram();
    bool flatMeshProgram();  // the plain one's unlit, unfogged, unveiled case; meshVariant_ kFlatVariant
    bool flatFailed_ = false;
    bool quadProgram(int text);
    bool plainFailed_ = false, quadFailed_[2] = {false, false};
    bool makeMeshProgram(int variant, std::string& error);
    // From the second frame on, one program a frame that nothing has drawn with yet: a start pays
    // for its first frame's programs only, and the menu's and the level's are made during the
    // splash, where nobody waits, instead of when they first show.
    void warmOneProgram();
    bool warmed_ = false;
    bool lazyProgram(int which);  // 0 textured mesh, 1 sky: made on first use
    bool lazyFailed_[2] = {false, false};
    // The "2D/UnlitAlpha Opacity" program, made on first use; meshVariant_ kSpriteVariant.
    static constexpr int kFlatVariant = 2;
    static constexpr int kSpriteVariant = 3;
    bool spriteProgram();
    int meshVariantFor(const Material& m);
    uint32_t spriteProgram_ = 0;
    bool spriteFailed_ = false;
    std::vector<DrawVertex> uploadScratch_;
    void flushQuads(const Mat4& proj, bool gui);
    void pruneCaches();
    void loadFont();

    bool ready_ = false;
    float drawnScale_ = 1;
    bool desktopGl_ = false;
    uint32_t meshPrograms_[3] = {0, 0, 0};  // untextured, textured, flat
    uint32_t quadPrograms_[2] = {0, 0};  // shapes, text
    uint32_t skyProgram_ = 0;
    int meshVariant_ = -1;
    bool softwareRaster_ = false;  // the driver rasterises on the CPU (hand-offs pay there)
    int handedOff_ = 0;            // flushes so far this frame
    size_t lastFrameTriangles_ = 0;
    void handOff();
    Mat4 passViewProj_;
    Color passTint_ = Color::clear();  // the camera being drawn's veil
    Color veiled(Color c) const;  // a colour as the veil leaves it
    Vec3 passCamPos_;
    uint32_t quadVao_ = 0, quadIbo_ = 0, skyVao_ = 0;
    size_t quadIndexQuads_ = 0;  // quads the shared index list covers
    uint32_t fontTexture_ = 0, whiteTexture_ = 0;
    FontAtlas font_;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<const Texture*, GpuTexture> textures_;
    StaticBatches statics_;
    std::vector<GpuBatch> gpuBatches_;  // one per static batch
    bool staticDirty_ = true;
    bool unloaded_ = false;  // a scene went: what it alone drew with is let go next frame
    MeshPass pass_;
    uint32_t streamVao_ = 0;
    QuadList quads_;
    uint64_t frame_ = 0;
    struct Uniforms {
        int viewProj, model, normalMat, color, lit, vertexColor, useTex, lightDir, lightColor, ambient, fog,
            fogColor, camPos, tex, tint;
    } mu_{}, mus_[3]{}, spriteUniforms_{};
    struct QuadUniforms {
        int proj, font, image, tint;
    } qus_[2]{};
    struct SkyUniforms {
        int invViewProj, camPos, sky, horizon, tint;
    } su_{};
};

}  // namespace engine
