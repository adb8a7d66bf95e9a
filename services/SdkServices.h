// The game's ads and game services through the SDK stand-ins: AdsManager for ads, the
// game-services client for sign-in, the leaderboard and achievements.
#pragma once

namespace sdk_services {
// Installs the implementation behind CommonFunctions' ad and game-service calls.
void install();
}
