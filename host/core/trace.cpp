/*
 * Turns recorded host calls into packed 32-bit words or JSON text, and compares two runs of them.
 * TraceText and TraceWords take the same event calls; a tape keeps packed events end to end, and
 * TraceText::Line feeds an event's words back through the same value writers. The pointer-based
 * writers check no room: the caller reserves the longest case with Need first, including the bytes
 * that 16-byte block copies write past the text's end. Names go through one process-wide intern
 * table, and float texts through static caches. SameEvent compares words first and makes text only
 * when they differ, and the comparer builds on it.
 */
#include "host/core/trace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/core/routines.h"

namespace host {
namespace {

// An id is a position: each new text adds one entry to `texts` and one to `escaped`, so the same
// id indexes both. Blocks are kept as long as the table, so views into them stay valid.
struct InternTable {
  std::deque<std::string_view> texts;  // in `blocks`, at stable addresses for the index's keys
  std::unordered_map<std::string_view, uint32_t> ids;
  // Each text as it stands inside a JSON string (its length, and the text
  // in whole blocks of 16 bytes), kept in large blocks filled in turn.
  std::deque<std::pair<size_t, const char*>> escaped;
  std::vector<std::unique_ptr<char[]>> blocks;
  char* at = nullptr;
  size_t left = 0;
  // Room for n bytes at `at`.
  char* Room(size_t n) {
    // What remains of the old block is given up when n does not fit, and a request above 64 KiB
    // gets a block of its own size. The caller must move `at` and `left` by what it used, or the
    // next call hands out the same bytes.
    if (n > left) {
      constexpr size_t kBlock = 64u << 10;
      const size_t size = std::max(kBlock, n);
      // The 16 spare bytes pay for moving the start up to a multiple of 16: an address ending in 8
      // starts 8 bytes in. The trailing () zeroes the block, so the padding that CopyBlocks reads
      // behind a text is defined.
      blocks.push_back(std::unique_ptr<char[]>(new char[size + 16]()));
      char* const block = blocks.back().get();
      at = block + (-reinterpret_cast<uintptr_t>(block) & 15);
      left = size;
    }
    return at;
  }
};
// Built on first use, so texts can be interned during static initialisation too.
InternTable& Table() {
  static InternTable t;
  return t;
}

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Entry i is 10^i; the last is 10^18, which bounds the indexes ScaledRound may use.
constexpr uint64_t kPow10[] = {1ull,
                               10ull,
                               100ull,
                               1000ull,
                               10000ull,
                               100000ull,
                               1000000ull,
                               10000000ull,
                               100000000ull,
                               1000000000ull,
                               10000000000ull,
                               100000000000ull,
                               1000000000000ull,
                               10000000000000ull,
                               100000000000000ull,
                               1000000000000000ull,
                               10000000000000000ull,
                               100000000000000000ull,
                               1000000000000000000ull};

// v = m * 2^e scaled by 10^k and rounded to an integer, ties to even; false
// where the scaling does not fit 64 bits.
bool ScaledRound(uint32_t m, int e, int k, uint64_t* q) {
  if (k >= 0) {
    // m has at most 24 bits and 10^12 is below 2^40, so the product fits.
    if (k > 12) return false;  // m * 10^k < 2^64
    const uint64_t n = m * kPow10[k];
    if (e >= 0) {
      // A shifted n of at most 1 means n < 2^(64 - e), so n << e loses no bits.
      if (e > 63 || (n >> (63 - e)) > 1) return false;
      *q = n << e;
      return true;
    }
    const int s = -e;
    if (s >= 64) return false;
    // The s low bits are the fraction. With n = 5 and s = 1, whole is 2 and rest equals half, a
    // tie that stays at the even 2; n = 7 gives 3 and a tie, which goes up to 4.
    const uint64_t whole = n >> s, rest = n & ((uint64_t{1} << s) - 1), half = uint64_t{1} << (s - 1);
    *q = whole + (rest > half || (rest == half && (whole & 1)) ? 1 : 0);
    return true;
  }
  // 18 is the last power in the table, and keeping v below 2^63 leaves room for the sum.
  if (-k > 18 || e < 0 || e > 39) return false;  // m * 2^e < 2^63
  const uint64_t v = uint64_t{m} << e, d = kPow10[-k];
  const uint64_t whole = v / d, rest = v % d;
  *q = whole + (2 * rest > d || (2 * rest == d && (whole & 1)) ? 1 : 0);
  return true;
}

// A positive finite float's nine significant digits, rounded as printf
// rounds them, and its decimal exponent; false where the value lies beyond
// what 64-bit arithmetic scales exactly.
bool NineDigits(float f, uint32_t* digits, int* exp10) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const int biased = static_cast<int>(bits >> 23 & 0xff);
  const uint32_t m = biased == 0 ? (bits & 0x7fffff) : ((bits & 0x7fffff) | 0x800000);
  // 150 is the exponent bias 127 plus the 23 fraction bits, which makes m an integer: 1.0f is 2^23
  // * 2^-23. A subnormal has no implicit top bit and takes the exponent of field 1.
  const int e = (biased == 0 ? 1 : biased) - 150;
  if (m == 0) return false;
  const int top = e + 31 - __builtin_clz(m);  // floor(log2 v)
  int x = (top * 78913) >> 18;                // floor(top * log10(2)): the exponent or one below it
  // Scales by 10^(8 - x) and corrects x until the result has nine digits. For 0.1f, top is -4 and
  // x starts at -2, which gives 1000000015, ten digits; x = -1 then gives 100000001. On false,
  // WriteFloatText turns to std::to_chars.
  for (int tries = 0; tries < 3; ++tries) {
    uint64_t q;
    if (!ScaledRound(m, e, 8 - x, &q)) return false;
    if (q >= kPow10[9] * 10 || (q >= kPow10[9] && q != kPow10[9])) {
      ++x;
      continue;
    }
    if (q < kPow10[8]) {
      --x;
      continue;
    }
    // An exact power whose estimate was one low lands here as well: 10.0f has x = 0 and q = 10^9,
    // and leaves with 10^8 and x = 1.
    if (q == kPow10[9]) {  // rounded up to the next power of ten
      q = kPow10[8];
      ++x;
    }
    *digits = static_cast<uint32_t>(q);
    *exp10 = x;
    return true;
  }
  return false;
}

char* Copy(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// Copies n bytes in blocks of 16: the source holds whole blocks and the
// room asked for takes n + 16 bytes.
char* CopyBlocks(char* p, const char* src, size_t n) {
  // The last block may write up to 15 bytes past n; whatever is written next covers them.
  for (size_t i = 0; i < n; i += 16) std::memcpy(p + i, src + i, 16);
  return p + n;
}

}  // namespace

// Takes v >= 10000, since n starts at five digits; WriteDigits handles the smaller values. The
// length is counted first so that pairs can be filled in from the right: 1234567 has n = 7 and is
// written 67, 45, 23, then a lone 1.
char* trace_detail::WriteLongDigits(char* p, uint32_t v) {
  using trace_detail::kPairs;
  int n = 5;
  for (uint32_t x = v / 100000; x != 0; x /= 10) ++n;
  char* q = p + n;
  while (v >= 100) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * v, 2);
  } else {
    *--q = static_cast<char>('0' + v);
  }
  return p + n;
}

