#include "engine/platform/settings_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/platform/application.h"

namespace engine::settings {

namespace {
int lineAt(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    int line = 1;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') ++line;
    return line;
}

// The line of the first number too large for a double (the JSON reader does not say where).
int overflowLine(std::string_view text) {
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t j = i;
            while (j < text.size() && std::strchr("+-.eE0123456789", text[j])) ++j;
            const std::string number(text.substr(i, j - i));
            if (std::isinf(std::strtod(number.c_str(), nullptr))) return lineAt(text, i);
            i = j - 1;
        }
    }
    return 1;
}

// The line of each top-level key's first appearance, found in one pass over the text (which has
// already parsed as a JSON object), so a wrong value can be pointed at.
std::map<std::string, int, std::less<>> keyLines(std::string_view text) {
    std::map<std::string, int, std::less<>> lines;
    int line = 1, depth = 0;
    bool expectKey = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (c == '{' || c == '[') {
            ++depth;
            expectKey = c == '{' && depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectKey = true;
        } else if (c == '"') {
            size_t j = i + 1;
            while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
            if (expectKey && depth == 1) {
                // Keys with escapes are rare; the JSON reader decodes them the same way it did the file.
                std::string key(text.substr(i + 1, j - i - 1));
                if (key.find('\\') != std::string::npos) {
                    auto decoded = nlohmann::json::parse(text.substr(i, j - i + 1), nullptr, false);
                    if (decoded.is_string()) key = decoded.get<std::string>();
                }
                lines.emplace(std::move(key), line);
                expectKey = false;
            }
            i = j;
        }
    }
    return lines;
}
}  // namespace

bool parse(std::string_view text, const std::string& name, const std::vector<Field>& fields, std::string& error) {
    // The JSON reader takes a NUL for the end of its input and would skip the rest of the file.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
        error = name + ":" + std::to_string(lineAt(text, nul)) + ": a NUL byte";
        return false;
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        // byte is one past the offending character.
        int line = lineAt(text, e.byte > 0 ? e.byte - 1 : 0);
        std::string what = e.what();
        if (size_t p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        error = name + ":" + std::to_string(line) + ": malformed JSON: " + log::escape(what);
        return false;
    } catch (const nlohmann::json::exception&) {
        error = name + ":" + std::to_string(overflowLine(text)) + ": a number too large to hold";
        return false;
    }
    if (!j.is_object()) {
        error = name + ":1: expected a JSON object of settings";
        return false;
    }
    std::map<std::string_view, const Field*, std::less<>> byKey;
    for (const Field& f : fields) byKey.emplace(f.key, &f);
    std::vector<std::pair<std::string*, std::string>> found;

    const auto lines = keyLines(text);
    auto where = [&](const std::string& key) {
        auto it = lines.find(key);
        return name + ":" + std::to_string(it == lines.end() ? 1 : it->second) + ": ";
    };
    constexpr int kListedUnknown = 10;  // a file full of unknown keys gets a count, not a page of lines
    int unknown = 0;
    for (auto& [key, value] : j.items()) {
        auto f = byKey.find(key);
        if (f == byKey.end()) {
            if (++unknown <= kListedUnknown) log::warning(where(key) + "unknown setting " + log::quote(key) + " ignored");
            continue;
        }
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            error = where(key) + "\"" + key + "\" must be a non-empty string";
            return false;
        }
        const std::string& v = value.get_ref<const std::string&>();
        if (f->second->webAddress && !Application::isWebAddress(v)) {
            error = where(key) + "\"" + key + "\" must be an http or https address, got " + log::quote(v);
            return false;
        }
        found.emplace_back(f->second->value, v);
    }
    if (unknown > kListedUnknown)
        log::warning(name + ": " + std::to_string(unknown - kListedUnknown) + " more unknown settings ignored");
    for (auto& [field, value] : found) *field = std::move(value);
    return true;
}

Result load(const std::string& path, const std::vector<Field>& fields, std::string& error) {
    std::string text, why;
    const files::Read read = files::readRegular(path, text, why);
    if (read == files::Read::Missing) return Result::Missing;
    if (read != files::Read::Ok) {
        error = log::quote(path, 200) + ": cannot be read" + why;
    } else if (parse(text, path, fields, error)) {
        return Result::Loaded;
    }
    log::error("settings: " + error + "; the built-in settings stay in force");
    return Result::Error;
}

}  // namespace engine::settings
