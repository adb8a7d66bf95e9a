// Sanitizer builds only: keeps the GL driver loaded until exit. The leak checker runs after the
// window is gone; with the driver unloaded by then, it reports the driver's blocks with no library
// name. Kept mapped, the driver's blocks stay reachable from its own data, and any it does lose
// carry its name, which scripts/lsan.supp suppresses. A no-op in every other build.
#pragma once

namespace engine {
void pinLoadedLibraries();
}
