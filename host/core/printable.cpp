#include "host/core/printable.h"

namespace host {
namespace {

// The length of the valid UTF-8 character of two bytes or more that starts
// text[i], no control character among them; 0 where none does (a stray or
// missing continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF).
size_t LetterLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  unsigned char lo = 0x80, hi = 0xbf;  // what the second byte may be
  size_t n = 0;
  if (c == 0xc2) {
    n = 2, lo = 0xa0;  // U+0080 to U+009F are control characters
  } else if (c > 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3, lo = c == 0xe0 ? 0xa0 : 0x80, hi = c == 0xed ? 0x9f : 0xbf;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4, lo = c == 0xf0 ? 0x90 : 0x80, hi = c == 0xf4 ? 0x8f : 0xbf;
  }
  if (n == 0 || text.size() - i < n || byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
  return n;
}

// Appends the text to `out` as Printable shows it, while `out` holds at most
// `most` bytes (cut between what it shows of one byte or character and the
// next); answers the bytes of the text shown.
size_t Show(std::string_view text, Letters letters, size_t most, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t n = c >= 0x20 && c <= 0x7e ? 1 : letters == Letters::kUtf8 && c > 0x7f ? LetterLength(text, i) : 0;
    if (out.size() + (n != 0 ? n : 4) > most) break;
    if (n != 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      const char escaped[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      out.append(escaped, sizeof escaped);
      ++i;
    }
  }
  return i;
}

}  // namespace

std::string Printable(std::string_view text, Letters letters) {
  std::string out;
  out.reserve(text.size());
  Show(text, letters, std::string::npos, out);
  return out;
}

std::string Echoed(std::string_view text, size_t most) {
  std::string out;
  if (Show(text, Letters::kUtf8, most, out) == text.size()) return out;
  out.clear();
  // Room for the cut's mark and the length.
  const std::string tail = "... (" + std::to_string(text.size()) + " bytes)";
  Show(text, Letters::kUtf8, most > tail.size() ? most - tail.size() : 0, out);
  return out + tail;
}

}  // namespace host
