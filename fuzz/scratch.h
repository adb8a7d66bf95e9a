// For fuzz targets that work on files: a folder of the process's own (in memory where the system
// has one), emptied for each input, and the writing of a file whole.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzzing {

// The input's files one after another, each ended by this line.
constexpr std::string_view kEndOfFile = "\n--end of file--\n";

inline std::string freshDir(const char* tag) {
    static const std::string dir = [tag] {
        namespace fs = std::filesystem;
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        return (base / ("headlong-fuzz-" + std::string(tag) + "-" + std::to_string(getpid()))).string();
    }();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir;
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace fuzzing
