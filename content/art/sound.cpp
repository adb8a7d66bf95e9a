#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "content/art/art_util.h"

namespace content::art {

namespace {
constexpr int kRate = 48000;
constexpr float kTwoPi = 2 * engine::kPi;
constexpr float kPeak = 0.8f;  // every clip is scaled to this peak: loud enough, never clipping

using Buf = std::vector<float>;

Buf make(float seconds) { return Buf(static_cast<size_t>(seconds * kRate), 0.0f); }
float tOf(size_t i) { return static_cast<float>(i) / kRate; }

// Deterministic white noise in [-1, 1].
struct Noise {
    uint32_t s = 0x1234567u;
    float next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
    }
};

// One-pole low-pass; cutoff in Hz.
struct LowPass {
    float a, y = 0;
    explicit LowPass(float hz) : a(1 - std::exp(-kTwoPi * hz / kRate)) {}
    float operator()(float x) { return y += a * (x - y); }
};

float saw(float phase) { return 2 * (phase - std::floor(phase)) - 1; }

// Adds a soft-edged tone with a few harmonics: a bell-ish chime or a soft square-ish lead.
// A rotating phasor and a running decay stand in for sin() and exp() per sample: the music
// loops are thousands of notes, and sounds are made while a scene loads.
void tone(Buf& b, float start, float dur, float hz, float amp, float decay, float bright = 0.3f) {
    size_t i0 = static_cast<size_t>(start * kRate), n = static_cast<size_t>(dur * kRate);
    const double w = kTwoPi * static_cast<double>(hz) / kRate;
    const double cr = std::cos(w), sr = std::sin(w);
    const double fall = std::exp(-static_cast<double>(decay) / kRate);
    double sn = 0, cs = 1, env = amp;
    const float attackN = 0.005f * kRate, releaseN = 0.02f * kRate;
    for (size_t k = 0; k < n && i0 + k < b.size(); ++k) {
        float kf = static_cast<float>(k);
        float edge = std::min({1.0f, kf / attackN, (static_cast<float>(n) - kf) / releaseN});
        float s1 = static_cast<float>(sn), c1 = static_cast<float>(cs);
        float s2 = 2 * s1 * c1, s3 = s1 * (3 - 4 * s1 * s1);
        b[i0 + k] += static_cast<float>(env) * edge * (s1 + bright * s2 + bright * 0.4f * s3);
        double ns = sn * cr + cs * sr;
        cs = cs * cr - sn * sr;
        sn = ns;
        env *= fall;
    }
}

void normalise(Buf& b) {
    float peak = 0;
    for (float v : b) peak = std::max(peak, std::abs(v));
    if (peak > 0)
        for (float& v : b) v *= kPeak / peak;
}

// Short fades at both ends so one-shots start and stop without clicks.
void fadeEnds(Buf& b, float seconds = 0.004f) {
    size_t n = std::min(b.size() / 2, static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < n; ++i) {
        float g = static_cast<float>(i) / static_cast<float>(n);
        b[i] *= g;
        b[b.size() - 1 - i] *= g;
    }
}

float midi(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

Buf engineLoop() {
    // 1 s, with whole cycles of every partial, so the loop is seamless.
    const size_t n = kRate, fade = kRate / 50;
    Buf x(n + fade);
    LowPass lp(700), nlp(400);
    Noise nz;
    // The filters settle over the loop's last 40 ms first (a few time constants), so the
    // loop proper starts from a settled state.
    for (size_t i = n - kRate / 25; i < n; ++i) {
        float t = tOf(i);
        lp(saw(55 * t) * 0.7f + saw(110 * t) * 0.3f);
        nlp(nz.next());
    }
    for (size_t i = 0; i < x.size(); ++i) {
        float t = tOf(i % n);
        float s = saw(55 * t) * 0.7f + saw(110 * t) * 0.3f;
        float wob = 1 + 0.15f * std::sin(kTwoPi * 8 * t);
        x[i] = lp(s * wob) + nlp(nz.next()) * 0.25f;
    }
    // Cross-fade what follows the end into the start: the noise then runs on across the seam.
    Buf b(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    for (size_t i = 0; i < fade; ++i) {
        float g = static_cast<float>(i) / static_cast<float>(fade);
        b[i] = x[n + i] * (1 - g) + x[i] * g;
    }
    return b;
}

Buf crash() {
    Buf b = make(1.1f);
    Noise nz;
    LowPass lp(2500);
    float ph = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = tOf(i);
        float hz = 40 + 60 * std::exp(-t * 12);
        ph += kTwoPi * hz / kRate;
        b[i] = lp(nz.next()) * std::exp(-t * 4.5f) * 0.8f + std::sin(ph) * std::exp(-t * 6) * 0.9f;
    }
    fadeEnds(b);
    return b;
}

Buf pickup() {
    Buf b = make(0.38f);
    tone(b, 0, 0.16f, midi(88), 0.6f, 14, 0.2f);
    tone(b, 0.08f, 0.3f, midi(95), 0.6f, 10, 0.2f);
    return b;
}

Buf levelCleared() {
    Buf b = make(1.5f);
    const int notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) tone(b, 0.14f * static_cast<float>(i), i == 3 ? 1.0f : 0.2f, midi(notes[i]), 0.5f, i == 3 ? 2.5f : 6);
    tone(b, 0.42f, 1.0f, midi(76), 0.25f, 2.5f);
    tone(b, 0.42f, 1.0f, midi(79), 0.25f, 2.5f);
    return b;
}

Buf gameOver() {
    Buf b = make(1.7f);
    const int notes[] = {67, 64, 60, 55};
    for (int i = 0; i < 4; ++i) tone(b, 0.28f * static_cast<float>(i), i == 3 ? 0.85f : 0.3f, midi(notes[i]), 0.5f, i == 3 ? 2.2f : 4, 0.5f);
    return b;
}

Buf tick() {
    Buf b = make(0.06f);
    tone(b, 0, 0.06f, 2000, 0.6f, 70, 0.1f);
    return b;
}

Buf beep(float hz, float dur) {
    Buf b = make(dur);
    tone(b, 0, dur, hz, 0.6f, 3, 0.25f);
    return b;
}

// The local stand-ins' screens: a soft rising pair of notes over a short airy swell as one
// opens, the same falling as it closes, and a muted wooden tick for each second of an ad's wait.
Buf overlayOpen() {
    Buf b = make(0.42f);
    LowPass lp(2500);
    Noise n;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = tOf(i);
        b[i] += lp(n.next()) * 0.25f * std::sin(engine::kPi * t / 0.42f);
    }
    tone(b, 0.02f, 0.2f, midi(76), 0.45f, 12, 0.15f);
    tone(b, 0.12f, 0.3f, midi(83), 0.45f, 9, 0.15f);
    fadeEnds(b);
    return b;
}

