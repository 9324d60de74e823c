// Text the host shows in its lines and findings: what it takes from plug-in
// memory or a plug-in's file (names, texts, bytes), and what a user gave it
// (a command line's words, a file's name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// What Printable keeps of the bytes above 0x7e: none (the plug-in's bytes,
// which a line shows exactly), or the letters of valid UTF-8 (a user's text:
// "Mes projets/fx ü" stands as it is).
enum class Letters : uint8_t { kAscii, kUtf8 };

// The text with printable ASCII (0x20 to 0x7e) as it stands, with kUtf8 each
// valid UTF-8 character that is no control character (U+0080 to U+009F are)
// as well, and every other byte as \xNN (two lower-case hex digits): one
// line that a terminal shows as it is, whatever bytes it holds. Text that is
// printable already comes back unchanged.
std::string Printable(std::string_view text, Letters letters = Letters::kAscii);

// The most bytes a line shows of a text the user gave.
inline constexpr size_t kEchoedBytes = 200;
// A text the user gave as a line echoes it: Printable with its UTF-8
// letters, and where that is longer than `most` bytes, cut between
// characters and followed by its length ("aaaa... (100000 bytes)").
std::string Echoed(std::string_view text, size_t most = kEchoedBytes);

}  // namespace host
