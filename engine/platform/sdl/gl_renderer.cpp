#include "engine/platform/sdl/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "engine/core/entity.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

#ifndef HEADLONG_FONT_DIR
#define HEADLONG_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace engine {
namespace {

constexpr float kAtlasEm = 40;  // atlas pixels per em: sharp up to large HUD text
// A world pass with fewer triangles than this is not handed to a software rasteriser on its own.
constexpr size_t kHandOffTriangles = 500;
constexpr int kMaxHandOffs = 2;  // the clear, then the world
// Meshes up to this many vertices are merged on the CPU each frame instead of drawn one by one.
constexpr size_t kStreamVertices = 600;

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
out vec4 vColor;
#ifdef TEXTURED
out vec2 vUv;
out float vFog;
#endif
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    gl_Position = uViewProj * world;
    vec4 c = uColor * mix(vec4(1.0), aColor, uVertexColor);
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
    vColor = vec4(mix(c.rgb, uFogColor, fog), c.a);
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
#endif
out vec4 fragColor;
void main() {
#ifdef TEXTURED
    vec4 c = vColor * texture(uTex, vUv);
    fragColor = vec4(mix(c.rgb, uFogColor, vFog), c.a);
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
    fragColor = vec4((vColor.rgb * fill + vColor2.rgb * edge * (1.0 - fill)) / a, a);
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
    fragColor = vec4(fill.rgb, fill.a * cover);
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

const char* kSkyFs = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uSky;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamPos);
    fragColor = vec4(mix(uHorizon, uSky, smoothstep(0.0, 0.35, dir.y)), 1.0);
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
out vec4 fragColor;
void main() {
    fragColor = uColor * texture(uTex, vUv);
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

uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

// The upper 3x3 of the inverse transpose, column-major, for normals under non-uniform scale.
void normalMatrix(const Mat4& m, float out[9]) {
    Mat4 inv = m.inverse();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) out[c * 3 + r] = inv.at(c, r);
}

float maxScale(const Mat4& m) {
    float sx = Vec3{m.at(0, 0), m.at(1, 0), m.at(2, 0)}.length();
    float sy = Vec3{m.at(0, 1), m.at(1, 1), m.at(2, 1)}.length();
    float sz = Vec3{m.at(0, 2), m.at(1, 2), m.at(2, 2)}.length();
    return std::max({sx, sy, sz});
}

float determinant3(const Mat4& m) {
    return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1)) -
           m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0)) +
           m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

// Whether a sphere is at least partly inside the clip volume of `vp` (planes from its rows).
bool sphereVisible(const Mat4& vp, Vec3 c, float r) {
    for (int i = 0; i < 6; ++i) {
        int row = i / 2;
        float s = (i % 2) ? -1.0f : 1.0f;
        float a = vp.at(3, 0) + s * vp.at(row, 0), b = vp.at(3, 1) + s * vp.at(row, 1);
        float cc = vp.at(3, 2) + s * vp.at(row, 2), d = vp.at(3, 3) + s * vp.at(row, 3);
        float len = std::sqrt(a * a + b * b + cc * cc);
        if (len < 1e-12f) continue;
        if ((a * c.x + b * c.y + cc * c.z + d) / len < -r) return false;
    }
    return true;
}

void meshAttributes() {
    using V = GlRenderer::MeshVertex;
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), reinterpret_cast<void*>(offsetof(V, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, u)));
}

void fillVertices(const Mesh& m, const Mat4* world, std::vector<GlRenderer::MeshVertex>& out) {
    float nm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (world) normalMatrix(*world, nm);
    for (size_t i = 0; i < m.positions.size(); ++i) {
        Vec3 p = m.positions[i];
        Vec3 n = i < m.normals.size() ? m.normals[i] : Vec3{0, 1, 0};
        if (world) {
            p = world->transformPoint(p);
            n = Vec3{nm[0] * n.x + nm[3] * n.y + nm[6] * n.z, nm[1] * n.x + nm[4] * n.y + nm[7] * n.z,
                     nm[2] * n.x + nm[5] * n.y + nm[8] * n.z}
                    .normalized();
        }
        Color c = i < m.colors.size() ? m.colors[i] : Color{};
        Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2{};
        out.push_back({p.x, p.y, p.z, n.x, n.y, n.z, byte(c.r), byte(c.g), byte(c.b), byte(c.a), uv.x, uv.y});
    }
}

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

Color mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

GlRenderer::GlRenderer() = default;
GlRenderer::~GlRenderer() = default;

