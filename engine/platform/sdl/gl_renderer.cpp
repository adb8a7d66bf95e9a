#include "engine/platform/sdl/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/core/entity.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/render_scale.h"
#include "engine/render/renderer.h"

#ifndef HEADLONG_FONT_DIR
#define HEADLONG_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace engine {
namespace {
using namespace drawmath;

// A world pass with fewer triangles than this is not handed to a software rasteriser on its own.
constexpr size_t kHandOffTriangles = 500;
constexpr int kMaxHandOffs = 2;  // the clear, then the world

const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
#ifdef TEXTURED
layout(location = 3) in vec2 aUv;
#endif
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec4 uColor;
uniform float uLit;
uniform float uVertexColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec3 uFog;  // start, end, on
uniform vec3 uFogColor;
uniform vec4 uTint;  // the camera's veil: its colour, and how far toward it
out vec4 vColor;
#ifdef TEXTURED
out vec2 vUv;
out float vFog;
#endif
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    gl_Position = uViewProj * world;
    vec4 c = uColor * mix(vec4(1.0), aColor, uVertexColor);
#ifdef FLAT
    // Unlit, unfogged and unveiled, the full shader's mixes all keep c as it is: this gives the
    // same bits, and a driver that compiles at the first draw compiles it in half the time.
    vColor = c;
#else
    // Normals are per face, so lighting per vertex is flat shading at vertex cost.
    vec3 n = normalize(uNormalMat * aNormal);
    vec3 light = uAmbient + uLightColor * max(dot(n, uLightDir), 0.0);
    c.rgb *= mix(vec3(1.0), light, uLit);
    float d = length(world.xyz - uCamPos);
    float fog = uFog.z * clamp((d - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
#ifdef TEXTURED
    vColor = c;
    vUv = aUv;
    vFog = fog;
#else
    // Fog is linear in the fog factor, so mixing at the corners and interpolating the colour is
    // the same as interpolating the factor: one varying fewer for the rasteriser to set up and walk.
    vColor = vec4(mix(mix(c.rgb, uFogColor, fog), uTint.rgb, uTint.a), c.a);
#endif
#endif
}
)";

const char* kMeshFs = R"(
in vec4 vColor;
#ifdef TEXTURED
in vec2 vUv;
in float vFog;
uniform sampler2D uTex;
uniform vec3 uFogColor;
uniform vec4 uTint;
#endif
out vec4 fragColor;
void main() {
#ifdef TEXTURED
    vec4 c = vColor * texture(uTex, vUv);
    fragColor = vec4(mix(mix(c.rgb, uFogColor, vFog), uTint.rgb, uTint.a), c.a);
#else
    fragColor = vColor;
#endif
}
)";

const char* kQuadVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec2 aLocal;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aColor2;
layout(location = 5) in vec4 aParams;  // mode, half width, half height, corner radius
layout(location = 6) in vec2 aExtra;   // border width, text outline
uniform mat4 uProj;
// As few outputs as will do: a software rasteriser sets each one up for every triangle. The flat
// ones are the same on every corner of a quad and are not interpolated.
out vec4 vUvLocal;
flat out vec4 vColor;
flat out vec4 vColor2;
flat out vec4 vShape;  // box: half size, radius, border (no half size: an image); text: outline
void main() {
    gl_Position = uProj * vec4(aPos, 1.0);
    vUvLocal = vec4(aUv, aLocal);
    vColor = aColor;
    vColor2 = aColor2;
#ifdef QUAD_TEXT
    vShape = vec4(aExtra.y, 0.0, 0.0, 0.0);
#else
    vShape = vec4(aParams.yzw, aExtra.x);  // an image quad leaves them all 0
#endif
}
)";

// Two programs, text and shapes, and no branch on the kind of quad inside them: a software
// rasteriser runs both sides of a branch for every pixel, so an all-in-one shader paid for all.
const char* kQuadFs = R"(
in vec4 vUvLocal;
flat in vec4 vColor;
flat in vec4 vColor2;
flat in vec4 vShape;
uniform sampler2D uFont;
uniform sampler2D uImage;
uniform vec4 uTint;
out vec4 fragColor;
float boxDistance(vec2 p, vec2 h, float r) {
    vec2 q = abs(p) - h + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
#ifdef QUAD_TEXT
    float d = (textureLod(uFont, vUvLocal.xy, 0.0).r * 255.0 - 180.0) / 36.0;
    float w = max(fwidth(d), 0.001);
    float fill = clamp(d / w + 0.5, 0.0, 1.0) * vColor.a;
    float edge = vShape.x > 0.0 ? clamp((d + vShape.x) / w + 0.5, 0.0, 1.0) * vColor2.a : 0.0;
    float a = fill + edge * (1.0 - fill);
    if (a <= 0.0) discard;
    fragColor = vec4(mix((vColor.rgb * fill + vColor2.rgb * edge * (1.0 - fill)) / a, uTint.rgb, uTint.a), a);
#else
    // Textures have no mip levels: a fetch at level 0 is what texture() gives. A plain box reads
    // the one-pixel white texture; an image is a square-cornered box with no border.
    vec4 fill = textureLod(uImage, vUvLocal.xy, 0.0) * vColor;
    float dist = boxDistance(vUvLocal.zw, vShape.xy, vShape.z);
    float cover = vShape.x > 0.0 ? clamp(0.5 - dist, 0.0, 1.0) : 1.0;
    if (vShape.w > 0.0) {
        float inner = clamp(0.5 - (dist + vShape.w), 0.0, 1.0);
        fill = mix(vColor2, fill, inner);
    }
    fragColor = vec4(mix(fill.rgb, uTint.rgb, uTint.a), fill.a * cover);
    if (fragColor.a <= 0.0) discard;
#endif
}
)";

const char* kSkyVs = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// A still camera's picture put back: each pixel its own texel, nothing blended or tested.
const char* kPictureFs = R"(
uniform sampler2D uPicture;
out vec4 fragColor;
void main() {
    fragColor = texelFetch(uPicture, ivec2(gl_FragCoord.xy), 0);
}
)";

// The world's smaller picture stretched over the screen, filtered: one textured triangle, which
// a software rasteriser draws faster than it carries out a scaling blit.
const char* kUpscaleFs = R"(
in vec2 vNdc;
uniform sampler2D uWorld;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(uWorld, vNdc * 0.5 + 0.5).rgb, 1.0);
}
)";

const char* kSkyFs = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec4 uTint;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamPos);
    fragColor = vec4(mix(mix(uHorizon, uSky, smoothstep(0.0, 0.35, dir.y)), uTint.rgb, uTint.a), 1.0);
}
)";