Buf overlayClose() {
    Buf b = make(0.36f);
    tone(b, 0, 0.16f, midi(83), 0.45f, 14, 0.15f);
    tone(b, 0.09f, 0.27f, midi(76), 0.45f, 10, 0.15f);
    fadeEnds(b);
    return b;
}

Buf overlayTick() {
    Buf b = make(0.07f);
    tone(b, 0, 0.07f, 1150, 0.5f, 60, 0.05f);
    tone(b, 0, 0.03f, 2300, 0.15f, 120, 0.0f);
    return b;
}

Buf vroom() {
    Buf b = make(1.3f);
    LowPass lp(900);
    float ph = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = tOf(i);
        float hz = 60 + 170 * (1 - std::exp(-t * 2.5f));
        ph += hz / kRate;
        float env = std::min(1.0f, t / 0.08f) * std::exp(-t * 1.4f);
        b[i] = lp(saw(ph) + 0.5f * saw(ph * 2)) * env;
    }
    fadeEnds(b, 0.02f);
    return b;
}

Buf airplaneDrone() {
    Buf b = make(4.0f);
    LowPass lp(500);
    Noise nz;
    float len = 4.0f;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = tOf(i);
        float prop = 0.6f + 0.4f * std::sin(kTwoPi * 22 * t);
        float fade = std::min(1.0f, t / 0.6f) * std::min(1.0f, (len - t) / 2.0f);
        b[i] = lp(saw(90 * t) + 0.3f * nz.next()) * prop * fade;
    }
    return b;
}

