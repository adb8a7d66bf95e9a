// Clips, sources, the global listener volume and the mixer that moves every voice along.
// Sources keep their own play position, advanced by frame time, so "is playing" is exact in
// headless runs; a sound device (SDL backend) pulls samples from the same voices.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"

namespace engine {

struct AudioClip {
    std::string name;
    int sampleRate = 48000;
    int channels = 1;
    std::vector<float> samples;  // interleaved, -1..1
    // Long clips (music loops) may be made on first play rather than when a scene is built,
    // so scenes open at once; ensureLoaded() runs it. Main thread only.
    std::function<std::vector<float>()> generator;
    void ensureLoaded() {
        if (!generator) return;
        samples = generator();
        generator = nullptr;
    }
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    float length() const { return sampleRate > 0 ? static_cast<float>(frames()) / static_cast<float>(sampleRate) : 0; }
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

class AudioSource : public Component {
public:
    AudioClipPtr clip;
    bool loop = false;
    bool playOnAwake = false;
    float volume = 1;
    float pitch = 1;
    // Heard at its own volume whatever the listener's: for sounds that are not the game's own,
    // like an ad's, which go on while the game is muted around it.
    bool ignoreListenerVolume = false;
    // Music follows the player's music volume, every other sound of the game the effects volume.
    bool music = false;

    // From the start of `clip`. A source added in code gets its clip after it wakes, so
    // playOnAwake is honoured at start() and on each later enable.
    void play();
    // Stops the clip and the one-shots playing over it.
    void stop();
    void pause() { paused_ = true; }
    void unPause() { paused_ = false; }
    // Plays a clip over whatever the source is playing, without replacing `clip`.
    void playOneShot(const AudioClipPtr& c, float volumeScale = 1);
    // The clip or a one-shot is sounding (a pool of sources looks for one that is not).
    bool isPlaying() const { return playing_ || oneShots_ > 0; }
    bool mute() const { return mute_; }
    // A muted source goes on playing silently and is heard where it is when unmuted.
    void setMute(bool m) { mute_ = m; }
    float time() const { return static_cast<float>(position_); }
    void setTime(float t) { position_ = t; }

    ~AudioSource() override;
    void awake() override;
    void onEnable() override;
    void start() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class AudioMixer;
    bool playing_ = false;
    bool paused_ = false;
    bool mute_ = false;
    int oneShots_ = 0;     // one-shots of this source still sounding; kept by the mixer
    double position_ = 0;  // seconds into `clip`
};

// The global listener volume, 0..1.
class AudioListener {
public:
    static float volume();
    static void setVolume(float v);  // traced as "volume"
    static inline bool pause = false;
};

// A voice as the sound device sees it: which clip, where, how loud.
struct Voice {
    uint64_t id = 0;
    std::shared_ptr<const AudioClip> clip;
    double position = 0;  // seconds
    float gain = 1;       // source volume x one-shot scale; 0 when muted
    bool loop = false;
    bool ignoreListenerVolume = false;  // the listener volume does not scale this voice
};

class AudioMixer : public System {
public:
    static AudioMixer& get();
    // The mixer if one exists; never creates one (for teardown paths).
    static AudioMixer* existing();
    static void reset();

    void afterUpdate() override;  // advances every voice by the frame time
    void sceneUnloading() override;

    // One-shot voices not tied to a source's own clip.
    void addOneShot(AudioSource* src, const AudioClipPtr& clip, float scale);
    void stopOneShots(const AudioSource* src);
    size_t oneShotCount() const { return oneShots_.size(); }

    // For the device thread: the voices playing now, copied under the lock.
    void snapshot(std::vector<Voice>& out) const;
    std::mutex& lock() const { return mutex_; }
    bool muted = false;  // --mute: the device outputs silence
    // The player's volumes, 0..1, under the listener volume (the sound switch); a sound that
    // ignores the listener is not the game's own and ignores these too.
    float musicVolume = 1;
    float effectsVolume = 1;

    void registerSource(AudioSource* s);
    void unregisterSource(AudioSource* s);

private:
    struct OneShot {
        uint64_t id;
        Ref<AudioSource> source;
        AudioClipPtr clip;
        double position;
        float scale;
    };
    std::vector<AudioSource*> sources_;
    std::vector<OneShot> oneShots_;
    uint64_t nextId_ = 1;
    mutable std::mutex mutex_;
};

}  // namespace engine
