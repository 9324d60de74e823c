#include "host/core/recorder.h"

#include <cstdio>
#include <cstring>

namespace host {
namespace {

constexpr uint32_t kUnreadable = 0xffffffffu;

// Stack words and snapshot words an argument code takes.
inline int CodeWords(char code) { return code == 'k' ? 2 : 1; }
__attribute__((always_inline)) inline uint32_t SnapWords(char code, uint32_t word, const uint32_t* snap) {
  if (word == 0) return 0;
  switch (code) {
    case 'v':
    case 'V':
      return 4;
    case 'm':
    case 'M':
      return 16;
    case 's':
      return snap[0] == kUnreadable ? 1 : 1 + (snap[0] + 3) / 4;
    default:
      return 0;
  }
}

}  // namespace

size_t Recorder::Begin(int frame, Routine r, const uint32_t* words, int32_t lock) {
  Event e;
  e.kind = Event::HostCall;
  e.frame = frame;
  e.routine = static_cast<int>(r);
  e.lock = lock;
  e.recorder = this;
  e.word_at = static_cast<uint32_t>(words_.size());
  if (calls_of_.empty()) calls_of_.resize(kRoutineCount);
  calls_of_[static_cast<size_t>(r)].push_back(static_cast<uint32_t>(events_.size()));
  const int n = SigWords(Info(r).sig);
  if (n > 0) {
    words_.insert(words_.end(), words, words + n);
    e.word_count = static_cast<uint32_t>(n);
  }
  events_.push_back(e);
  return events_.size() - 1;
}

void Recorder::Finish(size_t at, const uint32_t* words, const Result& result, uint32_t refused) {
  Event& e = events_[at];
  e.result = result;
  e.names = memory_.Now();
  e.snap = static_cast<uint32_t>(snaps_.size());
  e.finished = true;
  struct DrainAtEnd {
    Recorder& r;
    ~DrainAtEnd() {
      if (r.Draining()) r.Drain();
    }
  } drain{*this};
  const std::string_view sig = Info(e.id()).sig;
  if (sig == "?") return;
  int w = 0;
  for (size_t i = 0; i < sig.size(); ++i) {
    const char c = sig[i];
    const uint32_t v = words[w];
    w += CodeWords(c);
    if (v == 0) continue;
    const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(v));
    if (refused & (1u << i)) {
      if (c == 's')
        snaps_.push_back(kUnreadable);
      else if (const int n = c == 'v' || c == 'V' ? 4 : c == 'm' || c == 'M' ? 16 : 0; n != 0)
        snaps_.insert(snaps_.end(), n, 0u);
      continue;
    }
    if (c == 'v' || c == 'V' || c == 'm' || c == 'M') {
      const uint32_t* f = static_cast<const uint32_t*>(p);
      snaps_.insert(snaps_.end(), f, f + (c == 'v' || c == 'V' ? 4 : 16));
    } else if (c == 's') {
      if (!memory_.InImage(v) && !memory_.IsAllocated(v)) {
        snaps_.push_back(kUnreadable);
        continue;
      }
      const char* s = static_cast<const char*>(p);
      const uint32_t len = static_cast<uint32_t>(strnlen(s, 256));
      snaps_.push_back(len);
      const size_t base = snaps_.size();
      snaps_.resize(base + (len + 3) / 4, 0);
      std::memcpy(&snaps_[base], s, len);
    }
  }
}

void Recorder::Overlay(int frame, int word) {
  Event e;
  e.kind = Event::Overlay;
  e.frame = frame;
  e.routine = word;
  e.finished = true;
  e.recorder = this;
  e.word_at = static_cast<uint32_t>(words_.size());
  events_.push_back(e);
  if (Draining()) Drain();
}

void Recorder::Clear() {
  events_.clear();
  calls_of_.clear();
  words_.clear();
  snaps_.clear();
  drained_ = 0;
}

void Recorder::SetSink(TraceSink* sink) {
  sink_ = sink;
  drained_ = events_.size();
}

void Recorder::SetWriter(TraceWriter* writer) {
  writer_ = writer;
  drained_ = events_.size();
}

