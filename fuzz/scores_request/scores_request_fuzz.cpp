// Requests to the scores server from any bytes, through a real server on loopback: the first
// byte picks what is sent (a raw request, a name body, a run body, a board query), the rest is
// its body or its text. Every answer is HTTP with a JSON body, and nothing is a 500: a request
// the server cannot take is refused with a 4xx and a reason.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "server/api.h"
#include "server/crypto.h"
#include "server/storage.h"
#include "server/verifier.h"

namespace fs = std::filesystem;

namespace {

struct Rig {
    Rig() {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / ("headlong-fuzz-scores-" + std::to_string(getpid()));
        fs::create_directories(dir);
        storage = scores::openStorage((dir / "scores.db").string());
        scores::VerifierConfig v;
        v.runner = "/bin/false";
        v.workers = 1;
        v.queue = 0;  // runs stop at the queue: what reaches it has passed every check on the body
        v.tempDir = (dir / "verify").string();
        pool = std::make_unique<scores::VerifierPool>(v);
        scores::ApiConfig api;
        api.addressRate = 0;
        api.trustedProxies = {"127.0.0.1"};  // so raw requests reach the X-Forwarded-For reading
        api.runRate = 0;
        api.log = false;
        api.corsOrigins = {"https://localhost:8443"};
        scores::installApi(server, *storage, *pool, api);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        id = "00000000000000aa";
        token = id + ".fuzz";
        storage->createPlayer(id, scores::sha256Hex(token));
    }
    ~Rig() {
        server.stop();
        thread.join();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Sends `request` as it is and reads the answer to its end.
    std::string exchange(const std::string& request) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int s = -1;
        // Thousands of connections a second can run the loopback out of ports for a moment: wait
        // for one rather than take that for the server's fault.
        for (int tries = 0; s < 0; ++tries) {
            s = socket(AF_INET, SOCK_STREAM, 0);
            if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
            const int why = errno;
            if (s >= 0) close(s);
            s = -1;
            if (tries == 2000) {
                std::fprintf(stderr, "cannot reach the server on loopback: %s\n", std::strerror(why));
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (size_t sent = 0; sent < request.size();) {
            ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        shutdown(s, SHUT_WR);
        std::string answer;
        char buf[4096];
        for (ssize_t n; (n = recv(s, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
        close(s);
        return answer;
    }
    fs::path dir;
    std::unique_ptr<scores::Storage> storage;
    std::unique_ptr<scores::VerifierPool> pool;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string id, token;
};

std::string withBody(const std::string& head, const std::string& type, const std::string& body, const std::string& token) {
    return head + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string request;
    switch (data[0] % 4) {
        case 0: request = rest; break;
        case 1: request = withBody("PUT /v1/players/" + rig.id + "/name", "application/json", rest, rig.token); break;
        case 2: request = withBody("POST /v1/runs", "application/octet-stream", rest, rig.token); break;
        default: {
            std::string query;
            for (char c : rest)
                if (c > ' ' && c < 0x7f && c != '#') query.push_back(c);
            request = "GET /v1/boards/" + query + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        }
    }
    const std::string answer = rig.exchange(request);
    if (answer.empty()) return 0;  // a request so broken the server closed the connection
    if (answer.rfind("HTTP/1.1 ", 0) != 0) std::abort();
    const int status = std::atoi(answer.c_str() + 9);
    if (status >= 500 && status != 503) std::abort();
    const size_t bodyAt = answer.find("\r\n\r\n");
    const std::string body = bodyAt == std::string::npos ? "" : answer.substr(bodyAt + 4);
    // An answer cut short by a reset (the server closed with part of a request unread) says nothing.
    const size_t length = answer.find("Content-Length: ");
    if (length != std::string::npos && std::strtoul(answer.c_str() + length + 16, nullptr, 10) != body.size()) return 0;
    if (status >= 400 && status != 503) {
        auto j = nlohmann::json::parse(body, nullptr, false);
        if (!j.is_object() || !j.contains("error")) {  // every refusal has its reason
            std::fprintf(stderr, "a refusal without a reason:\n%s\n", answer.c_str());
            std::abort();
        }
    }
    return 0;
}
