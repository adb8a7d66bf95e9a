/*
 * Carries HTTP requests through the page's fetch and hands the answers back on the game's own
 * calls. Sending starts a fetch under a fresh id and parks the callback under the same id. The
 * answer lands in a table on the page, and nothing reaches the game until a poll finds it there,
 * so callbacks run only inside poll or drain.
 */
#if defined(__EMSCRIPTEN__)
#include "engine/platform/web/web_fetch.h"

#include <emscripten.h>

#include <map>
#include <vector>

namespace engine {
namespace {

// The page keeps each answer until the game takes it; a request gets 30 s.
EM_JS(void, pageFetchStart, (int id, const char* url, const char* method, const char* token, const char* type,
                             const char* body, int size), {
    var all = Module.headlongFetches || (Module.headlongFetches = {});
    var headers = {};
    var t = UTF8ToString(token);
    if (t) headers["Authorization"] = "Bearer " + t;
    var ct = UTF8ToString(type);
    if (ct) headers["Content-Type"] = ct;
    var stop = new AbortController();
    var init = {method: UTF8ToString(method), headers: headers, mode: "cors", signal: stop.signal};
    if (size > 0) init.body = HEAPU8.slice(body, body + size);
    var timer = setTimeout(function() { stop.abort(); }, 30000);
    all[id] = null;
    fetch(UTF8ToString(url), init)
        .then(function(r) {
            // The timer is cleared only once the body is in, so the 30 s cover the download too.
            return r.arrayBuffer().then(function(b) {
                clearTimeout(timer);
                // A Retry-After of "120" gives 120; a date parses to NaN and becomes 0.
                all[id] = {status: r.status, body: new Uint8Array(b), retry: parseInt(r.headers.get("Retry-After") || "0", 10) || 0};
            });
        })
        .catch(function(e) {
            clearTimeout(timer);
            // Status 0 marks a request that got no answer; poll then files this text as the error.
            all[id] = {status: 0, body: new TextEncoder().encode(String(e)), retry: 0};
        });
});
// The answer's size, or -1 while it has not come.
EM_JS(int, pageFetchSize, (int id), {
    var r = Module.headlongFetches && Module.headlongFetches[id];
    return r ? r.body.length : -1;
});
// Call only after pageFetchSize gave 0 or more, with room for that many bytes at `out`; the entry
// is deleted, so each answer can be taken once.
EM_JS(int, pageFetchTake, (int id, char* out, int* retry), {
    var r = Module.headlongFetches[id];
    HEAPU8.set(r.body, out);
    HEAP32[retry >> 2] = r.retry;
    delete Module.headlongFetches[id];
    return r.status;
});

class WebFetchTransport : public sdk::HttpTransport {
public:
    explicit WebFetchTransport(std::string baseUrl) : base_(std::move(baseUrl)) {
        while (!base_.empty() && base_.back() == '/') base_.pop_back();
    }
    void send(sdk::HttpRequest r, std::function<void(sdk::HttpResponse)> done) override {
        const int id = next_++;
        // The page copies the strings and the body before this returns, so the temporaries may die
        // here.
        pageFetchStart(id, (base_ + r.path).c_str(), r.method.c_str(), r.token.c_str(), r.contentType.c_str(), r.body.data(),
                       static_cast<int>(r.body.size()));
        waiting_[id] = std::move(done);
    }
    void poll() override {
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            const int size = pageFetchSize(it->first);
            if (size < 0) {
                ++it;
                continue;
            }
            // The spare byte keeps the buffer real when the body is empty.
            std::vector<char> body(static_cast<size_t>(size) + 1);
            int retry = 0;
            sdk::HttpResponse res;
            res.status = pageFetchTake(it->first, body.data(), &retry);
            res.retryAfter = retry;
            (res.status == 0 ? res.error : res.body).assign(body.data(), static_cast<size_t>(size));
            // The entry goes before the callback runs, so a callback may send again: inserting
            // into a map leaves `it` valid.
            auto done = std::move(it->second);
            it = waiting_.erase(it);
            if (done) done(std::move(res));
        }
    }
    // The page cannot wait: what has come is handed back, the rest is answered on a later visit.
    void drain(double) override { poll(); }

private:
    std::string base_;
    int next_ = 1;
    std::map<int, std::function<void(sdk::HttpResponse)>> waiting_;
};

}  // namespace

std::unique_ptr<sdk::HttpTransport> createWebFetchTransport(const std::string& baseUrl) {
    return std::make_unique<WebFetchTransport>(baseUrl);
}

}  // namespace engine
#endif