// Calls nest (a model may run plug-in code that calls the host again), so an
// event is handed on only once every event before it is complete.
void Recorder::Drain() {
  while (drained_ < events_.size() && events_[drained_].finished) {
    const Event& e = events_[drained_++];
    if (writer_ != nullptr) {
      EventTo(writer_->Text(), e);
      writer_->Wrote();
    }
    if (sink_ != nullptr) {
      scratch_.Clear();
      EventTo(scratch_, e);
      sink_->Put(scratch_.Span());
    }
  }
}

TraceTape Recorder::Tape() const {
  TraceTape tape;
  TraceWords w;
  for (const Event& e : events_) {
    w.Clear();
    EventTo(w, e);
    tape.Add(w.Span());
  }
  return tape;
}

std::vector<const Event*> Recorder::CallsTo(Routine r) const {
  std::vector<const Event*> out;
  if (calls_of_.empty()) return out;
  const std::vector<uint32_t>& at = calls_of_[static_cast<size_t>(r)];
  out.reserve(at.size());
  for (uint32_t i : at) out.push_back(&events_[i]);
  return out;
}

int Recorder::CountCalls(Routine r) const {
  return calls_of_.empty() ? 0 : static_cast<int>(calls_of_[static_cast<size_t>(r)].size());
}

Recorder::ArgAt Recorder::Locate(const Event& e, int n) const {
  const std::string_view sig = Info(e.id()).sig;
  if (sig == "?" || n < 0 || static_cast<size_t>(n) >= sig.size()) return {'?', -1, 0};
  int w = 0;
  uint32_t s = e.snap;
  const uint32_t* words = words_.data() + e.word_at;
  for (int i = 0; i < n; ++i) {
    s += SnapWords(sig[i], words[w], snaps_.data() + s);
    w += CodeWords(sig[i]);
  }
  return {sig[n], w, s};
}

// A host record's handle is its address, and so is a package item record's;
// a plug-in may also hand the host one of its areas as a number (the draw
// area as a draw word): a number word that is the address of a named host
// object or lies in an area the host handed out is written as that name,
// so that traces do not depend on where the host's memory lies.
template <class Out>
__attribute__((always_inline)) inline void Recorder::NumberTo(Out& out, uint32_t v, const Epoch& at) const {
  if (v != 0 && memory_.MayName(v) && (memory_.Named(v, at) || memory_.IsAllocated(v, at)))
    return out.Name(memory_.NameOf(v, at));
  out.Num(static_cast<int32_t>(v));
}

template <class Out>
__attribute__((always_inline)) inline void Recorder::ArgTo(Out& out, const Event& e, const ArgAt& a) const {
  const uint32_t* words = words_.data() + e.word_at;
  const uint32_t v = words[a.word];
  switch (a.code) {
    case 'i':
      return NumberTo(out, v, e.names);
    case 'f':
      return out.Float(v);
    case 'k':
      // A key the plug-in formed from one of its addresses, by the name the host gave it.
      if (words[a.word + 1] == 0 && v != 0 && memory_.MayName(v) && memory_.Named(v, e.names))
        return out.Name(memory_.NameOf(v, e.names));
      return out.U64(v | (static_cast<uint64_t>(words[a.word + 1]) << 32));
    case 'v':
    case 'V':
      if (v == 0) return out.Num(0);
      return out.Floats(&snaps_[a.snap], 4);
    case 'm':
    case 'M':
      if (v == 0) return out.Num(0);
      return out.Floats(&snaps_[a.snap], 16);
    case 'o':
      if (v == 0 || (memory_.MayName(v) && (memory_.Named(v, e.names) || memory_.IsAllocated(v, e.names))) ||
          memory_.IsRecord(v))
        return out.Name(memory_.NameOf(v, e.names));
      return out.Num(static_cast<int32_t>(v));
    case 's':
      if (v != 0 && snaps_[a.snap] != kUnreadable)
        return out.Text(std::string_view(reinterpret_cast<const char*>(&snaps_[a.snap + 1]), snaps_[a.snap]));
      return out.Name(memory_.NameOf(v, e.names));
    default:
      // A pointer argument below 0x10000 lies in no object or mapping the
      // host can hold: it is a constant the plug-in passes there, written as
      // the number it is.
      if (v != 0 && v < 0x10000) return out.Num(static_cast<int32_t>(v));
      return out.Name(memory_.NameOf(v, e.names));
  }
}

