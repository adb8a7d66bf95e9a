// Plays sound clips by name, once each, on the first silent source of a small pool. A request
// that finds every source busy, or a name never registered, is dropped: nothing is queued.
// Each source keeps its own clip; the pool's sounds play over it as one-shots.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/object.h"

class MicroSoundSystem : public engine::Component {
public:
    // The cached player, or the one found (and initialized) in the loaded scene; null (logged)
    // when there is none.
    static MicroSoundSystem* Instance();
    static void resetStatics();

    std::vector<engine::Ref<engine::AudioSource>> AudioSources;  // the pool, in order of preference
    std::vector<engine::AudioClipPtr> AudioClips;               // registered by name at start
    std::map<std::string, engine::AudioClipPtr> Clips;           // a name keeps its first clip

    void Initialize();
    void AddClips(const std::vector<engine::AudioClipPtr>& clips);
    // The first source of the pool that is not playing, or null.
    engine::AudioSource* GetAudioSource();
    // True when the named clip was started.
    bool Play(const std::string& name);

    void start() override;

private:
    static inline engine::Ref<MicroSoundSystem> instance;
};
