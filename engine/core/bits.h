// A value's bits as another type of the same size: std::bit_cast where every toolchain we
// build with has it. The web build's standard library does not yet.
#pragma once

#include <cstring>
#include <type_traits>

namespace engine {

template <class To, class From>
To bitCast(const From& from) {
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(&to, &from, sizeof(To));
    return to;
}

}  // namespace engine