namespace {

using trace_detail::WriteDigits;
using trace_detail::WriteInt;

char* WriteUnsigned(char* p, uint64_t v) {
  if (v <= 0xffffffffu) return WriteDigits(p, static_cast<uint32_t>(v));
  // Nine digits at a time, in 32-bit arithmetic but for the one division.
  const uint64_t high = v / 1000000000u;
  const uint32_t low = static_cast<uint32_t>(v - high * 1000000000u);
  // The high part may itself exceed 32 bits, hence the recursion; the low part keeps its leading
  // zeros. 5000000000 splits into 5 and 0 and is written "5" then "000000000".
  p = WriteUnsigned(p, high);
  char d[10];
  uint32_t x = low;
  for (int i = 7; i >= 1; i -= 2, x /= 100) std::memcpy(d + i, trace_detail::kPairs + 2 * (x % 100), 2);
  d[0] = static_cast<char>('0' + x);
  return Copy(p, std::string_view(d, 9));
}

// "0x" and at least three hexadecimal digits, as table offsets are written.
char* WriteOffset(char* p, uint32_t v) {
  char b[16];
  const char* end = std::to_chars(b, b + sizeof b, v, 16).ptr;
  *p++ = '0';
  *p++ = 'x';
  // Pads short offsets: 5 becomes "0x005".
  for (long n = end - b; n < 3; ++n) *p++ = '0';
  return Copy(p, std::string_view(b, static_cast<size_t>(end - b)));
}

// The most bytes a JSON string of s takes.
size_t JsonStringBound(std::string_view s) { return 6 * s.size() + 2; }

// The characters of s as they stand inside a JSON string.
char* WriteEscaped(char* p, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The plain part before the first byte that needs escaping is copied whole.
  size_t plain = 0;
  while (plain < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[plain]);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') break;
    ++plain;
  }
  p = Copy(p, s.substr(0, plain));
  s.remove_prefix(plain);
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      *p++ = '\\';
      *p++ = static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      p = Copy(p, std::string_view(u, 6));
    } else {
      *p++ = static_cast<char>(c);
    }
  }
  return p;
}

