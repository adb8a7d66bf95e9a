/*
 * Reads a whole regular file into memory under a size limit, and builds a string that tells
 * whether two paths name one file. readRegular opens first and then examines the open descriptor,
 * so what is checked is what is read, and each outcome after a successful open reaches the one
 * close at the end.
 */
#include "engine/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace engine::files {

Read readRegular(const std::string& path, std::string& text, std::string& error, size_t maxBytes) {
    text.clear();
    // Non-blocking, so opening a FIFO with no writer returns at once; the type is checked before
    // a byte is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A link whose target is gone also gives ENOENT and so counts as Missing.
        if (errno == ENOENT) return Read::Missing;
        error = std::string(": ") + std::strerror(errno);
        return Read::Refused;
    }
    struct stat st{};
    Read result = Read::Ok;
    if (::fstat(fd, &st) != 0) {
        error = std::string(": ") + std::strerror(errno);
        result = Read::Refused;
    } else if (S_ISDIR(st.st_mode)) {
        error = ": it is a folder";
        result = Read::Refused;
    } else if (!S_ISREG(st.st_mode)) {
        error = ": not a regular file";
        result = Read::Refused;
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = ": larger than " + std::to_string(maxBytes >> 20) + " MB";
        result = Read::Refused;
    } else {
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        for (;;) {
            // Room is kept in the buffer so that a return of 0 means end of file, not a request
            // for no bytes. A 100-byte file is read, the buffer grows to 4196, the next read
            // returns 0, and the text is trimmed to 100.
            if (got == text.size()) text.resize(got + 4096);  // the file may have grown since
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = std::string(": ") + std::strerror(errno);
                result = Read::Refused;
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
            // Checked again because the size from fstat may be out of date by now.
            if (got > maxBytes) {
                error = ": larger than " + std::to_string(maxBytes >> 20) + " MB";
                result = Read::Refused;
                break;
            }
        }
        text.resize(result == Read::Ok ? got : 0);
    }
    ::close(fd);
    return result;
}

std::string identity(const std::string& path) {
    if (path.empty()) return {};
    struct stat st{};
    // stat follows links, so a link and its target share an identity, as do two hard links.
    if (::stat(path.c_str(), &st) == 0)
        return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    std::error_code ec;
    // Resolves links in the part of the path that exists and keeps the rest as text.
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return "path " + p.lexically_normal().string();
}

}  // namespace engine::files
