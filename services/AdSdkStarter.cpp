/*
 * Passes the current Android activity to a wrapper object and asks it to initialise; a BridgeError
 * on the way ends as a logged warning.
 */
#include "services/AdSdkStarter.h"

#include "engine/core/log.h"
#include "engine/sdk/android_bridge.h"

void AdSdkStarter::start() {
    using namespace engine::sdk;
    try {
        AndroidJavaClass player("com.headlong.game.GameActivity");
        AndroidJavaObject activity = player.getStatic("currentActivity");
        AndroidJavaObject wrapper("com.headlong.ads.SecondAdSdk", activity);
        try {
            wrapper.call("initSDK");
        } catch (...) {
            wrapper.dispose();  // released also when the call fails
            // Rethrown so that the outer handler can log it.
            throw;
        }
        wrapper.dispose();
    } catch (const BridgeError& e) {
        engine::log::warning(std::string("second ad SDK: ") + e.what());
    }
}