// "2D/UnlitAlpha Opacity": a sprite frame's texture tinted by the material colour, the colour's
// alpha its opacity. No light, fog or vertex colours; the mesh vertex layout, normals unread.
const char* kSpriteVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec2 aUv;
uniform mat4 uViewProj;
uniform mat4 uModel;
out vec2 vUv;
void main() {
    gl_Position = uViewProj * (uModel * vec4(aPos, 1.0));
    vUv = aUv;
}
)";

const char* kSpriteFs = R"(
in vec2 vUv;
uniform sampler2D uTex;
uniform vec4 uColor;
uniform vec4 uTint;
out vec4 fragColor;
void main() {
    vec4 c = uColor * texture(uTex, vUv);
    fragColor = vec4(mix(c.rgb, uTint.rgb, uTint.a), c.a);
}
)";

uint32_t compile(GLenum type, const char* body, bool desktop, const char* defines, std::string& error) {
    const char* header = desktop ? "#version 330 core\n" : "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    const char* parts[3] = {header, defines, body};
    GLuint s = glCreateShader(type);
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        error = std::string("shader: ") + buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

uint32_t program(const char* vs, const char* fs, bool desktop, std::string& error, const char* defines = "") {
    GLuint v = compile(GL_VERTEX_SHADER, vs, desktop, defines, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, desktop, defines, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        error = std::string("shader link: ") + buf;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

GLuint renderbuffer(GLenum format, int w, int h) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return rb;
}

// A framebuffer of a colour texture (or, given none, a colour renderbuffer) and a depth
// renderbuffer; true when the driver can draw into it. `restore` is bound again after.
bool framebuffer(uint32_t& fbo, GLuint colourTexture, GLuint colourBuffer, GLenum depthAttachment, GLuint depth, GLint restore) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (colourTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(restore));
    return complete;
}

// Deletes a framebuffer made by framebuffer() with what it draws into, and forgets their names.
void deleteFramebuffer(uint32_t& fbo, uint32_t& colour, bool colourTexture, uint32_t& depth) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (colour && colourTexture) glDeleteTextures(1, &colour);
    if (colour && !colourTexture) glDeleteRenderbuffers(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
    fbo = colour = depth = 0;
}

// The bound buffer's vertices from byte `base` on.
void meshAttributes(size_t base = 0) {
    using V = DrawVertex;
    auto at = [base](size_t off) { return reinterpret_cast<void*>(base + off); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), at(offsetof(V, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), at(offsetof(V, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), at(offsetof(V, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(V), at(offsetof(V, u)));
}

void quadAttributes(size_t base = 0) {
    using Q = QuadVertex;
    auto attr = [base](GLuint i, int n, GLenum type, bool norm, size_t off) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, n, type, norm ? GL_TRUE : GL_FALSE, sizeof(Q), reinterpret_cast<void*>(base + off));
    };
    attr(0, 3, GL_FLOAT, false, offsetof(Q, px));
    attr(1, 2, GL_FLOAT, false, offsetof(Q, u));
    attr(2, 2, GL_FLOAT, false, offsetof(Q, lx));
    attr(3, 4, GL_UNSIGNED_BYTE, true, offsetof(Q, c));
    attr(4, 4, GL_UNSIGNED_BYTE, true, offsetof(Q, c2));
    attr(5, 4, GL_FLOAT, false, offsetof(Q, mode));
    attr(6, 2, GL_FLOAT, false, offsetof(Q, border));
}

}  // namespace

GlRenderer::GlRenderer() = default;
GlRenderer::~GlRenderer() = default;

bool GlRenderer::init(bool desktopGl, std::string& /*error: nothing here fails since programs are made on first use*/) {
    desktopGl_ = desktopGl;
    const auto* gpu = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string_view name = gpu ? gpu : "";
    softwareRaster_ = name.find("llvmpipe") != std::string_view::npos || name.find("softpipe") != std::string_view::npos ||
                      name.find("SwiftShader") != std::string_view::npos;
    // No program is made yet: each when something first draws with it (see plainMeshProgram,
    // quadProgram, lazyProgram, spriteProgram), which keeps start-up to what the first frame
    // draws and the driver's copy of each program's compiled form out of memory until then.
    meshPrograms_[0] = meshPrograms_[1] = meshPrograms_[kFlatVariant] = quadPrograms_[0] = quadPrograms_[1] = skyProgram_ = spriteProgram_ = 0;
    lazyFailed_[0] = lazyFailed_[1] = spriteFailed_ = plainFailed_ = flatFailed_ = quadFailed_[0] = quadFailed_[1] = false;
    warmed_ = false;

    loadFont();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    if (font_.loaded())
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font_.width, font_.height, 0, GL_RED, GL_UNSIGNED_BYTE, font_.pixels.data());
    else {
        const uint8_t zero = 0;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &zero);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    for (StreamBuffer* b : {&streamVertices_, &streamIndices_, &quadVertices_}) {
        glGenBuffers(1, &b->name);
        b->ring.reset();
        b->fences.clear();
    }
    streamVertices_.target = quadVertices_.target = GL_ARRAY_BUFFER;
    streamIndices_.target = GL_ELEMENT_ARRAY_BUFFER;
    glGenVertexArrays(1, &quadVao_);
    glGenBuffers(1, &quadIbo_);
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVertices_.name);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);  // filled on first use
    quadIndexQuads_ = 0;
    quadAttributes();
    glGenVertexArrays(1, &skyVao_);
    glGenVertexArrays(1, &streamVao_);
    glBindVertexArray(streamVao_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVertices_.name);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices_.name);
    meshAttributes();
    glBindVertexArray(0);
    pass_.clear();

    glFrontFace(GL_CW);  // clockwise seen from the front, and clip space keeps the handedness
    glCullFace(GL_BACK);
    if (softwareRaster_) {
        // A software rasteriser's screen is fresh memory, paid for page by page on first touch:
        // a clear handed to its threads now touches it while this thread makes the first
        // frame's programs, instead of in the first frame.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFlush();
    }
    ready_ = true;
    staticDirty_ = true;
    return true;
}

void GlRenderer::loadFont() {
    // The build bakes the atlas once and ships it beside the game; baking here instead is most of
    // a start-up's own work, so it is only the way out when the shipped file is missing or bad.
    if (font_.loaded()) return;
    std::string error;
    const std::string shipped = FontAtlas::shippedPath();
    if (!shipped.empty() && font_.loadBaked(shipped, FontAtlas::kGameEm, error)) return;
    log::warning((shipped.empty() ? std::string("font atlas: the game's folder is unknown") : error) +
                 "; baking it from the font instead");
    if (!font_.load(std::string(HEADLONG_FONT_DIR) + "/" + FontAtlas::kGameFontFile, FontAtlas::kGameEm, error))
        log::error(error + "; text is not drawn");
}

