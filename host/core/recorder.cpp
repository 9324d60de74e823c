#include "host/core/recorder.h"

#include <cstdio>
#include <cstring>

namespace host {
namespace {

constexpr uint32_t kUnreadable = 0xffffffffu;

// Stack words and snapshot words an argument code takes.
int CodeWords(char code) { return code == 'k' ? 2 : 1; }
uint32_t SnapWords(char code, uint32_t word, const uint32_t* snap) {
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

std::string FloatsJson(const uint32_t* snap, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    float f;
    std::memcpy(&f, &snap[i], 4);
    s += (i ? "," : "") + FloatJson(f);
  }
  return s + "]";
}

}  // namespace

size_t Recorder::Begin(int frame, Routine r, const uint32_t* words, int32_t lock) {
  Event e;
  e.kind = Event::HostCall;
  e.frame = frame;
  e.routine = static_cast<int>(r);
  e.lock = lock;
  e.recorder = this;
  const int n = SigWords(Info(r).sig);
  if (n > 0) e.words.assign(words, words + n);
  events_.push_back(std::move(e));
  return events_.size() - 1;
}

void Recorder::Finish(size_t at, const uint32_t* words, const Result& result) {
  Event& e = events_[at];
  e.result = result;
  e.names = memory_.Now();
  e.snap = static_cast<uint32_t>(snaps_.size());
  const std::string_view sig = Info(e.id()).sig;
  if (sig == "?") return;
  int w = 0;
  for (char c : sig) {
    const uint32_t v = words[w];
    w += CodeWords(c);
    if (v == 0) continue;
    const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(v));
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
  e.recorder = this;
  events_.push_back(std::move(e));
}

void Recorder::Clear() {
  events_.clear();
  snaps_.clear();
}

std::vector<const Event*> Recorder::CallsTo(Routine r) const {
  std::vector<const Event*> out;
  for (const Event& e : events_)
    if (e.Is(r)) out.push_back(&e);
  return out;
}

int Recorder::CountCalls(Routine r) const {
  int n = 0;
  for (const Event& e : events_) n += e.Is(r) ? 1 : 0;
  return n;
}

Recorder::ArgAt Recorder::Locate(const Event& e, int n) const {
  const std::string_view sig = Info(e.id()).sig;
  if (sig == "?" || n < 0 || static_cast<size_t>(n) >= sig.size()) return {'?', -1, 0};
  int w = 0;
  uint32_t s = e.snap;
  for (int i = 0; i < n; ++i) {
    s += SnapWords(sig[i], e.words[w], snaps_.data() + s);
    w += CodeWords(sig[i]);
  }
  return {sig[n], w, s};
}

// A host record's handle is its address, and so is a package item record's;
// a plug-in may also hand the host one of its areas as a number (the draw
// area as a draw word): a number word that is the address of a named host
// object or lies in an area the host handed out is written as that name,
// so that traces do not depend on where the host's memory lies.
std::string Recorder::NumberJson(uint32_t v, const Epoch& at) const {
  if (v != 0 && (memory_.Named(v, at) || memory_.IsAllocated(v, at))) return memory_.Describe(v, at);
  return std::to_string(static_cast<int32_t>(v));
}

std::string Recorder::ArgJson(const Event& e, const ArgAt& a) const {
  const uint32_t v = e.words[a.word];
  switch (a.code) {
    case 'i':
      return NumberJson(v, e.names);
    case 'f': {
      float f;
      std::memcpy(&f, &v, 4);
      return FloatJson(f);
    }
    case 'k':
      // A key the plug-in formed from one of its addresses, by the name the host gave it.
      if (e.words[a.word + 1] == 0 && v != 0 && memory_.Named(v, e.names)) return memory_.Describe(v, e.names);
      return std::to_string(v | (static_cast<uint64_t>(e.words[a.word + 1]) << 32));
    case 'v':
    case 'V':
      return v == 0 ? "0" : FloatsJson(&snaps_[a.snap], 4);
    case 'm':
    case 'M':
      return v == 0 ? "0" : FloatsJson(&snaps_[a.snap], 16);
    case 'o':
      if (v == 0 || memory_.Named(v, e.names) || memory_.IsAllocated(v, e.names) || memory_.IsRecord(v))
        return memory_.Describe(v, e.names);
      return std::to_string(static_cast<int32_t>(v));
    case 's':
      if (v != 0 && snaps_[a.snap] != kUnreadable)
        return JsonString(std::string_view(reinterpret_cast<const char*>(&snaps_[a.snap + 1]), snaps_[a.snap]));
      return memory_.Describe(v, e.names);
    default:
      return memory_.Describe(v, e.names);
  }
}

std::string Recorder::RetJson(const Event& e) const {
  const Result& r = e.result;
  switch (Info(e.id()).ret) {
    case RetKind::Void: return "null";
    case RetKind::Int: return NumberJson(r.lo, e.names);
    case RetKind::Float: return FloatJson(r.f);
    case RetKind::U64: return std::to_string(r.lo | (static_cast<uint64_t>(r.hi) << 32));
    case RetKind::Ptr: return memory_.Describe(r.lo, e.names);
  }
  return "null";
}

void Recorder::WriteTrace(std::ostream& out) const {
  for (const Event& e : events_) {
    if (e.kind == Event::Overlay) {
      out << "{\"f\":" << e.frame << ",\"overlay\":" << e.routine << "}\n";
      continue;
    }
    const RoutineInfo& r = Info(e.id());
    out << "{\"f\":" << e.frame << ",\"call\":\"" << r.name << "\",\"off\":\"" << OffsetText(r.offset)
        << "\",\"args\":" << e.Json() << ",\"ret\":" << RetJson(e) << "}\n";
  }
}

// --- Event

uint32_t Event::Word(int n) const {
  const Recorder::ArgAt a = recorder->Locate(*this, n);
  return a.word < 0 ? 0 : words[a.word];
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
  return words[a.word] | (static_cast<uint64_t>(words[a.word + 1]) << 32);
}

std::vector<float> Event::Floats(int n) const {
  const Recorder::ArgAt a = recorder->Locate(*this, n);
  const int count = a.code == 'v' || a.code == 'V' ? 4 : a.code == 'm' || a.code == 'M' ? 16 : 0;
  if (count == 0 || words[a.word] == 0) return {};
  std::vector<float> out(count);
  std::memcpy(out.data(), &recorder->snaps_[a.snap], 4u * count);
  return out;
}

std::string Event::Text(int n) const {
  const Recorder::ArgAt a = recorder->Locate(*this, n);
  if (a.code != 's' || words[a.word] == 0 || recorder->snaps_[a.snap] == kUnreadable) return {};
  return std::string(reinterpret_cast<const char*>(&recorder->snaps_[a.snap + 1]), recorder->snaps_[a.snap]);
}

std::string Event::ArgJson(int n) const {
  const Recorder::ArgAt a = recorder->Locate(*this, n);
  return a.word < 0 ? std::string() : recorder->ArgJson(*this, a);
}

std::string Event::Json() const {
  if (kind != HostCall) return {};
  const std::string_view sig = Info(id()).sig;
  if (sig == "?") return "[\"?\"]";
  std::string out = "[";
  int w = 0;
  uint32_t s = snap;
  for (size_t i = 0; i < sig.size(); ++i) {
    if (i) out += ",";
    out += recorder->ArgJson(*this, {sig[i], w, s});
    s += SnapWords(sig[i], words[w], recorder->snaps_.data() + s);
    w += CodeWords(sig[i]);
  }
  return out + "]";
}

int Event::Param(std::string_view name) const { return ParamIndex(id(), name); }

std::string Event::RetJson() const { return kind == HostCall ? recorder->RetJson(*this) : std::string(); }

}  // namespace host