char* WriteJsonString(char* p, std::string_view s) {
  *p++ = '"';
  p = WriteEscaped(p, s);
  *p++ = '"';
  return p;
}

// The longest float text: "-1.23456789e-38" (or "\"-inf\"").
constexpr size_t kFloatBound = 16;

char* WriteFloatText(char* p, float f) {
  if (std::isnan(f)) return Copy(p, "\"nan\"");
  if (std::isinf(f)) return Copy(p, f > 0 ? "\"inf\"" : "\"-inf\"");
  // The sign goes first and the rest works on the magnitude; negative zero therefore comes out as
  // "-0".
  if (std::signbit(f)) *p++ = '-';
  const float a = std::fabs(f);
  if (a == 0.0f) {
    *p++ = '0';
    return p;
  }
  uint32_t q;
  int x;
  if (!NineDigits(a, &q, &x))
    return std::to_chars(p, p + kFloatBound, static_cast<double>(a), std::chars_format::general, 9).ptr;
  char d[10];
  for (int i = 7; i >= 1; i -= 2, q /= 100) std::memcpy(d + i, trace_detail::kPairs + 2 * (q % 100), 2);
  d[0] = static_cast<char>('0' + q);
  // Trimming only lowers n; the zeros stay in d, and the whole-number case below still needs them.
  int n = 9;  // significant digits left once trailing zeros go
  while (n > 1 && d[n - 1] == '0') --n;
  // The rule of "%.9g": exponent form below 10^-4 and from 10^9 on, with at least two exponent
  // digits.
  if (x < -4 || x >= 9) {
    *p++ = d[0];
    if (n > 1) {
      *p++ = '.';
      p = Copy(p, std::string_view(d + 1, n - 1));
    }
    *p++ = 'e';
    *p++ = x < 0 ? '-' : '+';
    const int ax = x < 0 ? -x : x;
    if (ax < 10) *p++ = '0';
    return WriteInt(p, ax);
  }
  if (x >= 0) {
    // Takes x + 1 digits even when n is smaller: 100 has n = 1 and x = 2 and still copies "100".
    p = Copy(p, std::string_view(d, x + 1));
    if (n > x + 1) {
      *p++ = '.';
      p = Copy(p, std::string_view(d + x + 1, n - x - 1));
    }
    return p;
  }
  *p++ = '0';
  *p++ = '.';
  // 0.05 has x = -2, so one zero stands between the point and the digits.
  for (int i = 0; i < -x - 1; ++i) *p++ = '0';
  return Copy(p, std::string_view(d, n));
}