void GlRenderer::shutdown() {
    if (!ready_) return;
    freePicture();
    freeScaled();
    freeFitted();
    scaledBroken_ = false;
    fittedFailedW_ = fittedFailedH_ = 0;
    glDeleteProgram(pictureProgram_);
    pictureProgram_ = 0;
    glDeleteProgram(upscaleProgram_);
    upscaleProgram_ = 0;
    upscaleFailed_ = false;
    pictureBroken_ = false;
    dropStreamFences(true);
    for (auto& [k, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    meshes_.clear();
    for (auto& [k, t] : textures_) glDeleteTextures(1, &t.id);
    textures_.clear();
    deleteBatches();
    statics_.clear();
    pass_.clear();
    glDeleteTextures(1, &fontTexture_);
    glDeleteTextures(1, &whiteTexture_);
    glDeleteVertexArrays(1, &quadVao_);
    glDeleteVertexArrays(1, &skyVao_);
    glDeleteVertexArrays(1, &streamVao_);
    for (StreamBuffer* b : {&streamVertices_, &streamIndices_, &quadVertices_}) {
        glDeleteBuffers(1, &b->name);
        b->name = 0;
    }
    glDeleteBuffers(1, &quadIbo_);
    glDeleteProgram(meshPrograms_[0]);
    glDeleteProgram(meshPrograms_[1]);
    glDeleteProgram(meshPrograms_[kFlatVariant]);
    meshPrograms_[0] = meshPrograms_[1] = meshPrograms_[kFlatVariant] = 0;
    glDeleteProgram(quadPrograms_[0]);
    glDeleteProgram(quadPrograms_[1]);
    glDeleteProgram(skyProgram_);
    glDeleteProgram(spriteProgram_);
    spriteProgram_ = 0;
    ready_ = false;
}

void GlRenderer::contextLost() {
    pictureFbo_ = pictureColor_ = pictureDepth_ = pictureProgram_ = upscaleProgram_ = 0;
    scaledFbo_ = scaledColor_ = scaledDepth_ = 0;
    scaledW_ = scaledH_ = 0;
    fittedFbo_ = fittedColor_ = fittedDepth_ = 0;
    fittedW_ = fittedH_ = 0;
    composePending_ = false;
    pictureW_ = pictureH_ = 0;
    still_.forget();
    dropStreamFences(false);
    meshes_.clear();
    textures_.clear();
    gpuBatches_.clear();
    statics_.clear();
    pass_.clear();
    ready_ = false;
}

GlRenderer::GpuMesh* GlRenderer::upload(const MeshPtr& mesh) {
    GpuMesh& g = meshes_[mesh.get()];
    if (g.owner.lock() == mesh && g.version == mesh->version && g.vao) return &g;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    g.owner = mesh;
    g.version = mesh->version;
    // One scratch list for every upload: a sprite's quad changes every frame and costs no allocation.
    std::vector<DrawVertex>& verts = uploadScratch_;
    verts.clear();
    fillVertices(*mesh, nullptr, verts);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    const auto vb = static_cast<GLsizeiptr>(verts.size() * sizeof(DrawVertex));
    const auto ib = static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(uint32_t));
    if (mesh->dynamic && g.vertexBytes == vb && g.indexBytes == ib) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, vb, verts.data());
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ib, mesh->indices.data());
    } else {
        glBufferData(GL_ARRAY_BUFFER, vb, verts.data(), mesh->dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, ib, mesh->indices.data(), mesh->dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        g.vertexBytes = vb;
        g.indexBytes = ib;
    }
    meshAttributes();
    glBindVertexArray(0);
    g.count = static_cast<int>(mesh->indices.size());
    return &g;
}

uint32_t GlRenderer::texture(const TexturePtr& tex) {
    if (!drawableTexture(tex)) return whiteTexture_;
    GpuTexture& g = textures_[tex.get()];
    if (g.owner.lock() == tex && g.version == tex->version && g.id) return g.id;
    if (!g.id) glGenTextures(1, &g.id);
    g.owner = tex;
    g.version = tex->version;
    glBindTexture(GL_TEXTURE_2D, g.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex->pixels.data());
    GLint filter = tex->filter ? GL_LINEAR : GL_NEAREST;
    GLint wrap = tex->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return g.id;
}

void GlRenderer::pruneCaches() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.owner.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    pass_.prune();
    stillPass_.prune();
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.owner.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void GlRenderer::deleteBatches() {
    for (auto& b : gpuBatches_) {
        glDeleteVertexArrays(1, &b.vao);
        glDeleteBuffers(1, &b.vbo);
        glDeleteBuffers(1, &b.ibo);
    }
    gpuBatches_.clear();
}

// The static batches in GPU buffers; their copies in memory are freed once uploaded.
void GlRenderer::uploadStatic() {
    deleteBatches();
    const auto& batches = statics_.batches();
    for (size_t i = 0; i < batches.size(); ++i) {
        const StaticBatches::Batch& b = batches[i];
        GpuBatch g;
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.vertices.size() * sizeof(DrawVertex)), b.vertices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.indices.size() * sizeof(uint32_t)), b.indices.data(),
                     GL_STATIC_DRAW);
        meshAttributes();
        glBindVertexArray(0);
        gpuBatches_.push_back(g);
        statics_.release(i);
    }
}

