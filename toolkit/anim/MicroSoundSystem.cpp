/*
 * Keeps a map from clip name to clip and plays entries through a pool of sources. Instance or
 * start runs Initialize, which registers the scene's list; Play then pairs a free source with a
 * named clip. Both must exist, or Play returns false.
 */
#include "toolkit/anim/MicroSoundSystem.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resets.h"

MicroSoundSystem* MicroSoundSystem::Instance() {
    if (MicroSoundSystem* m = instance.get()) return m;
    if (MicroSoundSystem* m = engine::Engine::get().findObjectOfType<MicroSoundSystem>()) {
        instance = m;
        // Initialize may run again from start; names already registered are left alone, so the
        // repeat changes nothing in the map.
        m->Initialize();
        return m;
    }
    engine::log::error(
        "Could not locate an MicroSoundSystem object. You have to have exactly one MicroSoundSystem in the scene.");
    return nullptr;
}

void MicroSoundSystem::resetStatics() { instance.reset(); }

void MicroSoundSystem::start() {
    instance = this;
    Initialize();
}

void MicroSoundSystem::Initialize() {
    engine::log::info("INITIALIZATION");
    AddClips(AudioClips);
}

void MicroSoundSystem::AddClips(const std::vector<engine::AudioClipPtr>& clips) {
    for (const auto& clip : clips) {
        if (!clip) continue;  // an empty slot in the scene's list registers nothing
        engine::log::info("Adding " + clip->name);
        // try_emplace never replaces: of two clips sharing a name, the one listed first is the one
        // played.
        Clips.try_emplace(clip->name, clip);
    }
}

engine::AudioSource* MicroSoundSystem::GetAudioSource() {
    for (const auto& s : AudioSources)
        if (s && !s->isPlaying()) return s.get();
    return nullptr;
}

bool MicroSoundSystem::Play(const std::string& name) {
    engine::AudioSource* source = GetAudioSource();
    if (!source) return false;
    auto it = Clips.find(name);
    if (it == Clips.end()) return false;
    source->playOneShot(it->second);
    return true;
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { MicroSoundSystem::resetStatics(); }};
}
