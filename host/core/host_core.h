// The test host's core: a simulator of the host's service table. Every named
// routine word is an entry of its own that records the call and runs the
// model of the one domain that owns the routine (or a test's override);
// unnamed words trap. Data words point at storage the host owns. The core
// makes every domain's model set (host/domains/) when it is made. Only one
// host is live at a time (the plug-in calls back into whichever host built
// the table it was handed).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_table.h"
#include "host/core/address_map.h"
#include "host/core/bytes.h"
#include "host/core/call.h"
#include "host/core/domain.h"
#include "host/core/guest_call.h"
#include "host/core/memory.h"
#include "host/core/recorder.h"
#include "host/core/routines.h"
#include "host/world.h"

namespace host {

struct ArgReach;

// Host-owned storage behind the data words. Over-aligned so that the low
// address bits of every member (which some plug-ins test, such as bit 0x10
// of the SineTable address) are the same on every run.
struct alignas(64) HostData {
  void* current_ppp_manager = nullptr;
  int32_t packet_id = 0;
  uint32_t host_block[16] = {};
  float template_view[16] = {}, template_projection[16] = {};
  alignas(16) uint8_t template_mode_record[0x100] = {};
  alignas(16) uint8_t current_package_record[0x40] = {};
  alignas(16) uint8_t template_flag_record[0x40] = {};
  alignas(16) uint8_t part_address_record[0x80] = {};
  alignas(32) float sine[4096] = {};  // bit 0x10 of its address clear
  float view[16] = {}, world[16] = {}, current_world_view[16] = {}, projection[16] = {}, world_view[16] = {};
  int32_t ppp_step_state = 0, host_pause = 0, ppp_step_param = 0;
  uint32_t draw_context_word = 0x0dc0de00;
  alignas(16) uint8_t host_task_context[0x400] = {};
  float ppp_draw_color[4] = {1, 1, 1, 1};
  alignas(16) uint8_t screen_surface_record[0x100] = {};
  int32_t frame_counter = 0;
  int8_t signed_bytes[64] = {};
  int32_t frame_step = 1;
  int32_t lock_flag = 0;
  int32_t extra_count[64] = {};
  int32_t draw_callback_flag = 0;
};

class HostCore {
 public:
  explicit HostCore(World world = {});
  ~HostCore();
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  HostTable* Table() { return &table_; }
  World& world() { return world_; }
  const World& world() const { return world_; }
  HostData& data() { return *data_; }
  const HostData& data() const { return *data_; }
  int frame() const { return frame_; }
  void SetFrame(int f) { frame_ = f; }

  // --- models
  // The domain whose model answers a routine; null for a routine no domain
  // models (it is recorded and writes zero vectors and identity matrices
  // through its out-arguments).
  const Domain* OwnerOf(Routine r) const { return slots_[static_cast<size_t>(r)].owner; }
  // A test's own answer for a routine, in place of its owner's model, with
  // the same typed binding as a model.
  template <Routine R, class F>
  void Override(F fn) {
    slots_[static_cast<size_t>(R)].override_model = Bind<R>(std::move(fn));
  }
  // A test's look at every call of a routine before its model answers it.
  template <Routine R, class F>
  void Observe(F fn) {
    slots_[static_cast<size_t>(R)].observers.push_back(
        [fn = std::move(fn)](const Call& c) mutable { fn(c.ArgsOf<R>()); });
  }
  // The owner's model of a routine, as a test's override may hand a call on to it.
  Result RunOwnerModel(const Call& call);
  // Replaces a table word with any routine (takes effect at the next call).
  void SetWord(uint32_t offset, uintptr_t routine) { table_.words[offset / 4] = static_cast<uint32_t>(routine); }
  // The host's own entry of a routine.
  uintptr_t EntryOf(Routine r) const;
  uintptr_t EntryOf(std::string_view routine) const { return EntryOf(Named(routine)); }

  // --- domains
  template <class D>
  D& Get() const {
    for (const auto& d : domains_)
      if (auto* p = dynamic_cast<D*>(d.get())) return *p;
    throw std::logic_error("this host has no such domain");
  }
  const std::vector<std::unique_ptr<Domain>>& Domains() const { return domains_; }
  // The first domain that has taken the decision of the effect's end over.
  std::optional<bool> HostDecidesEnd() const;
  void BeforeFrame(const void* table);
  void AfterFrame(const void* table);
  void RunEndChecks();
  std::vector<std::string> Leftovers() const;