void GlRenderer::render() {
    stats = {};
    if (!ready_ || suspended) return;
    ++frame_;
    endStreamFrame();
    if (unloaded_) {
        // The level's meshes and textures went with it; the GL objects drawn from them, and a
        // still picture of its world, go now rather than when next looked at.
        unloaded_ = false;
        freePicture();
    }
    if (frame_ % 600 == 0) pruneCaches();
    // The static set is compared every frame: any change (added, removed, re-materialed) rebuilds.
    if (staticDirty_) pruneCaches();
    if (statics_.update(staticDirty_)) uploadStatic();
    staticDirty_ = false;

    // A screen of a fixed size other than the window's is drawn as a window of its size would be,
    // into a picture of its own that compose() fits into the window.
    composePending_ = false;
    if (Screen::letterboxed()) {
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        if (fittedFbo_ == 0 || bound != static_cast<GLint>(fittedFbo_)) windowFb_ = bound;
        if (fittedTarget(Screen::width, Screen::height)) {
            glBindFramebuffer(GL_FRAMEBUFFER, fittedFbo_);
            composePending_ = true;
        }
    } else if (fittedFbo_) {
        freeFitted();
    }

    glViewport(0, 0, Screen::width, Screen::height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const auto& cams = Camera::allCameras();
    if (cams.empty()) {
        // Nothing sees the world: a defined black frame rather than last frame's leftovers.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Hand-offs pay for themselves only when there is work to overlap: last frame's count says.
    handedOff_ = lastFrameTriangles_ >= kHandOffTriangles ? 0 : kMaxHandOffs;
    // Below scale 1 the cameras up to the last perspective one draw the world small; the ones
    // after it (the HUD's, a panel's) draw at the screen's own pixels over it, stretched.
    size_t scaledEnd = 0;
    const float scale = RenderScale::current();
    if (scale < 1.0f)
        for (size_t i = 0; i < cams.size(); ++i)
            if (!cams[i]->orthographic) scaledEnd = i + 1;
    GLint screenFb = 0;
    if (scaledEnd > 0) glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &screenFb);
    const int tw = std::max(1, static_cast<int>(std::lround(static_cast<float>(Screen::width) * scale)));
    const int th = std::max(1, static_cast<int>(std::lround(static_cast<float>(Screen::height) * scale)));
    const bool scaled = scaledEnd > 0 && scaledTarget(tw, th);
    drawnScale_ = scaled ? scale : 1.0f;
    targetW_ = scaled ? tw : Screen::width;
    targetH_ = scaled ? th : Screen::height;
    drawScaleX_ = static_cast<float>(targetW_) / static_cast<float>(std::max(Screen::width, 1));
    drawScaleY_ = static_cast<float>(targetH_) / static_cast<float>(std::max(Screen::height, 1));
    if (scaled) glBindFramebuffer(GL_FRAMEBUFFER, scaledFbo_);
    for (size_t i = 0; i < cams.size(); ++i) {
        const bool nextKeepsDepth = i + 1 < cams.size() && cams[i + 1]->clearFlags == ClearFlags::Nothing;
        drawCamera(*cams[i], nextKeepsDepth && !(scaled && i + 1 == scaledEnd));
        if (scaled && i + 1 == scaledEnd) {
            upscale(screenFb, nextKeepsDepth);
            targetW_ = Screen::width;
            targetH_ = Screen::height;
            drawScaleX_ = drawScaleY_ = 1;
        }
    }
    lastFrameTriangles_ = stats.triangles;
    if (!warmed_ && frame_ >= 2) warmOneProgram();
    // A picture nothing has shown for two seconds goes, and its memory with it.
    if (pictureFbo_ && ++pictureIdle_ > 120) freePicture();
    if (scaled) scaledIdle_ = 0;
    else if (scaledFbo_ && ++scaledIdle_ > 120) freeScaled();
}

bool GlRenderer::scaledTarget(int w, int h) {
    if (scaledBroken_) return false;
    if (scaledFbo_ && scaledW_ == w && scaledH_ == h) return true;
    freeScaled();
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint screenFb = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &screenFb);
    glGenTextures(1, &scaledColor_);
    glBindTexture(GL_TEXTURE_2D, scaledColor_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    scaledDepth_ = renderbuffer(GL_DEPTH_COMPONENT24, w, h);
    const bool complete = framebuffer(scaledFbo_, scaledColor_, 0, GL_DEPTH_ATTACHMENT, scaledDepth_, screenFb);
    if (!complete || glGetError() != GL_NO_ERROR) {
        freeScaled();
        scaledBroken_ = true;
        log::info("the world is drawn at the screen's size: the driver cannot draw into a smaller picture");
        return false;
    }
    scaledW_ = w;
    scaledH_ = h;
    // A still picture taken at another size holds nothing for this one.
    freePicture();
    return true;
}

bool GlRenderer::fittedTarget(int w, int h) {
    if (fittedFbo_ && fittedW_ == w && fittedH_ == h) return true;
    if (fittedFailedW_ == w && fittedFailedH_ == h) return false;  // said once for this size
    freeFitted();
    while (glGetError() != GL_NO_ERROR) {
    }
    fittedColor_ = renderbuffer(GL_RGBA8, w, h);
    fittedDepth_ = renderbuffer(GL_DEPTH_COMPONENT24, w, h);
    const bool complete = framebuffer(fittedFbo_, 0, fittedColor_, GL_DEPTH_ATTACHMENT, fittedDepth_, windowFb_);
    if (!complete || glGetError() != GL_NO_ERROR) {
        freeFitted();
        fittedFailedW_ = w;
        fittedFailedH_ = h;
        log::warning("the " + std::to_string(w) + " x " + std::to_string(h) +
                     " screen is drawn straight into the window: the driver cannot draw into a picture of that size");
        return false;
    }
    fittedW_ = w;
    fittedH_ = h;
    freePicture();  // taken at another size, or of another framebuffer
    return true;
}

void GlRenderer::freeFitted() {
    deleteFramebuffer(fittedFbo_, fittedColor_, false, fittedDepth_);
    fittedW_ = fittedH_ = 0;
    composePending_ = false;
}

void GlRenderer::compose() {
    if (!composePending_ || suspended || !fittedFbo_) return;
    composePending_ = false;
    const Screen::Fit f = Screen::fit();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(windowFb_));
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, Screen::windowWidth, Screen::windowHeight);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fittedFbo_);
    glBlitFramebuffer(0, 0, fittedW_, fittedH_, f.x, f.y, f.x + f.w, f.y + f.h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(windowFb_));
}

void GlRenderer::upscale(int screenFb, bool clearDepth) {
    glDisable(GL_SCISSOR_TEST);
    if (!upscaleProgram_ && !upscaleFailed_) {
        std::string error;
        upscaleProgram_ = program(kSkyVs, kUpscaleFs, desktopGl_, error);
        if (upscaleProgram_) {
            glUseProgram(upscaleProgram_);
            glUniform1i(glGetUniformLocation(upscaleProgram_, "uWorld"), 2);
        } else {
            upscaleFailed_ = true;
            log::info("the world is stretched by a blit: " + error);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screenFb));
    glViewport(0, 0, Screen::width, Screen::height);
    if (upscaleProgram_) {
        drawScreenTexture(upscaleProgram_, scaledColor_);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, 0);  // drawn into again next frame
        glActiveTexture(GL_TEXTURE0);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scaledFbo_);
        glBlitFramebuffer(0, 0, scaledW_, scaledH_, 0, 0, Screen::width, Screen::height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screenFb));
    }
    // A camera that draws on the one before's depth finds the screen's, which the world never
    // touched: it starts from clear instead of from a frame long gone.
    if (clearDepth) {
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glViewport(0, 0, Screen::width, Screen::height);
}

void GlRenderer::drawScreenTexture(uint32_t program, uint32_t texture) {
    glUseProgram(program);
    meshVariant_ = -1;
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    glDepthMask(GL_TRUE);
}

void GlRenderer::freeScaled() {
    deleteFramebuffer(scaledFbo_, scaledColor_, true, scaledDepth_);
    scaledW_ = scaledH_ = 0;
}

void GlRenderer::handOff() {
    // A software rasteriser starts on a frame only when it is flushed, and it clears and shades on
    // its own threads while this one goes on shading corners and setting up faces. Handing it the
    // clear, then the world, lets the two overlap. Twice a frame at most: every hand-off wakes all
    // of its threads. A tiling GPU would have to write out and reload its tiles, so it never does.
    if (!softwareRaster_ || handedOff_ >= kMaxHandOffs) return;
    glFlush();
    ++handedOff_;
}

