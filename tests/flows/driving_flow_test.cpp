// Whole headless runs of the driving scenes through the game binary, read back from the trace.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/run_binary.h"

namespace {

using nlohmann::json;
using testsupport::runHeadlong;

// Runs the game binary headless with a fixed seed and checks the driving scenes against the trace
// it writes. The trace is parsed line by line into JSON records, with the periodic state records
// also kept in a second list. Tests then ask when an event first appeared, or what the car, speed
// and traffic were at a given time. The lookups scan from the front and take the first match, so
// they rely on records being in time order. Bad level and car names are checked by exit status and
// error text instead, with no trace.
struct Trace {
    std::vector<json> all;
    std::vector<json> states;
    // First time an event of `kind` with field == value appears; -1 if never.
    double first(const std::string& kind, const std::string& field, const std::string& value) const {
        // The contains check must come first: events carry different fields, and indexing a const
        // json object by a missing key is undefined behaviour.
        for (const auto& j : all)
            if (j["ev"] == kind && j.contains(field) && j[field] == value) return j["t"].get<double>();
        return -1;
    }
    // The state record closest after time t.
    const json& stateAt(double t) const {
        // The small tolerance lets a record stamped 6.9999995 still count as 7. When no record is
        // that late the last one is returned, so the list must not be empty.
        for (const auto& s : states)
            if (s["t"].get<double>() + 1e-6 >= t) return s;
        return states.back();
    }
};

// Takes the arguments by value and appends the flags shared by the traced runs. A non-empty script
// is written to the run's own folder and replayed as input; an empty one adds no input flag.
Trace runTrace(std::vector<std::string> args, const std::string& tag, const std::string& script = "") {
    const std::string dir = testsupport::tempDir(tag);
    args.insert(args.end(), {"--headless", "--save-dir", dir, "--trace", dir + "/t.jsonl", "--trace-every", "0.5"});
    if (!script.empty()) {
        testsupport::writeFile(dir + "/in.jsonl", script);
        args.insert(args.end(), {"--input", dir + "/in.jsonl"});
    }
    auto r = runHeadlong(args);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
    // After a failed run the code therefore carries on and still tries to read the trace.
    EXPECT_EQ(r.status, 0) << r.err;
    Trace tr;
    for (const auto& line : testsupport::lines(testsupport::readFile(dir + "/t.jsonl"))) {
        json j = json::parse(line);
        // The copy into states has to happen before the record is moved into all, which leaves j
        // without its contents.
        if (j["ev"] == "state") tr.states.push_back(j);
        tr.all.push_back(std::move(j));
    }
    EXPECT_FALSE(tr.states.empty());
    return tr;
}

TEST(DrivingFlow, SnowRunCountsDownDrivesAndHoldsTheEdgeUnderATilt) {
    Trace tr = runTrace({"--scene", "snow", "--level", "level4", "--car", "playercar03", "--seconds", "40", "--seed", "7"},
                        "snow", "{\"t\":0,\"tilt\":[0.2,-0.98,0]}\n");
    // One step at 60 a second, about 0.0167, plus slack for rounding.
    const double frame = 1.0 / 60 + 1e-6;
    struct Beat {
        const char* text;
        const char* sound;  // nullptr: no sound with it
        double at;
    } beats[] = {{"Get Ready", nullptr, 0}, {"3", "scenesounds/snd_three", 1}, {"2", "scenesounds/snd_two", 2},
                 {"1", "scenesounds/snd_one", 3}, {"GO", "scenesounds/snd_go", 4}};
    for (const auto& b : beats) {
        // An event that never came gives -1, which fails even for the beat due at 0, since it is a
        // whole second off.
        EXPECT_NEAR(tr.first("text", "text", b.text), b.at, frame) << b.text;
        if (b.sound) {
            EXPECT_NEAR(tr.first("sound", "path", b.sound), b.at, frame) << b.sound;
        }
    }
    EXPECT_NEAR(tr.first("sound", "path", "scenesounds/snd_vroom"), 4.3, frame);
    EXPECT_NEAR(tr.first("sound", "path", "scenesounds/snd_carrun"), 0, frame);

    // Still through the countdown and swoop, then off toward -z, ramping to the top speed.
    for (const auto& s : tr.states) {
        const double t = s["t"].get<double>();
        // The gap between 5.25 and 5.4 leaves the moment of the changeover itself unchecked.
        if (t < 5.25) {
            EXPECT_EQ(s["countdown"], true) << t;
            EXPECT_EQ(s["car"], (json{0.0, 0.0, 172.0})) << t;
        }
        if (t > 5.4) {
            EXPECT_EQ(s["countdown"], false) << t;
        }
    }
    // The car starts at z = 172, so being below 150 means it has covered more than 22 units.
    EXPECT_LT(tr.stateAt(7)["car"][2].get<double>(), 150);
    EXPECT_GT(tr.stateAt(7)["speed"].get<double>(), 20);
    EXPECT_LT(tr.stateAt(7)["speed"].get<double>(), 125);
    EXPECT_EQ(tr.stateAt(13)["speed"], 125.0);  // before the edge lane's first crash (14.7 s)
    EXPECT_EQ(tr.stateAt(20)["maxSpeed"], 125.0);
    // The tilt drifts the car to the driver's right (-x) and the edge holds it there.
    const double x = tr.stateAt(30)["car"][0].get<double>();
    // Together the two bounds hold x between -5.7 and -5.5.
    EXPECT_LT(x, -5.5);
    EXPECT_GT(x, -5.6 - 0.1);
    EXPECT_GT(tr.stateAt(30)["yaw"].get<double>(), 0);
    // The camera follows 20 behind.
    EXPECT_NEAR(tr.stateAt(30)["camera"][2].get<double>() - tr.stateAt(30)["car"][2].get<double>(), 20, 1e-3);

    // Traffic from 10 s, the airplane at 25 s.
    for (const auto& s : tr.states)
        if (s["t"].get<double>() < 9.99) {
            EXPECT_EQ(s["traffic"], 0);
        }
    EXPECT_GT(tr.stateAt(12)["traffic"].get<int>(), 0);
    // The sound time only counts if the airplane was also activated; otherwise -1 is compared with
    // 25 and the check fails.
    EXPECT_NEAR(tr.first("active", "path", "airplane") >= 0 ? tr.first("sound", "path", "scenesounds/snd_airplane") : -1,
                25, frame);
}

TEST(DrivingFlow, EveryThemeLoadsAndDrivesItsLevel) {
    struct Row {
        const char* scene;
        const char* level;
        const char* car;
        double top;
    } rows[] = {{"city", "level1", "playercar00", 100}, {"jungle", "level2", "playercar01", 110},
                {"dry", "level6", "playercar05", 135},  {"bridge", "level3", "playercar09", 200},
                {"snow", "level9", "playercar06", 150}};
    for (const auto& r : rows) {
        Trace tr = runTrace({"--scene", r.scene, "--level", r.level, "--car", r.car, "--seconds", "14", "--seed", "3"},
                            r.scene);
        // Stops the test here when there are no states, as back() on an empty vector is undefined.
        ASSERT_FALSE(tr.states.empty()) << r.scene;
        const json& end = tr.states.back();
        EXPECT_EQ(end["scene"], r.scene);
        EXPECT_EQ(end["maxSpeed"], r.top) << r.scene;
        EXPECT_LT(end["car"][2].get<double>(), 0) << r.scene;
        EXPECT_EQ(end["car"][1], 0.0) << r.scene;
        // Nothing the scene needs is missing: no unknown prefab, sound object or message.
        for (const auto& j : tr.all) {
            // Other kinds of event are skipped before msg is read, since they need not have that
            // field.
            if (j["ev"] != "log") continue;
            const std::string msg = j["msg"];
            for (const char* bad : {"no prefab", "has no handler", "driving scene has no", "addcar:", "carscript:"})
                EXPECT_EQ(msg.find(bad), std::string::npos) << r.scene << ": " << msg;
        }
    }
}

// Names must match exactly: "Level1" differs from level1 only in case, and "playercar1" lacks the
// zero of playercar01.
TEST(DrivingFlow, UnknownLevelOrCarExitsTwoNamingIt) {
    struct Row {
        std::vector<std::string> args;
        const char* mentions;
    } rows[] = {{{"--level", "level17"}, "level17"}, {{"--level", "Level1"}, "Level1"},
                {{"--car", "playercar10"}, "playercar10"}, {{"--car", "playercar1"}, "playercar1"}};
    for (const auto& r : rows) {
        std::vector<std::string> args = r.args;
        args.insert(args.end(), {"--headless", "--frames", "1", "--save-dir", testsupport::tempDir("bad")});
        auto res = runHeadlong(args);
        EXPECT_EQ(res.status, 2) << r.mentions;
        EXPECT_NE(res.err.find(r.mentions), std::string::npos) << res.err;
    }
}

TEST(DrivingFlow, AutopilotSteersAndStaysOnTheRoad) {
    Trace tr = runTrace({"--scene", "city", "--level", "level1", "--car", "playercar00", "--seconds", "40", "--seed", "11",
                         "--autopilot"},
                        "autopilot");
    // Both start at 0, so the spread is measured with x = 0 included: a car that only went from 0
    // to -2.5 gives 2.5 and passes the check for more than 2.
    double minX = 0, maxX = 0;
    for (const auto& s : tr.states) {
        const double x = s["car"][0].get<double>();
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        EXPECT_LE(std::fabs(x), 7.6 + 0.1);
    }
    EXPECT_GT(maxX - minX, 2.0);  // it moved across lanes
    // The last record must be at this car's top speed, the same 100 expected of playercar00 in the
    // theme table.
    EXPECT_EQ(tr.states.back()["speed"], 100.0);
}

}  // namespace
