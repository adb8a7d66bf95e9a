/*
 * Drives the SQLite key-value store in a real save folder and checks what a later open finds
 * there: values and types, files damaged or changed from outside, writes of a killed process, lost
 * logs. The fixture supplies the folder and gathers log warnings, and openOk opens the store as
 * often as a test needs. Tests alter the file through plain writes or a raw SQLite connection,
 * then reopen and compare the rows, the warnings and the files moved aside. Work that needs
 * another process or a sudden end runs in a forked child, whose exit status or death is the
 * result.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/sqlite_store.h"
#include "tests/support/run_binary.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class SqliteStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerPrefs::reset();
        log::setEcho(false);
        // Warnings are gathered so tests can count them and search their text. The sink holds
        // `this`, so TearDown has to reset the log before the fixture is gone.
        log::setSink([this](log::Level l, std::string_view m) {
            if (l >= log::Level::Warning) warnings.emplace_back(m);
        });
        dir = testsupport::tempDir("store");
    }
    void TearDown() override {
        log::reset();
        PlayerPrefs::reset();
    }
    std::unique_ptr<SqliteStore> openOk() {
        std::string error;
        auto s = SqliteStore::open(dir, error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    std::string dbPath() const { return dir + "/" + SqliteStore::kFileName; }
    std::vector<std::string> movedAsideFiles() const {
        std::vector<std::string> out;
        // Matching on this prefix leaves out the store file itself and the -wal and -shm files
        // SQLite puts beside it.
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().starts_with("progress.db.damaged-")) out.push_back(e.path().string());
        return out;
    }

    std::string dir;
    std::vector<std::string> warnings;
};

// The first column of the first row of `sql`, as text ("" for none or NULL).
std::string firstText(sqlite3* db, const char* sql) {
    std::string text;
    sqlite3_exec(
        db, sql,
        [](void* out, int, char** col, char**) {
            *static_cast<std::string*>(out) = col[0] ? col[0] : "";
            return 0;
        },
        &text, nullptr);
    return text;
}

// Runs `body` in a child process; the child's exit status (0 when body returns true).
template <typename F>
int inChild(F body) {
    pid_t pid = fork();
    // _exit skips the exit handlers and the flushing of buffers copied from the parent, which
    // would otherwise run a second time in the child.
    if (pid == 0) _exit(body() ? 0 : 1);
    int st = 0;
    waitpid(pid, &st, 0);
    // Death by a signal is turned into a non-zero status as shells do it, so SIGKILL (9) gives 137
    // and a crash cannot pass for success.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST_F(SqliteStoreTest, ValuesSurviveReopenWithTheirTypes) {
    struct Case {
        const char* label;
        std::string key;
        StoreValue value;
    };
    // The string with a NUL is built with its length, 7 bytes; without it the constructor would
    // stop at the NUL and keep only the first 5.
    const std::vector<Case> cases = {
        {"int", "TotalScore", int64_t{1250}},
        {"negative", "neg", int64_t{-7}},
        {"int64 max", "big", int64_t{INT64_MAX}},
        {"string", "selectedCar", std::string("playercar03")},
        {"empty string", "empty", std::string()},
        {"digits stay text", "digits", std::string("42")},
        {"utf-8 and NUL", "bytes", std::string("caf\xc3\xa9\0x", 7)},
        {"key is data, not SQL", "k'); DROP TABLE kv; --", std::string("v'\"")},
        {"empty key", "", int64_t{3}},
    };
    {
        // The block closes this store before the next open, so the values checked below come from
        // the file.
        auto s = openOk();
        for (auto& c : cases) ASSERT_TRUE(s->set(c.key, c.value)) << c.label;
        ASSERT_TRUE(s->set("TotalScore", std::string("replaced by text"))) << "a key changes type";
        ASSERT_TRUE(s->set("TotalScore", int64_t{1300}));
    }
    auto s = openOk();
    EXPECT_EQ(s->movedAside(), "");
    for (auto& c : cases) {
        StoreValue v;
        ASSERT_TRUE(s->get(c.key, v)) << c.label;
        // This key was written twice more after its case value, as text and then as an integer,
        // and the last write counts.
        if (c.key == "TotalScore")
            EXPECT_EQ(v, StoreValue{int64_t{1300}});
        else
            EXPECT_EQ(v, c.value) << c.label;
    }
    StoreValue v;
    EXPECT_FALSE(s->get("absent", v));
    EXPECT_FALSE(s->hasKey("absent"));

    auto all = s->all();
    // Equal counts show that writing a key again replaces its row instead of adding one.
    ASSERT_EQ(all.size(), cases.size());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.first < b.first; }));

    EXPECT_TRUE(s->remove("neg"));
    // Removing reports whether the store did its work, not whether the key was there, so an absent
    // key is a success too.
    EXPECT_TRUE(s->remove("never there"));
    EXPECT_FALSE(s->hasKey("neg"));
    EXPECT_TRUE(s->removeAll());
    EXPECT_TRUE(s->all().empty());
    EXPECT_TRUE(warnings.empty());
}

TEST_F(SqliteStoreTest, TwoProcessesShareOneSaveFolder) {
    auto parent = openOk();
    ASSERT_TRUE(parent->set("fromParent", int64_t{1}));

    // A second process, with the first still holding the file open, reads and writes it.
    int rc = inChild([&] {
        std::string error;
        // The child opens a store of its own: an SQLite connection must not be used across a fork.
        auto s = SqliteStore::open(dir, error);
        StoreValue v;
        // Everything is folded into one bool because a failed expectation inside the child would
        // not reach the parent's test result.
        return s && s->get("fromParent", v) && v == StoreValue{int64_t{1}} &&
               s->set("fromChild", std::string("hello"));
    });
    ASSERT_EQ(rc, 0);
    StoreValue v;
    ASSERT_TRUE(parent->get("fromChild", v)) << "no stale cache in the open store";
    EXPECT_EQ(v, StoreValue{std::string("hello")});

}

TEST_F(SqliteStoreTest, DamagedFileIsMovedAsideAndAnEmptyStoreStarts) {
    struct Case {
        const char* label;
        std::function<void(const std::string& path)> damage;
    };
    const std::vector<Case> cases = {
        {"not a database", [](const std::string& p) { testsupport::writeFile(p, "this is not a store\n"); }},
        {"another program's database",
         [](const std::string& p) {
             // A perfectly sound SQLite file, but without the store's table: it must be kept for
             // its owner, not written into.
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('keep me')", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"overwritten pages",
         [this](const std::string& p) {
             {
                 // The store closes at the end of this block, before its file is read as plain
                 // bytes. The 400 values make the file long enough to have pages beyond the part
                 // left untouched below.
                 auto s = openOk();
                 for (int i = 0; i < 400; ++i) s->set("key" + std::to_string(i), std::string(40, 'x'));
             }
             std::string bytes = testsupport::readFile(p);
             ASSERT_GT(bytes.size(), 8192u);
             // The first 4112 bytes stay whole, so the file still starts with a valid SQLite
             // header and the damage lies deeper. From there each seventh byte is replaced: at
             // 4112 the product is 127472, whose low byte is 240.
             for (size_t i = 4096 + 16; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i * 31);
             testsupport::writeFile(p, bytes);
         }},
        // Found by the store's fuzz target: the quick check passed it, and lookups missed keys.
        {"keys out of order",
         [](const std::string& p) {
             testsupport::writeFile(p, testsupport::readFile(HEADLONG_SOURCE_DIR "/fuzz/store/corpus/keys_out_of_order.db"));
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir);
        // The damage may write the file before any store has been opened, so the folder has to
        // exist already.
        fs::create_directories(dir);
        warnings.clear();
        c.damage(dbPath());
        // Taken before the open, to compare byte for byte with the file moved aside.
        const std::string damaged = testsupport::readFile(dbPath());

        auto s = openOk();
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->all().empty());
        ASSERT_EQ(movedAsideFiles().size(), 1u);
        EXPECT_EQ(s->movedAside(), movedAsideFiles()[0]);
        EXPECT_EQ(testsupport::readFile(s->movedAside()), damaged) << "the damaged file is kept as it was";
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(s->movedAside()), std::string::npos) << warnings[0];

        // The new store works and is not taken for damaged the next time.
        ASSERT_TRUE(s->set("after", int64_t{1}));
        // Closed first, because assigning straight from openOk would open the second store while
        // the first still held the file.
        s.reset();
        s = openOk();
        // movedAside speaks of this open only; the file set aside earlier is still in the folder,
        // as the count below shows.
        EXPECT_EQ(s->movedAside(), "");
        EXPECT_TRUE(s->hasKey("after"));
        EXPECT_EQ(movedAsideFiles().size(), 1u);
    }
}

// A value the store never writes (an edit by hand, another program) costs only its own key.
TEST_F(SqliteStoreTest, AMistypedValueIsRepairedOrDroppedAndTheRestKept) {
    { openOk()->set("playercar02locked", std::string("no")); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
    // One row for each way a value can be wrong. 2.5 and -7.0 can be brought to integers, 1e30 is
    // beyond 64 bits, and a blob or NULL has no integer or text to keep. The last row's key is a
    // blob, so it can only be counted, not named.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO kv VALUES('TotalScore', 2.5), ('sound', 1e30), ('a', x'00ff'), "
                           "('b', NULL), ('c', -7.0), (x'6b6579', 3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto s = openOk();
    EXPECT_EQ(s->movedAside(), "") << "the store itself stays where it is";
    auto all = s->all();
    // Listed in key order, as all() returns them; capitals sort before small letters, so
    // TotalScore comes first.
    std::vector<std::pair<std::string, StoreValue>> expected = {
        {"TotalScore", int64_t{2}},  // a whole number written as a decimal keeps its whole part
        {"c", int64_t{-7}},
        {"playercar02locked", std::string("no")},
    };
    EXPECT_EQ(all, expected);
    ASSERT_EQ(movedAsideFiles().size(), 1u) << "the file as it was is kept";
    std::string joined;
    // Joined into one text, so the check does not depend on the order of the warnings or on which
    // of them holds a phrase.
    for (auto& w : warnings) joined += w + "\n";
    const std::string copy = movedAsideFiles()[0];
    for (const std::string& said : {"\"TotalScore\" in " + dbPath() + " held \"2.5\"", std::string("repaired to 2"),
                                    std::string("\"sound\""), std::string("e+30"), std::string("dropped"),
                                    std::string("\"a\""), std::string("a blob"), std::string("\"b\""),
                                    std::string("not text"), copy})
        EXPECT_NE(joined.find(said), std::string::npos) << said << " in\n" << joined;
    EXPECT_EQ(warnings.size(), 6u) << joined;  // five values, one count of bad keys

    // The copy holds the values as they were.
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    // Read through raw SQLite, because opening the copy as a store would repair the very value
    // being looked for.
    const std::string text = firstText(db, "SELECT value FROM kv WHERE key = 'TotalScore'");
    sqlite3_close(db);
    EXPECT_EQ(text, "2.5");

    s.reset();
    // Emptied so that only what the next open says is counted.
    warnings.clear();
    openOk();
    EXPECT_TRUE(warnings.empty()) << "repaired once";
}

TEST_F(SqliteStoreTest, SaveFolderThatCannotBeUsedIsAnErrorNamingIt) {
    // A plain file given as the save folder: no store can be made inside it.
    testsupport::writeFile(dir + "/plainfile", "x");
    std::string error;
    EXPECT_FALSE(SqliteStore::open(dir + "/plainfile", error));
    EXPECT_NE(error.find(dir + "/plainfile"), std::string::npos) << error;

    // A folder where the store file should be: not damage, so nothing is moved.
    fs::create_directories(dbPath());
    // Cleared so the check below cannot pass on the message left by the first failure.
    error.clear();
    EXPECT_FALSE(SqliteStore::open(dir, error));
    EXPECT_NE(error.find(dbPath()), std::string::npos) << error;
    EXPECT_TRUE(movedAsideFiles().empty());
    EXPECT_TRUE(fs::is_directory(dbPath()));
}

// The dash keeps keys of different rounds apart: round 1, write 12 is "r1-12" and round 11, write
// 2 is "r11-2", while without it both would be "r112".
std::string roundTag(int round) {
    std::string t = "r";
    t += std::to_string(round);
    t += '-';
    return t;
}

// A writer is killed at random moments; every write it reported finished must be there.
TEST_F(SqliteStoreTest, NoFinishedWriteIsLostToSigkill) {
    // A fixed seed gives the same delays on each run, though where a kill lands among the writes
    // still depends on the machine.
    std::mt19937 rng(20261223);
    std::uniform_int_distribution<int> delayUs(0, 12000);
    int reportedTotal = 0;
    // The rounds share one folder, so each writer opens the file as the last kill and the check
    // after it left it.
    for (int round = 0; round < 50; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            std::string error;
            auto s = SqliteStore::open(dir, error);
            if (!s) _exit(3);
            const std::string tag = roundTag(round);
            // The loop has no end of its own: the child leaves by the kill, or by an exit status
            // that tells which step failed (3 the open, 4 a write, 5 the report).
            for (int32_t n = 0;; ++n) {
                if (!s->set(tag + std::to_string(n), int64_t{n})) _exit(4);
                if (!s->set("counter" + std::to_string(round), int64_t{n})) _exit(4);
                // Reported only after both writes returned, so a number in the pipe is a promise
                // that both can be read back.
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(5);
            }
        }
        // The parent must let go of its write end, or the reading loop below would wait forever
        // instead of meeting the end of the pipe once the child is dead.
        close(fds[1]);
        // The kill lands while the writer writes: after its first finished write (however long
        // the open took on a busy machine), at a random moment.
        int32_t last = -1, n = 0;
        // Blocks until the first report. If the child ends before reporting, the read returns 0
        // and last stays -1.
        if (read(fds[0], &n, sizeof n) == sizeof n) {
            ASSERT_EQ(n, 0);
            last = 0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(pid, SIGKILL);
        int st = 0;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFSIGNALED(st)) << "the writer stopped on its own with status " << WEXITSTATUS(st);

        // What the child put in the pipe outlives it, so the remaining reports are read after its
        // death. They must run on without a gap.
        while (read(fds[0], &n, sizeof n) == sizeof n) {
            ASSERT_EQ(n, last + 1);
            last = n;
        }
        close(fds[0]);
        // Writes count from 0, so last + 1 of them were reported, and a last of -1 adds nothing.
        reportedTotal += last + 1;

        auto s = openOk();
        ASSERT_TRUE(s);
        ASSERT_EQ(s->movedAside(), "") << "a killed writer never leaves a damaged file";
        const std::string tag = roundTag(round);
        // Only reported writes are owed. The one under way at the kill may be there or not, and is
        // not checked.
        for (int32_t i = 0; i <= last; ++i) {
            StoreValue v;
            ASSERT_TRUE(s->get(tag + std::to_string(i), v)) << "round " << round << " lost write " << i;
            ASSERT_EQ(v, StoreValue{int64_t{i}});
        }
        if (last >= 0) {
            StoreValue v;
            ASSERT_TRUE(s->get("counter" + std::to_string(round), v));
            // The counter may be ahead: with 7 the last report, the kill may land after the
            // counter was set to 8 but before 8 was reported.
            EXPECT_GE(std::get<int64_t>(v), last);
        }
    }
    // Without this the test would pass having checked nothing, if each writer died before its
    // first report.
    EXPECT_GT(reportedTotal, 0) << "no writer got as far as a write";
}

}  // namespace

// A store file holding objects the store never makes: nothing of theirs runs on our writes, the
// rows of "kv" are kept, and the file as it was is kept aside.
TEST_F(SqliteStoreTest, AFileWithForeignObjectsKeepsItsRowsAndLosesTheObjects) {
    struct Case {
        const char* label;
        const char* sql;  // run on a store holding TotalScore = 100
        // It is 300 for the table without a primary key: that one holds two rows for TotalScore,
        // 100 and then 300, and the later row is the one kept.
        int64_t total;    // read after the reopen
    } cases[] = {
        {"a trigger refusing every update", "CREATE TRIGGER no BEFORE UPDATE ON kv BEGIN SELECT RAISE(ABORT, 'no'); END", 100},
        {"a trigger doubling the total",
         "CREATE TRIGGER twice AFTER UPDATE ON kv BEGIN UPDATE kv SET value = value * 2 WHERE key = 'TotalScore' "
         "AND new.key = 'x'; END", 100},
        {"a view and another table", "CREATE VIEW v AS SELECT * FROM kv; CREATE TABLE other(a)", 100},
        {"kv without its primary key",
         "CREATE TABLE kv2(key, value); INSERT INTO kv2 SELECT * FROM kv; INSERT INTO kv2 VALUES('TotalScore', 300); "
         "DROP TABLE kv; ALTER TABLE kv2 RENAME TO kv", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir);
        { openOk()->set("TotalScore", int64_t{100}); }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);

        auto s = openOk();
        ASSERT_TRUE(s);
        StoreValue v;
        ASSERT_TRUE(s->get("TotalScore", v));
        EXPECT_EQ(v, StoreValue{c.total});
        // An update of an existing key, which the first case's trigger would refuse if it were
        // still there.
        EXPECT_TRUE(s->set("TotalScore", int64_t{500}));
        // The doubling trigger acts only for this key, so the total is read again after this write
        // and must still be 500.
        EXPECT_TRUE(s->set("x", int64_t{1}));
        ASSERT_TRUE(s->get("TotalScore", v));
        EXPECT_EQ(v, StoreValue{int64_t{500}});
        EXPECT_EQ(movedAsideFiles().size(), 1u) << "the file as it was is kept";
        s.reset();
        ASSERT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
        // sqlite_master has a row for each table, index, view and trigger, so "kv" alone means no
        // foreign object is left.
        const std::string shape = firstText(db, "SELECT group_concat(name) FROM sqlite_master");
        sqlite3_close(db);
        EXPECT_EQ(shape, "kv");
    }
}

// A store file that can only be read is refused at open, not found out at the first clear.
// Root writes read-only files, so as root the folder is handed to an unprivileged user and the
// store opened as that user, in a child.
TEST_F(SqliteStoreTest, AStoreThatCanOnlyBeReadIsRefusedAtOpen) {
    { openOk()->set("TotalScore", int64_t{100}); }
    fs::permissions(dbPath(), fs::perms::owner_read);
    // Gives the reason as text, empty for a proper refusal, because it may run in a child where
    // test expectations would be lost.
    auto whyNotRefused = [this]() -> std::string {
        std::string error;
        if (SqliteStore::open(dir, error) != nullptr) return "a store that can only be read was opened";
        if (error.find("can only be read") == std::string::npos) return "the error does not say the store can only be read: " + error;
        return "";
    };
    if (geteuid() != 0) {
        EXPECT_EQ(whyNotRefused(), "");
    } else {
        constexpr uid_t kNobody = 65534;
        // The folder is handed over as well, so that user can create files in it and the file's
        // own mode is what stands in the way.
        for (const std::string& path : {dir, dbPath()}) ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
        EXPECT_EQ(inChild([&] {
                      // The order matters: groups and group id go first, since after setuid the
                      // process no longer has the right to change them.
                      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return false;
                      const std::string why = whyNotRefused();
                      // The parent sees only the exit status, so the reason is printed here;
                      // stderr is unbuffered, and _exit does not lose it.
                      if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
                      return why.empty();
                  }),
                  0);
    }
    EXPECT_TRUE(movedAsideFiles().empty());
    fs::permissions(dbPath(), fs::perms::owner_read | fs::perms::owner_write);
}

// Commits that were on the disk and are gone by the next open (the log beside the file deleted,
// cut short or swapped for another store's, even one with more commits) are said, once; a store
// that kept everything says nothing.
TEST_F(SqliteStoreTest, CommitsLostWithTheLogAreSaidAtTheNextOpen) {
    // Changed for each case below; lostWarnings holds it by reference and so counts the phrase of
    // the case at hand.
    const char* said = "are gone";
    auto lostWarnings = [&] {
        return std::count_if(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.find(said) != std::string::npos; });
    };
    // Another store's log, holding more commits than this one ever made.
    auto foreignLog = [&](const std::string& wal) {
        const std::string other = dir + "-other";
        fs::remove_all(other);
        ASSERT_EQ(inChild([&] {
                      std::string error;
                      auto s = SqliteStore::open(other, error);
                      // Twenty commits against the five made below, so a log cannot be accepted
                      // merely for being the longer one.
                      for (int i = 0; s && i < 20; ++i) s->set("TotalScore", int64_t{900 + i});
                      // Leaves without destroying the store: closing the last connection would
                      // copy the log into the file and delete it. The return after it only gives
                      // the lambda the bool that inChild needs.
                      _exit(0);
                      return true;
                  }),
                  0);
        fs::copy_file(other + "/progress.db-wal", wal, fs::copy_options::overwrite_existing);
    };
    struct Case {
        const char* label;
        std::function<void(const std::string& wal)> harm;
        bool lost;
        const char* said;
    } cases[] = {
        {"the log as it was", [](const std::string&) {}, false, "are gone"},
        {"the log deleted", [](const std::string& wal) { fs::remove(wal); }, true, "are gone"},
        {"the log cut short", [](const std::string& wal) { fs::resize_file(wal, fs::file_size(wal) / 2); }, true, "are gone"},
        {"the log swapped for another store's", foreignLog, true, "came from another store"},
    };
    for (const Case& c : cases) {
        said = c.said;
        SCOPED_TRACE(c.label);
        fs::remove_all(dir);
        fs::create_directories(dir);
        { openOk()->set("TotalScore", int64_t{100}); }  // closed: all of it in the file itself
        // A copy killed after its writes leaves them in the log, not yet copied into the file.
        ASSERT_EQ(inChild([&] {
                      auto s = openOk();
                      // Totals 200 to 204, each its own commit. The file proper still says 100,
                      // and 204 can be had only through the log.
                      for (int i = 0; i < 5; ++i) s->set("TotalScore", int64_t{200 + i});
                      _exit(0);
                      return true;
                  }),
                  0);
        ASSERT_TRUE(fs::exists(dbPath() + "-wal"));
        // This file is SQLite's index of the log and is rebuilt from it. It is removed so the old
        // index cannot describe a log that was changed or taken away.
        fs::remove(dbPath() + "-shm");
        c.harm(dbPath() + "-wal");
        warnings.clear();
        {
            auto s = openOk();
            StoreValue v;
            ASSERT_TRUE(s->get("TotalScore", v));
            // With the log harmed, it is checked only that the last total is missing; which older
            // one is read is left open.
            EXPECT_EQ(v == StoreValue{int64_t{204}}, !c.lost);
        }
        EXPECT_EQ(lostWarnings(), c.lost ? 1 : 0);
        openOk();
        // The warnings were not emptied in between, so a count still at 1 means the second open
        // added none.
        EXPECT_EQ(lostWarnings(), c.lost ? 1 : 0) << "said once";
    }
}
