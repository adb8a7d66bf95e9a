/*
 * Plays sounds as bookkeeping: a source holds the state of its own clip, while the mixer holds the
 * one-shots and a list of raw source pointers. The mixer is made on first use and joins the engine
 * as a system; afterUpdate moves positions along and snapshot copies out what is sounding. One
 * non-recursive mutex guards the lists, so methods that lock must not be called with it held.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/core/entity.h"
#include "engine/core/resets.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"

namespace engine {
namespace {
float gListenerVolume = 1;
AudioMixer* gMixer = nullptr;
}  // namespace

float AudioListener::volume() { return gListenerVolume; }
void AudioListener::setVolume(float v) {
    // std::clamp passes NaN through, so NaN is turned into silence first.
    v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    gListenerVolume = v;
    trace::volume(v);
}

AudioSource::~AudioSource() {
    // The mixer's raw pointer must go before the source does, or the next afterUpdate would read
    // freed memory. Repeating this after onDestroy does no harm.
    if (AudioMixer* m = AudioMixer::existing()) {
        m->stopOneShots(this);
        m->unregisterSource(this);
    }
}

void AudioSource::awake() { AudioMixer::get().registerSource(this); }

void AudioSource::onEnable() {
    // The first enable comes before start(), which does the playing then; later enables restart
    // the clip here.
    if (started() && playOnAwake && clip) play();
}

void AudioSource::start() {
    if (playOnAwake && clip && !playing_) play();
}

void AudioSource::play() {
    if (clip) clip->ensureLoaded();
    AudioMixer::get().registerSource(this);  // also for a source that never woke
    // Taken only after ensureLoaded, which may be slow, and registerSource, which locks the same
    // mutex.
    std::lock_guard<std::mutex> g(AudioMixer::get().lock());
    position_ = 0;
    playing_ = clip != nullptr;
    paused_ = false;
    if (playing_ && trace::enabled()) trace::sound(entity().path());
}

void AudioSource::stop() {
    {
        std::lock_guard<std::mutex> g(AudioMixer::get().lock());
        playing_ = false;
        position_ = 0;
    }
    // Outside the block above because stopOneShots takes the lock itself.
    AudioMixer::get().stopOneShots(this);
}

void AudioSource::playOneShot(const AudioClipPtr& c, float volumeScale) {
    if (!c) return;
    c->ensureLoaded();
    AudioMixer::get().addOneShot(this, c, volumeScale);
    if (trace::enabled()) trace::sound(entity().path());
}

void AudioSource::onDisable() {
    playing_ = false;
    if (AudioMixer* m = AudioMixer::existing()) m->stopOneShots(this);
}

void AudioSource::onDestroy() {
    if (AudioMixer* m = AudioMixer::existing()) {
        m->stopOneShots(this);
        m->unregisterSource(this);
    }
}

AudioMixer* AudioMixer::existing() { return gMixer; }

AudioMixer& AudioMixer::get() {
    if (!gMixer) {
        gMixer = new AudioMixer();
        Engine::get().addSystem(gMixer);
    }
    return *gMixer;
}

void AudioMixer::reset() {
    if (gMixer) {
        std::lock_guard<std::mutex> g(gMixer->mutex_);
        // Sources may outlive the mixer; a count left above 0 would keep isPlaying() true with
        // nothing to lower it.
        for (AudioSource* s : gMixer->sources_) s->oneShots_ = 0;
    }
    // A separate block, so the guard has released the mutex before the mixer that owns it is
    // deleted.
    if (gMixer) {
        Engine::get().removeSystem(gMixer);
        delete gMixer;
        gMixer = nullptr;
    }
    gListenerVolume = 1;
    AudioListener::pause = false;
}

void AudioMixer::registerSource(AudioSource* s) {
    std::lock_guard<std::mutex> g(mutex_);
    // awake and play both register; a duplicate entry would advance the source twice a frame.
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}

void AudioMixer::unregisterSource(AudioSource* s) {
    std::lock_guard<std::mutex> g(mutex_);
    std::erase(sources_, s);
}

void AudioMixer::addOneShot(AudioSource* src, const AudioClipPtr& clip, float scale) {
    std::lock_guard<std::mutex> g(mutex_);
    oneShots_.push_back({nextId_++, src, clip, 0.0, scale});
    ++src->oneShots_;
}

void AudioMixer::stopOneShots(const AudioSource* src) {
    std::lock_guard<std::mutex> g(mutex_);
    std::erase_if(oneShots_, [src](const OneShot& o) { return o.source.get() == src; });
    const_cast<AudioSource*>(src)->oneShots_ = 0;
}

void AudioMixer::afterUpdate() {
    std::lock_guard<std::mutex> g(mutex_);
    if (AudioListener::pause) return;
    const double dt = Time::deltaTime;
    for (AudioSource* s : sources_) {
        if (!s->playing_ || s->paused_ || !s->clip) continue;
        s->position_ += dt * s->pitch;
        double len = s->clip->length();
        if (s->position_ >= len) {
            // Keeps the overshoot: position 4.5 in a 2 second loop becomes 0.5. An empty clip ends
            // instead, as subtracting 0 would never finish.
            if (s->loop && len > 0) {
                while (s->position_ >= len) s->position_ -= len;
            } else {
                s->playing_ = false;
                s->position_ = 0;
            }
        }
    }
    // One-shots advance by plain frame time; the source's pitch and pause() do not reach them.
    for (auto& o : oneShots_) o.position += dt;
    std::erase_if(oneShots_, [](const OneShot& o) {
        AudioSource* s = o.source.get();
        if (s && o.position < o.clip->length()) return false;
        if (s) --s->oneShots_;
        return true;
    });
}

void AudioMixer::sceneUnloading() {}

void AudioMixer::snapshot(std::vector<Voice>& out) const {
    out.clear();
    std::lock_guard<std::mutex> g(mutex_);
    // The listener volume is left out here. An effect at volume 0.8 with effectsVolume 0.5 gives
    // 0.4, and a one-shot scale of 0.5 makes it 0.2.
    auto level = [this](const AudioSource* s) {
        if (s->mute_) return 0.0f;
        if (s->ignoreListenerVolume) return s->volume;
        return s->volume * (s->music ? musicVolume : effectsVolume);
    };
    for (AudioSource* s : sources_) {
        if (!s->playing_ || s->paused_ || !s->clip) continue;
        // Sources get even ids and one-shots odd ones, so slot 3 (6) and one-shot 3 (7) cannot
        // clash.
        out.push_back({s->slotIndex() * 2ull, s->clip, s->position_, level(s), s->loop, s->ignoreListenerVolume});
    }
    for (auto& o : oneShots_) {
        AudioSource* s = o.source.get();
        if (!s) continue;
        out.push_back({o.id * 2ull + 1, o.clip, o.position, level(s) * o.scale, false, s->ignoreListenerVolume});
    }
}

}  // namespace engine

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::AudioMixer::reset(); }};
}
