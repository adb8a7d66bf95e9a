#include "engine/platform/sdl/library_pin.h"

#if defined(__SANITIZE_ADDRESS__)
#define HEADLONG_PIN_LIBRARIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEADLONG_PIN_LIBRARIES 1
#endif
#endif

#if HEADLONG_PIN_LIBRARIES
#include <dlfcn.h>
#include <link.h>
#endif

namespace engine {

void pinLoadedLibraries() {
#if HEADLONG_PIN_LIBRARIES
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD: only what is loaded already; RTLD_NODELETE: never unloaded after this.
            if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

}  // namespace engine
