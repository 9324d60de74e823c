// The record of a run: every host call with its typed values (the stack
// words, the vectors, matrices and texts its arguments point at as they
// stood when the call returned, and its result) and every overlay call the
// host made, kept a chunk at a time (nothing recorded is ever copied
// again). Nothing is formatted while the plug-in plays unless a sink takes
// each event as it is recorded (a trace file); a run's events turn into the
// trace's binary form (host/core/trace.h) when a test compares two runs,
// and into JSON when a trace is written or a test asks for a call's text.
// A play that reads no call back keeps only its summary (CallRecord).
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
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

// Which calls a host keeps. Every call: what a test reads back (the calls
// to a routine, the whole list, the trace as text or in its binary form).
// The summary: how often each routine was called and when last, which is
// all the models and the end checks read, and the calls of a frame where
// they are asked for (a play's summary line names those of its last frame
// when it does not end); a trace is still written or compared as it is
// recorded, a frame at a time, but no list of the whole play is kept.
enum class CallRecord : uint8_t { kEvery, kSummary };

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
  bool finished = false;        // the call has returned (an overlay call is recorded whole)
  uint16_t word_count = 0;
  int frame = 0;
  int routine = -1;             // a Routine's position, or the overlay word
  int32_t lock = 0;             // the lock int during the call
  Result result;                // what the routine answered
  Epoch names;                  // how far the host's names had come when it returned
  const uint32_t* stack = nullptr;  // its stack words, in the recorder
  const uint32_t* snap = nullptr;   // its pointed-at values, in the recorder
  uint32_t next_call = 0;       // every call kept: the position of the routine's next call + 1 (0: none yet)
  const Recorder* recorder = nullptr;

  // The stack words the routine's codes take.
  EventWords Words() const { return {stack, word_count}; }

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

// Events kept a chunk at a time: a chunk, once made, is never moved or
// copied, so an event stays where it was recorded; a clear keeps the chunks
// for the events that follow.
class EventList {
 public:
  static constexpr size_t kShift = 10, kChunk = size_t{1} << kShift;
  size_t size() const { return size_; }
  const Event& operator[](size_t i) const { return chunks_[i >> kShift][i & (kChunk - 1)]; }
  Event& operator[](size_t i) { return chunks_[i >> kShift][i & (kChunk - 1)]; }
  // on_chunk runs before a chunk is added for the event.
  template <typename OnChunk>
  Event& Add(OnChunk&& on_chunk) {
    if ((size_ >> kShift) == chunks_.size()) [[unlikely]] {
      on_chunk();
      chunks_.push_back(std::make_unique<Event[]>(kChunk));
    }
    Event& e = (*this)[size_++];
    e = Event{};
    return e;
  }
  void Clear() { size_ = 0; }

 private:
  std::vector<std::unique_ptr<Event[]>> chunks_;
  size_t size_ = 0;
};

// A run of kept events, from..to of the list, read as a container.
class EventRange {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Event;
    using difference_type = std::ptrdiff_t;
    using pointer = const Event*;
    using reference = const Event&;
    iterator() = default;
    iterator(const EventList* list, size_t i) : list_(list), i_(i) {}
    reference operator*() const { return (*list_)[i_]; }
    pointer operator->() const { return &(*list_)[i_]; }
    reference operator[](difference_type n) const { return (*list_)[i_ + n]; }
    iterator& operator++() { return ++i_, *this; }
    iterator operator++(int) { iterator t = *this; ++i_; return t; }
    iterator& operator--() { return --i_, *this; }
    iterator operator--(int) { iterator t = *this; --i_; return t; }
    iterator& operator+=(difference_type n) { return i_ += n, *this; }
    iterator& operator-=(difference_type n) { return i_ -= n, *this; }
    friend iterator operator+(iterator a, difference_type n) { return a += n; }
    friend iterator operator+(difference_type n, iterator a) { return a += n; }
    friend iterator operator-(iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.i_ <=> b.i_; }

   private:
    const EventList* list_ = nullptr;
    size_t i_ = 0;
  };
  using const_iterator = iterator;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using value_type = Event;
  using size_type = size_t;

  EventRange(const EventList& list, size_t from, size_t to) : list_(&list), from_(from), to_(to) {}
  size_t size() const { return to_ - from_; }
  bool empty() const { return to_ == from_; }
  const Event& operator[](size_t i) const { return (*list_)[from_ + i]; }
  const Event& front() const { return (*list_)[from_]; }
  const Event& back() const { return (*list_)[to_ - 1]; }
  iterator begin() const { return {list_, from_}; }
  iterator end() const { return {list_, to_}; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

 private:
  const EventList* list_;
  size_t from_, to_;
};

// Words kept a chunk at a time, each run handed out within one chunk; a
// clear keeps the chunks.
class WordStore {
 public:
  static constexpr size_t kChunkWords = size_t{1} << 14;
  // Room for n words (at most a chunk's) at the returned place; Took(p)
  // marks the words up to p taken.
  uint32_t* Room(size_t n) {
    if (static_cast<size_t>(end_ - cur_) < n) [[unlikely]]
      NextChunk();
    return cur_;
  }
  void Took(uint32_t* p) { cur_ = p; }
  void Clear();

 private:
  void NextChunk();
  std::vector<std::unique_ptr<uint32_t[]>> chunks_;
  size_t next_ = 0;  // the chunk after the one being filled
  uint32_t *cur_ = nullptr, *end_ = nullptr;
};

class Recorder {
 public:
  explicit Recorder(const HostMemory& memory);

