/*
 * Starts an overlay's clip unless the game was silent or no sound player exists.
 */
#include "services/OverlaySounds.h"

#include "toolkit/anim/MicroSoundSystem.h"

bool OverlaySounds::play(const char* clip, float gameVolume) {
    if (gameVolume <= 0) return false;
    MicroSoundSystem* sounds = MicroSoundSystem::Instance();
    return sounds && sounds->Play(clip);
}
