// Store transactions and additions made inside the store: all or nothing on both backends, a
// nested step joins the outer one, and processes sharing one save folder lose nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/store/sqlite_store.h"
#include "engine/store/store.h"
#include "tests/support/run_binary.h"

using namespace engine;

namespace {

// A store whose writes to one key fail, as a full disk would.
class FailingStore : public MemoryStore {
public:
    explicit FailingStore(std::string bad) : bad_(std::move(bad)) {}
    bool set(std::string_view key, const StoreValue& v) override { return key != bad_ && MemoryStore::set(key, v); }

private:
    std::string bad_;
};

struct Backend {
    const char* label;
    std::function<std::unique_ptr<Store>(const std::string& dir)> make;
};

const std::vector<Backend>& backends() {
    static const std::vector<Backend> b = {
        {"memory", [](const std::string&) { return std::make_unique<MemoryStore>(); }},
        {"sqlite",
         [](const std::string& dir) {
             std::string error;
             std::unique_ptr<Store> s = SqliteStore::open(dir, error);
             EXPECT_TRUE(s) << error;
             return s;
         }},
    };
    return b;
}

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerPrefs::reset();
        log::setEcho(false);
        log::setSink([this](log::Level l, std::string_view m) {
            if (l >= log::Level::Warning) warnings.emplace_back(m);
        });
    }
    void TearDown() override {
        trace::close();
        log::reset();
        PlayerPrefs::reset();
    }
    std::vector<std::string> warnings;
};

TEST_F(TransactionTest, KeepsEverythingOrNothing) {
    for (const Backend& b : backends()) {
        SCOPED_TRACE(b.label);
        PlayerPrefs::reset();
        PlayerPrefs::setStore(b.make(testsupport::tempDir("tx")));
        PlayerPrefs::setInt("TotalScore", 500);

        // Kept: reads inside see the transaction's own writes, a nested step joins in.
        EXPECT_TRUE(PlayerPrefs::transaction([] {
            PlayerPrefs::setString("currentUnlockedLevel", "level2");
            EXPECT_EQ(PlayerPrefs::getString("currentUnlockedLevel"), "level2");
            EXPECT_TRUE(PlayerPrefs::transaction([] { PlayerPrefs::setString("level2_locked", "no"); }));
            EXPECT_TRUE(PlayerPrefs::inTransaction());
            EXPECT_EQ(PlayerPrefs::addInt("TotalScore", 1700), 2200);
        }));
        EXPECT_FALSE(PlayerPrefs::inTransaction());
        EXPECT_EQ(PlayerPrefs::getString("level2_locked"), "no");
        EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 2200);

        // An exception part way: nothing of the step, and the exception reaches the caller.
        EXPECT_THROW(PlayerPrefs::transaction([] {
                         PlayerPrefs::setString("level3_locked", "no");
                         PlayerPrefs::addInt("TotalScore", 1900);
                         PlayerPrefs::transaction([] { throw std::runtime_error("table lookup failed"); });
                     }),
                     std::runtime_error);
        EXPECT_FALSE(PlayerPrefs::hasKey("level3_locked"));
        EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 2200);

        // A deletion is undone too.
        EXPECT_ANY_THROW(PlayerPrefs::transaction([] {
            PlayerPrefs::deleteKey("level2_locked");
            throw 1;
        }));
        EXPECT_EQ(PlayerPrefs::getString("level2_locked"), "no");
    }
}

TEST_F(TransactionTest, AFailedWriteRollsBackTheWholeStepAndItsTrace) {
    const std::string dir = testsupport::tempDir("txtrace");
    ASSERT_TRUE(trace::open(dir + "/t.jsonl"));
    PlayerPrefs::setStore(std::make_unique<FailingStore>("TotalScore"));
    PlayerPrefs::setString("selectedCar", "playercar01");
    warnings.clear();

    EXPECT_FALSE(PlayerPrefs::transaction([] {
        PlayerPrefs::setString("currentUnlockedLevel", "level2");
        PlayerPrefs::transaction([] { PlayerPrefs::setString("level2_locked", "no"); });
        // A nested step whose own write failed says so; the outer one decides for both.
        EXPECT_FALSE(PlayerPrefs::transaction([] { PlayerPrefs::addInt("TotalScore", 1700); }));  // the disk is full here
        PlayerPrefs::setString("after", "x");
    }));
    EXPECT_FALSE(PlayerPrefs::hasKey("currentUnlockedLevel"));
    EXPECT_FALSE(PlayerPrefs::hasKey("level2_locked"));
    EXPECT_FALSE(PlayerPrefs::hasKey("after"));
    EXPECT_EQ(PlayerPrefs::getString("selectedCar"), "playercar01");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("none of them was written"), std::string::npos) << warnings[0];
    // Outside a transaction a failed addition gives the total as it stands.
    EXPECT_EQ(PlayerPrefs::addInt("TotalScore", 5), 0);

    trace::close();
    std::vector<std::string> keys;
    for (auto& l : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) {
        auto j = nlohmann::json::parse(l);
        if (j["ev"] == "store") keys.push_back(j["key"]);
    }
    EXPECT_EQ(keys, std::vector<std::string>{"selectedCar"}) << "a rolled-back write is never traced";
}

