#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/platform/application.h"
#if defined(__EMSCRIPTEN__)
#include "engine/platform/web/web_links.h"
#endif

namespace engine {

namespace {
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
            setsid();
            execvp(prog, argv);
            int e = errno;
            (void)!write(fds[1], &e, sizeof e);
            _exit(127);
        }
        _exit(0);
    }
    close(fds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    int e = 0;
    ssize_t n;
    do n = read(fds[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    close(fds[0]);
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
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

bool Application::openURL(std::string_view url) {
    if (!isWebAddress(url)) {
        log::warning("openURL: refused '" + std::string(url) + "': only http and https addresses are opened");
        return false;
    }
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

Settings& Settings::current() {
    static Settings s = defaults();
    return s;
}

void Settings::reset() { current() = defaults(); }

std::string Settings::pathIn(const std::string& saveDir) {
    return saveDir.empty() ? "settings.json" : saveDir + "/settings.json";
}

namespace {
int lineAt(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    int line = 1;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') ++line;
    return line;
}
// The line of a key's first appearance, so a wrong value can be pointed at.
int lineOfKey(std::string_view text, const std::string& key) {
    size_t at = text.find("\"" + key + "\"");
    return at == std::string_view::npos ? 1 : lineAt(text, at);
}
}  // namespace

bool Settings::parse(std::string_view text, const std::string& name, Settings& out, std::string& error) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        // byte is one past the offending character.
        int line = lineAt(text, e.byte > 0 ? e.byte - 1 : 0);
        std::string what = e.what();
        if (size_t p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        error = name + ":" + std::to_string(line) + ": malformed JSON: " + what;
        return false;
    }
    if (!j.is_object()) {
        error = name + ":1: expected a JSON object of settings";
        return false;
    }
    Settings s = out;
    struct Field {
        std::string key;
        std::string* value;
        bool webAddress;
    };
    std::vector<Field> fields = {
        {"Android_APPID", &s.adAppKey, false},
        {"store_page_url", &s.storePageUrl, true},
        {"developer_page_url", &s.developerPageUrl, true},
        {"privacy_policy_url", &s.privacyPolicyUrl, true},
        {"leaderboard_high_scores", &s.leaderboardId, false},
    };
    for (int i = 0; i < 5; ++i)
        fields.push_back({str("achievement_achievement_", i + 1), &s.achievementIds[static_cast<size_t>(i)], false});

    for (auto& [key, value] : j.items()) {
        // (through a named reference: older compilers cannot capture a structured binding)
        auto f = std::find_if(fields.begin(), fields.end(), [&k = key](const Field& x) { return x.key == k; });
        const std::string where = name + ":" + std::to_string(lineOfKey(text, key)) + ": ";
        if (f == fields.end()) {
            log::warning(where + "unknown setting \"" + key + "\" ignored");
            continue;
        }
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            error = where + "\"" + key + "\" must be a non-empty string";
            return false;
        }
        const std::string& v = value.get_ref<const std::string&>();
        if (f->webAddress && !Application::isWebAddress(v)) {
            error = where + "\"" + key + "\" must be an http or https address, got \"" + v + "\"";
            return false;
        }
        *f->value = v;
    }
    out = std::move(s);
    return true;
}

Settings::Result Settings::load(const std::string& path, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return Result::Missing;
    std::ostringstream ss;
    ss << f.rdbuf();
    if (f.bad()) {
        error = path + ": cannot be read";
    } else if (parse(ss.str(), path, current(), error)) {
        return Result::Loaded;
    }
    log::error("settings: " + error + "; the built-in settings stay in force");
    return Result::Error;
}

}  // namespace engine
