// Opening a web address (Application::openURL): checked, traced, and handed to the backend's
// opener or the system's.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/platform/application.h"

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
// A browser has no system opener: the web backend puts the page's own in Application::urlOpener.
bool launchOpener(const std::string&, std::string& error) {
    error = "no way to open an address here";
    return false;
}
#endif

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
    const bool opened = urlOpener ? urlOpener(std::string(url), error) : launchOpener(std::string(url), error);
    if (!opened) {
        log::warning("openURL: " + std::string(url) + ": " + error);
        return false;
    }
    return true;
}

}  // namespace engine
