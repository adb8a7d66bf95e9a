// What is drawn: mesh renderers, 3D text labels, lights and the per-scene look (sky, fog).
// These are data; a backend (headless counter or GL) reads them each frame.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    MeshRenderer(MeshPtr m, MaterialPtr mat) : mesh(std::move(m)), material_(std::move(mat)) {}

    MeshPtr mesh;
    bool isStatic = false;   // never moves after its first frame: the backend may merge it
    bool castShadows = false;

    const MaterialPtr& sharedMaterial() const { return material_; }
    void setSharedMaterial(MaterialPtr m) { material_ = std::move(m); }
    // This renderer's own material, copied from the shared one on first use.
    Material& material();
    // Sets the material made under a resource path (traced as "material").
    bool setMaterial(const std::string& path);
    Color color() const { return material_ ? material_->color : Color{}; }
    void setColor(Color c);  // traced as "color"
    void setAlpha(float a);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    static const std::vector<MeshRenderer*>& all();
    static void resetRegistry();

private:
    MaterialPtr material_;
    bool ownMaterial_ = false;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
enum class TextAlignment { Left, Center, Right };

// A text label in the world from the font atlas, readable from a camera looking along its +z.
class TextLabel : public Component {
public:
    const std::string& text() const { return text_; }
    void setText(std::string t);  // traced as "text" when it changes
    Color color() const { return color_; }
    void setColor(Color c);
    // A fade's step: not traced (the fade's own record says where it goes).
    void setAlpha(float a) { color_.a = a; }
    float characterSize = 1;  // world units per em at scale 1
    float fontSize = 64;      // atlas pixel size hint
    float lineSpacing = 1;
    TextAnchor anchor = TextAnchor::MiddleCenter;
    TextAlignment alignment = TextAlignment::Center;
    bool bold = true;
    Color outlineColor{0, 0, 0, 0.85f};
    float outline = 0;  // outline width in ems (0 = none)
    // The widest the text may be, outline included, in world units at scale 1: a longer text is
    // drawn smaller to fit. 0 = no limit.
    float maxWidth = 0;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    static const std::vector<TextLabel*>& all();
    static void resetRegistry();

private:
    std::string text_;
    Color color_{1, 1, 1, 1};
};

class Light : public Component {
public:
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;  // the game changes this for lightning
    void onEnable() override;
    void onDisable() override;
    static Light* mainLight();
    static void resetRegistry();
};

// The per-scene look a scene file would hold.
struct RenderSettings {
    static inline Color skyColor{0.45f, 0.65f, 0.9f, 1};
    static inline Color horizonColor{0.8f, 0.85f, 0.9f, 1};
    static inline Color ambientLight{0.45f, 0.45f, 0.5f, 1};
    static inline bool fog = false;
    static inline Color fogColor{0.7f, 0.8f, 0.9f, 1};
    static inline float fogStart = 100;
    static inline float fogEnd = 500;
    static void reset();
};

}  // namespace engine