bool GlRenderer::init(bool desktopGl, std::string& error) {
    desktopGl_ = desktopGl;
    const auto* gpu = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string_view name = gpu ? gpu : "";
    softwareRaster_ = name.find("llvmpipe") != std::string_view::npos || name.find("softpipe") != std::string_view::npos ||
                      name.find("SwiftShader") != std::string_view::npos;
    // The plain mesh program and the two GUI programs are made now; the textured mesh program and
    // the sky's when something first needs them (few scenes do), which keeps start-up short and
    // the driver's copy of each program's compiled form out of memory until then.
    meshPrograms_[1] = skyProgram_ = spriteProgram_ = 0;
    lazyFailed_[0] = lazyFailed_[1] = spriteFailed_ = false;
    if (!makeMeshProgram(0, error)) return false;
    auto u = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    for (int t = 0; t < 2; ++t) {
        quadPrograms_[t] = program(kQuadVs, kQuadFs, desktopGl, error, t ? "#define QUAD_TEXT 1\n" : "");
        if (!quadPrograms_[t]) return false;
        qus_[t] = {u(quadPrograms_[t], "uProj"), u(quadPrograms_[t], "uFont"), u(quadPrograms_[t], "uImage")};
    }

    std::string fontError;
    if (!font_.load(std::string(HEADLONG_FONT_DIR) + "/DejaVuSans-Bold.ttf", kAtlasEm, fontError, FontAtlas::defaultCacheDir()))
        log::error(fontError + "; text is not drawn");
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

    glGenVertexArrays(1, &quadVao_);
    glGenBuffers(1, &quadVbo_);
    glGenBuffers(1, &quadIbo_);
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);  // filled on first use
    quadIndexQuads_ = 0;
    using Q = QuadVertex;
    auto attr = [](GLuint i, int n, GLenum type, bool norm, size_t off) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, n, type, norm ? GL_TRUE : GL_FALSE, sizeof(Q), reinterpret_cast<void*>(off));
    };
    attr(0, 3, GL_FLOAT, false, offsetof(Q, px));
    attr(1, 2, GL_FLOAT, false, offsetof(Q, u));
    attr(2, 2, GL_FLOAT, false, offsetof(Q, lx));
    attr(3, 4, GL_UNSIGNED_BYTE, true, offsetof(Q, c));
    attr(4, 4, GL_UNSIGNED_BYTE, true, offsetof(Q, c2));
    attr(5, 4, GL_FLOAT, false, offsetof(Q, mode));
    attr(6, 2, GL_FLOAT, false, offsetof(Q, border));
    glGenVertexArrays(1, &skyVao_);
    glGenVertexArrays(1, &streamVao_);
    glGenBuffers(1, &streamVbo_);
    glGenBuffers(1, &streamIbo_);
    glBindVertexArray(streamVao_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo_);
    meshAttributes();
    glBindVertexArray(0);
    streamVboCap_ = streamIboCap_ = 0;
    streamKeys_.clear();
    streamKeys_.reserve(1024);
    streamIndices_.clear();

    for (int t = 0; t < 2; ++t) {
        glUseProgram(quadPrograms_[t]);
        glUniform1i(qus_[t].font, 0);
        glUniform1i(qus_[t].image, 1);
    }
    glFrontFace(GL_CW);  // clockwise seen from the front, and clip space keeps the handedness
    glCullFace(GL_BACK);
    quads_.reserve(4096);
    opaque_.reserve(1024);
    transparent_.reserve(256);
    streamed_.reserve(1024);
    streamVerts_.reserve(1 << 15);
    streamIndices_.reserve(1 << 16);
    streamRuns_.reserve(64);
    segments_.reserve(64);
    guiRuns_.reserve(64);
    quadRun_.reserve(1024);
    sortedQuads_.reserve(4096);
    glyphs_.reserve(256);
    ready_ = true;
    staticDirty_ = true;
    return true;
}

void GlRenderer::shutdown() {
    if (!ready_) return;
    for (auto& [k, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    meshes_.clear();
    for (auto& [k, t] : textures_) glDeleteTextures(1, &t.id);
    textures_.clear();
    for (auto& b : batches_) {
        glDeleteVertexArrays(1, &b.vao);
        glDeleteBuffers(1, &b.vbo);
        glDeleteBuffers(1, &b.ibo);
    }
    batches_.clear();
    staticKeys_.clear();
    glDeleteTextures(1, &fontTexture_);
    glDeleteTextures(1, &whiteTexture_);
    glDeleteVertexArrays(1, &quadVao_);
    glDeleteVertexArrays(1, &skyVao_);
    glDeleteVertexArrays(1, &streamVao_);
    glDeleteBuffers(1, &streamVbo_);
    glDeleteBuffers(1, &streamIbo_);
    glDeleteBuffers(1, &quadVbo_);
    glDeleteBuffers(1, &quadIbo_);
    glDeleteProgram(meshPrograms_[0]);
    glDeleteProgram(meshPrograms_[1]);
    glDeleteProgram(quadPrograms_[0]);
    glDeleteProgram(quadPrograms_[1]);
    glDeleteProgram(skyProgram_);
    glDeleteProgram(spriteProgram_);
    spriteProgram_ = 0;
    ready_ = false;
}

void GlRenderer::contextLost() {
    meshes_.clear();
    cpuMeshes_.clear();
    textures_.clear();
    batches_.clear();
    staticKeys_.clear();
    quadCapacity_ = 0;
    streamVboCap_ = streamIboCap_ = 0;
    streamKeys_.clear();
    streamIndices_.clear();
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
    std::vector<MeshVertex>& verts = uploadScratch_;
    verts.clear();
    fillVertices(*mesh, nullptr, verts);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    const auto vb = static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertex));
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
    Vec3 mn, mx;
    mesh->bounds(mn, mx);
    g.center = (mn + mx) * 0.5f;
    g.radius = (mx - mn).length() * 0.5f;
    return &g;
}

const GlRenderer::CpuMesh& GlRenderer::cpuMesh(const MeshPtr& mesh) {
    CpuMesh& c = cpuMeshes_[mesh.get()];
    if (c.owner.lock() == mesh && c.version == mesh->version) return c;
    c.owner = mesh;
    c.version = mesh->version;
    c.local.clear();
    fillVertices(*mesh, nullptr, c.local);
    Vec3 mn, mx;
    mesh->bounds(mn, mx);
    c.center = (mn + mx) * 0.5f;
    c.radius = (mx - mn).length() * 0.5f;
    return c;
}

