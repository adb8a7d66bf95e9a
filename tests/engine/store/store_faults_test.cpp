// The store under disk faults, through the game itself: reads and locks of the store file fail
// (injected with LD_PRELOAD) at start-up and during a run. A fault is never taken for damage, a
// store is never moved aside for one, and progress that cannot be kept fails the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"

namespace {
using testsupport::runHeadlong;

// A save folder holding the seeded progress of a first run; its key count.
size_t seed(const std::string& save) {
    auto r = runHeadlong({"--headless", "--frames", "2", "--scene", "levelselection", "--save-dir", save});
    EXPECT_EQ(r.status, 0) << r.err;
    auto keys = runHeadlong({"--headless", "--frames", "1", "--scene", "sandbox", "--save-dir", save, "--report", "-"});
    size_t n = 0;
    for (size_t at = keys.out.find("locked\""); at != std::string::npos; at = keys.out.find("locked\"", at + 1)) ++n;
    return n;
}

size_t asideFiles(const std::string& save) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(save)) n += e.path().filename().string().find(".damaged-") != std::string::npos;
    return n;
}

testsupport::RunResult faulty(const std::string& save, const std::string& kind, const std::string& window,
                              const std::string& file = "/progress.db") {
    return runHeadlong({"--headless", "--frames", "2", "--scene", "levelselection", "--save-dir", save, "--report", "-"},
                       {"LD_PRELOAD=" HEADLONG_IO_FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
                        "HEADLONG_FAULT_FILE=" + file, kind + "=" + window});
}
}  // namespace

// One failed read anywhere in the open is tried again: the store opens whole, nothing moved aside.
TEST(StoreFaults, AReadErrorAtOpenIsRetriedNotTakenForDamage) {
    const std::string save = testsupport::tempDir("read-fault");
    const size_t keys = seed(save);
    ASSERT_GT(keys, 20u);
    for (int n = 1; n <= 18; ++n) {
        SCOPED_TRACE("read " + std::to_string(n) + " fails");
        auto r = faulty(save, "HEADLONG_FAULT_READS", std::to_string(n) + ":1");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(asideFiles(save), 0u) << r.err;
        size_t seen = 0;
        for (size_t at = r.out.find("locked\""); at != std::string::npos; at = r.out.find("locked\"", at + 1)) ++seen;
        EXPECT_EQ(seen, keys) << r.err;
    }
    // Reads that keep failing open nothing, say so, fail the run and leave the file where it is.
    auto r = faulty(save, "HEADLONG_FAULT_READS", "1:0");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the file is left as it is"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("progress was not saved"), std::string::npos) << r.err;
    EXPECT_EQ(asideFiles(save), 0u);
    EXPECT_EQ(seed(save), keys);
}

// A lock on the store file that fails once is got over; locks that keep failing fail the run and
// leave the file where it is.
TEST(StoreFaults, ALockErrorAtOpenIsRetriedNotTakenForDamage) {
    const std::string save = testsupport::tempDir("lock-fault");
    const size_t keys = seed(save);
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE("lock " + std::to_string(n) + " fails");
        auto r = faulty(save, "HEADLONG_FAULT_LOCKS", std::to_string(n) + ":1");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(asideFiles(save), 0u) << r.err;
    }
    auto r = faulty(save, "HEADLONG_FAULT_LOCKS", "1:0");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("progress was not saved"), std::string::npos) << r.err;
    EXPECT_EQ(asideFiles(save), 0u);
    EXPECT_EQ(seed(save), keys);
}

// Locks of the log's index that stop working part way through a run: SQLite waits on them for
// its whole retry each time, so the store is opened again once and then given up with one
// message, and the run fails instead of every later write waiting again. Slow by nature (two of
// those waits, about 10 s each).
TEST(StoreFaults, LocksThatStopWorkingGiveTheStoreUpAfterOneReopen) {
    const std::string save = testsupport::tempDir("wedged");
    auto r = faulty(save, "HEADLONG_FAULT_LOCKS", "60:0", "/progress.db-shm");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot be used any more"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("progress was not saved"), std::string::npos) << r.err;
    size_t waits = 0;
    for (size_t at = r.err.find("database is locked"); at != std::string::npos; at = r.err.find("database is locked", at + 1)) ++waits;
    EXPECT_LE(waits, 3u) << r.err;
    EXPECT_EQ(asideFiles(save), 0u);
}

// A store whose header says this SQLite may read it but not write it (one byte) is rebuilt from its
// rows into a file the game can write, the file as it was kept aside; the next run opens it as is.
TEST(StoreFaults, AStoreWhoseHeaderForbidsWritingIsRebuiltFromItsRows) {
    const std::string save = testsupport::tempDir("header-read-only");
    const size_t keys = seed(save);
    ASSERT_GT(keys, 20u);
    auto headerByte = [&](std::optional<char> to = std::nullopt) {
        std::fstream f(save + "/progress.db", std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(18);
        char was = 0;
        f.get(was);
        if (to) f.seekp(18).put(*to);
        return was;
    };
    EXPECT_EQ(headerByte(3), 2) << "a store in write-ahead mode";
    auto start = [&] {
        return runHeadlong({"--headless", "--frames", "2", "--scene", "levelselection", "--save-dir", save, "--report", "-"});
    };

    auto r = start();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("could be read but not written"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"store_kept\":true"), std::string::npos) << r.out;
    EXPECT_LE(headerByte(), 2);
    EXPECT_EQ(asideFiles(save), 1u);
    EXPECT_EQ(seed(save), keys) << "every value came across";

    r = start();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("could be read but not written"), std::string::npos) << "rebuilt once: " << r.err;
    EXPECT_EQ(asideFiles(save), 1u);
}
