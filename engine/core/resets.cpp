#include "engine/core/resets.h"

#include <array>
#include <cstddef>
#include <vector>

namespace engine::resets {
namespace {
// Filled while the program's statics are made, so reached through a function.
std::array<std::vector<void (*)()>, 4>& registry() {
    static std::array<std::vector<void (*)()>, 4> r;
    return r;
}
}  // namespace

Registration::Registration(Stage stage, void (*reset)()) { registry()[static_cast<std::size_t>(stage)].push_back(reset); }

void runAll() {
    for (const auto& stage : registry())
        for (void (*reset)() : stage) reset();
}

}  // namespace engine::resets