uint32_t GlRenderer::texture(const TexturePtr& tex) {
    if (!tex || tex->width <= 0 || tex->height <= 0 ||
        tex->pixels.size() < static_cast<size_t>(tex->width) * static_cast<size_t>(tex->height) * 4)
        return whiteTexture_;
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
    std::erase_if(cpuMeshes_, [](const auto& kv) { return kv.second.owner.expired(); });
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.owner.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

// Static renderers merged into world-space buffers, one per material, layer and 64 m cell so
// whole cells outside the view are skipped.
void GlRenderer::rebuildStatic() {
    for (auto& b : batches_) {
        glDeleteVertexArrays(1, &b.vao);
        glDeleteBuffers(1, &b.vbo);
        glDeleteBuffers(1, &b.ibo);
    }
    batches_.clear();
    struct Item {
        MeshRenderer* r;
        long cellX, cellZ;
    };
    std::vector<Item> items;
    for (MeshRenderer* r : MeshRenderer::all()) {
        if (!r->isStatic || !r->mesh || !r->sharedMaterial() || r->mesh->dynamic) continue;
        Vec3 p = r->transform().position();
        items.push_back({r, std::lround(std::floor(p.x / 64)), std::lround(std::floor(p.z / 64))});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.r->sharedMaterial().get() != b.r->sharedMaterial().get())
            return a.r->sharedMaterial().get() < b.r->sharedMaterial().get();
        if (a.r->entity().layer != b.r->entity().layer) return a.r->entity().layer < b.r->entity().layer;
        if (a.cellX != b.cellX) return a.cellX < b.cellX;
        return a.cellZ < b.cellZ;
    });
    std::vector<MeshVertex> verts;
    std::vector<uint32_t> idx;
    for (size_t i = 0; i < items.size();) {
        size_t j = i;
        verts.clear();
        idx.clear();
        Vec3 mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
        while (j < items.size() && items[j].r->sharedMaterial() == items[i].r->sharedMaterial() &&
               items[j].r->entity().layer == items[i].r->entity().layer && items[j].cellX == items[i].cellX &&
               items[j].cellZ == items[i].cellZ) {
            MeshRenderer* r = items[j].r;
            Mat4 world = r->transform().localToWorldMatrix();
            auto base = static_cast<uint32_t>(verts.size());
            fillVertices(*r->mesh, &world, verts);
            const bool mirrored = determinant3(world) < 0;
            const auto& ind = r->mesh->indices;
            for (size_t k = 0; k + 2 < ind.size(); k += 3) {
                // A mirroring transform flips the winding; put it back so culling still holds.
                idx.push_back(base + ind[k]);
                idx.push_back(base + ind[mirrored ? k + 2 : k + 1]);
                idx.push_back(base + ind[mirrored ? k + 1 : k + 2]);
            }
            ++j;
        }
        for (size_t k = 0; k < verts.size(); ++k) {
            mn = {std::min(mn.x, verts[k].px), std::min(mn.y, verts[k].py), std::min(mn.z, verts[k].pz)};
            mx = {std::max(mx.x, verts[k].px), std::max(mx.y, verts[k].py), std::max(mx.z, verts[k].pz)};
        }
        if (!idx.empty()) {
            Batch b;
            b.material = items[i].r->sharedMaterial();
            b.layer = items[i].r->entity().layer;
            b.center = (mn + mx) * 0.5f;
            b.radius = (mx - mn).length() * 0.5f;
            glGenVertexArrays(1, &b.vao);
            glGenBuffers(1, &b.vbo);
            glGenBuffers(1, &b.ibo);
            glBindVertexArray(b.vao);
            glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertex)), verts.data(),
                         GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                         GL_STATIC_DRAW);
            meshAttributes();
            glBindVertexArray(0);
            b.count = static_cast<int>(idx.size());
            batches_.push_back(std::move(b));
        }
        i = j;
    }
}