// A run's floats repeat (zeros, ones, the same matrices frame after frame):
// the texts of recent values are kept by their bits.
char* WriteFloat(char* p, uint32_t bits) {
  struct Entry {
    uint32_t bits;
    uint8_t length;  // 0: empty
    char text[kFloatBound];
  };
  if (bits == 0) {
    *p = '0';
    return p + 1;
  }
  static Entry cache[1 << 16];
  // The product wraps at 32 bits and its top 16 bits pick one of the 65536 entries. A value that
  // lands on a taken entry replaces it.
  Entry& e = cache[(bits * 2654435761u) >> 16];
  if (e.length != 0 && e.bits == bits) {
    std::memcpy(p, e.text, kFloatBound);  // the room asked for holds a whole entry
    return p + e.length;
  }
  char* end = WriteFloatText(p, FromBits(bits));
  e.bits = bits;
  e.length = static_cast<uint8_t>(end - p);
  std::memcpy(e.text, p, e.length);
  return end;
}

// Each float is counted with a comma, and 2 covers the brackets: 70 bytes for 4 floats, 274 for
// 16.
constexpr size_t FloatsBound(uint32_t n) { return 2 + n * (kFloatBound + 1); }

char* WriteFloatsText(char* p, const uint32_t* bits, uint32_t n) {
  *p++ = '[';
  for (uint32_t i = 0; i < n; ++i) {
    if (i) *p++ = ',';
    p = WriteFloat(p, bits[i]);
  }
  *p++ = ']';
  return p;
}

// Vectors and matrices repeat too (a node's matrix while it stands still):
// the texts of recent ones are kept by their words, for each length that
// arguments take (4 and 16).
template <uint32_t N>
char* WriteFloatsOf(char* p, const uint32_t* bits) {
  struct Entry {
    // Without this flag an all-zero vector would match an unfilled entry and be written as an
    // empty text.
    bool full;  // false in every entry of static storage until it is filled
    uint32_t bits[N];
    uint32_t length;
    // Rounded up to whole blocks (80 bytes for 4 floats, 288 for 16), so that CopyBlocks reads
    // inside the entry.
    char text[(FloatsBound(N) + 15) / 16 * 16];
  };
  static Entry cache[N == 16 ? 1 << 13 : 1 << 11];
  uint32_t h = 0;
  for (uint32_t i = 0; i < N; ++i) h = ((h << 5) | (h >> 27)) ^ bits[i];
  // The shift keeps as many top bits as the cache needs: 13 for 8192 entries, 11 for 2048. The two
  // must change together.
  Entry& e = cache[(h * 0x9e3779b1u) >> (N == 16 ? 19 : 21)];
  uint32_t differ = e.full ? 0 : 1;
  // Compares words, not float values, so 0 and -0, which have different texts, are told apart.
  for (uint32_t i = 0; i < N; ++i) differ |= e.bits[i] ^ bits[i];
  if (differ == 0) return CopyBlocks(p, e.text, e.length);
  char* end = WriteFloatsText(p, bits, N);
  e.full = true;
  std::memcpy(e.bits, bits, 4 * N);
  e.length = static_cast<uint32_t>(end - p);
  std::memcpy(e.text, p, e.length);
  return end;
}

char* WriteFloats(char* p, const uint32_t* bits, uint32_t n) {
  if (n == 16) return WriteFloatsOf<16>(p, bits);
  if (n == 4) return WriteFloatsOf<4>(p, bits);
  return WriteFloatsText(p, bits, n);
}

