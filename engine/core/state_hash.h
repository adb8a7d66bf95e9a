// One number for the state of the simulation: the clock, the generator, every entity's name,
// activity and local transform in creation order (those kept across scenes left out), and the game's own state record. Two runs
// that part in any of these, by one bit, give different hashes; rendering is not in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

uint64_t stateHash(std::string_view sceneName);
// Lower-case hex, sixteen digits, as reports and replays show it.
std::string hashText(uint64_t h);

}  // namespace engine