void GlRenderer::render() {
    stats = {};
    if (!ready_ || suspended) return;
    ++frame_;
    if (frame_ % 600 == 0) pruneCaches();
    // The static set is compared every frame: any change (added, removed, re-materialed) rebuilds.
    scratchKeys_.clear();
    for (MeshRenderer* r : MeshRenderer::all())
        if (r->isStatic && r->mesh && r->sharedMaterial() && !r->mesh->dynamic)
            scratchKeys_.push_back({r, r->sharedMaterial().get(), r->mesh.get(), r->mesh->version, r->entity().layer});
    if (staticDirty_ || scratchKeys_ != staticKeys_) {
        if (staticDirty_) pruneCaches();
        staticKeys_.swap(scratchKeys_);
        rebuildStatic();
        staticDirty_ = false;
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
    for (Camera* cam : cams) drawCamera(*cam);
    lastFrameTriangles_ = stats.triangles;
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

bool GlRenderer::makeMeshProgram(int variant, std::string& error) {
    GLuint p = program(kMeshVs, kMeshFs, desktopGl_, error, variant ? "#define TEXTURED 1\n" : "");
    if (!p) return false;
    auto u = [p](const char* n) { return glGetUniformLocation(p, n); };
    meshPrograms_[variant] = p;
    mus_[variant] = {u("uViewProj"), u("uModel"), u("uNormalMat"), u("uColor"), u("uLit"), u("uVertexColor"), -1,
                     u("uLightDir"), u("uLightColor"), u("uAmbient"), u("uFog"), u("uFogColor"), u("uCamPos"), u("uTex")};
    glUseProgram(p);
    glUniform1i(mus_[variant].tex, 1);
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
        su_ = {u("uInvViewProj"), u("uCamPos"), u("uSky"), u("uHorizon")};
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
    spriteUniforms_ = {u("uViewProj"), u("uModel"), -1, u("uColor"), -1, -1, -1, -1, -1, -1, -1, -1, -1, u("uTex")};
    glUseProgram(spriteProgram_);
    glUniform1i(spriteUniforms_.tex, 1);
    return true;
}

int GlRenderer::meshVariantFor(const Material& m) {
    if (m.shader == shaders::kUnlitAlphaOpacity && spriteProgram()) return kSpriteVariant;
    return m.texture ? 1 : 0;
}

void GlRenderer::drawSky(const Camera& cam) {
    if (!lazyProgram(1)) {
        const Color& s = RenderSettings::skyColor;
        glClearColor(s.r, s.g, s.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    glUseProgram(skyProgram_);
    Mat4 inv = cam.viewProjection().inverse();
    glUniformMatrix4fv(su_.invViewProj, 1, GL_FALSE, inv.m);
    Vec3 p = cam.transform().position();
    glUniform3f(su_.camPos, p.x, p.y, p.z);
    const Color& s = RenderSettings::skyColor;
    const Color& h = RenderSettings::horizonColor;
    glUniform3f(su_.sky, s.r, s.g, s.b);
    glUniform3f(su_.horizon, h.r, h.g, h.b);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
}

void GlRenderer::drawCamera(Camera& cam) {
    ++stats.cameras;
    Rect pr = cam.pixelRect();
    auto x = static_cast<GLint>(std::lround(pr.x)), y = static_cast<GLint>(std::lround(pr.y));
    auto w = static_cast<GLsizei>(std::lround(pr.width)), h = static_cast<GLsizei>(std::lround(pr.height));
    if (w <= 0 || h <= 0) return;
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    switch (cam.clearFlags) {
        case ClearFlags::Skybox:
            glClear(GL_DEPTH_BUFFER_BIT);
            if (cam.orthographic) {
                const Color& s = RenderSettings::skyColor;
                glClearColor(s.r, s.g, s.b, 1);
                glClear(GL_COLOR_BUFFER_BIT);
            } else {
                drawSky(cam);
            }
            break;
        case ClearFlags::SolidColor: {
            const Color& c = cam.backgroundColor;
            glClearColor(c.r, c.g, c.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        }
        case ClearFlags::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
        case ClearFlags::Nothing: break;
    }
    if (cam.clearFlags != ClearFlags::Nothing && handedOff_ == 0) handOff();
    Mat4 vp = cam.viewProjection();
    Vec3 camPos = cam.transform().position();
    if (drawMeshes(cam, vp, camPos) >= kHandOffTriangles && handedOff_ == 1) handOff();
    drawLabels(cam, vp);
    glDisable(GL_SCISSOR_TEST);
}

void GlRenderer::useMeshProgram(int variant) {
    if (variant == 1 && !lazyProgram(0)) variant = 0;
    if (variant == meshVariant_) return;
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
}

void GlRenderer::applyMaterial(const Material& m) {
    useMeshProgram(meshVariantFor(m));
    const Color& c = m.color;
    glUniform4f(mu_.color, c.r, c.g, c.b, c.a);
    glUniform1f(mu_.lit, m.lit ? 1.0f : 0.0f);
    glUniform1f(mu_.vertexColor, m.vertexColors ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture(m.texture));
    glUniform3f(mu_.fog, RenderSettings::fogStart, RenderSettings::fogEnd, (RenderSettings::fog && m.fog) ? 1.0f : 0.0f);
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
}

void GlRenderer::buildStream() {
    streamRuns_.clear();
    if (streamed_.empty()) return;
    std::sort(streamed_.begin(), streamed_.end(), [](const Draw& a, const Draw& b) {
        if (a.material->renderQueue != b.material->renderQueue) return a.material->renderQueue < b.material->renderQueue;
        if (a.material != b.material) return a.material < b.material;
        return a.seq < b.seq;
    });
    // Last frame's vertices stay in place: a mesh whose slot, mesh and matrix are unchanged is
    // neither transformed nor uploaded again. From the first change of layout on, all is redone.
    size_t verts = 0;
    bool layoutBroken = false;
    size_t dirtyFirst = SIZE_MAX, dirtyEnd = 0;
    for (size_t i = 0; i < streamed_.size(); ++i) {
        const Draw& d = streamed_[i];
        if (streamRuns_.empty() || streamRuns_.back().material != d.material)
            streamRuns_.push_back({d.material, 0, 0});
        const bool mirrored = determinant3(d.model) < 0;
        const size_t n = d.cpu->local.size();
        StreamKey key{d.stream, d.cpu->version, d.material, mirrored, d.model};
        bool keep = false;
        if (!layoutBroken && i < streamKeys_.size()) {
            const StreamKey& k = streamKeys_[i];
            if (k.mesh == key.mesh && k.version == key.version && k.material == key.material && k.mirrored == mirrored) {
                keep = std::equal(k.model.m, k.model.m + 16, key.model.m);
            } else {
                layoutBroken = true;
            }
        } else {
            layoutBroken = true;
        }
        if (i < streamKeys_.size())
            streamKeys_[i] = key;
        else
            streamKeys_.push_back(key);
        if (!keep) {
            if (streamVerts_.size() < verts + n) streamVerts_.resize(verts + n);
            float nm[9];
            normalMatrix(d.model, nm);
            const Mat4& m = d.model;
            MeshVertex* out = streamVerts_.data() + verts;
            for (const MeshVertex& v : d.cpu->local) {
                MeshVertex w = v;
                w.px = m.at(0, 0) * v.px + m.at(0, 1) * v.py + m.at(0, 2) * v.pz + m.at(0, 3);
                w.py = m.at(1, 0) * v.px + m.at(1, 1) * v.py + m.at(1, 2) * v.pz + m.at(1, 3);
                w.pz = m.at(2, 0) * v.px + m.at(2, 1) * v.py + m.at(2, 2) * v.pz + m.at(2, 3);
                // The shader normalises; unit length is not needed here.
                w.nx = nm[0] * v.nx + nm[3] * v.ny + nm[6] * v.nz;
                w.ny = nm[1] * v.nx + nm[4] * v.ny + nm[7] * v.nz;
                w.nz = nm[2] * v.nx + nm[5] * v.ny + nm[8] * v.nz;
                *out++ = w;
            }
            dirtyFirst = std::min(dirtyFirst, verts);
            dirtyEnd = verts + n;
        }
        verts += n;
    }
    streamKeys_.resize(streamed_.size());
    streamVerts_.resize(verts);

    // Indices are made afresh each pass, without the faces that turn away from this camera: the
    // rasteriser would drop them anyway, but only after shading and setting up every one of them.
    streamIndices_.clear();
    size_t base = 0;
    size_t run = 0;
    for (size_t i = 0; i < streamed_.size(); ++i) {
        const Draw& d = streamed_[i];
        if (streamRuns_[run].material != d.material) streamRuns_[++run].firstIndex = streamIndices_.size();
        const auto& ind = d.stream->indices;
        const bool mirrored = streamKeys_[i].mirrored;
        const bool cull = !d.material->doubleSided;
        const auto b = static_cast<uint32_t>(base);
        const MeshVertex* v = streamVerts_.data() + base;
        const size_t n = d.cpu->local.size();
        for (size_t k = 0; k + 2 < ind.size(); k += 3) {
            uint32_t i0 = ind[k], i1 = ind[mirrored ? k + 2 : k + 1], i2 = ind[mirrored ? k + 1 : k + 2];
            if (cull && i0 < n && i1 < n && i2 < n) {
                const MeshVertex &p0 = v[i0], &p1 = v[i1], &p2 = v[i2];
                Vec3 e1{p1.px - p0.px, p1.py - p0.py, p1.pz - p0.pz}, e2{p2.px - p0.px, p2.py - p0.py, p2.pz - p0.pz};
                Vec3 nrm = cross(e1, e2);
                Vec3 toCam = cullOrtho_ ? cullDir_ : Vec3{passCamPos_.x - p0.px, passCamPos_.y - p0.py, passCamPos_.z - p0.pz};
                // Only plainly turned-away faces go (cosine below -1e-4); edge-on ones are left
                // to the rasteriser. Squared, so no square roots for every face of every frame.
                const float dp = dot(nrm, toCam);
                if (dp < 0 && dp * dp > 1e-8f * dot(nrm, nrm) * dot(toCam, toCam)) continue;
            }
            streamIndices_.push_back(b + i0);
            streamIndices_.push_back(b + i1);
            streamIndices_.push_back(b + i2);
        }
        base += n;
        streamRuns_[run].count = static_cast<int>(streamIndices_.size() - streamRuns_[run].firstIndex);
    }

    glBindVertexArray(streamVao_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo_);
    size_t vb = streamVerts_.size() * sizeof(MeshVertex), ib = streamIndices_.size() * sizeof(uint32_t);
    // Whatever is rewritten whole gets fresh storage first: the pass before this one may already
    // be in the rasteriser's hands, and writing over what it still reads would wait for it.
    if (vb > streamVboCap_ || (dirtyFirst == 0 && dirtyEnd == streamVerts_.size())) {
        streamVboCap_ = std::max(streamVboCap_, vb + vb / 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamVboCap_), nullptr, GL_DYNAMIC_DRAW);
        dirtyFirst = 0;
        dirtyEnd = streamVerts_.size();
    }
    if (dirtyFirst < dirtyEnd)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(dirtyFirst * sizeof(MeshVertex)),
                        static_cast<GLsizeiptr>((dirtyEnd - dirtyFirst) * sizeof(MeshVertex)), streamVerts_.data() + dirtyFirst);
    if (ib > 0) {
        streamIboCap_ = std::max(streamIboCap_, ib + ib / 2);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamIboCap_), nullptr, GL_DYNAMIC_DRAW);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ib), streamIndices_.data());
    }
    glBindVertexArray(0);
}