void GlRenderer::warmOneProgram() {
    // Each maker says a failure once and remembers it, so a program that cannot be made is tried
    // here once too. The menu's first (its pictures and words), then the level's.
    meshVariant_ = -1;
    if (!meshPrograms_[1] && !lazyFailed_[0]) return void(lazyProgram(0));
    if (!quadPrograms_[1] && !quadFailed_[1]) return void(quadProgram(1));
    if (!quadPrograms_[0] && !quadFailed_[0]) return void(quadProgram(0));
    if (!meshPrograms_[0] && !plainFailed_) return void(plainMeshProgram());
    if (!meshPrograms_[kFlatVariant] && !flatFailed_) return void(flatMeshProgram());
    if (!skyProgram_ && !lazyFailed_[1]) return void(lazyProgram(1));
    if (!spriteProgram_ && !spriteFailed_) return void(spriteProgram());
    warmed_ = true;
}

bool GlRenderer::makeMeshProgram(int variant, std::string& error) {
    const char* defines = variant == 1 ? "#define TEXTURED 1\n" : variant == kFlatVariant ? "#define FLAT 1\n" : "";
    GLuint p = program(kMeshVs, kMeshFs, desktopGl_, error, defines);
    if (!p) return false;
    auto u = [p](const char* n) { return glGetUniformLocation(p, n); };
    meshPrograms_[variant] = p;
    mus_[variant] = {u("uViewProj"), u("uModel"), u("uNormalMat"), u("uColor"), u("uLit"), u("uVertexColor"), -1,
                     u("uLightDir"), u("uLightColor"), u("uAmbient"), u("uFog"), u("uFogColor"), u("uCamPos"), u("uTex"),
                     u("uTint")};
    glUseProgram(p);
    glUniform1i(mus_[variant].tex, 1);
    return true;
}

bool GlRenderer::plainMeshProgram() {
    if (meshPrograms_[0]) return true;
    if (plainFailed_) return false;
    std::string error;
    if (makeMeshProgram(0, error)) return true;
    plainFailed_ = true;
    log::error("meshes are not drawn: " + error);
    return false;
}

bool GlRenderer::flatMeshProgram() {
    if (meshPrograms_[kFlatVariant]) return true;
    if (flatFailed_) return false;
    std::string error;
    if (makeMeshProgram(kFlatVariant, error)) return true;
    flatFailed_ = true;  // the full program draws these the same
    log::info("unlit meshes use the lit program: " + error);
    return false;
}

bool GlRenderer::quadProgram(int text) {
    if (quadPrograms_[text]) return true;
    if (quadFailed_[text]) return false;
    std::string error;
    const GLuint p = program(kQuadVs, kQuadFs, desktopGl_, error, text ? "#define QUAD_TEXT 1\n" : "");
    if (!p) {
        quadFailed_[text] = true;
        log::error(std::string(text ? "text is not drawn: " : "panels and images are not drawn: ") + error);
        return false;
    }
    quadPrograms_[text] = p;
    qus_[text] = {glGetUniformLocation(p, "uProj"), glGetUniformLocation(p, "uFont"), glGetUniformLocation(p, "uImage"),
                  glGetUniformLocation(p, "uTint")};
    glUseProgram(p);
    glUniform1i(qus_[text].font, 0);
    glUniform1i(qus_[text].image, 1);
    return true;
}

bool GlRenderer::lazyProgram(int which) {
    // 0: the textured mesh program, 1: the sky's. A failure is said once, and the caller draws
    // without it rather than not at all.
    if (which == 0 ? meshPrograms_[1] != 0 : skyProgram_ != 0) return true;
    if (lazyFailed_[which]) return false;
    std::string error;
    bool ok = false;
    if (which == 0) {
        ok = makeMeshProgram(1, error);
    } else if ((skyProgram_ = program(kSkyVs, kSkyFs, desktopGl_, error)) != 0) {
        auto u = [this](const char* n) { return glGetUniformLocation(skyProgram_, n); };
        su_ = {u("uInvViewProj"), u("uCamPos"), u("uSky"), u("uHorizon"), u("uTint")};
        ok = true;
    }
    if (!ok) {
        lazyFailed_[which] = true;
        log::error(std::string(which == 0 ? "textured meshes are drawn untextured: " : "the sky is a flat colour: ") + error);
    }
    return ok;
}

bool GlRenderer::spriteProgram() {
    if (spriteProgram_) return true;
    if (spriteFailed_) return false;
    std::string error;
    spriteProgram_ = program(kSpriteVs, kSpriteFs, desktopGl_, error);
    if (!spriteProgram_) {
        spriteFailed_ = true;
        log::error("\"2D/UnlitAlpha Opacity\" draws as a plain textured mesh: " + error);
        return false;
    }
    auto u = [this](const char* n) { return glGetUniformLocation(spriteProgram_, n); };
    // Only what the shader reads; the mesh draw's other uniforms go to location -1, which GL ignores.
    spriteUniforms_ = {u("uViewProj"), u("uModel"), -1, u("uColor"), -1, -1, -1, -1, -1, -1, -1, -1, -1, u("uTex"), u("uTint")};
    glUseProgram(spriteProgram_);
    glUniform1i(spriteUniforms_.tex, 1);
    return true;
}

int GlRenderer::meshVariantFor(const Material& m) {
    if (m.shader == shaders::kUnlitAlphaOpacity && spriteProgram()) return kSpriteVariant;
    if (m.texture) return 1;
    // Nothing that lights, fogs or veils it: the flat program, which draws it the same.
    const bool fogged = RenderSettings::fog && m.fog;
    if (!m.lit && !fogged && passTint_.a == 0 && flatMeshProgram()) return kFlatVariant;
    return 0;
}

void GlRenderer::drawSky(const Camera& cam) {
    skyPending_ = false;
    glUseProgram(skyProgram_);
    Mat4 inv = cam.viewProjection().inverse();
    glUniformMatrix4fv(su_.invViewProj, 1, GL_FALSE, inv.m);
    Vec3 p = cam.transform().position();
    glUniform3f(su_.camPos, p.x, p.y, p.z);
    const Color& s = RenderSettings::skyColor;
    const Color& h = RenderSettings::horizonColor;
    glUniform3f(su_.sky, s.r, s.g, s.b);
    glUniform3f(su_.horizon, h.r, h.g, h.b);
    glUniform4f(su_.tint, passTint_.r, passTint_.g, passTint_.b, passTint_.a);
    // At the far plane, where nothing opaque was drawn: the depth test keeps what was.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    meshVariant_ = -1;
    ++stats.triangles;
    ++stats.drawCalls;
}

Color GlRenderer::veiled(Color c) const { return lerp(c, passTint_.withAlpha(c.a), passTint_.a); }