  // --- recording
  // Which calls the host keeps (every call, until told otherwise; a play
  // says which it needs in its options).
  void KeepCalls(CallRecord what) { recorder_.Keep(what); }
  // Keeps the events of every frame from now on, where only the summary is
  // kept (Recorder::KeepFrames).
  void KeepFrameCalls() { recorder_.KeepFrames(); }
  // Every event, where every call is kept (a std::logic_error otherwise).
  EventRange Events() const { return recorder_.Events(); }
  // The events of the current frame, where they are kept.
  EventRange FrameEvents() const { return recorder_.FrameEvents(); }
  // The number of the event recorded last (Recorder::EventNumber).
  uint64_t EventNumber() const { return recorder_.EventNumber(); }
  // Every call of a routine, where every call is kept.
  std::vector<const Event*> CallsTo(Routine r) const { return recorder_.CallsTo(r); }
  std::vector<const Event*> CallsTo(std::string_view routine) const { return CallsTo(Named(routine)); }
  // How often a routine was called, either way.
  int CountCalls(Routine r) const { return recorder_.CountCalls(r); }
  int CountCalls(std::string_view routine) const { return CountCalls(Named(routine)); }
  uint64_t CountAllCalls() const { return recorder_.CountAllCalls(); }
  // Every routine called so far, in the order of its first call, either way.
  const std::vector<Routine>& CalledRoutines() const { return recorder_.CalledRoutines(); }
  // The frame of a routine's last call (-1: none), either way.
  int LastCallFrame(Routine r) const { return recorder_.LastCallFrame(r); }
  // The frames of the calls to a routine, in order.
  std::vector<int> FramesOf(Routine r) const;
  std::vector<int> FramesOf(std::string_view routine) const { return FramesOf(Named(routine)); }
  void RecordOverlay(int word) { recorder_.Overlay(frame_, word); }
  void ClearEvents() { recorder_.Clear(); }
  // Writes the recorded events as JSON Lines.
  void WriteTrace(std::ostream& out) const { recorder_.WriteTrace(out); }
  // The recorded events in the trace's binary form, to compare runs by.
  TraceTape Tape() const { return recorder_.Tape(); }
  // Hands every event recorded from now on, as it completes, to `sink` in
  // its binary form (a run compared while it plays) and to `writer` as
  // text (a trace written while it plays); null stops either.
  void SetTraceSink(TraceSink* sink) { recorder_.SetSink(sink); }
  void SetTraceWriter(TraceWriter* writer) { recorder_.SetWriter(writer); }
  // A domain's look at every call of a routine as it is recorded, refused
  // or not, before any observer or model runs: what the host notes of the
  // calls made to it (a character's last action request), whichever model
  // answers them.
  void Watch(Routine r, std::function<void(const uint32_t* words)> fn) {
    slots_[static_cast<size_t>(r)].watched |= kWatched;
    watchers_.emplace_back(r, std::move(fn));
  }
  // The same once the call is over, with what it answered.
  void WatchResults(Routine r, std::function<void(const uint32_t* words, const Result& result)> fn) {
    slots_[static_cast<size_t>(r)].watched |= kResultsWatched;
    result_watchers_.emplace_back(r, std::move(fn));
  }

  // --- findings: problems found while playing (end-check failures, misuse
  // of host routines), and calls of unused table words.
  void Finding(std::string what) { findings_.push_back(std::move(what)); }
  const std::vector<std::string>& Findings() const { return findings_; }
  const std::vector<uint32_t>& Traps() const { return traps_; }