float GlRenderer::viewDepth(const Camera& cam, Vec3 p, Vec3 camPos) {
    // See-through things sort by depth along the view, not by distance: side by side on a panel
    // under an orthographic camera, the one behind is drawn first whatever its offset.
    return dot(p - camPos, cam.transform().forward());
}

size_t GlRenderer::drawMeshes(const Camera& cam, const Mat4& vp, Vec3 camPos) {
    opaque_.clear();
    transparent_.clear();
    streamed_.clear();
    for (const Batch& b : batches_) {
        if (!cam.sees(b.layer) || !sphereVisible(vp, b.center, b.radius)) continue;
        Draw d{b.material.get(), nullptr, &b, Mat4{},
               b.material->blend == BlendMode::Opaque ? distance(b.center, camPos) : viewDepth(cam, b.center, camPos)};
        (b.material->blend == BlendMode::Opaque ? opaque_ : transparent_).push_back(d);
    }
    for (MeshRenderer* r : MeshRenderer::all()) {
        if (!r->mesh || !r->sharedMaterial() || !cam.sees(r->entity().layer)) continue;
        ++stats.meshDraws;
        if (r->isStatic && !r->mesh->dynamic) continue;  // drawn in its batch
        if (r->mesh->indices.empty()) continue;
        const Material* mat = r->sharedMaterial().get();
        Mat4 model = r->transform().localToWorldMatrix();
        if (mat->blend == BlendMode::Opaque && r->mesh->positions.size() <= kStreamVertices) {
            // Small opaque meshes cost more in draw calls than in vertices: merge them per material.
            const CpuMesh& cm = cpuMesh(r->mesh);
            Vec3 c = model.transformPoint(cm.center);
            if (!sphereVisible(vp, c, cm.radius * maxScale(model))) continue;
            Draw d{mat, nullptr, nullptr, model, 0, r->mesh.get(), &cm, static_cast<uint32_t>(streamed_.size())};
            streamed_.push_back(d);
            continue;
        }
        GpuMesh* g = upload(r->mesh);
        Vec3 c = model.transformPoint(g->center);
        if (!sphereVisible(vp, c, g->radius * maxScale(model))) continue;
        Draw d{mat, g, nullptr, model, mat->blend == BlendMode::Opaque ? distance(c, camPos) : viewDepth(cam, c, camPos)};
        (d.material->blend == BlendMode::Opaque ? opaque_ : transparent_).push_back(d);
    }
    std::sort(opaque_.begin(), opaque_.end(), [](const Draw& a, const Draw& b) {
        if (a.material->renderQueue != b.material->renderQueue) return a.material->renderQueue < b.material->renderQueue;
        return a.material < b.material;
    });
    std::sort(transparent_.begin(), transparent_.end(), [](const Draw& a, const Draw& b) {
        if (a.material->renderQueue != b.material->renderQueue) return a.material->renderQueue < b.material->renderQueue;
        return a.distance > b.distance;  // far to near
    });
    if (opaque_.empty() && transparent_.empty() && streamed_.empty()) return 0;
    const size_t trianglesBefore = stats.triangles;
    passViewProj_ = vp;
    passCamPos_ = camPos;
    cullOrtho_ = cam.orthographic;
    cullDir_ = -cam.transform().forward();
    buildStream();

    meshVariant_ = -1;
    const Material* current = nullptr;
    auto drawList = [&](std::vector<Draw>& list) {
        for (const Draw& d : list) {
            if (d.material != current) {
                applyMaterial(*d.material);
                current = d.material;
            }
            float nm[9];
            if (d.batch) {
                const Mat4 id;
                glUniformMatrix4fv(mu_.model, 1, GL_FALSE, id.m);
                const float one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                glUniformMatrix3fv(mu_.normalMat, 1, GL_FALSE, one);
                glFrontFace(GL_CW);
                glBindVertexArray(d.batch->vao);
                glDrawElements(GL_TRIANGLES, d.batch->count, GL_UNSIGNED_INT, nullptr);
                stats.triangles += static_cast<size_t>(d.batch->count / 3);
            } else {
                normalMatrix(d.model, nm);
                glUniformMatrix4fv(mu_.model, 1, GL_FALSE, d.model.m);
                glUniformMatrix3fv(mu_.normalMat, 1, GL_FALSE, nm);
                glFrontFace(determinant3(d.model) < 0 ? GL_CCW : GL_CW);
                glBindVertexArray(d.mesh->vao);
                glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
                stats.triangles += static_cast<size_t>(d.mesh->count / 3);
            }
            ++stats.drawCalls;
        }
    };
    drawList(opaque_);
    if (!streamRuns_.empty()) {
        const Mat4 id;
        const float one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        glFrontFace(GL_CW);
        glBindVertexArray(streamVao_);
        for (const StreamRun& run : streamRuns_) {
            if (run.count == 0) continue;
            if (run.material != current) {
                applyMaterial(*run.material);
                current = run.material;
            }
            glUniformMatrix4fv(mu_.model, 1, GL_FALSE, id.m);
            glUniformMatrix3fv(mu_.normalMat, 1, GL_FALSE, one);
            glDrawElements(GL_TRIANGLES, run.count, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(run.firstIndex * sizeof(uint32_t)));
            stats.triangles += static_cast<size_t>(run.count / 3);
            ++stats.drawCalls;
        }
    }
    drawList(transparent_);
    glFrontFace(GL_CW);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    return stats.triangles - trianglesBefore;
}

