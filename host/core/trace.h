// A trace in two forms. Its binary form: each recorded event as a run of
// words that say exactly what its JSON line says (the frame, the routine or
// overlay word, every argument and the result as the trace names them);
// two runs compare word by word, with text made only for a line that is
// asked for (a difference to show). Its text: JSON Lines, written straight
// from the recorded events through one buffer, or from a run of words.
// Both forms take the same calls (below), so an event is described once.
// Names are interned once per process, so two hosts' words compare directly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One process-wide number per distinct text (names, allocation kinds).
uint32_t Intern(std::string_view text);
std::string_view Interned(uint32_t id);

// The kinds of value a trace writes, as the first word of a value's run
// (its low byte; a run's length, where it varies, in the upper bits).
namespace tv {
enum Tag : uint32_t {
  kNum = 1,   // [tag, int32]: a signed decimal
  kU64,       // [tag, lo, hi]: an unsigned 64-bit decimal
  kFloat,     // [tag, bits]
  kFloats,    // [tag | n << 8, n bits]: a JSON array of floats
  kName,      // [tag, text id]: a host name, as a JSON string
  kAlloc,     // [tag, kind id, number, offset]: "kind:number" or "kind:number+offset"
  kData,      // [tag, name id, offset]: "host:name" or "host:name+offset"
  kImage,     // [tag]: "img"
  kOutside,   // [tag]: "stk", for any address outside the image, the host's names and its memory (the
              // plug-in's stack among them); traces have always written it so
  kText,      // [tag | length << 8, bytes packed 4 to a word]: a text argument as a JSON string
  kNull,      // [tag]: null (the result of a routine without one)
  kUnpinned,  // [tag]: the argument list of a routine whose arguments are not pinned
};
}  // namespace tv

// An event's run: [frame, what, values...], `what` a routine's position
// (its argument values, then its result) or kOverlayBit | the overlay word.
inline constexpr uint32_t kOverlayBit = 0x80000000u;

// What the host's memory calls an address: 0, a name, a place in an
// allocation or in the host's data, the image, or outside all of them.
struct TraceName {
  tv::Tag tag = tv::kNum;
  uint32_t name = 0;    // kName, kData: the name; kAlloc: the kind (each interned)
  uint32_t number = 0;  // kAlloc: the allocation's number among its kind
  uint32_t offset = 0;  // kAlloc, kData: the offset in it
};

// The calls both forms take, in this order for an event:
//   Overlay(frame, word)                  an overlay call, whole; or
//   Call(frame, routine); for each argument Arg() and its value (or the
//   value Tag(kUnpinned) alone); Ret() and the result's value; End().
// A value is one of Num, U64, Float, Floats, Name, Text and Tag.

// The binary form.
class TraceWords {
 public:
  void Clear() { n_ = 0; }
  bool empty() const { return n_ == 0; }
  size_t size() const { return n_; }
  const uint32_t* data() const { return buf_.data(); }
  uint32_t operator[](size_t i) const { return buf_[i]; }
  std::span<const uint32_t> Span() const { return {buf_.data(), n_}; }

  void Overlay(int32_t frame, int32_t word) {
    uint32_t* p = Take(2);
    p[0] = static_cast<uint32_t>(frame);
    p[1] = kOverlayBit | static_cast<uint32_t>(word);
  }
  void Call(int32_t frame, uint32_t routine) {
    uint32_t* p = Take(2);
    p[0] = static_cast<uint32_t>(frame);
    p[1] = routine;
  }
  void Arg() {}
  void Ret() {}
  void End() {}

  void Num(int32_t v) {
    uint32_t* p = Take(2);
    p[0] = tv::kNum;
    p[1] = static_cast<uint32_t>(v);
  }
  void U64(uint64_t v) {
    uint32_t* p = Take(3);
    p[0] = tv::kU64;
    p[1] = static_cast<uint32_t>(v);
    p[2] = static_cast<uint32_t>(v >> 32);
  }
  void Float(uint32_t bits) {
    uint32_t* p = Take(2);
    p[0] = tv::kFloat;
    p[1] = bits;
  }
  void Floats(const uint32_t* bits, uint32_t n);
  void Name(const TraceName& n);
  void Text(std::string_view s);
  void Tag(tv::Tag t) { *Take(1) = t; }

 private:
  uint32_t* Take(size_t n) {
    if (buf_.size() - n_ < n) [[unlikely]]
      buf_.resize(2 * buf_.size() + n + 64);
    uint32_t* p = buf_.data() + n_;
    n_ += n;
    return p;
  }
  std::vector<uint32_t> buf_;  // its size is the room; n_ words are taken
  size_t n_ = 0;
};

namespace trace_detail {
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
char* WriteLongDigits(char* p, uint32_t v);
// The decimal digits of v (the room asked for holds ten).
__attribute__((always_inline)) inline char* WriteDigits(char* p, uint32_t v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  if (v < 100) {
    std::memcpy(p, kPairs + 2 * v, 2);
    return p + 2;
  }
  if (v < 1000) {
    *p = static_cast<char>('0' + v / 100);
    std::memcpy(p + 1, kPairs + 2 * (v % 100), 2);
    return p + 3;
  }
  if (v < 10000) {
    std::memcpy(p, kPairs + 2 * (v / 100), 2);
    std::memcpy(p + 2, kPairs + 2 * (v % 100), 2);
    return p + 4;
  }
  return WriteLongDigits(p, v);
}
__attribute__((always_inline)) inline char* WriteInt(char* p, int32_t v) {
  if (v < 0) {
    *p++ = '-';
    return WriteDigits(p, 0u - static_cast<uint32_t>(v));
  }
  return WriteDigits(p, static_cast<uint32_t>(v));
}
}  // namespace trace_detail

