// Sanitizer builds only: keeps every library loaded so far (the GL driver above all) loaded
// until exit. The leak checker runs after the window is gone; with the driver still mapped it
// can name the library a leak comes from, and scripts/lsan.supp suppresses the driver's own by
// name. A no-op in every other build.
#pragma once

namespace engine {
void pinLoadedLibraries();
}
