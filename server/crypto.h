// Hashes and secrets for the scores server: SHA-256, a comparison that takes the same time
// whatever the bytes, and random tokens.
#pragma once

#include <string>
#include <string_view>

namespace scores {

std::string sha256(std::string_view bytes);      // 32 raw bytes
std::string sha256Hex(std::string_view bytes);   // 64 lower-case hex digits
std::string toHex(std::string_view bytes);
// Equal in length and bytes; the time taken depends only on the length.
bool constantTimeEqual(std::string_view a, std::string_view b);
// `bytes` bytes from the system's secure generator, as URL-safe text (hex).
std::string randomHex(size_t bytes);

}  // namespace scores
