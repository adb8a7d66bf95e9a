// Messages by name: the value a delayed call, a tween completion or sendMessage carries.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Entity;

using MessageArg = std::variant<std::monostate, bool, int, float, std::string, Vec3, Ref<Entity>>;
using MessageHandler = std::function<void(const MessageArg&)>;

}  // namespace engine
