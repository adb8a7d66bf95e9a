// Which frames of a camera that holds still (see StillView) are drawn whole, which take a picture
// of what does not move, and which put that picture back and draw only what moves over it. The
// GL renderer and the headless counter both ask it, so they issue and count the same draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh_pass.h"

namespace engine {

class Camera;

class StillFrames {
public:
    enum class Step {
        Whole,  // draw the camera as ever
        Take,   // `still` holds what goes in the picture; the pass keeps what moves
        Show,   // the picture stands for all but what the pass keeps
    };
    // More moving draws than this, and the camera is drawn whole: its picture would save little.
    static constexpr size_t kMostMoving = 48;

    // Called after `pass` gathered for `cam`, before anything of the camera is drawn; on Take and
    // Show it moves out of `pass` what the picture holds (into `still`). `canHold` is false where
    // the renderer cannot keep a picture: then every frame is whole.
    Step next(const Camera& cam, MeshPass& pass, MeshPass& still, bool canHold = true);
    // The picture is lost (a new surface, a resize): the next still frame takes it again.
    void forget();

private:
    // What a draw is made of: one that matches from frame to frame leaves the same pixels.
    struct Look {
        const void* id;  // its renderer, or its static batch
        const Material* material;
        Color color;
        const Texture* texture;
        uint32_t textureVersion;
        const Mesh* mesh;
        uint32_t meshVersion;
        uint32_t flags;  // the material's blend, switches and queue
        int count;
        Mat4 model;
        bool operator==(const Look& o) const;
    };
    static void looks(const MeshPass& pass, std::vector<Look>& out);
    static std::vector<float> sceneKey(const Camera& cam);

    const Camera* cam_ = nullptr;
    std::vector<float> key_;
    std::vector<Look> last_;     // last frame's opaque and merged draws, by id
    std::vector<Look> picture_;  // what the held picture shows, by id
    std::vector<Look> now_;
    std::vector<const void*> moving_;
    bool held_ = false;
};

}  // namespace engine
