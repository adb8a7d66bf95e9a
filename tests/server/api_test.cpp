// The scores server as the game and the web page meet it: a real process on loopback, against
// a SQLite file and against a throw-away PostgreSQL.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <nlohmann/json.hpp>

#include "server/crypto.h"
#include "server/storage.h"
#include "tests/server/pg_cluster.h"
#include "tests/server/server_process.h"
#include "tests/support/run_binary.h"

namespace {

using json = nlohmann::json;
using testsupport::ServerProcess;

// What the server answers when a player is made. The id goes into paths and the token into the
// Authorization header; the two are kept apart so that a test can send one player's token against
// another player's id.
struct Player {
    std::string id, token;
};

// The string serves both as the server's --db and as the argument of scores::openStorage, so a
// test can fill a database before the server opens it.
std::string database(const std::string& backend) {
    if (backend == "sqlite") return testsupport::tempDir("api") + "/scores.db";
    return testsupport::sharedPgCluster().freshDatabase();
}

// Picks the database itself and does not hand it back. A test that must know the database builds
// its own list, as BoardsAndReplaysServeWhatTheDatabaseHolds does.
std::vector<std::string> serverArgs(const std::string& backend, std::vector<std::string> more = {},
                                    const std::string& runner = testsupport::gameBinary()) {
    std::vector<std::string> args{"--db", database(backend), "--runner", runner};
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves a huge range of virtual addresses for its shadow memory, which an
    // ordinary memory cap on a process would not leave room for.
    args.insert(args.end(), {"--verify-memory-mb", "0"});
#endif
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// One client on one port. A call that gets no answer returns a Result that tests false, so callers
// check it before reading status or body.
class Api {
public:
    // The answer to a run comes only after a worker has judged it, so reads are given up to 30
    // seconds.
    explicit Api(int port) : http_("127.0.0.1", port) { http_.set_read_timeout(30, 0); }
    httplib::Result get(const std::string& path, httplib::Headers h = {}) { return http_.Get(path.c_str(), h); }
    httplib::Result post(const std::string& path, const std::string& body, const std::string& type,
                         const std::string& token = "") {
        return http_.Post(path.c_str(), auth(token), body, type.c_str());
    }
    // The path always names p, while the token is the caller's choice: b's token with a's Player
    // is how the 403 case is made.
    httplib::Result rename(const Player& p, const std::string& body, const std::string& token) {
        return http_.Put(("/v1/players/" + p.id + "/name").c_str(), auth(token), body, "application/json");
    }
    httplib::Result sendRun(const std::string& bytes, const std::string& token) {
        return post("/v1/runs", bytes, "application/octet-stream", token);
    }
    // Uses up one request of the address's rate, which the rate test below has to count.
    Player newPlayer() {
        auto r = http_.Post("/v1/players", "", "application/json");
        EXPECT_TRUE(r);
        EXPECT_EQ(r->status, 201);
        json j = json::parse(r->body);
        return {j["id"], j["token"]};
    }
    httplib::Client& http() { return http_; }

private:
    static httplib::Headers auth(const std::string& token) {
        // No token means no header at all, not an empty "Bearer ", so the cases without a token
        // test a missing header.
        if (token.empty()) return {};
        return {{"Authorization", "Bearer " + token}};
    }
    httplib::Client http_;
};

// The status and the JSON reason of an answer.
std::pair<int, std::string> answer(const httplib::Result& r) {
    // 0 is no HTTP status, so a lost connection fails any comparison with an expected one instead
    // of crashing the test.
    if (!r) return {0, "no answer"};
    // With false as its last argument parse returns a discarded value instead of throwing. That is
    // not an object, so a body that is not JSON gives an empty reason, which the tests reject.
    json j = json::parse(r->body, nullptr, false);
    return {r->status, j.is_object() && j.contains("error") ? j["error"].get<std::string>() : std::string()};
}

// The parameter is the backend's name as database() takes it, so each TEST_P runs once per backend
// and both must give the same answers.
class ApiTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ApiTest, PlayersGetASecretTokenAndAValidatedUniqueName) {
    ServerProcess server(serverArgs(GetParam()));
    Api api(server.port());
    Player a = api.newPlayer(), b = api.newPlayer();
    EXPECT_NE(a.id, b.id);
    // rfind from position 0 can match only at the start, so this asks whether the token begins
    // with the id and a dot.
    EXPECT_EQ(a.token.rfind(a.id + ".", 0), 0u);
    // 16 characters of id, the dot and 64 of secret: 81 at least.
    EXPECT_GE(a.token.size(), 16u + 1 + 64);

