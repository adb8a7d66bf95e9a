// A sprite animation description on any bytes: imported or refused whole with one short message
// line that names the file; what is imported plays every clip, plain and gliding, with its quad,
// texture coordinates and place always finite and its frame always one of the clip's.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "app/setup.h"
#include "content/art/sprites.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "toolkit/anim/Animation2D.h"
#include "toolkit/anim/AnimationAssetImporter.h"
#include "toolkit/anim/AnimationContainer.h"

namespace {

// The built-in atlases by name, as the game's own descriptions use them; small stand-ins.
engine::TexturePtr findTexture(const std::string& name) {
    static const std::map<std::string, engine::TexturePtr> atlases = [] {
        std::map<std::string, engine::TexturePtr> m;
        for (content::art::Sprite s : content::art::kAllSprites) {
            auto t = std::make_shared<engine::Texture>();
            t->name = std::string("sprites/") + content::art::spriteName(s);
            t->width = t->height = 4;
            t->pixels.assign(4 * 4 * 4, 255);
            m[t->name] = t;
        }
        return m;
    }();
    auto it = atlases.find(name);
    return it == atlases.end() ? nullptr : it->second;
}

bool finite(engine::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(engine::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The sprite as it would be drawn now: a frame of its clip, and finite numbers only.
void check(const Animation2D& a) {
    const Animation2DEvent& e = a.CurrentEventPtr();
    if (a.CurrentFrame < 0 || a.CurrentFrame >= e.FrameCount()) std::abort();
    for (const engine::Vec3& v : a.annMesh->positions)
        if (!finite(v)) std::abort();
    for (const engine::Vec2& v : a.annMesh->uvs)
        if (!finite(v)) std::abort();
    if (!finite(a.entity().transform().localPosition()) || !finite(a.currentPosition)) std::abort();
}

void play(const AnimationAssetPtr& asset, bool glide) {
    app::resetAll();
    engine::log::setEcho(false);
    AnimationContainer::Instance()->AllowInterpolations = glide;
    engine::Entity* e = engine::Engine::get().create("sprite");
    auto* a = e->addComponent<Animation2D>();
    a->EventsAsset = asset;
    a->Interpolate = glide;
    a->InitAnimationMesh();
    a->SetFrame();
    check(*a);
    // Every clip from its start, over a few steady frames and one long one; a clip of many frames
    // is not played to its end, its first frames and the long step reach the paths that matter.
    constexpr int kMaxClips = 16;
    for (int c = 0; c < asset->EventCount() && c < kMaxClips; ++c) {
        a->Play(c);
        check(*a);
        for (double dt : {1.0 / 30, 1.0 / 30, 1.0 / 30, 0.5, 1.0 / 30}) {
            engine::Engine::get().frame(dt);
            if (!e->activeSelf()) e->setActive(true);  // a clip that hides after stopping
            check(*a);
        }
        a->SetFrameInEdit();
        check(*a);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::log::setEcho(false);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    AnimationAssetPtr asset = AnimationAssetImporter::Import(text, "fuzz.anim.json", findTexture, error);
    if (!asset) {
        if (error.rfind("fuzz.anim.json: ", 0) != 0 || error.size() > 1000 ||
            error.find_first_of(std::string("\0\n\r", 3)) != std::string::npos)
            std::abort();
        return 0;
    }
    if (!error.empty() || asset->EventCount() == 0 || asset->Materials.empty()) std::abort();
    for (const Animation2DEvent& e : asset->Events) {
        if (!(e.Fps > 0) || !std::isfinite(e.Fps) || e.FrameCount() == 0) std::abort();
        for (const Animation2DFrame& f : e.Frames)
            if (f.MaterialIndex < 0 || static_cast<size_t>(f.MaterialIndex) >= asset->Materials.size()) std::abort();
    }
    play(asset, false);
    play(asset, true);
    app::resetAll();
    return 0;
}
