#include <string>

#include "content/art/art.h"
#include "content/prefabs/prefabs.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "services/LocalAdOverlay.h"
#include "services/LocalServicesOverlay.h"
#include "services/OverlaySounds.h"
#include "services/StoreNotice.h"
#include "services/WorldBestsPanel.h"
#include "toolkit/anim/FadeEffects.h"
#include "toolkit/anim/MicroSoundSystem.h"

namespace content::prefabs {

namespace {
constexpr int kSoundPool = 3;          // an ad's tick may overlap its opening chime, and a close the last tick
constexpr float kOverlayVolume = 0.6f;  // quieter than the game: these are interface sounds
}  // namespace

engine::Entity* buildScreenEffects() {
    engine::Engine& eng = engine::Engine::get();
    engine::Entity* e = eng.create("ScreenEffects");
    e->addComponent<FadeEffects>()->FadeSpeed = 1;  // FadeOut takes half a second
    auto* sounds = e->addComponent<MicroSoundSystem>();
    for (int i = 0; i < kSoundPool; ++i) {
        auto* src = eng.create("sound" + std::to_string(i), e)->addComponent<engine::AudioSource>();
        src->volume = kOverlayVolume;
        // An ad's sounds are heard while the ad manager mutes the game; the overlays gate them
        // on the player's own sound setting instead.
        src->ignoreListenerVolume = true;
        sounds->AudioSources.push_back(src);
    }
    for (const char* clip : {OverlaySounds::Open, OverlaySounds::Close, OverlaySounds::Tick})
        sounds->AudioClips.push_back(art::sound(clip));
    e->addComponent<LocalAdOverlay>();
    e->addComponent<LocalServicesOverlay>();
    e->addComponent<StoreNotice>();
    e->addComponent<WorldBestsPanel>();
    return e;
}

}  // namespace content::prefabs