    auto ok = api.rename(a, R"({"name": "Road Ace"})", a.token);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << ok->body;
    struct Case {
        std::string body, token;
        int status;
    };
    // The id is real and the length right, so the shape alone gives no ground to refuse it: the
    // secret has to be compared.
    const std::string forged = a.id + "." + std::string(64, '0');
    // "ab" has 2 characters and the second name 17, one outside each end of the 3 to 16 allowed.
    // The bad names come with a valid token, so the 400 can only be about the body. A valid token
    // for the wrong player is 403; a missing or unknown one is 401.
    for (const Case& c : std::vector<Case>{{R"({"name": "ab"})", a.token, 400},
                                           {R"({"name": "seventeen chars!!"})", a.token, 400},
                                           {R"({"name": "drop;table"})", a.token, 400},
                                           {R"({"name": 7})", a.token, 400},
                                           {"not json", a.token, 400},
                                           {R"({"name": "ROAD ACE"})", b.token, 403},  // b's token on a's name
                                           {R"({"name": "Fine"})", "", 401},
                                           {R"({"name": "Fine"})", forged, 401},
                                           {R"({"name": "Fine"})", "junk", 401}}) {
        auto [status, why] = answer(api.rename(a, c.body, c.token));
        EXPECT_EQ(status, c.status) << c.body;
        EXPECT_FALSE(why.empty()) << c.body;
    }
    // Here b renames itself with its own token, so only the name can be at fault. It differs from
    // a's "Road Ace" in case alone, which shows that uniqueness ignores case.
    auto taken = api.http().Put(("/v1/players/" + b.id + "/name").c_str(), {{"Authorization", "Bearer " + b.token}},
                                R"({"name": "road ace"})", "application/json");
    EXPECT_EQ(answer(taken).first, 409);
    // Position 17 is just past the 16 characters of id and the dot. Only the secret is searched
    // for, as the id may well appear in the log.
    EXPECT_EQ(server.output().find(a.token.substr(17)), std::string::npos) << "a token reached the log";
}

TEST_P(ApiTest, RunsThatCannotBeScoredAreRefusedWithTheirReason) {
    ServerProcess server(serverArgs(GetParam()));
    Api api(server.port());
    Player p = api.newPlayer();
    struct Case {
        std::string what, body, type, token;
        int status;
    };
    // The wrong token keeps the real id, the dot and three characters of the secret, then goes on
    // with 60 letters a. The oversized body is 65537 bytes, one over 64 KiB. The malformed one
    // gives its length, 9, because a plain C string would end at the zero byte.
    for (const Case& c : std::vector<Case>{
             {"no token", "x", "application/octet-stream", "", 401},
             {"a wrong token", "x", "application/octet-stream", p.token.substr(0, 20) + std::string(60, 'a'), 401},
             {"not a file", "x", "application/json", p.token, 415},
             {"empty", "", "application/octet-stream", p.token, 400},
             {"oversized", std::string(64 * 1024 + 1, 'r'), "application/octet-stream", p.token, 413},
             {"far oversized", std::string(1 << 20, 'r'), "application/octet-stream", p.token, 413},
             {"malformed", std::string("\x7f\x00garbage", 9), "application/octet-stream", p.token, 422},
         }) {
        auto [status, why] = answer(api.post("/v1/runs", c.body, c.type, c.token));
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // The refusals above must also leave no trace: the board is read after all of them, from the
    // same server.
    auto board = api.get("/v1/boards/total");
    ASSERT_TRUE(board);
    EXPECT_EQ(json::parse(board->body)["entries"].size(), 0u) << "a refused run counts nowhere";
}

TEST_P(ApiTest, BoardsAndReplaysAnswerBadQueriesWithTheirReason) {
    ServerProcess server(serverArgs(GetParam()));
    Api api(server.port());
    // The last level and the largest limit are both accepted, and a level without runs is an empty
    // board with 200, not a 404.
    auto empty = api.get("/v1/boards/level/16?limit=100");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(json::parse(empty->body)["level"], 16);
    // The numbers sit just outside the accepted ranges: limits 0 and 101, levels 0 and 17. A
    // player id that is not in the id's form is 400, while a well-formed one that nobody holds is
    // 404.
    for (const auto& [path, status] : std::vector<std::pair<std::string, int>>{
             {"/v1/boards/total?limit=0", 400},
             {"/v1/boards/total?limit=101", 400},
             {"/v1/boards/total?limit=ten", 400},
             {"/v1/boards/total?around=me", 400},
             {"/v1/boards/total?around=00000000000000ff", 404},
             {"/v1/boards/level/0", 404},
             {"/v1/boards/level/17", 404},
             {std::string("/v1/runs/").append(64, 'a').append("/replay"), 404},
             {"/v1/runs/nothex/replay", 404},
             {"/v1/nothing", 404}}) {
        auto [got, why] = answer(api.get(path));
        EXPECT_EQ(got, status) << path;
        EXPECT_FALSE(why.empty()) << path;
    }
}

TEST_P(ApiTest, BoardsAndReplaysServeWhatTheDatabaseHolds) {
    // Runs written straight into the database the server then opens, as accepted runs are kept.
    const std::string db = database(GetParam());
    // A zero byte and 0xff show that a replay passes through the database and HTTP as raw bytes.
    // The length must be given, or the string would end at its first byte.
    const std::string replay("\x00\x01 a run \xff", 10);
    {
        // The block ends the storage's life before the server opens the same database.
        auto storage = scores::openStorage(db);
        for (int i = 1; i <= 5; ++i) {
            // 16 hex digits and the closing zero. For i = 3 this gives 0000000000000003, the
            // player asked for below.
            char id[17];
            std::snprintf(id, sizeof id, "%016x", i);
            // No request in this test signs in, so the stored hash need not belong to a real
            // token.
            storage->createPlayer(id, scores::sha256Hex(id));
            storage->setName(id, std::string("Driver ").append(std::to_string(i)));
            const std::string bytes = i == 3 ? replay : std::string("run ").append(std::to_string(i));
            // The run's id is the hash of its bytes, so each driver's bytes must differ. Scores
            // are 100 to 500 on level 2: Driver 5 leads and Driver 3 is third.
            storage->addRun({scores::sha256Hex(bytes), id, 2, "playercar01", 100 * i, bytes});
        }
    }
    // serverArgs() would pick a new, empty database, so the list is written out here.
    std::vector<std::string> args{"--db", db, "--runner", testsupport::gameBinary()};
    ServerProcess server(args);
    Api api(server.port());

    auto top = api.get("/v1/boards/level/2?limit=2");
    ASSERT_TRUE(top);
    ASSERT_EQ(top->status, 200);
    json t = json::parse(top->body);
    ASSERT_EQ(t["entries"].size(), 2u);
    EXPECT_EQ(t["entries"][0]["name"], "Driver 5");
    EXPECT_EQ(t["entries"][0]["score"], 500);
    EXPECT_EQ(t["entries"][1]["rank"], 2);

    auto around = api.get("/v1/boards/total?limit=3&around=0000000000000003");
    ASSERT_TRUE(around);
    json a = json::parse(around->body);
    EXPECT_EQ(a["player"]["rank"], 3);
    EXPECT_EQ(a["player"]["name"], "Driver 3");
    ASSERT_EQ(a["entries"].size(), 3u);
    // Three lines around rank 3 are ranks 2, 3 and 4.
    EXPECT_EQ(a["entries"][0]["rank"], 2);
    EXPECT_FALSE(a["entries"][0].contains("run")) << "the total board is not one run";

    // The world's best of a level can be fetched and watched by anyone.
    auto third = api.get("/v1/boards/level/2?around=0000000000000003&limit=1");
    json th = json::parse(third->body);
    // A level's line names its run, and that name is all the replay request below needs: no token
    // is sent with it.
    EXPECT_EQ(th["player"]["run"], scores::sha256Hex(replay));
    auto bytes = api.get("/v1/runs/" + th["player"]["run"].get<std::string>() + "/replay");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->status, 200);
    EXPECT_EQ(bytes->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(bytes->body, replay);
}

// The last argument ends each test's name with its backend instead of a number. googletest allows
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Backends, ApiTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(ApiLimits, TheWebBuildsOriginMayCallAndOthersMayNot) {
    ServerProcess server(serverArgs("sqlite", {"--cors-origin", "https://game.example"}));
    Api api(server.port());
    // The preflight a browser sends before a cross-origin POST that carries an Authorization
    // header. Unless the answer allows that header, the browser never sends the run.
    auto pre = api.http().Options("/v1/runs", {{"Origin", "https://game.example"},
                                                {"Access-Control-Request-Method", "POST"},
                                                {"Access-Control-Request-Headers", "authorization, content-type"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, 204);
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "https://game.example");
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
    auto other = api.get("/v1/boards/total", {{"Origin", "https://elsewhere.example"}});
    ASSERT_TRUE(other);
    // The request itself is still answered; without this header the browser keeps the answer from
    // the page.
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
}

TEST(ApiLimits, WithACertificateAndKeyItSpeaksHttpsOnly) {
    const std::string dir = testsupport::tempDir("tls");
    // -nodes leaves the key without a passphrase, so the server can read it unattended.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + dir +
                             "/key.pem -out " + dir + "/cert.pem >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make a certificate";
    ServerProcess server(serverArgs("sqlite", {"--cert", dir + "/cert.pem", "--key", dir + "/key.pem"}));
    EXPECT_NE(server.output().find("https://"), std::string::npos);
    httplib::SSLClient tls("127.0.0.1", server.port());
    // The certificate is self-signed, so it has to act as its own authority for the client's check
    // to pass.
    tls.set_ca_cert_path((dir + "/cert.pem").c_str());
    auto ok = tls.Get("/v1/health");
    ASSERT_TRUE(ok) << httplib::to_string(ok.error());
    EXPECT_EQ(ok->status, 200);
    httplib::Client plain("127.0.0.1", server.port());
    // Either no answer or one other than 200 will do.
    auto r = plain.Get("/v1/health");
    EXPECT_FALSE(r && r->status == 200) << "plain HTTP is not answered";
}

TEST(ApiLimits, AnAddressOrAPlayerOverItsRateIsToldWhenToComeBack) {
    ServerProcess server(serverArgs("sqlite", {"--address-rate", "1", "--run-rate", "0.05"}));
    Api api(server.port());
    Player p = api.newPlayer();  // 1 of the address's burst of 4
    // Three runs a minute at this rate: the burst is three, the fourth waits.
    std::vector<int> statuses;
    // Bodies x0 to x3 are not replays, so each one let through is answered 422. Refused runs use
    // up the rate as well.
    for (int i = 0; i < 4; ++i) statuses.push_back(answer(api.sendRun(std::string("x").append(std::to_string(i)), p.token)).first);
    EXPECT_EQ(statuses, (std::vector<int>{422, 422, 422, 429}));
    // Making the player and the three runs let through add up to the address's four. It earns one
    // request back each second, so this must follow without delay.
    auto limited = api.get("/v1/health");
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429) << "the address's burst is spent";
    EXPECT_GE(std::stoi(limited->get_header_value("Retry-After")), 1);
}

// Behind a proxy the address limit counts the client the proxy names, and only a proxy the server
// was told of may name one: anyone else's X-Forwarded-For is ignored, so it cannot dodge the limit.
TEST(ApiLimits, AProxysClientsAreCountedApartAndNoOneElseCanNameAClient) {
    struct Case {
        const char* label;
        std::vector<std::string> flags;
        bool apart;  // clients named in the header each have their own burst
    } cases[] = {
        {"no proxy trusted", {}, false},
        {"loopback is the proxy", {"--trusted-proxy", "127.0.0.1"}, true},
        {"another address is the proxy", {"--trusted-proxy", "192.0.2.1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> flags{"--address-rate", "1"};
        flags.insert(flags.end(), c.flags.begin(), c.flags.end());
        // A new server for each case, so that every burst starts full.
        ServerProcess server(serverArgs("sqlite", flags));
        Api api(server.port());
        auto from = [&](const std::string& forwarded) {
            auto r = api.get("/v1/health", {{"X-Forwarded-For", forwarded}});
            return r ? r->status : 0;
        };
        // The burst is four: a client that spends it, then another (behind a second proxy hop,
        // whose made-up first entry names the spent one and must not count), then the first again.
        std::vector<int> first;
        for (int i = 0; i < 5; ++i) first.push_back(from("198.51.100.7"));
        // Sent from one client, these five spend the burst of four whether the server counts the
        // header's address or the loopback one.
        EXPECT_EQ(first, (std::vector<int>{200, 200, 200, 200, 429}));
        EXPECT_EQ(from("198.51.100.7, 198.51.100.8, 127.0.0.1"), c.apart ? 200 : 429);
        // The rightmost entry is a good address and settles the client, so the junk to its left
        // does no harm.
        EXPECT_EQ(from("not an address, 198.51.100.9"), c.apart ? 200 : 429);
        EXPECT_EQ(from("198.51.100.7"), 429);
        EXPECT_EQ(server.output().find(" 198.51.100.7 GET /v1/health") != std::string::npos, c.apart)
            << "the log names the client the proxy gave";
    }
    // A proxy given as something other than an address is refused at start, by name.
    try {
        // The constructor throws when the server does not start, and its message carries what the
        // server said.
        ServerProcess bad(serverArgs("sqlite", {"--trusted-proxy", "proxy.example"}));
        ADD_FAILURE() << "a proxy that is not an address was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("--trusted-proxy"), std::string::npos) << e.what();
    }
}

TEST(ApiLimits, AWorkerThatFailsRefusesOnlyItsRunAndAFullQueueAnswersBusyAtOnce) {
    ServerProcess server(
        serverArgs("sqlite", {"--workers", "1", "--queue", "1", "--verify-seconds", "2"}, testsupport::failingRunner()));
    Api api(server.port());
    Player p = api.newPlayer();
    auto crashed = answer(api.sendRun("crash", p.token));
    EXPECT_EQ(crashed.first, 422);
    EXPECT_NE(crashed.second.find("stopped on this run"), std::string::npos) << crashed.second;
    auto hung = answer(api.sendRun("hang", p.token));
    EXPECT_EQ(hung.first, 422);
    EXPECT_NE(hung.second.find("time limit"), std::string::npos) << hung.second;

    // One worker, one place in the queue: of three slow runs sent at once, some are told to come
    // back at once. Each holds its worker for the whole time limit, so a loaded machine cannot
    // empty the queue before the third arrives.
    std::vector<std::future<std::pair<int, std::string>>> sent;
    // Sized before the threads start, so each writes only its own element and needs no lock.
    // Elements are read after that thread's get().
    std::vector<std::string> retryAfter(3);
    for (int i = 0; i < 3; ++i)
        sent.push_back(std::async(std::launch::async, [&, i] {
            // A client of its own for each thread, since a shared one would send the requests one
            // after another and never fill the queue.
            Api own(server.port());
            auto r = own.sendRun(std::string("slow 5000 ").append(std::to_string(i)), p.token);
            if (r) retryAfter[i] = r->get_header_value("Retry-After");
            return answer(r);
        }));
    int busy = 0;
    for (int i = 0; i < 3; ++i) {
        auto [status, why] = sent[i].get();
        if (status == 503) {
            ++busy;
            EXPECT_GE(std::stoi(retryAfter[i]), 1);
        } else {
            // A run that did get the worker outlasts the two-second limit and is refused for that.
            EXPECT_EQ(status, 422) << why;
        }
    }
    // One is refused at least; two when the worker is still being replaced after the hung run
    // (the pool's own test holds the exact bound).
    EXPECT_GE(busy, 1);
    EXPECT_LE(busy, 2);
    EXPECT_EQ(api.get("/v1/health")->status, 200) << "the server goes on";
}

}  // namespace
