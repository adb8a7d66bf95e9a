// What the level- and car-selection scenes share, as a scene editor would lay it out (the camera
// is the front end's, buildMenuCamera): the dusk backdrop "mainbg", the click sound, the navigation buttons
// under "btns", the banked-points display, the padlock, the loading indicator, dusk boards and
// button faces. Sizes are world units for an orthographic camera of size 5 looking along +z
// from the origin. No screen behaviour lives here.
#pragma once

#include <string>
#include <vector>

#include "content/shapes.h"
#include "engine/core/component.h"
#include "engine/core/entity.h"
#include "engine/core/math.h"

class ObserverCollider;

namespace content::scenes::selection {

// Half the view's width in world units on this screen.
float halfWidth();

// "mainbg" at the back, scaled for this screen by the width rows, and the light for lit models.
void buildBackdrop();
// "sounds/buttonclick".
void buildSounds();
// The title across the top.
void buildTitle(const std::string& text);
// "totalpoints": a coin and the banked points in the top-right corner (the text is on "totalpoints").
engine::Entity* buildPointsDisplay();
// "btns" with "buttonback", "buttonprev" and "buttonnext", each touchable, placed where the width
// rows put them with their faces kept on screen.
engine::Entity* buildNavigation(std::vector<ObserverCollider*>& colliders);
// "lock": a heavy padlock at world (0, y, z).
engine::Entity* buildPadlock(float y, float z);
// A "Loading..." caption near the bottom, inactive until the screen shows it.
engine::Entity* buildLoadingIndicator();

// A dusk board: rim, face and a line under its title, facing the camera at local z 0.
void board(shapes::MeshBuilder& b, float w, float h, float titleLineY);
// A 3D text child.
engine::Entity* text(engine::Entity* parent, const std::string& name, const std::string& value, engine::Vec3 at,
                     float size, engine::Color c = {1, 1, 1, 1});
// A button face with a caption; with `windowLook` it draws with "mats/Duskholm" (the window
// buttons swap it while held), else with its own material of the same colour.
engine::Entity* button(engine::Entity* parent, const std::string& name, const std::string& caption, engine::Vec3 at,
                       float w, float h, bool windowLook, std::vector<ObserverCollider*>& colliders);

// Turns its object about its own y axis at a steady rate: the cars' turntables.
class Turntable : public engine::Component {
public:
    float degreesPerSecond = 28;
    void update() override;
};

// Keeps an object that has shrunk out of sight from taking touches: the level cards resting at
// scale 0.001 in the middle of the screen would otherwise catch a finger on the shown card's centre.
class HiddenUntouchable : public engine::Component {
public:
    float minScale = 0.02f;
    void update() override;
};

}  // namespace content::scenes::selection
