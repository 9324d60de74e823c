// The record of a run: every host call with its typed values (the stack
// words, the vectors, matrices and texts its arguments point at as they
// stood when the call returned, and its result) and every overlay call the
// host made. Nothing is formatted while the plug-in plays unless a sink
// takes each event as it is recorded (a trace file); a run's events turn
// into the trace's binary form (host/core/trace.h) when a test compares
// two runs, and into JSON when a trace is written or a test asks for a
// call's text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/call.h"
#include "host/core/memory.h"
#include "host/core/routines.h"
#include "host/core/trace.h"

namespace host {

class Recorder;

// An event's stack words, as a test reads them.
struct EventWords : std::span<const uint32_t> {
  using std::span<const uint32_t>::span;
  uint32_t at(size_t i) const {
    if (i >= size()) throw std::out_of_range("no stack word " + std::to_string(i) + " in this call");
    return (*this)[i];
  }
  operator std::vector<uint32_t>() const { return {begin(), end()}; }
  friend bool operator==(EventWords a, const std::vector<uint32_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
};

struct Event {
  enum Kind : uint8_t { HostCall, Overlay } kind = HostCall;
  int frame = 0;
  int routine = -1;             // a Routine's position, or the overlay word
  bool finished = false;        // the call has returned (an overlay call is recorded whole)
  int32_t lock = 0;             // the lock int during the call
  uint32_t word_at = 0;         // where its stack words lie in the recorder
  uint32_t word_count = 0;
  Result result;                // what the routine answered
  Epoch names;                  // how far the host's names had come when it returned
  uint32_t snap = 0;            // where its pointed-at values lie in the recorder
  const Recorder* recorder = nullptr;

  // The stack words the routine's codes take.
  EventWords Words() const;

  bool Is(Routine r) const { return kind == HostCall && routine == static_cast<int>(r); }
  Routine id() const { return static_cast<Routine>(routine); }
  std::string_view Name() const { return kind == HostCall ? NameOf(id()) : std::string_view(); }

  // Argument n (its position among the routine's codes) as its code reads it.
  uint32_t Word(int n) const;
  int32_t Int(int n) const { return static_cast<int32_t>(Word(n)); }
  float Float(int n) const;
  uint64_t Key(int n) const;
  // The floats a vector (4) or matrix (16) argument pointed at; empty for null.
  std::vector<float> Floats(int n) const;
  // The text a text argument pointed at; empty when it was unreadable.
  std::string Text(int n) const;
  // The trace text of argument n, and of the whole argument list (a JSON array).
  std::string ArgJson(int n) const;
  std::string Json() const;
  // The same by parameter name.
  int Param(std::string_view name) const;
  int32_t Int(std::string_view param) const { return Int(Param(param)); }
  float Float(std::string_view param) const { return Float(Param(param)); }
  std::vector<float> Floats(std::string_view param) const { return Floats(Param(param)); }

  int32_t RetInt() const { return static_cast<int32_t>(result.lo); }
  uint32_t RetWord() const { return result.lo; }
  float RetFloat() const { return result.f; }
  uint64_t RetKey() const { return result.lo | (static_cast<uint64_t>(result.hi) << 32); }
  std::string RetJson() const;
};

class Recorder {
 public:
  explicit Recorder(const HostMemory& memory) : memory_(memory) {}

  // A host call about to run its model; Finish records what it left. The
  // pointers of the arguments whose bits `refused` sets (positions among the
  // routine's codes) were refused: nothing is read through them, and their
  // values record as zeros and an unreadable text.
  size_t Begin(int frame, Routine r, const uint32_t* words, int32_t lock);
  void Finish(size_t at, const uint32_t* words, const Result& result, uint32_t refused = 0);
  void Overlay(int frame, int word);
  void Clear();

  const std::vector<Event>& Events() const { return events_; }
  std::vector<const Event*> CallsTo(Routine r) const;
  int CountCalls(Routine r) const;
  void WriteTrace(std::ostream& out) const;
  // Every event in the trace's binary form.
  TraceTape Tape() const;
  // The sink that takes each event's words from now on, and the writer
  // that takes its text (null: none). Events recorded before are not
  // handed to them.
  void SetSink(TraceSink* sink);
  void SetWriter(TraceWriter* writer);

 private:
  friend struct Event;
  // The argument's code and where its words and pointed-at values lie.
  struct ArgAt {
    char code;
    int word;
    uint32_t snap;
  };
  ArgAt Locate(const Event& e, int n) const;
  // An event as the trace says it, to either of its forms (TraceWords,
  // TraceText): one argument, the result, the arguments, the whole event.
  template <class Out> void ArgTo(Out& out, const Event& e, const ArgAt& a) const;
  template <class Out> void NumberTo(Out& out, uint32_t v, const Epoch& at) const;
  template <class Out> void RetTo(Out& out, const Event& e) const;
  template <class Out> void ArgsTo(Out& out, const Event& e) const;
  template <class Out> void EventTo(Out& out, const Event& e) const;
  // Hands the sink and the writer every complete event not yet handed on, in order.
  void Drain();
  bool Draining() const { return sink_ != nullptr || writer_ != nullptr; }

  const HostMemory& memory_;
  std::vector<Event> events_;
  std::vector<uint32_t> words_;  // the stack words of every call
  std::vector<std::vector<uint32_t>> calls_of_;  // each routine's calls, as positions in events_
  std::vector<uint32_t> snaps_;  // vectors and matrices as floats, texts as a length word and bytes
  TraceSink* sink_ = nullptr;
  TraceWriter* writer_ = nullptr;
  size_t drained_ = 0;           // events handed to the sink and the writer
  TraceWords scratch_;
};

}  // namespace host
