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

#include <cstring>
#endif

namespace engine {

void pinLoadedLibraries() {
#if HEADLONG_PIN_LIBRARIES
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // Only the GL driver proper (dri/*_dri.so, libgallium): pinning every library, LLVM's
            // with its thread-local storage among them, makes the leak checker's own thread
            // scan fail at exit. RTLD_NOLOAD: only what is loaded already; RTLD_NODELETE: never
            // unloaded after this.
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "/dri/") || std::strstr(name, "libgallium")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

}  // namespace engine
