// Requests to the scores server, made off the game's thread: a request is started at once and
// its answer handed back later, on the game's thread, from poll(). Desktop builds make them with
// an HTTP client library on a thread of their own; the web build through the browser's fetch.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine::sdk {

struct HttpRequest {
    std::string method = "GET";  // GET, POST or PUT
    std::string path;            // from the server's root, with the query
    std::string body;
    std::string contentType;
    std::string token;  // sent as Authorization: Bearer TOKEN when not empty
};

struct HttpResponse {
    int status = 0;       // 0: no answer (no network, refused, timed out)
    std::string body;
    int retryAfter = 0;   // seconds, from Retry-After; 0 when absent
    std::string error;    // why there was no answer
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Starts the request; `done` is called from a later poll().
    virtual void send(HttpRequest request, std::function<void(HttpResponse)> done) = 0;
    // Hands back the answers that have come in.
    virtual void poll() = 0;
    // Waits at most `seconds` for the requests under way, then hands back what came in.
    virtual void drain(double seconds) = 0;
};

// The desktop client for `baseUrl` ("http://host:port"); null, with why, when this build has
// no HTTP client or the address is not one it can reach.
std::unique_ptr<HttpTransport> makeDesktopHttpTransport(const std::string& baseUrl, std::string& error);
// One that never reaches anything: every request is answered "no answer" with `why`.
std::unique_ptr<HttpTransport> makeOfflineTransport(std::string why);

}  // namespace engine::sdk