  // Which calls are kept from now on (every call, until told otherwise). A
  // host told to keep the summary keeps no list of every call, and its
  // calls to a routine are no longer listed either.
  void Keep(CallRecord what);
  // Where only the summary is kept, the events of a frame are kept only
  // while they are handed to a sink or a writer, or from here on (the
  // last frame a play may play, whose calls it names when it does not end).
  void KeepFrames() {
    keep_frames_ = true;
    keeping_ = Keeping();
  }

  // A host call about to run its model; Finish records what it left. Both
  // read the call's words as its check holds them (the entry's copy). The
  // pointers of the arguments the check refused were refused: nothing is
  // read through them, and their values record as zeros and an unreadable
  // text.
  size_t Begin(int frame, const ArgumentCheck& check, int32_t lock) {
    const Routine r = check.routine();
    CallIndex& calls = index_[static_cast<size_t>(r)];
    if (++calls.count == 1) called_.push_back(r);
    ++host_calls_;
    calls.last_frame = frame;
    ++open_;
    if (!keeping_) {
      ++number_;
      return kNotKept;
    }
    return BeginKept(frame, check, lock);
  }
  void Finish(size_t at, const Result& result, const ArgumentCheck& check) {
    if (open_ > 0) --open_;  // none where the record was cleared while the call ran
    if (at != kNotKept) FinishKept(at, result, check);
  }
  void Overlay(int frame, int word);
  void Clear();

  // Every event, in order; only where every call is kept.
  EventRange Events() const;
  // The events of the current frame (those since the frame of the events
  // last kept changed), where they are kept.
  EventRange FrameEvents() const { return {events_, frame_from_, events_.size()}; }
  // The number of the event recorded last: events count from 1 in the order
  // they are recorded, and a clear skips one, so that no event before it
  // comes right before one after it.
  uint64_t EventNumber() const { return number_; }
  // Every call of a routine, in order; only where every call is kept.
  std::vector<const Event*> CallsTo(Routine r) const;
  // How often a routine was called, and the frame of its last call (-1:
  // none), either way.
  int CountCalls(Routine r) const { return static_cast<int>(index_[static_cast<size_t>(r)].count); }
  int LastCallFrame(Routine r) const { return index_[static_cast<size_t>(r)].last_frame; }
  // How many host calls were made, and every routine called, in the order
  // of its first call, either way.
  uint64_t CountAllCalls() const { return host_calls_; }
  const std::vector<Routine>& CalledRoutines() const { return called_; }
  void WriteTrace(std::ostream& out) const;
  // Every event in the trace's binary form.
  TraceTape Tape() const;
  // The sink that takes each event's words from now on, and the writer
  // that takes its text (null: none). Events recorded before are not
  // handed to them.
  void SetSink(TraceSink* sink);
  void SetWriter(TraceWriter* writer);
  // Writes out the text the writer holds; true without a writer.
  bool FlushWriter() { return writer_ == nullptr || writer_->Flush(); }

 private:
  friend struct Event;
  // The argument's code and where its words and pointed-at values lie.
  struct ArgAt {
    char code;
    int word;
    const uint32_t* snap;
  };
  // Each routine's calls: how many, and where every call is kept, the
  // first and the last (positions + 1; 0: none).
  struct CallIndex {
    uint32_t count = 0, first = 0, last = 0;
    int last_frame = -1;  // the frame of its last call
  };
  ArgAt Locate(const Event& e, int n) const;
  // An event as the trace says it, to either of its forms (TraceWords,
  // TraceText): one argument, the result, the arguments, the whole event.
  template <class Out> void ArgTo(Out& out, const Event& e, const ArgAt& a) const;
  template <class Out> void NumberTo(Out& out, uint32_t v, const Epoch& at) const;
  template <class Out> void RetTo(Out& out, const Event& e) const;
  template <class Out> void ArgsTo(Out& out, const Event& e) const;
  template <class Out> void EventTo(Out& out, const Event& e) const;
  // A new event of `frame`: a host call's, or an overlay call's.
  Event& Add(int frame, bool host_call);
  size_t BeginKept(int frame, const ArgumentCheck& check, int32_t lock);
  void FinishKept(size_t at, const Result& result, const ArgumentCheck& check);
  void Snap(Event& e, const ArgumentCheck& check);
  template <size_t N>
  static uint32_t* SnapFloats(uint32_t* out, const ArgumentCheck& check, int arg);
  void NewFrame(int frame);
  void EveryCall(const char* what) const;
  // Hands the sink and the writer every complete event not yet handed on, in order.
  void Drain();
  bool Draining() const { return sink_ != nullptr || writer_ != nullptr; }
  bool Keeping() const { return keep_ == CallRecord::kEvery || keep_frames_ || Draining(); }
  static constexpr size_t kNotKept = ~size_t{0};  // Begin's answer for a call whose event is not kept

  const HostMemory& memory_;
  CallRecord keep_ = CallRecord::kEvery;
  bool keep_frames_ = false;
  bool keeping_ = true;  // Keeping(), as every call reads it
  EventList events_;
  WordStore words_;              // the stack words and pointed-at values of the kept calls
  std::vector<CallIndex> index_;  // by routine, made with the recorder
  std::vector<Routine> called_;
  size_t frame_from_ = 0;        // the first event of the current frame
  int frame_ = 0;
  bool framed_ = false;          // frame_ holds the frame of the events last recorded
  uint32_t open_ = 0;            // calls begun and not yet finished
  uint64_t number_ = 0;
  uint64_t host_calls_ = 0;
  TraceSink* sink_ = nullptr;
  TraceWriter* writer_ = nullptr;
  size_t drained_ = 0;           // events handed to the sink and the writer
  TraceWords scratch_;
};

}  // namespace host
