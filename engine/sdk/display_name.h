// The rule for a player's display name on the scores server, kept here so the game checks a name
// as it is typed with the very rule the server applies: 3 to 16 letters, digits, spaces, _ or -,
// not starting or ending with a space. (Unique without regard to case: only the server can tell.)
#pragma once

#include <string>
#include <string_view>

namespace engine::sdk {

inline constexpr size_t kNameMin = 3, kNameMax = 16;

// What is wrong with `name` in a few plain words ("a name has 3 to 16 characters"); "" when it
// is a name the server takes.
std::string displayNameProblem(std::string_view name);
// Whether one character may be part of a name (what a text field lets through as it is typed).
bool displayNameCharacter(char c);

}  // namespace engine::sdk
