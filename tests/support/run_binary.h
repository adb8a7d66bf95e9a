// Runs build/headlong (or any command) for whole-run tests and captures what it printed.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs the game binary with these arguments (no shell; arguments are passed as they are).
RunResult runHeadlong(const std::vector<std::string>& args);
// The same with NAME=VALUE entries added to the environment.
RunResult runHeadlong(const std::vector<std::string>& args, const std::vector<std::string>& env);
// A fresh empty folder under the system temp dir, removed at process exit.
std::string tempDir(const std::string& tag);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
// The JSON lines of a trace file.
std::vector<std::string> lines(const std::string& text);

}  // namespace testsupport