Buf thunder() {
    Buf b = make(3.2f);
    Noise nz;
    LowPass lp1(180), lp2(120), swell(3), soft(1500);
    Noise sn;
    sn.s = 99;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = tOf(i);
        float crack = soft(nz.next()) * std::exp(-t * 10) * 0.8f;  // a soft crack, not a hiss
        float rumble = lp2(lp1(nz.next()));
        float s = 0.5f + 0.5f * std::abs(swell(sn.next() * 8));
        b[i] = (rumble * 6 * s + crack) * std::min(1.0f, t / 0.02f) * std::exp(-t * 1.1f);
    }
    fadeEnds(b, 0.05f);
    return b;
}

// A short loop: bass on the roots, a soft chord pad and an arpeggiated lead.
Buf music(int bpm, const int (&roots)[4], bool minor, int arpStep, float brightness) {
    const float beat = 60.0f / static_cast<float>(bpm);
    const float bar = beat * 4;
    Buf b = make(bar * 4);
    const int third = minor ? 3 : 4;
    for (int c = 0; c < 4; ++c) {
        float t0 = bar * static_cast<float>(c);
        int r = roots[c];
        for (int q = 0; q < 4; ++q) tone(b, t0 + beat * static_cast<float>(q), beat * 0.9f, midi(r - 12), 0.45f, 3, 0.5f);
        for (int n : {r + 12, r + 12 + third, r + 19}) tone(b, t0, bar, midi(n), 0.09f, 0.6f, 0.1f);
        const int arp[] = {r + 24, r + 24 + third, r + 31, r + 36};
        for (int s = 0; s < 8; ++s) {
            int n = arp[(s * arpStep) % 4];
            tone(b, t0 + beat * 0.5f * static_cast<float>(s), beat * 0.45f, midi(n), 0.16f, 7, brightness);
        }
    }
    // The tails of the last bar wrap to the start, so the loop joins without a gap.
    return b;
}

// A soft, short click: a damped high tone over a breath of noise.
Buf buttonClick() {
    Buf b = make(0.05f);
    tone(b, 0, 0.05f, 1500, 0.5f, 90, 0.1f);
    Noise nz;
    LowPass lp(3000);
    for (size_t i = 0; i < b.size(); ++i) b[i] += lp(nz.next()) * 0.25f * std::exp(-tOf(i) * 120);
    fadeEnds(b, 0.002f);
    return b;
}

// A swish: noise through a low-pass that sweeps up and back down.
Buf slick() {
    Buf b = make(0.45f);
    Noise nz;
    float y1 = 0, y2 = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float t = tOf(i), p = t / 0.45f;
        const float hz = 400 + 5200 * std::sin(engine::kPi * p);
        const float a = 1 - std::exp(-kTwoPi * hz / kRate);
        y1 += a * (nz.next() - y1);
        y2 += a * (y1 - y2);
        b[i] = y2 * std::sin(engine::kPi * p);
    }
    fadeEnds(b, 0.01f);
    return b;
}