namespace {
bool seesLabels(const Camera& cam) {
    return std::any_of(TextLabel::all().begin(), TextLabel::all().end(),
                       [&](const TextLabel* t) { return cam.sees(t->entity().layer) && !t->text().empty(); });
}
}  // namespace

void GlRenderer::drawCamera(Camera& cam, bool depthAfter) {
    ++stats.cameras;
    passTint_ = cam.veil();
    Rect pr = cam.pixelRect();
    pr = {pr.x * drawScaleX_, pr.y * drawScaleY_, pr.width * drawScaleX_, pr.height * drawScaleY_};
    auto x = static_cast<GLint>(std::lround(pr.x)), y = static_cast<GLint>(std::lround(pr.y));
    auto w = static_cast<GLsizei>(std::lround(pr.width)), h = static_cast<GLsizei>(std::lround(pr.height));
    if (w <= 0 || h <= 0) return;
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    pass_.gather(cam, statics_);
    stats.meshDraws += pass_.meshDraws;
    const StillFrames::Step step = still_.next(cam, pass_, stillPass_, pictureUsable(cam));
    const bool shown =
        step == StillFrames::Step::Show && showPicture(x, y, w, h, depthAfter || !pass_.empty() || seesLabels(cam));
    if (!shown) {
        clearFor(cam);
        if (step != StillFrames::Step::Whole) {
            // The still part, to be taken or because its picture could not be put back, is drawn
            // where it always is; taken, it is copied from there, so the picture is the very
            // pixels and depths the screen gets, whatever the screen's format.
            stillPass_.merge();
            drawMeshes(stillPass_, cam);
            if (step == StillFrames::Step::Take) {
                if (skyPending_) drawSky(cam);
                takePicture(x, y, w, h);
            }
        }
    }
    if (cam.clearFlags != ClearFlags::Nothing && handedOff_ == 0) handOff();
    pass_.merge();
    if (drawMeshes(pass_, cam) >= kHandOffTriangles && handedOff_ == 1) handOff();
    if (skyPending_) drawSky(cam);  // nothing opaque in view
    drawLabels(cam, pass_.viewProj);
    glDisable(GL_SCISSOR_TEST);
}

void GlRenderer::clearFor(const Camera& cam) {
    switch (cam.clearFlags) {
        case ClearFlags::Skybox:
            glClear(GL_DEPTH_BUFFER_BIT);
            if (cam.orthographic || !lazyProgram(1)) {
                const Color s = veiled(RenderSettings::skyColor);
                glClearColor(s.r, s.g, s.b, 1);
                glClear(GL_COLOR_BUFFER_BIT);
            } else {
                // The sky goes in after the opaque world, on what it left uncovered, so its
                // per-pixel work is paid once a pixel and only where it shows. A GPU clears for
                // free and keeps its tiles from being loaded; a software rasteriser writes every
                // pixel it clears, and the sky covers whatever is not drawn over.
                if (!softwareRaster_) {
                    const Color h = veiled(RenderSettings::horizonColor);
                    glClearColor(h.r, h.g, h.b, 1);
                    glClear(GL_COLOR_BUFFER_BIT);
                }
                skyPending_ = true;
            }
            break;
        case ClearFlags::SolidColor: {
            const Color c = veiled(cam.backgroundColor);
            glClearColor(c.r, c.g, c.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case ClearFlags::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
        case ClearFlags::Nothing: break;
    }
}

bool GlRenderer::pictureUsable(const Camera& cam) {
    if (pictureBroken_ || !cam.still()) return false;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &screenFb_);
    if (pictureFbo_ && pictureW_ == targetW_ && pictureH_ == targetH_) return true;
    freePicture();
    // The copy back needs depth of the very format the screen's has, and a screen of one sample.
    // The world's smaller picture and a fixed-size screen's are ours, and their format known.
    const bool ours = (scaledFbo_ != 0 && screenFb_ == static_cast<int>(scaledFbo_)) ||
                      (fittedFbo_ != 0 && screenFb_ == static_cast<int>(fittedFbo_));
    GLint samples = 0, depthBits = ours ? 24 : 0, stencilBits = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    if (screenFb_ == 0) {
        // A buffer the screen does not have answers only for its type (WebGL says so out loud).
        const auto bits = [](GLenum attachment, GLenum size) {
            GLint type = GL_NONE, n = 0;
            glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            if (type != GL_NONE) glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, size, &n);
            return n;
        };
        depthBits = bits(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
        stencilBits = bits(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    }
    GLenum depthFormat = 0;
    if (depthBits == 24) depthFormat = stencilBits == 8 ? GL_DEPTH24_STENCIL8 : stencilBits == 0 ? GL_DEPTH_COMPONENT24 : 0;
    else if (depthBits == 16 && stencilBits == 0) depthFormat = GL_DEPTH_COMPONENT16;
    else if (depthBits == 32 && stencilBits == 0) depthFormat = GL_DEPTH_COMPONENT32F;
    while (glGetError() != GL_NO_ERROR) {
    }
    if ((screenFb_ != 0 && !ours) || samples > 0 || depthFormat == 0) {
        pictureBroken_ = true;
        log::info("still pictures are off: the screen's depth cannot be copied to (" + std::to_string(depthBits) + " bits, " +
                  std::to_string(stencilBits) + " stencil, " + std::to_string(samples) + " sample buffers)");
        return false;
    }
    // Colour is put back by a draw (a software rasteriser copies between formats by drawing
    // anyway, and slower), so it is a texture; depth only by a copy, so a buffer of the screen's.
    if (!pictureProgram_) {
        std::string error;
        pictureProgram_ = program(kSkyVs, kPictureFs, desktopGl_, error);
        if (!pictureProgram_) {
            pictureBroken_ = true;
            log::error("still pictures are off: " + error);
            return false;
        }
        glUseProgram(pictureProgram_);
        glUniform1i(glGetUniformLocation(pictureProgram_, "uPicture"), 2);
        meshVariant_ = -1;
    }
    glGenTextures(1, &pictureColor_);
    glBindTexture(GL_TEXTURE_2D, pictureColor_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, targetW_, targetH_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    pictureDepth_ = renderbuffer(depthFormat, targetW_, targetH_);
    const bool complete =
        framebuffer(pictureFbo_, pictureColor_, 0, depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                    pictureDepth_, screenFb_);
    if (!complete || glGetError() != GL_NO_ERROR) {
        freePicture();
        pictureBroken_ = true;
        log::info("still pictures are off: the driver cannot draw into one");
        return false;
    }
    pictureW_ = targetW_;
    pictureH_ = targetH_;
    pictureChecked_ = depthChecked_ = false;
    still_.forget();  // a new picture holds nothing yet
    return true;
}

void GlRenderer::takePicture(int x, int y, int w, int h) {
    // The copy is the camera's rectangle already; without the scissor a driver can copy the
    // memory as it is, where with it a software one draws the copy, depth through a float.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pictureFbo_);
    glBlitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(screenFb_));
    glEnable(GL_SCISSOR_TEST);
}

bool GlRenderer::showPicture(int x, int y, int w, int h, bool withDepth) {
    pictureIdle_ = 0;
    // The first time each copy is made, whether the driver took it: if not, pictures are off.
    const bool check = !pictureChecked_ || (withDepth && !depthChecked_);
    if (check)
        while (glGetError() != GL_NO_ERROR) {
        }
    // Depth only when something drawn after it is tested against it: what moves, see-through
    // draws, this camera's words, a camera after it that keeps the depth. Else the next camera
    // clears it, and copying it would cost about what drawing the colour does.
    if (withDepth) {
        // The copy is the camera's rectangle already; without the scissor a driver can copy the
        // memory as it is.
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFbo_);
        glBlitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(screenFb_));
        glEnable(GL_SCISSOR_TEST);
    }
    drawScreenTexture(pictureProgram_, pictureColor_);
    ++stats.triangles;
    ++stats.drawCalls;
    if (!check) return true;
    pictureChecked_ = true;
    depthChecked_ = depthChecked_ || withDepth;
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        log::info("still pictures are off: the driver cannot put one back (GL error " + std::to_string(e) + ")");
        pictureBroken_ = true;
        freePicture();
        return false;
    }
    return true;
}

