// The scores server's HTTP API: players, runs, boards and replays, as JSON over HTTP/1.1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/storage.h"
#include "server/verifier.h"

namespace httplib {
class Server;
struct Request;
}

namespace scores {

struct ApiConfig {
    std::vector<std::string> corsOrigins;  // origins whose pages may call the API ("*": any)
    double addressRate = 50, addressBurst = 200;  // requests a second per address; 0 = no limit
    // Proxies in front (their addresses): a request from one of them is counted and logged under
    // the address its X-Forwarded-For gives; from anyone else the header is ignored.
    std::vector<std::string> trustedProxies;
    double runRate = 0.5, runBurst = 30;           // runs a second per player
    size_t maxReplayBytes = 64 * 1024;
    bool log = true;
};

// Puts the routes on `server`. `storage` and `verifier` outlive it.
void installApi(httplib::Server& server, Storage& storage, VerifierPool& verifier, const ApiConfig& config);

// The address a request comes from: the peer's, or, when the peer is a trusted proxy, the nearest
// address in X-Forwarded-For that is not one (an entry that is not an address ends the walk).
std::string clientAddress(const httplib::Request& req, const std::vector<std::string>& trustedProxies);

// True when `text` is an IPv4 or IPv6 address.
bool isAddress(const std::string& text);

}  // namespace scores
