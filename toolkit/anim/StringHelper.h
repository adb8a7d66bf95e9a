// Two small text operations of the sprite toolkit. Texts are byte strings; positions count bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class StringHelper {
public:
    // True when the text is absent or empty.
    static bool IsNullOrEmpty(std::optional<std::string_view> value);
    // The first `index` characters of `value` (all of it when it is shorter, none below 0).
    static std::string Remove(std::string_view value, int index);
};