// The menu loop: brighter and quicker than the driving loops, with an offbeat hat and a
// syncopated lead over a major progression.
Buf menuMusic() {
    const int roots[4] = {62, 69, 71, 67};  // D A B G
    Buf b = music(126, roots, false, 1, 0.35f);
    const float beat = 60.0f / 126, bar = beat * 4;
    Noise nz;
    for (int q = 0; q < 32; ++q) {
        const size_t i0 = static_cast<size_t>((beat * static_cast<float>(q) + beat * 0.5f) * kRate);
        LowPass hp(6000);
        for (size_t k = 0; k < kRate / 25 && i0 + k < b.size(); ++k) {
            const float n = nz.next();
            b[i0 + k] += (n - hp(n)) * 0.12f * std::exp(-static_cast<float>(k) / kRate * 60);
        }
    }
    const float lead[8] = {0, 0.75f, 1.5f, 2.0f, 2.5f, 3.0f, 3.25f, 3.5f};
    const int step[8] = {12, 19, 24, 19, 31, 24, 19, 12};  // roots and fifths: they sit on any chord
    for (int c = 0; c < 4; ++c)
        for (int n = 0; n < 8; ++n)
            tone(b, bar * static_cast<float>(c) + beat * lead[n], beat * 0.3f, midi(roots[c] + step[n]), 0.14f, 9, 0.4f);
    return b;
}

const std::map<std::string, std::function<Buf()>, std::less<>>& recipes() {
    static const std::map<std::string, std::function<Buf()>, std::less<>> r = {
        {"engine", engineLoop},
        {"crash", crash},
        {"pickup", pickup},
        {"levelcleared", levelCleared},
        {"gameover", gameOver},
        {"tick", tick},
        {"count", [] { return beep(880, 0.3f); }},
        {"go", [] { return beep(1760, 0.6f); }},
        {"vroom", vroom},
        {"airplane", airplaneDrone},
        {"overlayopen", overlayOpen},
        {"overlayclose", overlayClose},
        {"overlaytick", overlayTick},
        {"thunder", thunder},
        {"music1", [] { return music(120, {60, 65, 67, 65}, false, 1, 0.3f); }},   // bright drive
        {"music2", [] { return music(100, {57, 53, 55, 52}, true, 3, 0.2f); }},    // brooding
        {"music3", [] { return music(132, {62, 62, 60, 67}, true, 1, 0.45f); }},   // urgent
        {"music4", [] { return music(90, {65, 67, 60, 65}, false, 2, 0.15f); }},   // easy
        {"menumusic", menuMusic},
        {"buttonclick", buttonClick},
        {"slick", slick},
    };
    return r;
}

// Every clip is kept once made, but a level's music, a second or more of samples each, only
// while something plays it: it goes with its level, and a run through every level holds one.
struct Cached {
    engine::AudioClipPtr held;
    std::weak_ptr<engine::AudioClip> seen;
};

bool levelMusic(std::string_view name) { return name.starts_with("music"); }

std::map<std::string, Cached, std::less<>>& cache() {
    static std::map<std::string, Cached, std::less<>> c;
    return c;
}

}  // namespace

engine::AudioClipPtr sound(std::string_view name) {
    auto& c = cache();
    if (auto it = c.find(name); it != c.end())
        if (auto clip = it->second.seen.lock()) return clip;
    auto r = recipes().find(name);
    if (r == recipes().end()) return nullptr;
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = std::string(name);
    clip->sampleRate = kRate;
    clip->channels = 1;
    auto make = [recipe = r->second] {
        Buf b = recipe();
        normalise(b);
        return b;
    };
    // Made when first played, so a scene opens at once: a short clip costs a millisecond or
    // two then, while making all of them at load would hold up every start.
    clip->generator = make;
    c[std::string(name)] = Cached{levelMusic(name) ? nullptr : clip, clip};
    return clip;
}

const std::vector<std::string>& soundNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (auto& [k, _] : recipes()) v.push_back(k);
        return v;
    }();
    return names;
}

namespace detail {
void resetSounds() { cache().clear(); }
}  // namespace detail

}  // namespace content::art