// What a call's line says of its routine, `,"call":"Name","off":"0x3bc","args":`,
// each in whole blocks of 16 bytes.
struct CallTexts {
  std::vector<char> text;
  std::vector<std::pair<uint32_t, uint32_t>> at;  // start, length
  CallTexts() {
    for (const RoutineInfo& r : Routines()) {
      char b[16];
      std::string s = ",\"call\":\"" + std::string(r.name) + "\",\"off\":\"";
      s.append(b, WriteOffset(b, r.offset));
      s += "\",\"args\":";
      // Records the length before padding, and a start offset rather than a pointer because `text`
      // may move as it grows.
      at.emplace_back(static_cast<uint32_t>(text.size()), static_cast<uint32_t>(s.size()));
      // A four-letter name with "0x3bc" makes 36 bytes, padded to 48 for CopyBlocks.
      s.resize((s.size() + 15) / 16 * 16);
      text.insert(text.end(), s.begin(), s.end());
    }
  }
};

// Filled from Routines() during static initialisation; TraceText::Call must not run from another
// file's static initialiser, which could come first.
const CallTexts kCalls;
const CallTexts& Calls() { return kCalls; }

}  // namespace

uint32_t Intern(std::string_view text) {
  InternTable& t = Table();
  if (auto it = t.ids.find(text); it != t.ids.end()) return it->second;
  const uint32_t id = static_cast<uint32_t>(t.texts.size());
  // The text is copied before it is indexed: the key in `ids` must view the kept bytes, since the
  // caller's may go away.
  char* kept = t.Room(text.size());
  if (!text.empty()) std::memcpy(kept, text.data(), text.size());
  t.at += text.size();
  t.left -= text.size();
  t.texts.emplace_back(kept, text.size());
  t.ids.emplace(t.texts.back(), id);
  // Reserves the longest escaped form and then takes only the blocks really filled; the rest stays
  // free for the next text.
  char* e = t.Room(JsonStringBound(text) + 16);
  const size_t length = static_cast<size_t>(WriteEscaped(e, text) - e);
  const size_t taken = (length + 15) / 16 * 16;
  t.at += taken;
  t.left -= taken;
  t.escaped.emplace_back(length, e);
  return id;
}

// An id that was not handed out makes at() throw std::out_of_range.
std::string_view Interned(uint32_t id) { return Table().texts.at(id); }

// --- the text

void TraceText::Grow(size_t k) {
  const size_t n = size();
  // At least doubles the room, so a long trace is copied only a few times per byte. Pointers got
  // from an earlier Need are invalid afterwards.
  const size_t room = std::max(2 * static_cast<size_t>(end_ - base_), n + k + 256);
  std::unique_ptr<char[]> grown(new char[room]);
  if (n > 0) std::memcpy(grown.get(), base_, n);
  buf_ = std::move(grown);
  base_ = buf_.get();
  cur_ = base_ + n;
  end_ = base_ + room;
}

void TraceText::Overlay(int32_t frame, int32_t word) {
  char* p = Need(48);
  p = Copy(p, "{\"f\":");
  p = WriteInt(p, frame);
  p = Copy(p, ",\"overlay\":");
  p = WriteInt(p, word);
  cur_ = Copy(p, "}\n");
}

void TraceText::Call(int32_t frame, uint32_t routine) {
  // `routine` is a position in Routines() and is not checked here.
  const auto [start, length] = Calls().at[routine];
  // 32 covers the 5 opening bytes, up to 11 for the frame and up to 15 that CopyBlocks writes past
  // the length.
  char* p = Need(length + 32);
  p = Copy(p, "{\"f\":");
  p = WriteInt(p, frame);
  cur_ = CopyBlocks(p, Calls().text.data() + start, length);
  args_ = 0;
  unpinned_ = false;
}

void TraceText::U64(uint64_t v) { cur_ = WriteUnsigned(Need(21), v); }
void TraceText::Float(uint32_t bits) { cur_ = WriteFloat(Need(kFloatBound), bits); }
void TraceText::Floats(const uint32_t* bits, uint32_t n) { cur_ = WriteFloats(Need(FloatsBound(n) + 16), bits, n); }

