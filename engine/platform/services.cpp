/*
 * Opens web addresses outside the program and holds the deployment settings that can replace the
 * built-in ones. openURL checks an address with isWebAddress before it hands it to launchOpener,
 * and Settings::parse puts the settings whose keys end in _url through the same check.
 * Settings::load reads a file and parses it over the one shared object behind Settings::current().
 * That object changes only when the whole text is accepted, so a bad file leaves the earlier
 * values in place.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/platform/application.h"
#if defined(__EMSCRIPTEN__)
#include "engine/platform/web/web_links.h"
#endif

namespace engine {

namespace {
// Only `s` is folded to lower case, so `prefix` must already be lower case to match.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

#if !defined(__EMSCRIPTEN__)
// Starts `xdg-open url` detached: fork twice so the opener is nobody's zombie, exec without a
// shell, and learn through a close-on-exec pipe whether the exec itself worked.
bool launchOpener(const std::string& url, std::string& error) {
    const char* prog = "xdg-open";
    // The argument strings are built before the fork, so the child has no memory to allocate; in a
    // threaded program another thread may have held the allocator's lock at the fork.
    std::string a0 = prog, a1 = url;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    pid_t child = fork();
    if (child < 0) {
        error = std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        if (fork() == 0) {
            // A session of its own keeps the opener clear of signals sent to this program's
            // terminal group.
            setsid();
            execvp(prog, argv);
            // Reached only when the exec failed, since a successful one does not return. The error
            // number goes up the pipe to the waiting parent.
            int e = errno;
            (void)!write(fds[1], &e, sizeof e);
            // _exit skips the exit handlers and the flushing of stdio buffers, which this process
            // merely holds copies of.
            _exit(127);
        }
        _exit(0);
    }
    // The parent must drop its own write end, or the read below would never see the end of the
    // pipe.
    close(fds[1]);
    int status = 0;
    // The first child exits straight after its fork, so this wait is short and does not last as
    // long as the opener runs.
    waitpid(child, &status, 0);
    int e = 0;
    ssize_t n;
    do n = read(fds[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    close(fds[0]);
    // A whole int means the exec failed and carries its errno. A successful exec closes the write
    // end and sends nothing, so the read gives 0.
    if (n == static_cast<ssize_t>(sizeof e)) {
        error = std::string("cannot start ") + prog + ": " + std::strerror(e);
        return false;
    }
    return true;
}
#else
// In a browser the page opens it.
bool launchOpener(const std::string& url, std::string& error) { return web::openInNewTab(url, error); }
#endif

std::string str(const char* prefix, int n) { return prefix + std::to_string(n); }
}  // namespace

bool Application::isWebAddress(std::string_view url) {
    size_t rest;
    if (startsWithNoCase(url, "https://"))
        rest = 8;
    else if (startsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    if (rest >= url.size() || url[rest] == '/') return false;  // no host
    // Refuses spaces, control characters and DEL anywhere in the address. The cast matters where
    // char is signed: UTF-8 bytes from 0x80 up would be negative there and be refused as well.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

bool Application::openURL(std::string_view url) {
    if (!isWebAddress(url)) {
        log::warning("openURL: refused '" + std::string(url) + "': only http and https addresses are opened");
        return false;
    }
    // Comes before the headless return, so a headless run traces the address too, though it
    // launches nothing and reports success.
    trace::url(url);
    if (isHeadless) return true;
    std::string error;
    if (!launchOpener(std::string(url), error)) {
        log::warning("openURL: " + std::string(url) + ": " + error);
        return false;
    }
    return true;
}

// Deployment settings ------------------------------------------------------------------------

Settings Settings::defaults() {
    // Stand-ins for a development build; a deployment ships its own settings file.
    Settings s;
    s.adAppKey = "headlong-dev-appkey";
    s.storePageUrl = "https://headlong.example/store";
    s.developerPageUrl = "https://headlong.example/developer";
    s.privacyPolicyUrl = "https://headlong.example/privacy";
    // Console identifiers: one 16-character stem, two digits each.
    s.leaderboardId = "HdlngDevLocalIds00";
    for (int i = 0; i < 5; ++i) s.achievementIds[static_cast<size_t>(i)] = str("HdlngDevLocalIds0", i + 1);
    return s;
}

// Built from the defaults on first use. Callers get a reference to the one shared object, so a
// later load or reset shows through it.
Settings& Settings::current() {
    static Settings s = defaults();
    return s;
}

void Settings::reset() { current() = defaults(); }

std::string Settings::pathIn(const std::string& saveDir) {
    return saveDir.empty() ? "settings.json" : saveDir + "/settings.json";
}

namespace {
// Lines count from 1, and a newline belongs to the line it ends. An offset past the end is taken
// as the end.
int lineAt(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    int line = 1;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') ++line;
    return line;
}

// The line of the first number too large for a double (the JSON reader does not say where).
int overflowLine(std::string_view text) {
    // Strings are stepped over so that digits inside them are not taken for numbers; a backslash
    // skips the character after it, so an escaped quote does not end the string.
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // strchr would also match a NUL, but parse has refused any text holding one before
            // this runs.
            size_t j = i;
            while (j < text.size() && std::strchr("+-.eE0123456789", text[j])) ++j;
            const std::string number(text.substr(i, j - i));
            // strtod gives infinity for a number beyond a double's range, such as 1e999.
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
            // Only the outermost object's keys count. In {"a": {"b": 1}, "c": 2} the inner brace
            // makes the depth 2 and clears expectKey, so b is passed over, and the comma back at
            // depth 1 sets it again for c.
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
                // emplace leaves an existing entry alone, which keeps the first line for a
                // repeated key.
                lines.emplace(std::move(key), line);
                expectKey = false;
            }
            // Resumes after the closing quote, so braces and commas inside a string do not disturb
            // the depth.
            i = j;
        }
    }
    return lines;
}
}  // namespace

bool Settings::parse(std::string_view text, const std::string& name, Settings& out, std::string& error) {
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
    // Works on a copy: keys the text leaves out keep the values `out` had, and an error return
    // part way through leaves `out` untouched. The map below points into this copy.
    Settings s = out;
    std::map<std::string, std::string*, std::less<>> fields = {
        {"Android_APPID", &s.adAppKey},
        {"store_page_url", &s.storePageUrl},
        {"developer_page_url", &s.developerPageUrl},
        {"privacy_policy_url", &s.privacyPolicyUrl},
        {"leaderboard_high_scores", &s.leaderboardId},
    };
    for (int i = 0; i < 5; ++i) fields.emplace(str("achievement_achievement_", i + 1), &s.achievementIds[static_cast<size_t>(i)]);
    const auto webAddress = [](std::string_view key) { return key.ends_with("_url"); };

    const auto lines = keyLines(text);
    auto where = [&](const std::string& key) {
        auto it = lines.find(key);
        return name + ":" + std::to_string(it == lines.end() ? 1 : it->second) + ": ";
    };
    constexpr int kListedUnknown = 10;  // a file full of unknown keys gets a count, not a page of lines
    int unknown = 0;
    for (auto& [key, value] : j.items()) {
        auto f = fields.find(key);
        if (f == fields.end()) {
            // With 13 unknown keys, ten are warned about by name and the line after the loop
            // reports 3 more.
            if (++unknown <= kListedUnknown) log::warning(where(key) + "unknown setting " + log::quote(key) + " ignored");
            continue;
        }
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            error = where(key) + "\"" + key + "\" must be a non-empty string";
            return false;
        }
        const std::string& v = value.get_ref<const std::string&>();
        if (webAddress(key) && !Application::isWebAddress(v)) {
            error = where(key) + "\"" + key + "\" must be an http or https address, got " + log::quote(v);
            return false;
        }
        *f->second = v;
    }
    if (unknown > kListedUnknown)
        log::warning(name + ": " + std::to_string(unknown - kListedUnknown) + " more unknown settings ignored");
    out = std::move(s);
    return true;
}

Settings::Result Settings::load(const std::string& path, std::string& error) {
    std::string text, why;
    const files::Read read = files::readRegular(path, text, why);
    // A missing file is an ordinary outcome: nothing is logged, `error` is left alone and the
    // current settings stay.
    if (read == files::Read::Missing) return Result::Missing;
    if (read != files::Read::Ok) {
        error = log::quote(path, 200) + ": cannot be read" + why;
    } else if (parse(text, path, current(), error)) {
        return Result::Loaded;
    }
    log::error("settings: " + error + "; the built-in settings stay in force");
    return Result::Error;
}

}  // namespace engine