void GlRenderer::pushQuad(const float* x, const float* y, const float* z, const float* u, const float* v,
                          const QuadVertex& proto) {
    // Corners 0..3 go round the quad; the shared index list makes them (0 1 2) (0 2 3), drawn
    // without culling. Four corners a quad, not six: the rasteriser shades every vertex it is given.
    for (int k = 0; k < 4; ++k) {
        QuadVertex q = proto;
        q.px = x[k];
        q.py = y[k];
        q.pz = z[k];
        q.u = u[k];
        q.v = v[k];
        if (proto.mode != 1 && proto.mode != 2) {
            q.lx = (k == 0 || k == 3) ? -proto.hw : proto.hw;
            q.ly = (k == 0 || k == 1) ? -proto.hh : proto.hh;
        }
        quads_.push_back(q);
    }
    if (!segments_.empty()) segments_.back().count += 1;
}

void GlRenderer::setSegment(uint32_t tex, Rect clip, bool text) {
    if (!segments_.empty() && segments_.back().texture == tex && segments_.back().clip == clip && segments_.back().text == text)
        return;
    segments_.push_back({quads_.size() / 4, 0, tex, clip, text});
}

void GlRenderer::batchGuiQuads() {
    // Every run of quads is a draw call, and every draw call costs the driver a state change. The
    // GUI alternates (a box, its text, the next box...), but order only matters where quads
    // overlap: a quad may join an earlier run of its kind if nothing drawn since touches it.
    constexpr size_t kLookBack = 16;
    const size_t quadCount = quads_.size() / 4;
    guiRuns_.clear();
    quadRun_.resize(quadCount);
    for (const Segment& seg : segments_) {
        for (size_t q = seg.first; q < seg.first + seg.count; ++q) {
            const QuadVertex* v = &quads_[q * 4];
            float x0 = v[0].px, x1 = v[0].px, y0 = v[0].py, y1 = v[0].py;
            for (int k = 1; k < 4; ++k) {
                x0 = std::min(x0, v[k].px), x1 = std::max(x1, v[k].px);
                y0 = std::min(y0, v[k].py), y1 = std::max(y1, v[k].py);
            }
            x0 -= 1, y0 -= 1, x1 += 1, y1 += 1;  // edges are smoothed over a pixel
            size_t join = SIZE_MAX;
            for (size_t back = 0; back < std::min(kLookBack, guiRuns_.size()); ++back) {
                const GuiRun& run = guiRuns_[guiRuns_.size() - 1 - back];
                if (run.texture == seg.texture && run.text == seg.text && run.clip == seg.clip) {
                    join = guiRuns_.size() - 1 - back;
                    break;
                }
                if (x0 < run.x1 && run.x0 < x1 && y0 < run.y1 && run.y0 < y1) break;  // overlaps
            }
            if (join == SIZE_MAX) {
                join = guiRuns_.size();
                guiRuns_.push_back({seg.texture, seg.clip, seg.text, x0, y0, x1, y1, 0});
            }
            GuiRun& run = guiRuns_[join];
            run.x0 = std::min(run.x0, x0), run.y0 = std::min(run.y0, y0);
            run.x1 = std::max(run.x1, x1), run.y1 = std::max(run.y1, y1);
            ++run.count;
            quadRun_[q] = static_cast<uint32_t>(join);
        }
    }
    if (guiRuns_.size() >= segments_.size()) return;  // nothing to merge
    segments_.clear();
    size_t first = 0;
    for (GuiRun& run : guiRuns_) {
        segments_.push_back({first, 0, run.texture, run.clip, run.text});
        first += run.count;
    }
    sortedQuads_.resize(quads_.size());
    for (size_t q = 0; q < quadCount; ++q) {
        Segment& to = segments_[quadRun_[q]];
        std::copy(&quads_[q * 4], &quads_[q * 4] + 4, &sortedQuads_[(to.first + to.count) * 4]);
        ++to.count;
    }
    quads_.swap(sortedQuads_);
}