void TraceText::Name(const TraceName& n) {
  if (n.tag != tv::kName && n.tag != tv::kAlloc && n.tag != tv::kData) return Tag(n.tag);
  // "name", "kind:number" or "host:name", and "+offset" where it is not 0.
  const auto& [length, name] = Table().escaped[n.name];
  // 16 for the block copy, 5 for "host:", and 24 for two quotes and two separators with up to ten
  // digits each. An allocation of kind "heap", number 3, offset 16 reads "heap:3+16".
  char* p = Need(length + 16 + 5 + 24);
  *p++ = '"';
  if (n.tag == tv::kData) p = Copy(p, "host:");
  p = CopyBlocks(p, name, length);
  if (n.tag == tv::kAlloc) {
    *p++ = ':';
    p = WriteDigits(p, n.number);
  }
  if (n.offset != 0) {
    *p++ = '+';
    p = WriteDigits(p, n.offset);
  }
  *p++ = '"';
  cur_ = p;
}

void TraceText::Text(std::string_view s) { cur_ = WriteJsonString(Need(JsonStringBound(s)), s); }

void TraceText::Tag(tv::Tag t) {
  switch (t) {
    case tv::kNum:  // a name of address 0
      cur_ = Copy(Need(1), "0");
      return;
    case tv::kImage:
      cur_ = Copy(Need(5), "\"img\"");
      return;
    case tv::kOutside:  // not only the stack: the word traces keep for outside
      cur_ = Copy(Need(5), "\"stk\"");
      return;
    // This is the whole argument list with its own brackets, so it must come without Arg(); the
    // flag keeps ArgsEnd from adding another bracket.
    case tv::kUnpinned:
      cur_ = Copy(Need(5), "[\"?\"]");
      unpinned_ = true;
      return;
    default:
      cur_ = Copy(Need(4), "null");
      return;
  }
}

// Each case must step over exactly the words that TraceWords writes for its tag, or every later
// value of the event is misread.
const uint32_t* TraceText::Value(const uint32_t* v) {
  const uint32_t tag = v[0] & 0xff, n = v[0] >> 8;
  switch (tag) {
    case tv::kNum:
      Num(static_cast<int32_t>(v[1]));
      return v + 2;
    case tv::kU64:
      U64(v[1] | static_cast<uint64_t>(v[2]) << 32);
      return v + 3;
    case tv::kFloat:
      Float(v[1]);
      return v + 2;
    case tv::kFloats:
      Floats(v + 1, n);
      return v + 1 + n;
    case tv::kName:
      Name({tv::kName, v[1]});
      return v + 2;
    case tv::kAlloc:
      Name({tv::kAlloc, v[1], v[2], v[3]});
      return v + 4;
    case tv::kData:
      Name({tv::kData, v[1], 0, v[2]});
      return v + 3;
    case tv::kText:
      Text(std::string_view(reinterpret_cast<const char*>(v + 1), n));
      // The byte length sits in the tag word; the bytes fill whole words, so 5 bytes take 2.
      return v + 1 + (n + 3) / 4;
    default:
      Tag(static_cast<tv::Tag>(tag));
      return v + 1;
  }
}

void TraceText::Line(std::span<const uint32_t> e) {
  if (e[1] & kOverlayBit) return Overlay(static_cast<int32_t>(e[0]), static_cast<int32_t>(e[1] & ~kOverlayBit));
  Call(static_cast<int32_t>(e[0]), e[1]);
  const uint32_t* v = e.data() + 2;
  // An unpinned list is one value whatever the routine's signature says; the result follows it
  // directly.
  if ((v[0] & 0xff) == tv::kUnpinned) {
    v = Value(v);
  } else {
    // The argument count is not in the run: it comes from the routine's signature, so a run must
    // hold exactly that many values and then the result.
    for (size_t i = 0, n = Info(static_cast<Routine>(e[1])).sig.size(); i < n; ++i) {
      Arg();
      v = Value(v);
    }
  }
  Ret();
  Value(v);
  End();
}

