// Reading the files a player or a developer names (an input script, the settings, a sprite
// description): regular files only, read whole up to a size cap, so a device, a FIFO or a link to
// one is refused at once instead of blocking start-up or filling memory.
#pragma once

#include <cstddef>
#include <string>

namespace engine::files {

constexpr size_t kMaxReadBytes = 16u << 20;

enum class Read { Ok, Missing, Refused };

// Missing: nothing at `path` (no error text). Refused: `error` says why, in words that follow the
// path (": it is a folder", ": larger than 16 MB", ...).
Read readRegular(const std::string& path, std::string& text, std::string& error, size_t maxBytes = kMaxReadBytes);

// A file's identity (device and inode), or for a name that does not exist yet its absolute
// normal form, so two spellings of one file compare equal. "" when `path` is empty.
std::string identity(const std::string& path);

}  // namespace engine::files
