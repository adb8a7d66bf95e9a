// The scores server's HTTP API: players, runs, boards and replays, as JSON over HTTP/1.1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/storage.h"
#include "server/verifier.h"

namespace httplib {
class Server;
}

namespace scores {

struct ApiConfig {
    std::vector<std::string> corsOrigins;  // origins whose pages may call the API ("*": any)
    double addressRate = 50, addressBurst = 200;  // requests a second per address; 0 = no limit
    double runRate = 0.5, runBurst = 30;           // runs a second per player
    size_t maxReplayBytes = 64 * 1024;
    bool log = true;
};

// Puts the routes on `server`. `storage` and `verifier` outlive it.
void installApi(httplib::Server& server, Storage& storage, VerifierPool& verifier, const ApiConfig& config);

}  // namespace scores
