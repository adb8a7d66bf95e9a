/*
 * Turns JSON text into a complete AnimationAsset, or into a message that names the bad place. Load
 * reads the file and hands its text to Import, which parses it and lets importDescription walk it:
 * version first, then textures, then clips with their frames. The small need... helpers each check
 * one value and throw Refused on a bad one; Import catches that and returns null, so a half-built
 * asset is dropped on the way out. Textures must come before clips, because a frame's material
 * index is checked against their number.
 */
#include "toolkit/anim/AnimationAssetImporter.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "toolkit/anim/StringHelper.h"

using nlohmann::json;

// importFrame uses one index for both the value and its name here, so this order must stay that of
// the frame constructor's parameters.
const std::array<const char*, 17> AnimationAssetImporter::kFrameFields = {
    "materialIdx", "name",      "opacity",     "scaleX",      "scaleY",        "angle",          "anchorX",
    "anchorY",     "wavName",   "positionX",   "positionY",   "frameWidth",    "frameHeight",    "oryginalWidth",
    "oryginalHeight", "left",   "top"};

namespace {

// Where in the description a value sits, for messages.
struct Place {
    // Held by reference: the file name must outlive the Place.
    const std::string& file;
    std::string where;
    // An empty `where` drops out with its colon, so a fault at the top reads "FILE: what" and one
    // in a texture "FILE: textures[2]: what".
    std::string say(const std::string& what) const { return file + ": " + (where.empty() ? "" : where + ": ") + what; }
};

// Carries the finished message from any depth of the walk up to Import, which catches it.
struct Refused {
    std::string message;
};

// A value as a message shows it: cut short, and never failing on bytes that are not text.
std::string shown(const json& v) {
    constexpr size_t kMax = 60;
    std::string t = v.dump(-1, ' ', false, json::error_handler_t::replace);
    // A longer value ends up as 63 bytes: the first 60 and three dots.
    if (t.size() > kMax) t = t.substr(0, kMax) + "...";
    return t;
}

// Gives nothing for a fraction, for a number written as 8.0, and for a whole number outside 32
// bits.
std::optional<int32_t> asInt(const json& v) {
    if (v.is_number_integer()) {
        // The reader stores non-negative numbers as unsigned. They need their own test:
        // 18446744073709551615 read as int64_t would turn into -1 and pass the range check below.
        if (v.is_number_unsigned()) {
            const auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
            return static_cast<int32_t>(u);
        }
        const auto i = v.get<int64_t>();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return static_cast<int32_t>(i);
    }
    return std::nullopt;
}

std::optional<float> asFloat(const json& v) {
    if (!v.is_number()) return std::nullopt;
    const auto f = static_cast<float>(v.get<double>());
    // The text may hold a number that fits a double but not a float: 1e39 becomes infinite here
    // and is refused.
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

// Both bounds are inclusive.
int32_t needInt(const json& v, const Place& at, const char* field, int64_t lo, int64_t hi) {
    const auto i = asInt(v);
    if (!i) throw Refused{at.say(std::string(field) + ": expected a whole number, found " + shown(v))};
    if (*i < lo || *i > hi)
        throw Refused{at.say(std::string(field) + ": " + std::to_string(*i) + " is outside " + std::to_string(lo) +
                             " to " + std::to_string(hi))};
    return *i;
}

float needFloat(const json& v, const Place& at, const char* field) {
    const auto f = asFloat(v);
    if (!f) throw Refused{at.say(std::string(field) + ": expected a finite number, found " + shown(v))};
    return *f;
}

// The view points into the JSON document and holds only while that document lives unchanged.
std::string_view needText(const json& v, const Place& at, const char* field) {
    if (!v.is_string()) throw Refused{at.say(std::string(field) + ": expected a text, found " + shown(v))};
    return v.get_ref<const std::string&>();
}

// Returns a reference into `obj`, not a copy, so the document must outlive its use.
const json& member(const json& obj, const char* key, const Place& at) {
    auto it = obj.find(key);
    if (it == obj.end()) throw Refused{at.say(std::string("missing \"") + key + "\"")};
    return *it;
}

bool finite(engine::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(const engine::Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.xMax()) && std::isfinite(r.yMax());
}

// Checks the length before any value is indexed, then reads the values in order, so the message
// names the first bad one. Throws Refused rather than return a frame that cannot be drawn.
Animation2DFrame importFrame(const json& f, const Place& at, int materialCount) {
    constexpr int32_t kBig = 1 << 20;  // pixels: far beyond any texture or design screen
    if (!f.is_array()) throw Refused{at.say("expected a list of 17 values, found " + shown(f))};
    if (f.size() != AnimationAssetImporter::kFrameFields.size())
        throw Refused{at.say("expected 17 values, found " + std::to_string(f.size()))};
    const auto& n = AnimationAssetImporter::kFrameFields;
    // The upper bound makes the index valid in the asset's Materials: with two textures, 0 and 1
    // pass and 2 is refused.
    const int32_t materialIdx = needInt(f[0], at, n[0], 0, materialCount - 1);
    const std::string_view name = needText(f[1], at, n[1]);
    // Checked for its type only; the whole 32-bit range passes, since the frame does not keep it.
    const int32_t opacity = needInt(f[2], at, n[2], std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    const float scaleX = needFloat(f[3], at, n[3]);
    const float scaleY = needFloat(f[4], at, n[4]);
    const float angle = needFloat(f[5], at, n[5]);
    const int32_t anchorX = needInt(f[6], at, n[6], -kBig, kBig);
    const int32_t anchorY = needInt(f[7], at, n[7], -kBig, kBig);
    const std::string_view wavName = needText(f[8], at, n[8]);
    const int32_t positionX = needInt(f[9], at, n[9], -kBig, kBig);
    const int32_t positionY = needInt(f[10], at, n[10], -kBig, kBig);
    // At least 1, because the frame constructor divides by both texture sizes.
    const int32_t frameWidth = needInt(f[11], at, n[11], 1, kBig);
    const int32_t frameHeight = needInt(f[12], at, n[12], 1, kBig);
    const float oryginalWidth = needFloat(f[13], at, n[13]);
    const float oryginalHeight = needFloat(f[14], at, n[14]);
    const float left = needFloat(f[15], at, n[15]);
    const float top = needFloat(f[16], at, n[16]);
    // The frame constructor tells a mirrored frame by the sign of scaleX * oryginalWidth. With the
    // size kept at zero or above, only scaleX can make that negative.
    if (oryginalWidth < 0 || oryginalHeight < 0)
        throw Refused{at.say("oryginalWidth and oryginalHeight must not be negative")};
    Animation2DFrame frame(materialIdx, name, opacity, scaleX, scaleY, angle, anchorX, anchorY, wavName, positionX,
                           positionY, frameWidth, frameHeight, oryginalWidth, oryginalHeight, left, top);
    // Finite inputs can still overflow when multiplied: scaleX 1e30 times width 1e10 exceeds the
    // float range, and the infinity spreads into the rectangles.
    if (!finite(frame.FramePos) || !finite(frame.Correct) || !finite(frame.uvRect) || !finite(frame.ptRect))
        throw Refused{at.say("the values are too large to draw")};
    return frame;
}

// Builds the asset locally and returns it only after the last frame has passed; a throw on the way
// releases it.
AnimationAssetPtr importDescription(const json& doc, const std::string& file,
                                    const AnimationAssetImporter::TextureLookup& lookup) {
    const Place top{file, ""};
    if (!doc.is_object()) throw Refused{top.say("expected an object at the top")};
    // Tested before anything else is read, so a description in another format is reported as that
    // and not as a list of missing fields.
    const int32_t version = needInt(member(doc, "animation", top), top, "animation", 1, 1 << 30);
    if (version != AnimationAssetImporter::kFormatVersion)
        throw Refused{top.say("format version " + std::to_string(version) + " is not known (this game reads " +
                              std::to_string(AnimationAssetImporter::kFormatVersion) + ")")};

    auto asset = std::make_shared<AnimationAsset>();
    // Optional: when absent, the asset keeps Simple. The range 0 to 1 covers exactly the two enum
    // values, so the cast gives a named one.
    if (auto it = doc.find("importSettings"); it != doc.end())
        asset->ImportSettings = static_cast<Animation2DImportSettings>(needInt(*it, top, "importSettings", 0, 1));

    const json& textures = member(doc, "textures", top);
    if (!textures.is_array() || textures.empty()) throw Refused{top.say("textures: expected a list of texture names")};
    for (size_t i = 0; i < textures.size(); ++i) {
        const Place at{file, "textures[" + std::to_string(i) + "]"};
        const std::string_view name = needText(textures[i], at, "name");
        if (StringHelper::IsNullOrEmpty(name)) throw Refused{at.say("empty texture name")};
        // Calling an empty std::function throws an exception Import does not catch. Without a
        // lookup, the first texture is therefore refused as not found.
        engine::TexturePtr tex = lookup ? lookup(std::string(name)) : nullptr;
        if (!tex) throw Refused{at.say("no texture named " + engine::log::quote(name))};
        // One material per list entry, even for a repeated name, so that a material's index equals
        // its texture's place in the list.
        asset->Materials.push_back(AnimationAssetImporter::SpriteMaterial(tex));
    }
    const int materialCount = static_cast<int>(asset->Materials.size());

    const json& clips = member(doc, "clips", top);
    if (!clips.is_array() || clips.empty()) throw Refused{top.say("clips: expected a list of clips")};
    if (clips.size() > AnimationAssetImporter::kMaxClips)
        throw Refused{top.say("clips: more than " + std::to_string(AnimationAssetImporter::kMaxClips))};
    asset->Events.reserve(clips.size());
    for (size_t c = 0; c < clips.size(); ++c) {
        const json& clip = clips[c];
        Place at{file, "clip " + std::to_string(c)};
        if (!clip.is_object()) throw Refused{at.say("expected an object, found " + shown(clip))};
        if (auto it = clip.find("name"); it != clip.end()) {
            const std::string name = engine::log::quote(needText(*it, at, "name"));
            // The name is optional and serves messages only: "clip 1" becomes "clip 1 "wave"" for
            // the faults found from here on. The clip itself does not store it.
            at.where.append(1, ' ').append(name);
        }
        const float fps = needFloat(member(clip, "fps", at), at, "fps");
        // A frame lasts 1/fps: an fps so small that this overflows makes a clip that never ends.
        if (!(fps > 0) || !std::isfinite(1.0f / fps) || fps > AnimationAssetImporter::kMaxFps)
            throw Refused{at.say("fps: must be above 0, large enough that a frame lasts a finite time, and at most " +
                                 std::to_string(static_cast<int>(AnimationAssetImporter::kMaxFps)))};
        const int32_t flags = needInt(member(clip, "flags", at), at, "flags", 0, kAllAnimationFlags);
        // The range test alone lets gaps through: the known bits add up to 4127 (4096 + 31), so 32
        // lies in range although no flag uses that bit.
        if ((flags & ~kAllAnimationFlags) != 0)
            throw Refused{at.say("flags: " + std::to_string(flags) + " has bits no clip flag uses")};
        const json& frames = member(clip, "frames", at);
        if (!frames.is_array() || frames.empty()) throw Refused{at.say("frames: expected a list of frames")};
        if (frames.size() > AnimationAssetImporter::kMaxFramesPerClip)
            throw Refused{at.say("frames: more than " + std::to_string(AnimationAssetImporter::kMaxFramesPerClip))};
        // All slots exist before the loop, as SetFrame assigns by index and does not grow the
        // list. The limit above keeps the count well within an int.
        Animation2DEvent evt(fps, flags, static_cast<int>(frames.size()));
        for (size_t f = 0; f < frames.size(); ++f)
            evt.SetFrame(static_cast<int>(f), importFrame(frames[f], Place{file, at.where + ", frame " + std::to_string(f)},
                                                          materialCount));
        asset->Events.push_back(std::move(evt));
    }
    return asset;
}

// "line L, column C" of a byte offset, for parse errors.
std::string lineAndColumn(std::string_view text, size_t offset) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

}  // namespace

// Matches TextureLookup, so it can be passed straight to Import or Load. A null result is reported
// there as a missing texture.
engine::TexturePtr AnimationAssetImporter::EngineTexture(const std::string& name) {
    return engine::Engine::get().resource<engine::Texture>(name);
}

engine::MaterialPtr AnimationAssetImporter::SpriteMaterial(const engine::TexturePtr& texture) {
    auto m = std::make_shared<engine::Material>();
    // A null texture is accepted and only changes the name.
    m->name = texture ? texture->name : std::string("sprite");
    m->shader = std::string(engine::shaders::kStandard);
    m->texture = texture;
    m->lit = false;
    m->fog = false;
    m->blend = engine::BlendMode::Alpha;
    // Sprites are blended, so their see-through parts must not block what is drawn behind them
    // later.
    m->depthWrite = false;
    m->renderQueue = kSpriteRenderQueue;
    return m;
}

AnimationAssetPtr AnimationAssetImporter::Import(std::string_view text, const std::string& file,
                                                 const TextureLookup& textures, std::string& error) {
    // Lets a caller reuse one string: after a success it is empty.
    error.clear();
    // The JSON reader takes a NUL for the end of the text and would import what comes before it.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
        error = file + ": " + lineAndColumn(text, nul) + ": a NUL byte";
        return nullptr;
    }
    json doc;
    try {
        doc = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        error = file + ": " + lineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0) + ": not valid JSON";
        return nullptr;
    } catch (const json::out_of_range&) {  // its message holds the whole number
        error = file + ": not readable JSON: a number too large to hold";
        // The base class comes last; placed earlier, it would take the two special cases above.
        return nullptr;
    } catch (const json::exception& e) {
        error = file + ": not readable JSON: " + engine::log::escape(e.what());
        return nullptr;
    }
    // `doc` stays alive for the whole walk, which the views and references handed out by the
    // helpers depend on.
    try {
        return importDescription(doc, file, textures);
    } catch (const Refused& r) {
        error = r.message;
    } catch (const json::exception& e) {
        error = file + ": " + engine::log::escape(e.what());
    }
    return nullptr;
}

AnimationAssetPtr AnimationAssetImporter::Load(const std::string& path, const TextureLookup& textures,
                                               std::string& error) {
    std::string text, why;
    if (engine::files::readRegular(path, text, why, kMaxFileBytes) != engine::files::Read::Ok) {
        // `why` is appended without a separator, so it has to bring its own.
        error = engine::log::quote(path, 200) + ": cannot be read" + (why.empty() ? ": no such file" : why);
        return nullptr;
    }
    // The path doubles as the file name in messages.
    return Import(text, path, textures, error);
}