  // --- memory and trace names
  HostMemory& memory() { return memory_; }
  const HostMemory& memory() const { return memory_; }
  // The plug-in's image: its ranges name addresses in traces; its sections,
  // the parts of it with the access its headers declare (Plugin::sections;
  // the ranges themselves, granting every access, when none are given), are
  // where the host may read, write and call in it.
  void SetImageRanges(std::vector<std::pair<uintptr_t, uintptr_t>> ranges,
                      const std::vector<AddressRange>& sections = {}) {
    image_access_.Clear();
    hits_ = {};
    image_access_.Add(sections);
    if (sections.empty())
      for (const auto& [begin, end] : ranges) image_access_.Add({begin, end, Access::kRead | Access::kWrite | Access::kCall});
    memory_.SetImageRanges(std::move(ranges));
  }
  bool InImage(uintptr_t p) const { return memory_.InImage(p); }
  void NameObject(const void* p, std::string_view name) { memory_.Name(p, name); }
  void NameObject(const void* p, const LaterName& name) { memory_.Name(p, name); }
  std::string Describe(uint32_t pointer) const { return memory_.Describe(pointer); }
  // What Describe says, without the quotes of a name ("actor:3", not "\"actor:3\"").
  std::string PlainName(const void* pointer) const {
    std::string d = Describe(Addr(pointer));
    if (d.size() >= 2 && d.front() == '"') d = d.substr(1, d.size() - 2);
    return d;
  }
  void* Allocate(std::string_view kind, size_t size, size_t align) {
    return memory_.Allocate(kind, size, align, frame_);
  }
  Allocation* FindAllocation(uintptr_t address, bool inside = false) { return memory_.Find(address, inside); }
  const std::vector<Allocation>& Allocations() const { return memory_.Allocations(); }
  // Releases an allocation; double and unknown releases are findings.
  bool Release(std::string_view kind, uintptr_t address);
  void* Record(size_t size, std::string_view name) { return memory_.Record(size, name); }
  void* Record(size_t size, const LaterName& name) { return memory_.Record(size, name); }
  bool IsRecord(uintptr_t address) const { return memory_.IsRecord(address); }
  uint32_t Handle(const void* address) { return memory_.Handle(address); }
  void* Resolve(uint32_t handle) const { return memory_.Resolve(handle); }

  // --- addresses the host takes from plug-in data (a package's offsets, a
  // table's words, a record's inner pointers) and goes through: whether it
  // may read or write [p, p + n) (the image's sections that grant it, and
  // memory the host handed to the plug-in: host records, allocations, host
  // data and the other host memory added below; never the host program's
  // own segments) or call p (code of the image, or an entry of the host's
  // table). A failed check is an AddressFinding and the host skips the
  // access. Before an image is set the plug-in's code is part of the host
  // program, whose objects may lie anywhere in its memory: then any address
  // from 64 KiB up may be read and written, and the program's code called.
  bool Readable(uintptr_t p, size_t n) const { return Allows(p, n, Access::kRead, false); }
  bool Writable(uintptr_t p, size_t n) const { return Allows(p, n, Access::kRead | Access::kWrite, false); }
  // The same for a pointer argument of a call, which may also point at the
  // stack the plug-in runs on.
  bool ArgReadable(uintptr_t p, size_t n) const { return Allows(p, n, Access::kRead, true); }
  bool ArgWritable(uintptr_t p, size_t n) const { return Allows(p, n, Access::kRead | Access::kWrite, true); }
  bool Callable(uintptr_t p) const;
  // Whether p lies in the image's code; *stretch the stretch of code that holds it.
  bool InImageCode(uintptr_t p, AddressRange* stretch) const { return image_access_.Allows(p, 1, Access::kCall, stretch); }
  // For a model whose reach through an argument depends on what lies there
  // (a record's own size word, the world's part count): whether routine r's
  // argument `param` at p covers n bytes to read or write; an AddressFinding
  // worded as the dispatcher words its own when not.
  bool ArgumentCovers(Routine r, std::string_view param, const void* p, size_t n, bool write);
  // Memory of the host's own, outside its records and allocations, that it
  // hands to the plug-in (readable and writable).
  void AddHostMemory(const void* p, size_t n) {
    host_access_.Add({reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(p) + n, Access::kRead | Access::kWrite});
  }
  // A finding about damaged plug-in data (an address the host may not go
  // through, a package header it refuses), made once however often it is
  // met; the driver stops the play at the end of the frame.
  void AddressFinding(const std::string& what) {
    if (address_findings_.empty()) first_address_finding_ = findings_.size();
    if (address_findings_.insert(what).second) Finding(what);
  }
  // Whether the plug-in handed the host any such address (its data is
  // damaged: the driver stops the play), and the place of the first in
  // Findings().
  bool HasAddressFindings() const { return !address_findings_.empty(); }
  size_t FirstAddressFindingIndex() const { return first_address_finding_; }
  // Word n of a routine table the plug-in handed the host: the routine it
  // holds, or 0 when the host cannot read the word or call what it holds,
  // an AddressFinding either way: "<unreadable()> lies in no readable
  // memory" or "<holder()> holds 0x..., which lies in no code". A null
  // word is 0 without a finding where `null_allowed`.
  uint32_t TableRoutine(uintptr_t table, size_t n, bool null_allowed, const std::function<std::string()>& unreadable,
                        const std::function<std::string()>& holder);

