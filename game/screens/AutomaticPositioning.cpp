/*
 * Moves an object sideways so that its distance from the nearer design edge becomes its distance
 * from the real one. start and onEnable both lead to SetPos, and IsObjectPositionSet makes the
 * automatic move happen once. Without a camera nothing is marked as done, so a later call can
 * still place the object.
 */
#include "game/screens/AutomaticPositioning.h"

#include "engine/core/engine.h"
#include "engine/core/entity.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"

void AutomaticPositioning::start() {
    if (isRunAutomatic) SetPos();
}

void AutomaticPositioning::onEnable() {
    if (isRunAutomatic && OrigPos == kNotComputed) SetPos();
}

void AutomaticPositioning::SetPos() {
    if (IsObjectPositionSet) return;
    if (!UICamera)
        if (engine::Entity* cam = engine::world().findWithTag("MainCamera")) UICamera = cam->getComponent<engine::Camera>();
    if (!IsProportionatePositioningEnabled) return;
    engine::Camera* cam = UICamera.get();
    if (!cam) return;  // a scene using this must have a camera; nothing to measure against

    float designWidth;
    if (cam->aspect() < 1) {
        BaseDeviceAspect = {9, 16};
        designWidth = kPortraitDesignWidth;
    } else {
        BaseDeviceAspect = {4, 3};
        designWidth = kLandscapeDesignWidth;
    }
    const float size = cam->orthographicSize;
    // Only the difference of the two edges is used; the new x is counted from 0, so the layout
    // must be centred there.
    const float right = cam->screenToWorldPoint({static_cast<float>(engine::Screen::width), 0, 1}).x;
    const float left = cam->screenToWorldPoint({0, 0, 1}).x;
    const float screenWidth = right - left;
    // The design layout's half width at the camera's actual size (W x S / 10).
    const float half = (designWidth - designWidth * (5 - size) / 5) * 0.5f;

    engine::Transform& tr = transform();
    const bool world = tr.parent() == nullptr;
    engine::Vec3 p = world ? tr.position() : tr.localPosition();
    float d = 0;
    bool moved = true;
    // In landscape at size 5, half is 6.66: an object at x = -5 is 1.66 from the edge, and on a
    // screen 20 units wide goes to -8.34. An object at exactly 0 stays centred.
    if (p.x < 0) {
        d = half + p.x;  // from the design's left edge
        p.x = -screenWidth * 0.5f + d;
    } else if (p.x > 0) {
        d = half - p.x;  // from the design's right edge
        p.x = screenWidth * 0.5f - d;
    } else {
        moved = false;
    }
    if (moved) {
        if (world)
            tr.setPosition(p);
        else
            tr.setLocalPosition(p);
    }
    OrigPos = d;
    if (isRunAutomatic) IsObjectPositionSet = true;
}
