// Cameras: perspective or orthographic, drawn in ascending depth, each with a layer mask.
// Screen points are pixels with the origin at the bottom left; z is the distance along the view.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

enum class ClearFlags { Skybox, SolidColor, DepthOnly, Nothing };

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view height in world units
    float depth = 0;
    uint32_t cullingMask = 0xffffffffu;
    ClearFlags clearFlags = ClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    Rect rect{0, 0, 1, 1};  // normalised viewport

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The camera tagged "MainCamera" that is enabled, or the first enabled camera.
    static Camera* main();
    // Enabled cameras sorted by depth (stable by creation).
    static const std::vector<Camera*>& allCameras();
    static void resetRegistry();

    float aspect() const;
    Rect pixelRect() const;
    Mat4 projectionMatrix() const;
    Mat4 worldToCameraMatrix() const;
    Mat4 viewProjection() const { return projectionMatrix() * worldToCameraMatrix(); }

    Vec3 worldToScreenPoint(Vec3 world) const;
    Vec3 screenToWorldPoint(Vec3 screen) const;
    Vec3 worldToViewportPoint(Vec3 world) const;
    Ray screenPointToRay(Vec2 screen) const;
    bool sees(int layer) const { return (cullingMask >> layer) & 1u; }
    // The veil over what this camera draws, if an enabled Veil covers it; else none (alpha 0).
    Color veil() const;
    // Whether an enabled StillView says this camera's picture holds still.
    bool still() const;
};

// A see-through veil over the picture of every camera drawn before `overDepth` (a panel's
// camera dims the world behind it). Rather than a quad blended over every pixel, the covered
// cameras mix its colour into what they draw, by its alpha: the same picture, and not a pixel
// of its own to pay for. While the component is enabled.
class Veil : public Component {
public:
    Color color{0, 0, 0, 0.5f};
    float overDepth = 0;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    static void resetRegistry();
};

// Says that what every camera drawn before `overDepth` shows holds still, but for a few things
// (under an open pause panel the world stops and only the coins spin). A renderer may then keep
// such a camera's picture of what does not move, and each frame put it back and draw only what
// moves over it. Only a hint: the picture is checked against all that went into it every frame
// and taken again on any change. While the component is enabled.
class StillView : public Component {
public:
    float overDepth = 0;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    static void resetRegistry();
};

}  // namespace engine