template <class Out>
void Recorder::RetTo(Out& out, const Event& e) const {
  const Result& r = e.result;
  switch (Info(e.id()).ret) {
    case RetKind::Void: return out.Tag(tv::kNull);
    case RetKind::Int: return NumberTo(out, r.lo, e.names);
    case RetKind::Float: {
      uint32_t bits;
      std::memcpy(&bits, &r.f, 4);
      return out.Float(bits);
    }
    case RetKind::U64: return out.U64(r.lo | (static_cast<uint64_t>(r.hi) << 32));
    case RetKind::Ptr: return out.Name(memory_.NameOf(r.lo, e.names));
  }
  out.Tag(tv::kNull);
}

template <class Out>
void Recorder::ArgsTo(Out& out, const Event& e) const {
  const std::string_view sig = Info(e.id()).sig;
  if (sig == "?") return out.Tag(tv::kUnpinned);
  const uint32_t* words = words_.data() + e.word_at;
  int w = 0;
  uint32_t s = e.snap;
  for (char c : sig) {
    out.Arg();
    ArgTo(out, e, {c, w, s});
    s += SnapWords(c, words[w], snaps_.data() + s);
    w += CodeWords(c);
  }
}

template <class Out>
void Recorder::EventTo(Out& out, const Event& e) const {
  if (e.kind == Event::Overlay) return out.Overlay(e.frame, e.routine);
  out.Call(e.frame, static_cast<uint32_t>(e.routine));
  ArgsTo(out, e);
  out.Ret();
  RetTo(out, e);
  out.End();
}

void Recorder::WriteTrace(std::ostream& out) const {
  TraceWriter writer(out);
  for (const Event& e : events_) {
    EventTo(writer.Text(), e);
    writer.Wrote();
  }
}

// --- Event

EventWords Event::Words() const { return {recorder->words_.data() + word_at, word_count}; }

uint32_t Event::Word(int n) const {
  const Recorder::ArgAt a = recorder->Locate(*this, n);
  return a.word < 0 ? 0 : Words()[a.word];
}

float Event::Float(int n) const {
  const uint32_t w = Word(n);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

uint64_t Event::Key(int n) const {
  const Recorder::ArgAt a = recorder->Locate(*this, n);
  if (a.code != 'k') return 0;
  return Words()[a.word] | (static_cast<uint64_t>(Words()[a.word + 1]) << 32);
}

std::vector<float> Event::Floats(int n) const {
  const Recorder::ArgAt a = recorder->Locate(*this, n);
  const int count = a.code == 'v' || a.code == 'V' ? 4 : a.code == 'm' || a.code == 'M' ? 16 : 0;
  if (count == 0 || Words()[a.word] == 0) return {};
  std::vector<float> out(count);
  std::memcpy(out.data(), &recorder->snaps_[a.snap], 4u * count);
  return out;
}

std::string Event::Text(int n) const {
  const Recorder::ArgAt a = recorder->Locate(*this, n);
  if (a.code != 's' || Words()[a.word] == 0 || recorder->snaps_[a.snap] == kUnreadable) return {};
  return std::string(reinterpret_cast<const char*>(&recorder->snaps_[a.snap + 1]), recorder->snaps_[a.snap]);
}

std::string Event::ArgJson(int n) const {
  const Recorder::ArgAt a = recorder->Locate(*this, n);
  if (a.word < 0) return std::string();
  TraceText t;
  recorder->ArgTo(t, *this, a);
  return std::string(t.View());
}

std::string Event::Json() const {
  if (kind != HostCall) return {};
  TraceText t;
  recorder->ArgsTo(t, *this);
  t.ArgsEnd();
  return std::string(t.View());
}

int Event::Param(std::string_view name) const { return ParamIndex(id(), name); }

std::string Event::RetJson() const {
  if (kind != HostCall) return std::string();
  TraceText t;
  recorder->RetTo(t, *this);
  return std::string(t.View());
}

}  // namespace host
