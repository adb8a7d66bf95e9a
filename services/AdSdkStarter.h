// Starts the second ad SDK once, before its first frame, through the bridge to Android
// classes. On a platform without them the failure is logged and the game goes on.
#pragma once

#include "engine/core/component.h"

class AdSdkStarter : public engine::Component {
public:
    void start() override;
};