void GlRenderer::flushQuads(const Mat4& proj, bool gui) {
    if (quads_.empty()) {
        segments_.clear();
        return;
    }
    if (gui) batchGuiQuads();
    for (int t = 0; t < 2; ++t) {
        glUseProgram(quadPrograms_[t]);
        glUniformMatrix4fv(qus_[t].proj, 1, GL_FALSE, proj.m);
    }
    int bound = 1;
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    size_t bytes = quads_.size() * sizeof(QuadVertex);
    quadCapacity_ = std::max(bytes, quadCapacity_);
    // Fresh storage every time: rewriting a buffer the GPU may still read would stall for it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), quads_.data());
    const size_t quadCount = quads_.size() / 4;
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
    for (const Segment& s : segments_) {
        if (s.count == 0) continue;
        if (int want = s.text ? 1 : 0; want != bound) {
            glUseProgram(quadPrograms_[want]);
            bound = want;
        }
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, s.texture ? s.texture : whiteTexture_);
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
        ++stats.drawCalls;
    }
    if (gui) glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    quads_.clear();
    segments_.clear();
}

void GlRenderer::drawLabels(const Camera& cam, const Mat4& vp) {
    if (!font_.loaded()) return;
    quads_.clear();
    segments_.clear();
    setSegment(whiteTexture_, Rect{-1e9f, -1e9f, 2e9f, 2e9f}, true);
    for (TextLabel* t : TextLabel::all()) {
        if (!cam.sees(t->entity().layer) || t->text().empty()) continue;
        ++stats.textLabels;
        glyphs_.clear();
        int align = t->alignment == TextAlignment::Left ? 0 : t->alignment == TextAlignment::Center ? 1 : 2;
        TextBlock b = font_.layout(t->text(), t->lineSpacing, align, glyphs_);
        int a = static_cast<int>(t->anchor);
        float ox = (a % 3 == 0) ? b.minX : (a % 3 == 1) ? (b.minX + b.maxX) * 0.5f : b.maxX;
        float oy = (a / 3 == 0) ? b.maxY : (a / 3 == 1) ? (b.minY + b.maxY) * 0.5f : b.minY;
        Mat4 m = t->transform().localToWorldMatrix();
        Vec3 center = m.transformPoint({0, 0, 0});
        float extent = std::max(b.maxX - b.minX, b.maxY - b.minY) * t->characterSize * maxScale(m);
        if (!sphereVisible(vp, center, extent + 0.01f)) continue;
        QuadVertex proto{};
        Color c = t->color();
        Color oc = t->outlineColor;
        proto.c[0] = byte(c.r), proto.c[1] = byte(c.g), proto.c[2] = byte(c.b), proto.c[3] = byte(c.a);
        proto.c2[0] = byte(oc.r), proto.c2[1] = byte(oc.g), proto.c2[2] = byte(oc.b), proto.c2[3] = byte(oc.a);
        proto.mode = 1;
        proto.outline = std::min(t->outline * font_.emPixels, 4.5f);
        const float s = t->characterSize;
        for (const GlyphQuad& g : glyphs_) {
            float lx[4] = {g.x0, g.x1, g.x1, g.x0}, ly[4] = {g.y0, g.y0, g.y1, g.y1};
            float x[4], y[4], z[4];
            for (int k = 0; k < 4; ++k) {
                Vec3 p = m.transformPoint({(lx[k] - ox) * s, (ly[k] - oy) * s, 0});
                x[k] = p.x, y[k] = p.y, z[k] = p.z;
            }
            float u[4] = {g.u0, g.u1, g.u1, g.u0}, v[4] = {g.v0, g.v0, g.v1, g.v1};
            pushQuad(x, y, z, u, v, proto);
        }
    }
    if (quads_.empty()) {
        segments_.clear();
        return;
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    flushQuads(vp, false);
    glDepthMask(GL_TRUE);
}

void GlRenderer::guiBox(const GuiCommand& c, const GuiStyle& s, Color fill, const TexturePtr& tex) {
    Rect r = c.rect;
    if (r.width <= 0 || r.height <= 0) return;
    Color border = mul(s.border, c.color);
    bool hasBorder = s.borderWidth > 0 && border.a > 0;
    if (fill.a <= 0 && !hasBorder && !tex) return;
    QuadVertex proto{};
    proto.mode = tex ? 3.0f : 0.0f;
    proto.hw = r.width * 0.5f;
    proto.hh = r.height * 0.5f;
    proto.radius = std::clamp(s.radius, 0.0f, std::min(proto.hw, proto.hh));
    proto.border = hasBorder ? s.borderWidth : 0;
    proto.c[0] = byte(fill.r), proto.c[1] = byte(fill.g), proto.c[2] = byte(fill.b), proto.c[3] = byte(fill.a);
    proto.c2[0] = byte(border.r), proto.c2[1] = byte(border.g), proto.c2[2] = byte(border.b), proto.c2[3] = byte(border.a);
    setSegment(tex ? texture(tex) : whiteTexture_, c.clip, false);
    float x[4] = {r.x, r.xMax(), r.xMax(), r.x}, y[4] = {r.y, r.y, r.yMax(), r.yMax()}, z[4] = {0, 0, 0, 0};
    // Texture rows start at the bottom; the GUI's y goes down.
    float u[4] = {0, 1, 1, 0}, v[4] = {1, 1, 0, 0};
    pushQuad(x, y, z, u, v, proto);
}

void GlRenderer::guiLabel(const GuiCommand& c, const GuiStyle& s) {
    if (!font_.loaded() || c.text.empty()) return;
    glyphs_.clear();
    int col = static_cast<int>(s.alignment) % 3, row = static_cast<int>(s.alignment) / 3;
    TextBlock b = font_.layout(c.text, 1, col, glyphs_);
    const float size = s.fontSize > 0 ? s.fontSize : 16;
    Rect r{c.rect.x + s.padding, c.rect.y + s.padding, c.rect.width - 2 * s.padding, c.rect.height - 2 * s.padding};
    float w = (b.maxX - b.minX) * size, h = (b.maxY - b.minY) * size;
    float left = col == 0 ? r.x : col == 1 ? r.x + (r.width - w) * 0.5f : r.xMax() - w;
    float top = row == 0 ? r.y : row == 1 ? r.y + (r.height - h) * 0.5f : r.yMax() - h;
    Color tc = mul(s.textColor, c.color);
    Color oc = mul(s.outlineColor, c.color);
    QuadVertex proto{};
    proto.mode = 1;
    proto.c[0] = byte(tc.r), proto.c[1] = byte(tc.g), proto.c[2] = byte(tc.b), proto.c[3] = byte(tc.a);
    proto.c2[0] = byte(oc.r), proto.c2[1] = byte(oc.g), proto.c2[2] = byte(oc.b), proto.c2[3] = byte(oc.a);
    // About a tenth of an em of outline, at least a pixel and a half on screen.
    proto.outline = oc.a > 0 ? std::min(std::max(1.5f, size * 0.1f) * font_.emPixels / size, 4.5f) : 0;
    setSegment(whiteTexture_, c.clip, true);
    for (const GlyphQuad& g : glyphs_) {
        float x0 = left + (g.x0 - b.minX) * size, x1 = left + (g.x1 - b.minX) * size;
        float y0 = top + (b.maxY - g.y1) * size, y1 = top + (b.maxY - g.y0) * size;
        float x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1}, z[4] = {0, 0, 0, 0};
        float u[4] = {g.u0, g.u1, g.u1, g.u0}, v[4] = {g.v1, g.v1, g.v0, g.v0};
        pushQuad(x, y, z, u, v, proto);
    }
}