void GlRenderer::freePicture() {
    deleteFramebuffer(pictureFbo_, pictureColor_, true, pictureDepth_);
    pictureW_ = pictureH_ = 0;
    still_.forget();
}

bool GlRenderer::useMeshProgram(int variant) {
    if (variant == 1 && !lazyProgram(0)) variant = 0;
    if (variant == 0 && !plainMeshProgram()) return false;
    if (variant == meshVariant_) return true;
    meshVariant_ = variant;
    mu_ = variant == kSpriteVariant ? spriteUniforms_ : mus_[variant];
    glUseProgram(variant == kSpriteVariant ? spriteProgram_ : meshPrograms_[variant]);
    glUniformMatrix4fv(mu_.viewProj, 1, GL_FALSE, passViewProj_.m);
    glUniform3f(mu_.camPos, passCamPos_.x, passCamPos_.y, passCamPos_.z);
    const Color& fc = RenderSettings::fogColor;
    glUniform3f(mu_.fogColor, fc.r, fc.g, fc.b);
    const Color& amb = RenderSettings::ambientLight;
    glUniform3f(mu_.ambient, amb.r, amb.g, amb.b);
    if (Light* l = Light::mainLight()) {
        Vec3 toLight = -(l->transform().rotation() * Vec3{0, 0, 1});
        glUniform3f(mu_.lightDir, toLight.x, toLight.y, toLight.z);
        glUniform3f(mu_.lightColor, l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity);
    } else {
        glUniform3f(mu_.lightDir, 0, 1, 0);
        glUniform3f(mu_.lightColor, 0, 0, 0);
    }
    return true;
}

