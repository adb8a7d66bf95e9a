// The immediate-mode GUI: onGUI code calls these each frame and they append to a draw list,
// in pixels with the origin at the top left and y down. A button returns true on the frame
// a press that began inside it is released inside it. Time and input come in; no clock is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/material.h"

namespace engine {

enum class GuiAlign { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

struct GuiStyle {
    std::string name;
    Color background{0, 0, 0, 0};   // box fill (alpha 0: none)
    TexturePtr backgroundTexture;   // drawn stretched over the box, tinted by `background` when set
    Color border{0, 0, 0, 0};
    float borderWidth = 0;
    float radius = 0;               // rounded corners, pixels
    Color textColor{1, 1, 1, 1};
    float fontSize = 16;            // pixels
    bool bold = true;
    GuiAlign alignment = GuiAlign::MiddleCenter;
    Color outlineColor{0, 0, 0, 0};  // text outline (alpha 0: none)
    float padding = 0;
    Color hoverBackground{0, 0, 0, 0};
};

struct GuiCommand {
    enum class Kind { Box, Label, Texture } kind = Kind::Box;
    Rect rect;           // absolute pixels, y down
    Rect clip;           // group clip rectangle
    Color color;         // tint (GUI.color times style colour)
    const GuiStyle* style = nullptr;
    std::string text;
    TexturePtr texture;
    Rect uv{0, 0, 1, 1};
    int depth = 0;       // lower depth is drawn on top
    int order = 0;       // submission order
};

namespace gui {

// Frame plumbing (the GUI system calls these).
void beginFrame();
void endFrame();
// Commands sorted for drawing: higher depth first, then submission order.
const std::vector<const GuiCommand*>& drawList();
size_t commandCount();

// The GUI's view of the pointer this frame: position in GUI pixels (y down), pressed state.
void setPointer(Vec2 pos, bool down, bool pressedThisFrame, bool releasedThisFrame);

// State that applies to the calls that follow.
void setColor(Color c);
Color color();
void setDepth(int d);
int depth();

// Puts the colour and depth back as they were when it goes out of scope, however the drawing in
// between ends: whoever draws next in the pass gets the state they left.
class ScopedState {
public:
    ScopedState() : color_(color()), depth_(depth()) {}
    ~ScopedState() {
        setColor(color_);
        setDepth(depth_);
    }
    ScopedState(const ScopedState&) = delete;
    ScopedState& operator=(const ScopedState&) = delete;

private:
    Color color_;
    int depth_;
};

void beginGroup(Rect r);
void endGroup();

void box(Rect r, const GuiStyle* style = nullptr);
void box(Rect r, std::string_view text, const GuiStyle* style);
void label(Rect r, std::string_view text, const GuiStyle* style = nullptr);
bool button(Rect r, std::string_view text, const GuiStyle* style = nullptr);
void drawTexture(Rect r, const TexturePtr& tex, Rect uv = {0, 0, 1, 1});

void reset();

}  // namespace gui
}  // namespace engine

#include "engine/core/engine.h"

namespace engine {
// Starts each frame's GUI pass and hands the pointer (mouse or first touch) to the buttons.
class GuiSystem : public System {
public:
    void beforeGUI() override;
    void afterGUI() override;
};
}  // namespace engine