void GlRenderer::guiTexture(const GuiCommand& c) {
    if (!c.texture) return;
    Rect r = c.rect;
    QuadVertex proto{};
    proto.mode = 2;
    proto.c[0] = byte(c.color.r), proto.c[1] = byte(c.color.g), proto.c[2] = byte(c.color.b), proto.c[3] = byte(c.color.a);
    setSegment(texture(c.texture), c.clip, false);
    float x[4] = {r.x, r.xMax(), r.xMax(), r.x}, y[4] = {r.y, r.y, r.yMax(), r.yMax()}, z[4] = {0, 0, 0, 0};
    float u0 = c.uv.x, u1 = c.uv.xMax(), vb = c.uv.y, vt = c.uv.yMax();
    float u[4] = {u0, u1, u1, u0}, v[4] = {vt, vt, vb, vb};
    pushQuad(x, y, z, u, v, proto);
}

void GlRenderer::afterGUI() {
    if (!ready_ || suspended) return;
    const auto& list = gui::drawList();
    stats.guiCommands = list.size();
    if (list.empty()) return;
    quads_.clear();
    segments_.clear();
    const InputState& in = Input::state();
    Vec2 pointer{in.mousePosition.x, static_cast<float>(Screen::height) - in.mousePosition.y};
    for (const GuiCommand* cmd : list) {
        const GuiCommand& c = *cmd;
        switch (c.kind) {
            case GuiCommand::Kind::Box: {
                const GuiStyle& s = c.style ? *c.style : defaultBoxStyle();
                Color bg = s.background;
                if (s.hoverBackground.a > 0 && c.rect.contains(pointer)) bg = s.hoverBackground;
                // A texture with no fill colour is drawn as it is.
                if (s.backgroundTexture && bg.a <= 0) bg = Color::white();
                guiBox(c, s, mul(bg, c.color), s.backgroundTexture);
                break;
            }
            case GuiCommand::Kind::Label: guiLabel(c, c.style ? *c.style : defaultLabelStyle()); break;
            case GuiCommand::Kind::Texture: guiTexture(c); break;
        }
    }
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
