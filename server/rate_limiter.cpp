#include "server/rate_limiter.h"

#include <cmath>

namespace scores {

int RateLimiter::take(const std::string& key) {
    if (rate_ <= 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(lock_);
    // A bucket that has filled up again is the same as no bucket: sweep those out now and then.
    const double refill = burst_ / rate_;
    if (buckets_.size() > 1024 && now - lastSweep_ > std::chrono::duration<double>(refill)) {
        for (auto it = buckets_.begin(); it != buckets_.end();)
            it = std::chrono::duration<double>(now - it->second.at).count() >= refill ? buckets_.erase(it) : std::next(it);
        lastSweep_ = now;
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate_);
        b.at = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / rate_)));
}

}  // namespace scores
