/*
 * Reports network reachability by scanning the system's interfaces, passes a quit request on as an
 * input flag, and registers the reset of the shared settings.
 */
#include "engine/platform/application.h"

#include <ifaddrs.h>
#include <net/if.h>

#include "engine/core/resets.h"
#include "engine/input/input.h"

namespace engine {

void Application::quit() { Input::state().quit = true; }

NetworkReachability Application::internetReachability() {
    // Zero is a pinned answer too (NotReachable), so only negative values reach the system query.
    if (reachabilityOverride >= 0) return static_cast<NetworkReachability>(reachabilityOverride);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool up = false;
    for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
        // Loopback is normally up even offline, so counting it would hide a lost network.
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        if (!(i->ifa_flags & IFF_RUNNING)) continue;
        up = true;
    }
    // The loop walks with its own pointer, so list still heads the whole allocation.
    freeifaddrs(list);
    return up ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

}  // namespace engine

namespace {
const engine::resets::Registration registered{engine::resets::Stage::Systems, [] { engine::Application::reset(); }};
}
