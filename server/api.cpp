/*
 * Serves players, runs and score boards over HTTP, in JSON except for replay files. A request
 * first meets the pre-routing handler, which starts its clock, sets the CORS headers and applies
 * the address limit. Its route then works on Storage, and a new run must also pass the
 * VerifierPool before it is stored. The handlers share one State, which only refers to the storage
 * and the pool, so both must outlive the server's use of them. Helpers such as signedIn() write
 * the refusal themselves, and the caller then just returns. Exceptions from routes become JSON
 * answers at the end.
 */
#include "server/api.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/sdk/display_name.h"
#include "game/data/CommonFunctions.h"
#include "server/crypto.h"
#include "server/rate_limiter.h"

namespace scores {
namespace {

using json = nlohmann::json;

void reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// Returns void like the handlers, which is what lets them write "return refuse(...)" as their way
// out.
void refuse(httplib::Response& res, int status, const std::string& why) { reply(res, status, {{"error", why}}); }

// A whole number from `text` within [lo, hi], or nothing.
std::optional<int64_t> wholeNumber(const std::string& text, int64_t lo, int64_t hi) {
    int64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end pointer must reach the end of the text, so "10x" is refused although 10 was read.
    // Empty text, a leading space or plus sign, and a number too large for 64 bits fail as well.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

// Accepts lowercase digits only, as the route patterns do, so an id has a single spelling.
bool isHex(const std::string& s, size_t n) {
    if (s.size() != n) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

json entryJson(const BoardEntry& e, bool level) {
    json j{{"rank", e.rank}, {"player", e.player}, {"name", e.name}, {"score", e.score}};
    if (level) j["run"] = e.run;
    return j;
}

// Shared by all requests. The configuration is copied, while storage and verifier are references
// owned by the caller.
struct State {
    State(Storage& storage, VerifierPool& verifier, const ApiConfig& config)
        : storage(storage), verifier(verifier), config(config), byAddress(config.addressRate, config.addressBurst),
          byPlayer(config.runRate, config.runBurst) {}
    Storage& storage;
    VerifierPool& verifier;
    ApiConfig config;
    RateLimiter byAddress, byPlayer;
};

// The player a request's bearer token belongs to, or nothing (the answer has been written).
std::optional<Player> signedIn(State& s, const httplib::Request& req, httplib::Response& res) {
    const std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // header begins with the prefix.
    if (auth.rfind(prefix, 0) != 0) {
        refuse(res, 401, "sign in: send the player's token as Authorization: Bearer TOKEN");
        return std::nullopt;
    }
    const std::string token = auth.substr(prefix.size());
    // A token is "ID.SECRET"; the player is found by its id and the token checked against the
    // kept hash in constant time.
    const size_t dot = token.find('.');
    std::optional<Player> p;
    // The id's form is checked before the lookup, so a malformed token never reaches the database.
    if (dot != std::string::npos && isHex(token.substr(0, dot), 16)) p = s.storage.player(token.substr(0, dot));
    // The hash covers the whole token, id and dot included, just as it was stored when the player
    // was created. A missing player is tested first, because p is read right after.
    if (!p || !constantTimeEqual(sha256Hex(token), p->tokenHash)) {
        refuse(res, 401, "the token is not one this server gave");
        return std::nullopt;
    }
    // Taken only once the token has matched, so requests with a wrong token do not use up a
    // player's allowance. Renaming draws on the same allowance as sending a run.
    if (int wait = s.byPlayer.take(p->id); wait > 0) {
        res.set_header("Retry-After", std::to_string(wait));
        refuse(res, 429, "too many runs from this player; try again in " + std::to_string(wait) + " s");
        return std::nullopt;
    }
    return p;
}

// Level 0 means the total board, and any other number that level's own board. With "around" the
// list is centred on one player, whose entry is also given separately; otherwise it starts from
// the top.
void board(State& s, const httplib::Request& req, httplib::Response& res, int level) {
    int64_t limit = 10;
    if (req.has_param("limit")) {
        auto l = wholeNumber(req.get_param_value("limit"), 1, 100);
        if (!l) return refuse(res, 400, "limit: expected a whole number from 1 to 100");
        limit = *l;
    }
    json out{{"board", level == 0 ? "total" : "level"}};
    if (level) out["level"] = level;
    std::vector<BoardEntry> entries;
    if (req.has_param("around")) {
        const std::string who = req.get_param_value("around");
        if (!isHex(who, 16)) return refuse(res, 400, "around: expected a player id");
        // Looked up before the list, so that a player without a score gets a 404 rather than a
        // list without them.
        auto me = s.storage.entry(level, who);
        if (!me) return refuse(res, 404, "that player has no score on this board");
        out["player"] = entryJson(*me, level != 0);
        entries = s.storage.around(level, who, static_cast<int>(limit));
    } else {
        entries = s.storage.top(level, static_cast<int>(limit));
    }
    // Set explicitly so that a board without scores answers with an empty array rather than
    // leaving the key out.
    out["entries"] = json::array();
    for (const auto& e : entries) out["entries"].push_back(entryJson(e, level != 0));
    reply(res, 200, out);
}

std::string utcNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The _r form fills the caller's own struct, so requests on several threads do not share a
    // buffer.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Set in the pre-routing handler and read by the logger. One value per thread is enough, as
// httplib takes a request through both on the same thread.
thread_local std::chrono::steady_clock::time_point tRequestStart;

}  // namespace

bool isAddress(const std::string& text) {
    // Sixteen bytes hold an IPv6 address, the larger of the two forms.
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

// Finds the address the per-address limit and the log use. With proxies P and Q trusted, a
// connection from P and the header "X, C, Q", the walk from the end passes Q and stops at C; X is
// never considered.
std::string clientAddress(const httplib::Request& req, const std::vector<std::string>& trustedProxies) {
    auto trusted = [&](const std::string& a) {
        return std::find(trustedProxies.begin(), trustedProxies.end(), a) != trustedProxies.end();
    };
    std::string address = req.remote_addr;
    // The header counts only when the connection itself comes from a listed proxy.
    if (!trusted(address)) return address;
    // Each proxy appends the address it was reached from, so the list is read from its end; the
    // header may come as several lines, in order.
    std::vector<std::string> hops;
    for (auto [at, end] = req.headers.equal_range("X-Forwarded-For"); at != end; ++at) {
        const std::string& line = at->second;
        // The "<=" lets an empty line or a trailing comma yield an empty hop, which later ends the
        // walk instead of being passed over.
        for (size_t from = 0; from <= line.size();) {
            size_t comma = line.find(',', from);
            if (comma == std::string::npos) comma = line.size();
            std::string hop = line.substr(from, comma - from);
            // For a hop of blanks alone the search returns npos, so this erases everything, and
            // the next line then works on an empty string.
            hop.erase(0, hop.find_first_not_of(" \t"));
            hop.erase(hop.find_last_not_of(" \t") + 1);
            hops.push_back(hop);
            from = comma + 1;
        }
    }
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        // Anything that is not an address ends the walk, and the last good address stands.
        if (!isAddress(*hop)) break;
        address = *hop;
        if (!trusted(address)) break;
    }
    return address;
}

void installApi(httplib::Server& server, Storage& storage, VerifierPool& verifier, const ApiConfig& config) {
    // Each handler that needs the state copies this pointer, so it lives as long as the server
    // keeps them.
    auto s = std::make_shared<State>(storage, verifier, config);

    // The margin lets a body slightly over the limit reach the runs route, whose own 413 names the
    // allowed size.
    server.set_payload_max_length(config.maxReplayBytes + 1024);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_max_count(1000);

    // Before any route: the time, CORS, and the per-address limit.
    server.set_pre_routing_handler([s](const httplib::Request& req, httplib::Response& res) {
        tRequestStart = std::chrono::steady_clock::now();
        const std::string origin = req.get_header_value("Origin");
        if (!origin.empty()) {
            for (const auto& o : s->config.corsOrigins) {
                if (o == "*" || o == origin) {
                    // The caller's own origin is sent back even when the list holds "*". The
                    // answer therefore depends on the request, and Vary tells caches so.
                    res.set_header("Access-Control-Allow-Origin", origin);
                    res.set_header("Vary", "Origin");
                    // Without this a page's script could not read Retry-After from an answer of
                    // another origin.
                    res.set_header("Access-Control-Expose-Headers", "Retry-After");
                    break;
                }
            }
        }
        // Preflight requests are answered ahead of the limiter, so they cost the address nothing.
        if (req.method == "OPTIONS") {
            res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
            res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
            res.set_header("Access-Control-Max-Age", "600");
            res.status = 204;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (int wait = s->byAddress.take(clientAddress(req, s->config.trustedProxies)); wait > 0) {
            res.set_header("Retry-After", std::to_string(wait));
            refuse(res, 429, "too many requests from this address; try again in " + std::to_string(wait) + " s");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get("/v1/health", [](const httplib::Request&, httplib::Response& res) { reply(res, 200, {{"ok", true}}); });

    server.Post("/v1/players", [s](const httplib::Request&, httplib::Response& res) {
        // The id must come out as the 16 lowercase hex digits that signedIn() and the route
        // patterns expect. The token itself appears only in this reply, as storage receives just
        // its hash.
        const std::string id = randomHex(8);
        const std::string token = id + "." + randomHex(32);
        s->storage.createPlayer(id, sha256Hex(token));
        reply(res, 201, {{"id", id}, {"token", token}});
    });

    server.Get(R"(/v1/players/([0-9a-f]{16}))", [s](const httplib::Request& req, httplib::Response& res) {
        auto p = s->storage.player(req.matches[1]);
        if (!p) return refuse(res, 404, "no such player");
        reply(res, 200, {{"id", p->id}, {"name", p->name}});
    });

    server.Put(R"(/v1/players/([0-9a-f]{16})/name)", [s](const httplib::Request& req, httplib::Response& res) {
        auto p = signedIn(*s, req, res);
        if (!p) return;
        if (p->id != req.matches[1]) return refuse(res, 403, "a player can name only themself");
        // With exceptions turned off, bad JSON gives a discarded value, which is not an object and
        // so gets the 400 below.
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string())
            return refuse(res, 400, "expected a JSON body {\"name\": \"...\"}");
        const std::string name = body["name"].get<std::string>();
        if (std::string why = engine::sdk::displayNameProblem(name); !why.empty()) return refuse(res, 400, why);
        switch (s->storage.setName(p->id, name)) {
            case SetNameResult::Ok: return reply(res, 200, {{"id", p->id}, {"name", name}});
            case SetNameResult::Taken: return refuse(res, 409, "that name is taken");
            case SetNameResult::NoPlayer: return refuse(res, 404, "no such player");
        }
    });

    server.Post("/v1/runs", [s](const httplib::Request& req, httplib::Response& res) {
        auto p = signedIn(*s, req, res);
        if (!p) return;
        if (req.get_header_value("Content-Type") != "application/octet-stream")
            return refuse(res, 415, "send the replay file as application/octet-stream");
        if (req.body.empty()) return refuse(res, 400, "the body is empty: send the replay file");
        if (req.body.size() > s->config.maxReplayBytes)
            return refuse(res, 413, "a replay file is at most " + std::to_string(s->config.maxReplayBytes / 1024) + " KB");
        // The run's id is the hash of its bytes, so the same file has the same id whoever sends
        // it.
        const std::string id = sha256Hex(req.body);
        // A run already kept is answered at once, without driving it again.
        if (s->storage.replay(id)) {
            res.set_header("Location", "/v1/runs/" + id);
            return reply(res, 409, {{"error", "this run has been sent before; it counts once"}, {"run", id}});
        }
        auto pending = s->verifier.submit(req.body);
        // No pending result means that the pool did not take the run, so the client is told when
        // to come back.
        if (!pending) {
            res.set_header("Retry-After", std::to_string(s->verifier.retryAfterSeconds()));
            return refuse(res, 503, "the server is busy verifying other runs; try again later");
        }
        // The request waits here until the replay has been verified.
        Verdict v = pending->get();
        if (!v.accepted) return refuse(res, 422, v.reason);
        // Level, car and score come from the verdict; the request supplies only the bytes and,
        // through its token, the player.
        Run run{id, p->id, v.level, v.car, v.score, req.body};
        // Two copies of a file can both pass the earlier check while neither is stored yet. The
        // insert settles which one counts, and the other gets the same 409.
        if (s->storage.addRun(run) == AddRunResult::Duplicate) {
            res.set_header("Location", "/v1/runs/" + id);
            return reply(res, 409, {{"error", "this run has been sent before; it counts once"}, {"run", id}});
        }
        json ranks;
        // Read after the insert, so the total and ranks take this run into account. A missing
        // entry is reported as 0.
        auto total = s->storage.entry(0, p->id);
        auto level = s->storage.entry(v.level, p->id);
        reply(res, 201,
              {{"run", id},
               {"level", v.level},
               {"car", v.car},
               {"score", v.score},
               {"total", total ? total->score : 0},
               {"ranks", {{"total", total ? total->rank : 0}, {"level", level ? level->rank : 0}}}});
    });

    server.Get(R"(/v1/runs/([0-9a-f]{64})/replay)", [s](const httplib::Request& req, httplib::Response& res) {
        auto bytes = s->storage.replay(req.matches[1]);
        if (!bytes) return refuse(res, 404, "no such run");
        // The address contains the hash of the content, so the bytes behind it cannot change and
        // may be cached for a year (31536000 seconds).
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
        res.set_content(*bytes, "application/octet-stream");
    });

    server.Get("/v1/boards/total", [s](const httplib::Request& req, httplib::Response& res) { board(*s, req, res, 0); });
    // At most three digits match, so stoi cannot overflow. A level of 0 is refused below, which
    // keeps it from selecting the total board.
    server.Get(R"(/v1/boards/level/(\d{1,3}))", [s](const httplib::Request& req, httplib::Response& res) {
        const int level = std::stoi(req.matches[1]);
        if (level < 1 || level > CommonFunctions::totalLevels) return refuse(res, 404, "no such level");
        board(*s, req, res, level);
    });

    // Whatever no route took, and whatever threw, is still answered in JSON.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Also runs for refusals the routes have already written, and those keep their own text.
        if (!res.body.empty()) return;
        const char* why = res.status == 404   ? "no such resource"
                          : res.status == 413 ? "the request is too large"
                          : res.status == 405 ? "method not allowed"
                                              : "the request was refused";
        refuse(res, res.status, why);
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            // Throwing it again is how the type is recovered. The details go to stderr, while the
            // client gets a fixed sentence.
            std::rethrow_exception(ep);
        } catch (const StorageError& e) {
            std::fprintf(stderr, "%s storage: %s\n", utcNow().c_str(), e.what());
            res.set_header("Retry-After", "5");
            refuse(res, 503, "the scores database cannot be reached; try again later");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s error: %s\n", utcNow().c_str(), e.what());
            refuse(res, 500, "the server failed on this request");
        }
    });

    // One line a request: never a header, so never a token.
    if (config.log)
        server.set_logger([proxies = config.trustedProxies](const httplib::Request& req, const httplib::Response& res) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tRequestStart).count();
            std::printf("%s %s %s %s %d %.1fms %zuB\n", utcNow().c_str(), clientAddress(req, proxies).c_str(), req.method.c_str(),
                        req.path.c_str(), res.status, ms, req.body.size());
            // Pushes each line out at once, even when stdout goes to a pipe or file and would be
            // buffered.
            std::fflush(stdout);
        });
}

}  // namespace scores
