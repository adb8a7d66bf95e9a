// What the screens look up in their scene, in one place: the name of the touched button, a text
// label by path, a button's look, and the punch a tapped selection button gets.
#pragma once

#include <string>
#include <string_view>

#include "engine/tween/tween.h"

namespace engine {
class TextLabel;
}
class ObserverCollider;
class ObserverTouch;

namespace scene {

// The name of the object the touch is on, or "" when it is on none.
std::string buttonName(const ObserverTouch& t);
// The text label of the object at `path`, or the first among its children when it has none of
// its own; null when there is no such object or label.
engine::TextLabel* textAt(std::string_view path);
// Gives the button's renderer the material at `material` (nothing without a button or renderer).
void setLook(ObserverCollider* c, const char* material);
void setLook(const ObserverTouch& t, const char* material);
// The punch of a tapped button of level or car selection: the arrows and the back button have
// their own; every other button gets the screen's `other`.
engine::TweenArgs selectionPunch(std::string_view button, const engine::TweenArgs& other);
// The step a tap on `button` asks of a selection carousel showing entry `shown` of `total`: -1
// for "buttonprev", +1 for "buttonnext", and 0 for anything else, while the carousel is still
// moving, or past either end. Each screen moves its own entries its own way.
int carouselStep(std::string_view button, bool moving, int shown, int total);

}  // namespace scene
