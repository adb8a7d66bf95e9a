// Token buckets by key (an address, a player): `rate` requests a second on average, `burst` at
// once. Idle buckets are forgotten, so memory stays bounded however many keys pass.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scores {

class RateLimiter {
public:
    RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}
    // 0 when the request may go ahead, else the whole seconds until it may.
    int take(const std::string& key);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    double rate_, burst_;
    std::mutex lock_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point lastSweep_{};
};

}  // namespace scores
