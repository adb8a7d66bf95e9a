/*
 * Tests and shortens strings without changing the input.
 */
#include "toolkit/anim/StringHelper.h"

#include <algorithm>

bool StringHelper::IsNullOrEmpty(std::optional<std::string_view> value) { return !value || value->empty(); }

std::string StringHelper::Remove(std::string_view value, int index) {
    // Clamping precedes the cast, because -1 would become a huge size_t.
    const size_t keep = static_cast<size_t>(std::max(index, 0));
    return std::string(value.substr(0, std::min(keep, value.size())));
}
