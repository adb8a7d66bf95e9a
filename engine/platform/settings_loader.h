// Reading a file of settings: a JSON object of string values under known keys, every key
// optional. The caller names the keys and where each value goes; the file is all or nothing.
// Errors name the file and the line; unknown keys are logged as warnings and skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine::settings {

struct Field {
    std::string key;
    std::string* value;       // written only when the whole file is good
    bool webAddress = false;  // must pass Application::isWebAddress
};

enum class Result { Loaded, Missing, Error };

// Reads `text`; `name` appears in errors. The fields' values change only on success.
bool parse(std::string_view text, const std::string& name, const std::vector<Field>& fields, std::string& error);
// The same on the file at `path`. A missing file changes nothing; a malformed one neither, with
// `error` naming the file and the line (also logged).
Result load(const std::string& path, const std::vector<Field>& fields, std::string& error);

}  // namespace engine::settings
