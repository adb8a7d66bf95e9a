// The same storage tests against both backends: a SQLite file and a throw-away PostgreSQL.
#include <gtest/gtest.h>

#include <thread>

#include "engine/sdk/display_name.h"
#include "server/crypto.h"
#include "server/storage.h"
#include "tests/server/pg_cluster.h"
#include "tests/support/run_binary.h"

namespace {

using scores::AddRunResult;
using scores::SetNameResult;

// Every call opens an empty store, in a new folder or a new database, so no test sees another's
// players or runs.
std::unique_ptr<scores::Storage> openBackend(const std::string& which) {
    if (which == "sqlite") return scores::openStorage(testsupport::tempDir("sqlite") + "/scores.db");
    return scores::openStorage(testsupport::sharedPgCluster().freshDatabase());
}

class StorageTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { db = openBackend(GetParam()); }
    // A player with a 16-digit id made from `n`.
    std::string player(int n, const std::string& name = "") {
        char id[17];
        // Sixteen hex digits and the closing NUL fill the 17 bytes; 10 becomes 000000000000000a.
        std::snprintf(id, sizeof id, "%016x", n);
        // The hash of the id stands in for a token's hash, so a test can work out the expected
        // value from the id alone.
        db->createPlayer(id, scores::sha256Hex(id));
        if (!name.empty()) {
            EXPECT_EQ(db->setName(id, name), SetNameResult::Ok);
        }
        return id;
    }
    // A run's key is the hash of its bytes. Equal bytes are therefore the same run even with
    // another player, level or score, and tests pick short distinct strings to get distinct runs.
    AddRunResult run(const std::string& who, int level, int64_t score, const std::string& bytes) {
        return db->addRun({scores::sha256Hex(bytes), who, level, "playercar00", score, bytes});
    }
    std::unique_ptr<scores::Storage> db;
};

TEST_P(StorageTest, PlayersKeepOnlyTheirTokenHashAndUniqueNamesWithoutRegardToCase) {
    const std::string a = player(1), b = player(2);
    auto p = db->player(a);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->tokenHash, scores::sha256Hex(a));
    EXPECT_EQ(p->name, "");
    EXPECT_FALSE(db->player("00000000000000ff"));

    // Names are compared without case but kept as written. Bob is refused "aCE" while Ann holds
    // "Ace", and gets "ace" once she has moved on to "Bolt".
    EXPECT_EQ(db->setName(a, "Ace"), SetNameResult::Ok);
    EXPECT_EQ(db->setName(b, "aCE"), SetNameResult::Taken);
    EXPECT_EQ(db->setName(a, "ACE"), SetNameResult::Ok) << "a player may change the case of their own name";
    EXPECT_EQ(db->setName(a, "Bolt"), SetNameResult::Ok);
    EXPECT_EQ(db->setName(b, "ace"), SetNameResult::Ok) << "a name given up is free again";
    EXPECT_EQ(db->setName("00000000000000ff", "Nobody"), SetNameResult::NoPlayer);
    EXPECT_EQ(db->player(a)->name, "Bolt");
}

TEST_P(StorageTest, BoardsSumEveryRunAndKeepEachLevelsBestOrderedByWhoGotThereFirst) {
    // Cat's id sorts before Bob's, so only the order of arrival puts Bob ahead on their tie.
    const std::string a = player(3, "Ann"), b = player(2, "Bob"), c = player(1, "Cat");
    ASSERT_EQ(run(a, 1, 100, "a1"), AddRunResult::Added);
    ASSERT_EQ(run(b, 1, 300, "b1"), AddRunResult::Added);
    ASSERT_EQ(run(c, 1, 300, "c1"), AddRunResult::Added);  // ties with Bob, later
    ASSERT_EQ(run(a, 1, 250, "a2"), AddRunResult::Added);  // Ann's best on 1 is now 250, her total 350
    ASSERT_EQ(run(a, 2, 50, "a3"), AddRunResult::Added);
    ASSERT_EQ(run(b, 1, 10, "b2"), AddRunResult::Added);   // worse than Bob's best: the best stays
    // Neither repeat may change a total: counting the first would lift Ann from 400 to 500.
    EXPECT_EQ(run(a, 1, 100, "a1"), AddRunResult::Duplicate);
    EXPECT_EQ(run(b, 1, 100, "a1"), AddRunResult::Duplicate) << "a run is its bytes, whoever sends it";

    // Level 0 asks for the board of totals: Ann 100 + 250 + 50 = 400, Bob 300 + 10 = 310, Cat 300.
    auto total = db->top(0, 10);
    ASSERT_EQ(total.size(), 3u);
    EXPECT_EQ(total[0].player, a);
    EXPECT_EQ(total[0].score, 400);
    EXPECT_EQ(total[0].name, "Ann");
    EXPECT_EQ(total[1].player, b);
    EXPECT_EQ(total[1].score, 310);
    EXPECT_EQ(total[2].player, c);
    EXPECT_EQ(total[2].rank, 3);

    auto level1 = db->top(1, 10);
    ASSERT_EQ(level1.size(), 3u);
    EXPECT_EQ(level1[0].player, b) << "Bob reached 300 before Cat";
    // The entry names the run that made the best score, so Bob's later and worse b2 must not
    // replace b1.
    EXPECT_EQ(level1[0].run, scores::sha256Hex("b1"));
    EXPECT_EQ(level1[1].player, c);
    EXPECT_EQ(level1[2].player, a);
    EXPECT_EQ(level1[2].score, 250);
    EXPECT_EQ(db->top(1, 2).size(), 2u);
    EXPECT_TRUE(db->top(3, 10).empty());

    // Cat shares Bob's score but takes rank 2, as ranks follow the order of arrival on a tie. Bob
    // has no run on level 2, so he has no entry there.
    auto mine = db->entry(1, c);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->rank, 2);
    EXPECT_EQ(mine->score, 300);
    EXPECT_FALSE(db->entry(2, b));
}