  // The dispatcher the table's entries call, with the pointer arguments
  // the entry's check refused (bits of their positions among the codes).
  Result Dispatch(int routine, const uint32_t* words, uint32_t refused);
  // Checks a call's pointer arguments against routine I's reach, unrolled
  // at compile time; each refused one is an AddressFinding. Answers the
  // refused arguments as Dispatch takes them.
  template <size_t I>
  uint32_t CheckArgumentsOf(const uint32_t* words);
  // A call of a table word that names no routine: a finding.
  void UnusedWordCalled(uint32_t offset);

 private:
  friend void ClaimRoutine(HostCore& host, const Domain& owner, Routine r, RawModel model);
  struct Slot {
    const Domain* owner = nullptr;
    RawModel model, override_model;
    std::vector<std::function<void(const Call&)>> observers;
    uint8_t watched = 0;  // kWatched, kResultsWatched: the routine has watchers
  };
  static constexpr uint8_t kWatched = 1, kResultsWatched = 2;
  void RunWatchers(Routine r, const uint32_t* words);
  void RunResultWatchers(Routine r, const uint32_t* words, const Result& result);
  static Routine Named(std::string_view routine);
  void MapDataWords();
  // Most checks land on the stack or on a stretch a check found a moment
  // ago; only the others search the image's sections and the host's memory.
  __attribute__((always_inline)) bool Allows(uintptr_t p, size_t n, uint8_t access, bool stack) const {
    if (p == 0) return false;
    const size_t m = n == 0 ? 1 : n;
    if (stack && g_innermost_guest_stack.Holds(p, m)) return true;
    const AddressRange& h = hits_[HitSlot(p)];
    if (p - h.begin < h.end - h.begin && m <= h.end - p && (h.access & access) == access) return true;
    return AllowsFound(p, n, access, stack);
  }
  // The search, which keeps the stretch it finds in p's slot of hits_ (the
  // stacks of guarded calls further out or, outside guarded calls, the
  // thread's, for an argument, it does not keep).
  bool AllowsFound(uintptr_t p, size_t n, uint8_t access, bool stack) const;
  static size_t HitSlot(uintptr_t p) { return (p >> 6) % kHits; }
  // Whether a read or written argument of a call, not null, whose extent
  // names counts among the call's words covers it.
  bool CountedArgumentHolds(const ArgReach& a, uint32_t p, const uint32_t* words) const;
  // The finding of an argument the check refuses, as the check words it.
  void RefuseArgument(Routine r, const ArgReach& a, const uint32_t* words);
  bool TextReadable(uintptr_t p) const;

  World world_;
  HostTable table_{};
  std::unique_ptr<HostData> data_;
  int frame_ = 0;
  HostMemory memory_;
  Recorder recorder_{memory_};
  std::vector<Slot> slots_;
  // The domains' watchers, few and of few routines.
  std::vector<std::pair<Routine, std::function<void(const uint32_t*)>>> watchers_;
  std::vector<std::pair<Routine, std::function<void(const uint32_t*, const Result&)>>> result_watchers_;
  std::vector<std::unique_ptr<Domain>> domains_;
  std::vector<std::string> findings_;
  std::vector<uint32_t> traps_;
  AddressMap image_access_, host_access_;
  AddressRange thread_stack_{};  // the stack outside guarded calls
  // Stretches that checks found lately (the image's, the host's memory),
  // each in the slot of the 64 bytes the check began in, allowing its
  // access until the image changes: the host's memory only grows, and its
  // blocks stay until the host goes.
  static constexpr size_t kHits = 256;
  mutable std::array<AddressRange, kHits> hits_{};
  std::vector<uintptr_t> entry_points_;  // the table's entries and traps, sorted
  std::set<std::string> address_findings_;
  size_t first_address_finding_ = 0;
};

// An address as findings write it.
std::string AddressText(uintptr_t p);

// The host whose table the plug-in was handed.
HostCore* CurrentHost();

// Every domain's model set, in the order they are installed (their install
// order fixes where the records they make at install lie); defined with the
// list of domains.
std::vector<std::unique_ptr<Domain>> MakeDomains(HostCore& host);

// The Windows C runtime's pseudo-random sequence, which the host owns for the
// plug-ins of both builds.
void CrtSeed(uint32_t seed);
int CrtRand();

}  // namespace host