// The text: JSON Lines in a buffer of its own.
class TraceText {
 public:
  TraceText() = default;
  TraceText(const TraceText&) = delete;
  TraceText& operator=(const TraceText&) = delete;
  std::string_view View() const { return {base_, static_cast<size_t>(cur_ - base_)}; }
  size_t size() const { return static_cast<size_t>(cur_ - base_); }
  void Clear() { cur_ = base_; }

  void Overlay(int32_t frame, int32_t word);
  void Call(int32_t frame, uint32_t routine);
  void Arg() {
    char* p = Need(1);
    *p = args_++ == 0 ? '[' : ',';
    cur_ = p + 1;
  }
  // The argument list's close alone (a call's arguments written as a list).
  void ArgsEnd() {
    if (unpinned_) return;
    char* p = Need(2);
    if (args_ == 0) *p++ = '[';
    *p++ = ']';
    cur_ = p;
  }
  void Ret() {
    ArgsEnd();
    std::memcpy(Need(7), ",\"ret\":", 7);
    cur_ += 7;
  }
  void End() {
    std::memcpy(Need(2), "}\n", 2);
    cur_ += 2;
  }

  __attribute__((always_inline)) void Num(int32_t v) { cur_ = trace_detail::WriteInt(Need(12), v); }
  void U64(uint64_t v);
  void Float(uint32_t bits);
  void Floats(const uint32_t* bits, uint32_t n);
  void Name(const TraceName& n);
  void Text(std::string_view s);
  void Tag(tv::Tag t);

  // The line of the event whose run of words is `e`, and one value's text
  // from its words (returns the word after it).
  void Line(std::span<const uint32_t> e);
  const uint32_t* Value(const uint32_t* v);

 private:
  __attribute__((always_inline)) char* Need(size_t k) {
    if (static_cast<size_t>(end_ - cur_) < k) [[unlikely]]
      Grow(k);
    return cur_;
  }
  __attribute__((noinline)) void Grow(size_t k);
  std::unique_ptr<char[]> buf_;  // left uninitialised: only what is written is read
  char *base_ = nullptr, *cur_ = nullptr, *end_ = nullptr;
  uint32_t args_ = 0;     // arguments of the current call written
  bool unpinned_ = false;  // its arguments are not pinned
};

// A text as a JSON string; a float as the trace writes it (the nine
// significant digits "%.9g" writes, "nan", "inf" or "-inf" as strings).
void AppendJsonString(std::string& out, std::string_view s);
void AppendFloat(std::string& out, float f);
// The JSON text of the value whose run starts at `v`.
std::string ValueText(const uint32_t* v);

// The events of a run, in order.
class TraceTape {
 public:
  void Add(std::span<const uint32_t> event);
  size_t size() const { return starts_.size(); }
  std::span<const uint32_t> Event(size_t i) const;
  std::string Line(size_t i) const;
  // The whole trace as JSON Lines.
  std::string Text() const;

 private:
  std::vector<uint32_t> words_;
  std::vector<uint32_t> starts_;
};

// Whether two events' runs say the same.
bool SameEvent(std::span<const uint32_t> x, std::span<const uint32_t> y);
// Where two runs part: -1 when they agree event for event, else the first
// event whose line differs (or where one run ends before the other).
long FirstDifference(const TraceTape& a, const TraceTape& b);
// The lines of both runs around event `at` (two before, two after), for a
// failure to print; `b` may hold only run b's events from `b_from` on.
std::string DifferenceReport(const TraceTape& a, const TraceTape& b, long at, std::string_view name_a = "so",
                             std::string_view name_b = "dll", long b_from = 0);

// Takes each event's run of words, in the order the events were recorded,
// once it is complete.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void Put(std::span<const uint32_t> event) = 0;
};

// Compares a run, event by event as it is recorded, with a run taped
// before; keeps only the events of the new run from where the two part.
class TraceComparer final : public TraceSink {
 public:
  explicit TraceComparer(const TraceTape& before) : before_(before) {}
  void Put(std::span<const uint32_t> event) override;
  // -1 while the runs agree; counts an early end of the new run once it is over.
  long FirstDifference() const;
  std::string Report(std::string_view name_a, std::string_view name_b) const;

 private:
  const TraceTape& before_;
  size_t seen_ = 0;
  long differs_at_ = -1;
  TraceTape after_;  // the new run's events from differs_at_ on (a few)
};

// Writes JSON Lines to a stream or a C file through its text, which the
// recorder writes each event into; a failed write leaves ok() false and
// error() the errno it failed with (0 where none was set). With `empty_first`
// a C file that is a regular file is emptied just before the first text is
// written out, so that a play that writes none leaves it as it was.
class TraceWriter {
 public:
  explicit TraceWriter(std::ostream& out) : stream_(&out) {}
  explicit TraceWriter(std::FILE* out, bool empty_first = false) : file_(out), empty_first_(empty_first) {}
  ~TraceWriter() { Flush(); }
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;
  TraceText& Text() { return text_; }
  // After each event: writes the text out once enough of it has gathered.
  void Wrote() {
    if (text_.size() >= kFlushAt) Flush();
  }
  // Writes the text out and flushes the stream or file, so that what was
  // recorded stands in the file.
  bool Flush();
  bool ok() const { return ok_; }
  int error() const { return error_; }
  // Whether any text was written out.
  bool wrote() const { return wrote_; }

 private:
  static constexpr size_t kFlushAt = 1 << 16;
  std::ostream* stream_ = nullptr;
  std::FILE* file_ = nullptr;
  bool empty_first_ = false, wrote_ = false;
  TraceText text_;
  bool ok_ = true;
  int error_ = 0;
};

}  // namespace host
