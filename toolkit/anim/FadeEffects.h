// A black overlay over the whole screen whose opacity runs toward clear or black in the GUI
// pass, announcing through EffectFinished (with the component as argument) when it gets there.
// It draws nothing and costs nothing while disabled; it does not block touches or buttons.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "toolkit/input/EventDispatcher.h"

class FadeEffects : public engine::Component {
public:
    // The cached fade, or the one found in the loaded scene; null (logged) when there is none.
    static FadeEffects* Instance();
    static void resetStatics();

    EventDispatcher EffectFinished;
    float Alpha = 0;     // 0 clear .. 1 black
    float FadeDir = -1;  // +1 darkens, -1 clears
    float FadeSpeed = 1; // opacity per second; set by the scene
    engine::TexturePtr FadeOutTexture;  // stretched over the screen, tinted black; made if unset

    // Clears at once: the next GUI pass draws nothing and finishes.
    void FadeIn();
    // Darkens from half opacity to black in 0.5 / FadeSpeed seconds, then finishes.
    void FadeOut();
    void OnEffectFinished();

    void start() override;
    void onGUI() override;

private:
    static inline engine::Ref<FadeEffects> instance;
};
