/*
 * Carries out requests and hands the answers back on the thread that calls poll(). In the desktop
 * transport send() queues a job, one worker performs the jobs in order, and poll() runs their
 * callbacks. The two queues, the count under way and the stop flag are shared under one mutex,
 * while the requests themselves are made outside it. Without the HTTP library only the offline
 * transport can be made.
 */
#include "engine/sdk/http_transport.h"

#include <vector>

#if HEADLONG_HAVE_HTTPLIB
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#endif

namespace engine::sdk {

namespace {
class OfflineTransport : public HttpTransport {
public:
    explicit OfflineTransport(std::string why) : why_(std::move(why)) {}
    void send(HttpRequest, std::function<void(HttpResponse)> done) override { due_.push_back(std::move(done)); }
    void poll() override {
        // Taken out first: a callback may send again, and that request is answered by the next
        // poll.
        auto due = std::move(due_);
        due_.clear();
        for (auto& d : due)
            if (d) d(HttpResponse{.error = why_});
    }
    void drain(double) override { poll(); }

private:
    std::string why_;
    std::vector<std::function<void(HttpResponse)>> due_;
};
}  // namespace

std::unique_ptr<HttpTransport> makeOfflineTransport(std::string why) { return std::make_unique<OfflineTransport>(std::move(why)); }

#if HEADLONG_HAVE_HTTPLIB
namespace {

// One worker thread makes the requests in order, so the server sees them as the game made them.
class DesktopTransport : public HttpTransport {
public:
    explicit DesktopTransport(const std::string& baseUrl) : client_(baseUrl) {
        client_.set_connection_timeout(3, 0);
        // A run is answered after the server drives it again: give it time.
        client_.set_read_timeout(30, 0);
        client_.set_write_timeout(10, 0);
        // Started last, when the client already has its timeouts.
        worker_ = std::thread([this] { work(); });
    }
    // The flag is set under the lock, so the worker cannot miss it between its test and its wait.
    // stop() then cuts off a request in flight, which could otherwise hold up the join until its
    // timeout. Jobs not yet handed back are dropped without a callback.
    ~DesktopTransport() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        client_.stop();
        worker_.join();
    }
    bool valid() const { return client_.is_valid(); }

    void send(HttpRequest request, std::function<void(HttpResponse)> done) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            todo_.push_back({std::move(request), std::move(done), {}});
            ++underWay_;
        }
        wake_.notify_all();
    }

    void poll() override {
        std::deque<Job> finished;
        {
            std::lock_guard<std::mutex> hold(lock_);
            finished.swap(finished_);
        }
        // The lock is released before the callbacks run, because one that calls send() would lock
        // the same mutex again and hang.
        for (auto& j : finished)
            if (j.done) j.done(std::move(j.response));
    }

    void drain(double seconds) override {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // The count covers jobs still queued as well as the one being made. When time runs
            // out, what has finished is handed back and the rest waits for a later poll.
            idle_.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return underWay_ == 0; });
        }
        poll();
    }

private:
    struct Job {
        HttpRequest request;
        std::function<void(HttpResponse)> done;
        HttpResponse response;
    };

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [this] { return stopping_ || !todo_.empty(); });
                if (stopping_) return;
                job = std::move(todo_.front());
                todo_.pop_front();
            }
            // Made without the lock, so send() and poll() do not wait for the network.
            job.response = perform(job.request);
            {
                std::lock_guard<std::mutex> hold(lock_);
                // Stored and counted off in one locked step, so drain() cannot see zero while an
                // answer is still missing from the queue.
                finished_.push_back(std::move(job));
                --underWay_;
            }
            idle_.notify_all();
        }
    }

    HttpResponse perform(const HttpRequest& r) {
        httplib::Headers headers;
        if (!r.token.empty()) headers.emplace("Authorization", "Bearer " + r.token);
        const std::string type = r.contentType.empty() ? "application/json" : r.contentType;
        httplib::Result res = r.method == "POST" ? client_.Post(r.path, headers, r.body, type)
                              : r.method == "PUT" ? client_.Put(r.path, headers, r.body, type)
                                                  : client_.Get(r.path, headers);
        HttpResponse out;
        // No response at all leaves the status at 0. A status such as 404 is still an answer and
        // goes on below.
        if (!res) {
            out.error = httplib::to_string(res.error());
            return out;
        }
        out.status = res->status;
        out.body = res->body;
        // atoi gives 0 for the date form of this header, the same as for no header.
        if (res->has_header("Retry-After")) out.retryAfter = std::atoi(res->get_header_value("Retry-After").c_str());
        return out;
    }

    httplib::Client client_;
    std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::deque<Job> todo_, finished_;
    int underWay_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<HttpTransport> makeDesktopHttpTransport(const std::string& baseUrl, std::string& error) {
    auto t = std::make_unique<DesktopTransport>(baseUrl);
    // Returning null destroys the transport, which also ends its waiting worker.
    if (!t->valid()) {
        error = "cannot reach " + baseUrl + ": expected an address like http://127.0.0.1:8787";
        return nullptr;
    }
    return t;
}
#else
std::unique_ptr<HttpTransport> makeDesktopHttpTransport(const std::string&, std::string& error) {
    error = "this build has no HTTP client";
    return nullptr;
}
#endif

}  // namespace engine::sdk