bool GlRenderer::applyMaterial(const Material& m) {
    if (!useMeshProgram(meshVariantFor(m))) return false;
    const Color& c = m.color;
    glUniform4f(mu_.color, c.r, c.g, c.b, c.a);
    glUniform1f(mu_.lit, m.lit ? 1.0f : 0.0f);
    glUniform1f(mu_.vertexColor, m.vertexColors ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture(m.texture));
    glUniform3f(mu_.fog, RenderSettings::fogStart, RenderSettings::fogEnd, (RenderSettings::fog && m.fog) ? 1.0f : 0.0f);
    // Over what is added, the veil only darkens: its colour is in what lies beneath already.
    if (m.blend == BlendMode::Additive)
        glUniform4f(mu_.tint, 0, 0, 0, passTint_.a);
    else
        glUniform4f(mu_.tint, passTint_.r, passTint_.g, passTint_.b, passTint_.a);
    if (m.blend == BlendMode::Opaque) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        if (m.blend == BlendMode::Additive)
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (m.depthTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(m.depthWrite ? GL_TRUE : GL_FALSE);
    if (m.doubleSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    return true;
}

void GlRenderer::dropStreamFences(bool glCalls) {
    for (StreamBuffer* b : {&streamVertices_, &streamIndices_, &quadVertices_}) {
#ifndef __EMSCRIPTEN__
        if (glCalls)
            for (void* f : b->fences) glDeleteSync(static_cast<GLsync>(f));
#else
        (void)glCalls;
#endif
        b->fences.clear();
        b->ring.reset();
    }
}

void GlRenderer::endStreamFrame() {
    for (StreamBuffer* b : {&streamVertices_, &streamIndices_, &quadVertices_}) {
#ifdef __EMSCRIPTEN__
        // WebGL copies what is written at once and cannot be waited on: nothing stays in flight.
        if (b->ring.endFrame()) b->ring.retireOldest();
#else
        if (b->ring.endFrame()) b->fences.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
        // Frames the GPU is done with free their space without waiting.
        while (!b->fences.empty()) {
            const GLenum r = glClientWaitSync(static_cast<GLsync>(b->fences.front()), 0, 0);
            if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED) break;
            glDeleteSync(static_cast<GLsync>(b->fences.front()));
            b->fences.pop_front();
            b->ring.retireOldest();
        }
#endif
    }
}

size_t GlRenderer::streamWrite(StreamBuffer& b, const void* data, size_t bytes) {
    glBindBuffer(b.target, b.name);
    if (bytes == 0) return 0;
    std::optional<size_t> at;
    while (!(at = b.ring.place(bytes))) {
        if (b.ring.inFlight() > 0) {
#ifndef __EMSCRIPTEN__
            // The oldest frame still reads where this goes: wait for it (a second at most).
            GLsync f = static_cast<GLsync>(b.fences.front());
            glClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
            glDeleteSync(f);
            b.fences.pop_front();
#endif
            b.ring.retireOldest();
            continue;
        }
        // Room for more than a frame writes: new storage, the old kept by the driver for the
        // draws already made from it.
        b.ring.grow(bytes);
        glBufferData(b.target, static_cast<GLsizeiptr>(b.ring.capacity()), nullptr, GL_DYNAMIC_DRAW);
    }
#ifdef __EMSCRIPTEN__
    glBufferSubData(b.target, static_cast<GLintptr>(*at), static_cast<GLsizeiptr>(bytes), data);
#else
    // Nothing in flight reads this range (the ring saw to that), so no wait for the GPU.
    void* to = glMapBufferRange(b.target, static_cast<GLintptr>(*at), static_cast<GLsizeiptr>(bytes),
                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (to) {
        std::memcpy(to, data, bytes);
        glUnmapBuffer(b.target);
    } else {
        glBufferSubData(b.target, static_cast<GLintptr>(*at), static_cast<GLsizeiptr>(bytes), data);
    }
#endif
    return *at;
}

void GlRenderer::uploadStream(const MeshPass& pass) {
    glBindVertexArray(streamVao_);
    const size_t vertexAt =
        streamWrite(streamVertices_, pass.vertices.data(), pass.vertices.size() * sizeof(DrawVertex));
    meshAttributes(vertexAt);  // the array buffer is the vertices' from streamWrite
    streamIndexAt_ = pass.indices.empty()
                         ? 0
                         : streamWrite(streamIndices_, pass.indices.data(), pass.indices.size() * sizeof(uint32_t));
    glBindVertexArray(0);
}

size_t GlRenderer::drawMeshes(const MeshPass& pass, const Camera& cam) {
    if (pass.empty()) return 0;
    const size_t trianglesBefore = stats.triangles;
    passViewProj_ = pass.viewProj;
    passCamPos_ = pass.camPos;
    uploadStream(pass);

    meshVariant_ = -1;
    const Material* current = nullptr;
    const Mat4 id;
    const float one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const StaticBatches::Batch* batches = statics_.batches().data();
    auto drawList = [&](const std::vector<MeshPass::Draw>& list) {
        for (const MeshPass::Draw& d : list) {
            if (d.material != current) {
                if (!applyMaterial(*d.material)) continue;
                current = d.material;
            }
            if (d.batch) {
                glUniformMatrix4fv(mu_.model, 1, GL_FALSE, id.m);
                glUniformMatrix3fv(mu_.normalMat, 1, GL_FALSE, one);
                glFrontFace(GL_CW);
                glBindVertexArray(gpuBatches_[static_cast<size_t>(d.batch - batches)].vao);
            } else {
                float nm[9];
                normalMatrix(d.model, nm);
                glUniformMatrix4fv(mu_.model, 1, GL_FALSE, d.model.m);
                glUniformMatrix3fv(mu_.normalMat, 1, GL_FALSE, nm);
                glFrontFace(determinant3(d.model) < 0 ? GL_CCW : GL_CW);
                glBindVertexArray(upload(d.renderer->mesh)->vao);
            }
            glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
            stats.triangles += static_cast<size_t>(d.count / 3);
            ++stats.drawCalls;
        }
    };
    drawList(pass.opaque);
    if (!pass.runs.empty()) {
        glFrontFace(GL_CW);
        glBindVertexArray(streamVao_);
        for (const MeshPass::Run& run : pass.runs) {
            if (run.count == 0) continue;
            if (run.material != current) {
                if (!applyMaterial(*run.material)) continue;
                current = run.material;
            }
            glUniformMatrix4fv(mu_.model, 1, GL_FALSE, id.m);
            glUniformMatrix3fv(mu_.normalMat, 1, GL_FALSE, one);
            glDrawElements(GL_TRIANGLES, run.count, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(streamIndexAt_ + run.firstIndex * sizeof(uint32_t)));
            stats.triangles += static_cast<size_t>(run.count / 3);
            ++stats.drawCalls;
        }
    }
    if (skyPending_) {
        drawSky(cam);
        current = nullptr;
        glBindVertexArray(0);
    }
    drawList(pass.transparent);
    glFrontFace(GL_CW);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    return stats.triangles - trianglesBefore;
}

void GlRenderer::flushQuads(const Mat4& proj, bool gui) {
    const auto& quads = quads_.quads;
    if (quads.empty()) return;
    int bound = -1;
    bool projSet[2] = {false, false};
    glBindVertexArray(quadVao_);
    quadAttributes(streamWrite(quadVertices_, quads.data(), quads.size() * sizeof(QuadVertex)));
    const size_t quadCount = quads.size() / 4;
    if (quadCount > quadIndexQuads_) {
        // The same two triangles for every quad, made once for as many quads as ever drawn at once.
        quadIndexQuads_ = std::max<size_t>(quadCount + quadCount / 2, 1024);
        std::vector<uint32_t> idx(quadIndexQuads_ * 6);
        for (size_t q = 0; q < quadIndexQuads_; ++q) {
            const auto b = static_cast<uint32_t>(q * 4);
            const uint32_t tri[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            std::copy(tri, tri + 6, idx.begin() + static_cast<std::ptrdiff_t>(q * 6));
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const QuadList::Segment& s : quads_.segments) {
        if (s.count == 0) continue;
        if (int want = s.text ? 1 : 0; want != bound) {
            if (!quadProgram(want)) continue;
            glUseProgram(quadPrograms_[want]);
            bound = want;
            if (!projSet[want]) {
                glUniformMatrix4fv(qus_[want].proj, 1, GL_FALSE, proj.m);
                const Color t = gui ? Color::clear() : passTint_;
                glUniform4f(qus_[want].tint, t.r, t.g, t.b, t.a);
            }
            projSet[want] = true;
        }
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, texture(s.texture));
        if (gui && s.clip.width < 1e8f) {
            // GUI clip rectangles are y down; GL's scissor is y up.
            glEnable(GL_SCISSOR_TEST);
            glScissor(static_cast<GLint>(std::lround(s.clip.x)),
                      static_cast<GLint>(std::lround(static_cast<float>(Screen::height) - s.clip.yMax())),
                      static_cast<GLsizei>(std::max(0L, std::lround(s.clip.width))),
                      static_cast<GLsizei>(std::max(0L, std::lround(s.clip.height))));
        } else if (gui) {
            glDisable(GL_SCISSOR_TEST);
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s.count * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(s.first * 6 * sizeof(uint32_t)));
        stats.triangles += s.count * 2;
        ++stats.drawCalls;
    }
    if (gui) glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

void GlRenderer::drawLabels(const Camera& cam, const Mat4& vp) {
    quads_.buildLabels(cam, vp, font_, stats.textLabels);
    if (quads_.quads.empty()) return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    flushQuads(vp, false);
    glDepthMask(GL_TRUE);
}

void GlRenderer::afterGUI() {
    if (!ready_ || suspended || !Engine::get().drawing()) return;
    const auto& list = gui::drawList();
    stats.guiCommands = list.size();
    if (list.empty()) return;
    const InputState& in = Input::state();
    quads_.buildGui(list, font_, {in.mousePosition.x, static_cast<float>(Screen::height) - in.mousePosition.y});
    // Pixels, origin top left, y down.
    Mat4 proj;
    proj.at(0, 0) = 2.0f / static_cast<float>(Screen::width);
    proj.at(1, 1) = -2.0f / static_cast<float>(Screen::height);
    proj.at(0, 3) = -1;
    proj.at(1, 3) = 1;
    glViewport(0, 0, Screen::width, Screen::height);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    flushQuads(proj, true);
    glDepthMask(GL_TRUE);
}

}  // namespace engine
