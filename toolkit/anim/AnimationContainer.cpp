#include "toolkit/anim/AnimationContainer.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/resets.h"
#include "toolkit/anim/Animation2D.h"

namespace {
using List = std::vector<engine::Ref<Animation2D>>;
bool holds(const List& l, const engine::Ref<Animation2D>& a) { return std::find(l.begin(), l.end(), a) != l.end(); }
void erase(List& l, const engine::Ref<Animation2D>& a) {
    if (auto it = std::find(l.begin(), l.end(), a); it != l.end()) l.erase(it);
}
}  // namespace

AnimationContainer::AnimationContainer() {
    // Room for every sprite a screen plays, so registering during play does not allocate.
    animationList.reserve(256);
    toBeRemoved.reserve(64);
}

AnimationContainer* AnimationContainer::Instance() {
    if (AnimationContainer* c = instance.get()) return c;
    // This game has no authoring editor, so the search runs only while there is no live container.
    instance = engine::Engine::get().findObjectOfType<AnimationContainer>();
    if (!instance) instance = engine::Engine::get().create("AnimationContainer")->addComponent<AnimationContainer>();
    return instance.get();
}

void AnimationContainer::AddAnimation2D(Animation2D* ann) {
    const engine::Ref<Animation2D> a = ann;
    if (loopIndex >= 0) erase(toBeRemoved, a);
    if (!holds(animationList, a)) animationList.push_back(a);
}

void AnimationContainer::RemoveAnimation2D(Animation2D* ann) {
    const engine::Ref<Animation2D> a = ann;
    if (loopIndex < 0) {
        erase(animationList, a);
    } else if (!holds(toBeRemoved, a)) {
        toBeRemoved.push_back(a);
    }
}

void AnimationContainer::update() {
    if (animationList.empty()) return;
    // The length is read again before every entry: sprites started by callbacks join this pass.
    for (loopIndex = 0; loopIndex < static_cast<int32_t>(animationList.size()); ++loopIndex)
        if (Animation2D* a = animationList[static_cast<size_t>(loopIndex)].get()) a->Tick();
    loopIndex = -1;
    if (!toBeRemoved.empty()) {
        for (const auto& a : toBeRemoved) erase(animationList, a);
        toBeRemoved.clear();
    }
}

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Game, [] { AnimationContainer::resetStatics(); }};
}