TEST_F(TransactionTest, AdditionsSaturateAndReplaceText) {
    struct Row {
        const char* label;
        std::optional<StoreValue> stored;
        int delta;
        int result;
        bool warns;
    } rows[] = {
        {"absent counts as 0", std::nullopt, 1700, 1700, false},
        {"a purchase", StoreValue{int64_t{10000}}, -10000, 0, false},
        {"saturates up", StoreValue{int64_t{INT_MAX - 10}}, 11000, INT_MAX, false},
        {"saturates down", StoreValue{int64_t{INT_MIN + 1}}, -5, INT_MIN, false},
        {"an edited value beyond int", StoreValue{int64_t{1} << 40}, -1, INT_MAX - 1, false},
        {"text is replaced, and said so", StoreValue{std::string("abc")}, 1000, 1000, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        PlayerPrefs::reset();
        warnings.clear();
        if (r.stored) PlayerPrefs::store().set("TotalScore", *r.stored);
        EXPECT_EQ(PlayerPrefs::addInt("TotalScore", r.delta), r.result);
        EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), r.result);
        EXPECT_EQ(warnings.size(), r.warns ? 1u : 0u);
        if (r.warns) {
            EXPECT_NE(warnings[0].find("\"abc\""), std::string::npos) << warnings[0];
        }
    }
}

TEST_F(TransactionTest, ATextValueReadAsAnIntegerIsLoggedOnce) {
    PlayerPrefs::setString("TotalScore", "abc");
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 0);
    EXPECT_EQ(PlayerPrefs::getInt("TotalScore"), 0);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"TotalScore\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("\"abc\""), std::string::npos) << warnings[0];
}

// Copies of the game banking on one save folder at once: every addition arrives, none waits
// out its lock into a failure.
TEST_F(TransactionTest, ProcessesOnOneSaveFolderLoseNothing) {
    // A step that writes before it reads, and bare additions, which read before they write: a
    // transaction that took its write lock only at its first write would find the other
    // processes' read locks there and fail at once instead of waiting its turn.
    struct Case {
        const char* label;
        std::function<bool(int p)> step;
    };
    const Case cases[] = {
        {"a clear, writing first",
         [](int p) {
             return PlayerPrefs::transaction([&] {
                 PlayerPrefs::setString("currentUnlockedLevel", "level" + std::to_string(p + 2));
                 PlayerPrefs::addInt("TotalScore", 100 + p);
             });
         }},
        {"a bare addition", [](int p) { return PlayerPrefs::addInt("TotalScore", 100 + p) > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string dir = testsupport::tempDir("tx-procs");
        constexpr int kProcs = 8, kSteps = 40;
        std::vector<pid_t> pids;
        for (int p = 0; p < kProcs; ++p) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int failures = 0;
                log::setSink([&failures](log::Level l, std::string_view) { failures += l == log::Level::Error; });
                std::string error;
                auto s = SqliteStore::open(dir, error);
                if (!s) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    _exit(3);
                }
                PlayerPrefs::setStore(std::move(s));
                for (int i = 0; i < kSteps; ++i)
                    if (!c.step(p)) _exit(4);
                _exit(failures == 0 ? 0 : 5);
            }
            pids.push_back(pid);
        }
        for (pid_t pid : pids) {
            int st = 0;
            waitpid(pid, &st, 0);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
        }
        std::string error;
        auto s = SqliteStore::open(dir, error);
        ASSERT_TRUE(s) << error;
        StoreValue v;
        ASSERT_TRUE(s->get("TotalScore", v));
        int expected = 0;
        for (int p = 0; p < kProcs; ++p) expected += kSteps * (100 + p);
        EXPECT_EQ(v, StoreValue{int64_t{expected}});
    }
}

}  // namespace
