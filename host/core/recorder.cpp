#include "host/core/recorder.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "host/core/guest_call.h"
#include "host/core/guest_memory.h"

namespace host {
namespace {

constexpr uint32_t kUnreadable = 0xffffffffu;
// The most bytes of a text argument the recorder keeps.
constexpr uint32_t kTextBytes = 256;

// Stack words and snapshot words an argument code takes: a vector's or
// matrix's floats, a text's length word and its bytes.
constexpr int CodeWords(char code) { return code == 'k' ? 2 : 1; }
__attribute__((always_inline)) inline uint32_t SnapWords(char code, uint32_t word, const uint32_t* snap) {
  const PointerCode* p = PointerCodeOf(code);
  if (word == 0 || p == nullptr) return 0;
  if (p->text) return snap[0] == kUnreadable ? 1 : 1 + (snap[0] + 3) / 4;
  return p->floats;
}
// The most snapshot words a code takes.
constexpr int MostSnapWords(char code) {
  const PointerCode* p = PointerCodeOf(code);
  return p == nullptr ? 0 : p->text ? 1 + static_cast<int>(kTextBytes) / 4 : p->floats;
}

// What a call's pointed-at values take in the recorder: the vector, matrix
// and text arguments in order, and the most words they may take (a text
// takes a length word and at most 256 bytes), read at compile time from the
// routine's codes.
struct SnapPlan {
  struct Item {
    uint8_t arg;   // its position among the codes
    uint8_t word;  // its stack word
    uint8_t floats;  // its floats, or 0 for a text
  };
  static constexpr int kMost = 16;
  uint8_t count = 0;
  uint8_t words = 0;  // its stack words
  uint16_t bound = 0;
  Item items[kMost] = {};
};

constexpr SnapPlan PlanOf(const RoutineInfo& info) {
  SnapPlan plan;
  if (info.sig == "?") return plan;
  plan.words = static_cast<uint8_t>(SigWords(info.sig));
  int word = 0;
  for (size_t i = 0; i < info.sig.size(); ++i) {
    const char c = info.sig[i];
    if (const int n = MostSnapWords(c); n != 0) {
      plan.items[plan.count++] = {static_cast<uint8_t>(i), static_cast<uint8_t>(word), PointerCodeOf(c)->floats};
      plan.bound = static_cast<uint16_t>(plan.bound + n);
    }
    word += CodeWords(c);
  }
  return plan;
}

template <size_t... I>
constexpr std::array<SnapPlan, sizeof...(I)> PlanAll(std::index_sequence<I...>) {
  return {PlanOf(routine_detail::kRoutines[I])...};
}

constexpr std::array<SnapPlan, kRoutineCount> kSnapPlans = PlanAll(std::make_index_sequence<kRoutineCount>());

constexpr bool PlansFit() {
  for (const RoutineInfo& r : routine_detail::kRoutines) {
    int n = 0;
    for (char c : r.sig) n += MostSnapWords(c) != 0;
    if (n > SnapPlan::kMost) return false;
  }
  return true;
}
static_assert(PlansFit(), "a routine has more vector, matrix and text arguments than a snapshot plan holds");
static_assert(kMaxArgWords + 1 + SnapPlan::kMost * (1 + kTextBytes / 4) <= WordStore::kChunkWords,
              "a call's words fit one chunk of the recorder");

}  // namespace

// The n floats of a vector or matrix argument, or zeros for a refused one.
template <size_t N>
uint32_t* Recorder::SnapFloats(uint32_t* out, const ArgumentCheck& check, int arg) {
  if (check.Refused(arg))
    std::memset(out, 0, 4 * N);
  else
    GuestMemory::ArgumentFloats(check, arg).CopyOut(0, out, 4 * N);
  return out + N;
}

void WordStore::NextChunk() {
  if (next_ == chunks_.size()) chunks_.push_back(std::unique_ptr<uint32_t[]>(new uint32_t[kChunkWords]));
  cur_ = chunks_[next_++].get();
  end_ = cur_ + kChunkWords;
}

void WordStore::Clear() {
  next_ = 0;
  cur_ = end_ = nullptr;
}

Recorder::Recorder(const HostMemory& memory) : memory_(memory), index_(kRoutineCount) {}

void Recorder::Keep(CallRecord what) {
  if (what == keep_) return;
  keep_ = what;
  keeping_ = Keeping();
  // The calls to each routine are listed only while every call is kept.
  for (CallIndex& c : index_) c.first = c.last = 0;
}

// The frame changes: the events of the frame before are no longer kept
// where only the summary is, once every one of them is complete and handed
// on (a frame changes between overlay calls, when no call is open).
void Recorder::NewFrame(int frame) {
  frame_ = frame;
  framed_ = true;
  if (keep_ == CallRecord::kSummary && open_ == 0 && (!Draining() || drained_ == events_.size())) {
    events_.Clear();
    words_.Clear();
    drained_ = 0;
  }
  frame_from_ = events_.size();
}

// The calls a frame keeps are bounded where they take more memory: a host
// call from plug-in code past the most a frame may make stops the play.
inline Event& Recorder::Add(int frame, bool host_call) {
  if (frame != frame_ || !framed_) [[unlikely]]
    NewFrame(frame);
  ++number_;
  Event& e = events_.Add([&] {
    if (host_call && events_.size() - frame_from_ >= kMaxFrameHostCalls) StopForHostCalls();
  });
  e.frame = frame;
  e.recorder = this;
  return e;
}

size_t Recorder::BeginKept(int frame, const ArgumentCheck& check, int32_t lock) {
  const Routine r = check.routine();
  const uint32_t* words = check.words();
  CallIndex& calls = index_[static_cast<size_t>(r)];
  Event& e = Add(frame, true);
  const size_t at = events_.size() - 1;
  e.kind = Event::HostCall;
  e.routine = static_cast<int>(r);
  e.lock = lock;
  if (keep_ == CallRecord::kEvery) {
    if (calls.last != 0) events_[calls.last - 1].next_call = static_cast<uint32_t>(at + 1);
    else calls.first = static_cast<uint32_t>(at + 1);
    calls.last = static_cast<uint32_t>(at + 1);
  }
  if (const size_t n = kSnapPlans[static_cast<size_t>(r)].words; n > 0) {
    uint32_t* p = words_.Room(n);
    std::memcpy(p, words, 4 * n);
    words_.Took(p + n);
    e.stack = p;
    e.word_count = static_cast<uint16_t>(n);
  }
  return at;
}

// The values a call's vector, matrix and text arguments point at.
void Recorder::Snap(Event& e, const ArgumentCheck& check) {
  const SnapPlan& plan = kSnapPlans[static_cast<size_t>(e.routine)];
  uint32_t* const start = words_.Room(plan.bound);
  uint32_t* out = start;
  for (int k = 0; k < plan.count; ++k) {
    const SnapPlan::Item& item = plan.items[k];
    if (check.words()[item.word] == 0) continue;
    switch (item.floats) {
      case 4:
        out = SnapFloats<4>(out, check, item.arg);
        break;
      case 16:
        out = SnapFloats<16>(out, check, item.arg);
        break;
      default: {  // a text
        // The check of arguments let every text through that ends in
        // memory the plug-in may read.
        const std::optional<GuestText> s = GuestMemory::ArgumentText(check, item.arg, kTextBytes);
        if (!s) {
          *out++ = kUnreadable;
          break;
        }
        const uint32_t len = static_cast<uint32_t>(s->size());
        *out++ = len;
        if (len % 4 != 0) out[len / 4] = 0;
        s->CopyOut(0, out, len);
        out += (len + 3) / 4;
        break;
      }
    }
  }
  e.snap = start;
  words_.Took(out);
}

void Recorder::FinishKept(size_t at, const Result& result, const ArgumentCheck& check) {
  Event& e = events_[at];
  e.result = result;
  e.names = memory_.Now();
  e.finished = true;
  if (kSnapPlans[static_cast<size_t>(e.routine)].count != 0) Snap(e, check);
  if (Draining()) Drain();
}

void Recorder::Overlay(int frame, int word) {
  if (!keeping_) {
    ++number_;
    return;
  }
  Event& e = Add(frame, false);
  e.kind = Event::Overlay;
  e.routine = word;
  e.finished = true;
  if (Draining()) Drain();
}

void Recorder::Clear() {
  events_.Clear();
  words_.Clear();
  for (CallIndex& c : index_) c = CallIndex{};
  called_.clear();
  host_calls_ = 0;
  frame_from_ = 0;
  framed_ = false;
  open_ = 0;
  ++number_;
  drained_ = 0;
}

void Recorder::SetSink(TraceSink* sink) {
  sink_ = sink;
  keeping_ = Keeping();
  drained_ = events_.size();
}

void Recorder::SetWriter(TraceWriter* writer) {
  writer_ = writer;
  keeping_ = Keeping();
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

void Recorder::EveryCall(const char* what) const {
  if (keep_ != CallRecord::kEvery)
    throw std::logic_error(std::string(what) + " needs every call, and this host keeps only the summary of its calls");
}

EventRange Recorder::Events() const {
  EveryCall("the list of events");
  return {events_, 0, events_.size()};
}

TraceTape Recorder::Tape() const {
  EveryCall("a tape of the trace");
  TraceTape tape;
  TraceWords w;
  for (size_t i = 0; i < events_.size(); ++i) {
    w.Clear();
    EventTo(w, events_[i]);
    tape.Add(w.Span());
  }
  return tape;
}

std::vector<const Event*> Recorder::CallsTo(Routine r) const {
  EveryCall("the calls to a routine");
  const CallIndex& calls = index_[static_cast<size_t>(r)];
  std::vector<const Event*> out;
  out.reserve(calls.count);
  for (uint32_t at = calls.first; at != 0; at = events_[at - 1].next_call) out.push_back(&events_[at - 1]);
  return out;
}

Recorder::ArgAt Recorder::Locate(const Event& e, int n) const {
  const std::string_view sig = Info(e.id()).sig;
  if (sig == "?" || n < 0 || static_cast<size_t>(n) >= sig.size()) return {'?', -1, nullptr};
  int w = 0;
  const uint32_t* s = e.snap;
  const uint32_t* words = e.stack;
  for (int i = 0; i < n; ++i) {
    s += SnapWords(sig[i], words[w], s);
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
  const uint32_t* words = e.stack;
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
    case 'o':
      if (v == 0 || (memory_.MayName(v) && (memory_.Named(v, e.names) || memory_.IsAllocated(v, e.names))) ||
          memory_.IsRecord(v))
        return out.Name(memory_.NameOf(v, e.names));
      return out.Num(static_cast<int32_t>(v));
    default:
      break;
  }
  const PointerCode& p = *PointerCodeOf(a.code);
  if (p.floats != 0) {
    if (v == 0) return out.Num(0);
    return out.Floats(a.snap, p.floats);
  }
  if (p.text && v != 0 && a.snap[0] != kUnreadable)
    return out.Text(std::string_view(reinterpret_cast<const char*>(a.snap + 1), a.snap[0]));
  // A pointer argument below 0x10000 lies in no object or mapping the host
  // can hold: it is a constant the plug-in passes there, written as the
  // number it is (a text's is written by its name).
  if (!p.text && v != 0 && v < 0x10000) return out.Num(static_cast<int32_t>(v));
  return out.Name(memory_.NameOf(v, e.names));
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
  const uint32_t* words = e.stack;
  int w = 0;
  const uint32_t* s = e.snap;
  for (char c : sig) {
    out.Arg();
    ArgTo(out, e, {c, w, s});
    s += SnapWords(c, words[w], s);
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
  EveryCall("a written trace");
  TraceWriter writer(out);
  for (size_t i = 0; i < events_.size(); ++i) {
    EventTo(writer.Text(), events_[i]);
    writer.Wrote();
  }
}

// --- Event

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
  const PointerCode* p = PointerCodeOf(a.code);
  const int count = p == nullptr ? 0 : p->floats;
  if (count == 0 || Words()[a.word] == 0) return {};
  std::vector<float> out(count);
  std::memcpy(out.data(), a.snap, 4u * count);
  return out;
}

std::string Event::Text(int n) const {
  const Recorder::ArgAt a = recorder->Locate(*this, n);
  const PointerCode* p = PointerCodeOf(a.code);
  if (p == nullptr || !p->text || Words()[a.word] == 0 || a.snap[0] == kUnreadable) return {};
  return std::string(reinterpret_cast<const char*>(a.snap + 1), a.snap[0]);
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