TEST_P(StorageTest, AroundCentresOnThePlayerAsFarAsTheBoardAllows) {
    std::vector<std::string> ids;
    for (int i = 0; i < 9; ++i) {
        ids.push_back(player(i + 1));
        run(ids.back(), 4, 1000 - i * 10, std::string("r").append(std::to_string(i)));  // ids[i] has rank i + 1
    }
    struct Case {
        int who, limit;
        int64_t firstRank;
        size_t count;
    };
    // The page starts limit / 2 ranks above the player. Rank 5 with limit 3 starts at 5 - 1 = 4
    // and gives 4 to 6. Rank 1 with limit 5 is held at 1 and still gets five rows. Rank 9 with
    // limit 4 starts at 7 and ends at the board's last row, so only three come back.
    for (const Case& k : {Case{4, 3, 4, 3}, Case{0, 5, 1, 5}, Case{8, 4, 7, 3}, Case{6, 1, 7, 1}}) {
        auto page = db->around(4, ids[k.who], k.limit);
        ASSERT_EQ(page.size(), k.count) << "player of rank " << k.who + 1 << ", limit " << k.limit;
        EXPECT_EQ(page.front().rank, k.firstRank) << "player of rank " << k.who + 1 << ", limit " << k.limit;
        for (const auto& e : page) EXPECT_EQ(e.player, ids[e.rank - 1]);
    }
    EXPECT_TRUE(db->around(4, "00000000000000ff", 5).empty());
}

TEST_P(StorageTest, ReplaysComeBackByteForByte) {
    const std::string who = player(1);
    // The explicit length is needed because the text holds NUL bytes, where a plain C string would
    // end.
    std::string bytes("\0\x01\xff\xfe replay \0 end", 16);
    // As 7 is odd, i * 7 runs through all 256 byte values, 16 times over, so a backend that
    // changes any one of them is caught.
    for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>(i * 7));
    run(who, 1, 5, bytes);
    auto back = db->replay(scores::sha256Hex(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
    EXPECT_FALSE(db->replay(scores::sha256Hex("never sent")));
}

TEST_P(StorageTest, RunsAddedAtOnceFromManyThreadsAreAllCounted) {
    const std::string who = player(1);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it; the rest is
    // shared by reference and outlives the threads, which are joined below.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) run(who, 1 + i % 3, 1, std::to_string(t).append("-").append(std::to_string(i)));
            run(who, 1, 1, "shared");  // the same run from every thread counts once
        });
    for (auto& t : threads) t.join();
    // Eight threads with ten runs of their own give 80 points, and the shared run adds one.
    // Counting it for each thread would give 88.
    EXPECT_EQ(db->entry(0, who)->score, 81);
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(StorageNames, ValidNamesAreThreeToSixteenOfLettersDigitsSpacesUnderscoresAndDashes) {
    // "Ace" and "a b" sit on the lower bound of three characters, and the last name on the upper
    // bound of sixteen.
    for (const char* ok : {"Ace", "max_power-16 ok", "a b", "0123456789abcdef"}) EXPECT_EQ(engine::sdk::displayNameProblem(ok), "") << ok;
    // The accented name is five bytes long, within the bounds, so it is refused for its letters
    // and not for its length. Spaces are refused only at the ends.
    for (const char* bad : {"", "ab", "0123456789abcdefg", "semi;colon", "quote'd", "tab\there", " lead", "trail ",
                            "\xc3\xa9t\xc3\xa9"})
        EXPECT_NE(engine::sdk::displayNameProblem(bad), "") << bad;
}

}  // namespace
