/*
 * Checks length, then characters, then outer spaces, and reports only the first rule that fails.
 */
#include "engine/sdk/display_name.h"

namespace engine::sdk {

bool displayNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '-';
}

std::string displayNameProblem(std::string_view name) {
    if (name.size() < kNameMin || name.size() > kNameMax) return "a name has 3 to 16 characters";
    for (char c : name)
        if (!displayNameCharacter(c)) return "a name holds only letters, digits, spaces, _ and -";
    // The length check above leaves at least three characters, so front() and back() exist.
    if (name.front() == ' ' || name.back() == ' ') return "a name does not start or end with a space";
    return {};
}

}  // namespace engine::sdk