// --- the words

void TraceWords::Floats(const uint32_t* bits, uint32_t n) {
  uint32_t* p = Take(1 + n);
  // The count shares the tag's word and has 24 bits: 4 floats give 0x404.
  p[0] = tv::kFloats | n << 8;
  std::memcpy(p + 1, bits, 4u * n);
}

void TraceWords::Name(const TraceName& n) {
  switch (n.tag) {
    case tv::kName: {
      uint32_t* p = Take(2);
      p[0] = tv::kName;
      p[1] = n.name;
      return;
    }
    case tv::kAlloc: {
      uint32_t* p = Take(4);
      p[0] = tv::kAlloc;
      p[1] = n.name;
      p[2] = n.number;
      p[3] = n.offset;
      return;
    }
    case tv::kData: {
      uint32_t* p = Take(3);
      p[0] = tv::kData;
      p[1] = n.name;
      p[2] = n.offset;
      return;
    }
    case tv::kNum:
      // Address 0 needs the two-word number form, because Value reads a second word after kNum.
      return Num(0);
    default:
      return Tag(n.tag);
  }
}

void TraceWords::Text(std::string_view s) {
  const size_t words = (s.size() + 3) / 4;
  uint32_t* p = Take(1 + words);
  p[0] = tv::kText | static_cast<uint32_t>(s.size()) << 8;
  if (words > 0) {
    // Clears the last word before the bytes go in. The buffer is reused, and leftover padding
    // would make equal texts differ in SameEvent's memcmp.
    p[words] = 0;
    std::memcpy(p + 1, s.data(), s.size());
  }
}

// --- texts of single values

void AppendJsonString(std::string& out, std::string_view s) {
  TraceText t;
  t.Text(s);
  out += t.View();
}

void AppendFloat(std::string& out, float f) {
  uint32_t bits;
  // Goes by the bits, the form in which WriteFloat keys its cache.
  std::memcpy(&bits, &f, 4);
  TraceText t;
  t.Float(bits);
  out += t.View();
}

std::string ValueText(const uint32_t* v) {
  TraceText t;
  t.Value(v);
  return std::string(t.View());
}

// --- tapes

void TraceTape::Add(std::span<const uint32_t> event) {
  // Starts are 32-bit word positions, so a tape has to stay below 2^32 words.
  starts_.push_back(static_cast<uint32_t>(words_.size()));
  words_.insert(words_.end(), event.begin(), event.end());
}

std::span<const uint32_t> TraceTape::Event(size_t i) const {
  // An event ends where the next begins, the last one at the end of the words. The span is valid
  // until the next Add, which may move them.
  const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : words_.size();
  return {words_.data() + starts_[i], end - starts_[i]};
}

std::string TraceTape::Line(size_t i) const {
  TraceText t;
  t.Line(Event(i));
  return std::string(t.View());
}

std::string TraceTape::Text() const {
  TraceText t;
  for (size_t i = 0; i < size(); ++i) t.Line(Event(i));
  return std::string(t.View());
}

bool SameEvent(std::span<const uint32_t> x, std::span<const uint32_t> y) {
  // Equal words give equal lines, so the usual case makes no text. Unequal words may still match:
  // a name "host:x" and the data name "x" at offset 0 read alike, as do NaNs with different bits.
  if (x.size() == y.size() && std::memcmp(x.data(), y.data(), 4 * x.size()) == 0) return true;
  // Two runs of words can still say the same (a name that reads like a
  // kind of its own): the lines decide.
  TraceText a, b;
  a.Line(x);
  b.Line(y);
  return a.View() == b.View();
}

long FirstDifference(const TraceTape& a, const TraceTape& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (!SameEvent(a.Event(i), b.Event(i))) return static_cast<long>(i);
  // With one run a prefix of the other, they part at the first event the shorter one lacks.
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

std::string DifferenceReport(const TraceTape& a, const TraceTape& b, long at, std::string_view name_a,
                             std::string_view name_b, long b_from) {
  if (at < 0) return "the traces agree";
  const long b_size = b_from + static_cast<long>(b.size());
  std::string s = "the traces part at line " + std::to_string(at + 1) + ":\n";
  // One wider than the longer name, for its colon: with "so" and "dll", the shorter is followed by
  // one more space so that the line numbers align.
  const std::string pad(std::max(name_a.size(), name_b.size()) + 1, ' ');
  auto put = [&](long i, std::string_view who, const std::string& line) {
    s += i == at ? "> " : "  ";
    s += who.empty() ? pad : std::string(who) + ":" + pad.substr(who.size() + 1);
    s += " " + std::to_string(i + 1) + " " + line;
  };
  // These come from `a` alone, since `b` may not hold them; positions count from 0 but are shown
  // from 1.
  for (long i = std::max(0L, at - 2); i < at; ++i) put(i, "", a.Line(i));  // alike in both
  for (long i = at; i <= at + 2; ++i) {
    const bool in_a = i < static_cast<long>(a.size()), in_b = i >= b_from && i < b_size;
    // Stops once both runs are over, but the parting line itself is shown even then.
    if (!in_a && !in_b && i > at) break;
    put(i, name_a, in_a ? a.Line(i) : "(end)\n");
    put(i, name_b, in_b ? b.Line(i - b_from) : "(end)\n");
  }
  return s;
}

void TraceComparer::Put(std::span<const uint32_t> event) {
  const size_t i = seen_++;
  // Once a difference is found, nothing more is compared. An event beyond the end of the earlier
  // run counts as a difference too.
  if (differs_at_ < 0) {
    if (i < before_.size() && SameEvent(before_.Event(i), event)) return;
    differs_at_ = static_cast<long>(i);
  }
  // Keeps the parting event and the two after it, as many as DifferenceReport shows.
  if (static_cast<long>(i) <= differs_at_ + 2) after_.Add(event);
}

long TraceComparer::FirstDifference() const {
  if (differs_at_ >= 0) return differs_at_;
  // Counts are compared as they stand, so ask after the last event: before that, a run still under
  // way looks like one that ended early.
  return seen_ == before_.size() ? -1 : static_cast<long>(seen_);
}

std::string TraceComparer::Report(std::string_view name_a, std::string_view name_b) const {
  const long at = FirstDifference();
  // after_ starts at the parting event, which is what b_from tells the report. If the new run just
  // ended early, after_ is empty and `at` makes its side show "(end)".
  return DifferenceReport(before_, after_, at, name_a, name_b, differs_at_ >= 0 ? differs_at_ : at);
}

bool TraceWriter::Flush() {
  const std::string_view text = text_.View();
  // After a failed write, later text is dropped, so that nothing is written behind a gap.
  if (text.empty() || !ok_) {
    text_.Clear();
    return ok_;
  }
  // Cleared so that error_ cannot pick up a value left by an earlier call.
  errno = 0;
  if (stream_ != nullptr) {
    stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
    ok_ = static_cast<bool>(stream_->flush());
  } else if (file_ != nullptr) {
    struct stat st{};
    // Only before the first write, and only for a regular file; a pipe or terminal is left alone.
    if (!wrote_ && empty_first_ && ::fstat(::fileno(file_), &st) == 0 && S_ISREG(st.st_mode))
      ok_ = ::ftruncate(::fileno(file_), 0) == 0;
    // A failed truncation skips the write, and its errno is the one kept.
    ok_ = ok_ && std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
  }
  wrote_ = true;
  if (!ok_) error_ = errno;
  text_.Clear();
  return ok_;
}

}  // namespace host
