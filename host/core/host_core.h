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
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "frame/host_table.h"
#include "host/core/address_map.h"
#include "host/core/bytes.h"
#include "host/core/call.h"
#include "host/core/domain.h"
#include "host/core/guest_call.h"
#include "host/core/guest_memory.h"
#include "host/core/memory.h"
#include "host/core/printable.h"
#include "host/core/recorder.h"
#include "host/core/routines.h"
#include "host/world.h"

namespace host {

struct ArgReach;

// Host-owned storage behind the data words. Over-aligned so that the low
// address bits of every member (which some plug-ins test, such as bit 0x10
// of the SineTable address) are the same on every run.
struct alignas(64) HostData {
  uint32_t current_ppp_manager = 0;  // the plug-in's manager, as an address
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

  // The table the plug-in is handed, mapped read-only once the host is made
  // (no plug-in writes its table; the host changes a word through SetWord).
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
    slots_[static_cast<size_t>(R)].override_model = Call::Bind<R>(std::move(fn));
  }
  // A test's look at every call of a routine before its model answers it.
  template <Routine R, class F>
  void Observe(F fn) {
    Slot& slot = slots_[static_cast<size_t>(R)];
    slot.watched |= kObserved;
    slot.observers.push_back([fn = std::move(fn)](const Call& c) mutable { fn(c.ArgsOf<R>()); });
  }
  // The owner's model of a routine, as a test's override may hand a call on to it.
  Result RunOwnerModel(const Call& call);
  // Replaces a table word with any routine or address (takes effect at the
  // next call).
  void SetWord(uint32_t offset, uintptr_t value);
  // The table word that plug-in code at `routine` (a forwarder), called
  // with `argument`, jumps through, found by calling it with every word
  // holding its trap entry: -1 where it reaches none.
  int WordReachedBy(const GuestSite& site, uintptr_t routine, uint32_t argument);
  // The host's own entry of a routine.
  uintptr_t EntryOf(Routine r) const;
  uintptr_t EntryOf(std::string_view routine) const { return EntryOf(Named(routine)); }
  // Calls one of the host's own entries (a routine's or a trap's) as the
  // host's own code, with `count` argument words (the rest its routine
  // takes are 0): what a call of plug-in code does where the routine word
  // it was handed is one of them (CallGuest). Answers eax and edx as the
  // entry leaves them (0 for a float routine's).
  uint64_t CallEntry(uintptr_t entry, const uint32_t* words, size_t count);
  // The host's entries (host_core.cpp): the bodies the table's entries run.
  struct Entries;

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
  // The line of an overlay call the host makes next; none once the play is
  // stopped, whose calls are refused (CallGuest), so that a trace holds only
  // the calls made.
  void RecordOverlay(int word) {
    if (!GuestStopped()) recorder_.Overlay(frame_, word);
  }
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
  // Writes out what the trace writer holds, to its file (Recorder::FlushWriter).
  bool FlushTrace() { return recorder_.FlushWriter(); }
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
  // of host routines), and calls of unused table words. Each is kept as
  // Printable shows it: the names, texts and bytes of plug-in memory a
  // finding quotes reach no line unescaped (the host's own words are
  // printable ASCII, and stand as they are).
  void Finding(std::string_view what) { findings_.push_back(Printable(what)); }
  const std::vector<std::string>& Findings() const { return findings_; }
  const std::vector<uint32_t>& Traps() const { return traps_; }

  // --- memory and trace names
  HostMemory& memory() { return memory_; }
  const HostMemory& memory() const { return memory_; }
  // The plug-in's image: its ranges name addresses in traces; its sections,
  // the parts of it with the access its headers declare (Plugin::sections;
  // the ranges themselves, granting every access, when none are given), are
  // where the host may read, write and call in it (guest()).
  void SetImageRanges(std::vector<std::pair<uintptr_t, uintptr_t>> ranges,
                      const std::vector<AddressRange>& sections = {}) {
    guest_.SetImage(ranges, sections);
    memory_.SetImageRanges(std::move(ranges));
  }
  void NameObject(const void* p, std::string_view name) { memory_.Name(p, name); }
  void NameObject(const void* p, const LaterName& name) { memory_.Name(p, name); }
  // The same for an address the plug-in handed over (a number: the host
  // names it and never goes through it here).
  void NameObject(uintptr_t p, std::string_view name) { memory_.Name(p, name); }
  std::string Describe(uint32_t pointer) const { return memory_.Describe(pointer); }
  // What Describe says, without the quotes of a name ("actor:3", not "\"actor:3\"").
  std::string PlainName(uint32_t pointer) const {
    std::string d = Describe(pointer);
    if (d.size() >= 2 && d.front() == '"') d = d.substr(1, d.size() - 2);
    return d;
  }
  std::string PlainName(const void* pointer) const { return PlainName(Addr(pointer)); }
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
  uint32_t Handle(uintptr_t address) { return memory_.Handle(address); }
  void* Resolve(uint32_t handle) const { return memory_.Resolve(handle); }

  // --- the plug-in's memory: every address the host takes from plug-in
  // data or from a call's arguments is checked, read and written there.
  GuestMemory& guest() { return guest_; }
  const GuestMemory& guest() const { return guest_; }
  // Memory of the host's own, outside its records and allocations, that it
  // hands to the plug-in (readable and writable).
  void AddHostMemory(const void* p, size_t n) { guest_.AddHostMemory(p, n); }
  // A record of `n` bytes handed to the plug-in (zeroed, apart from the
  // host's heap: HostMemory::Hand), which it may read and write.
  template <class T = uint8_t>
  T* Hand(size_t n = sizeof(T)) {
    void* p = memory_.Hand(n);
    guest_.AddHostMemory(p, n);
    return static_cast<T*>(p);
  }
  // The runs of the host's memory map that handing memory over has cut so
  // far (AddressMap::RunsCut): its work, which grows with what is handed.
  size_t HostMemoryRunsCut() const { return guest_.HandedRunsCut(); }
  // The blocks of memory handed over so far.
  size_t HostMemoryBlocksHanded() const { return guest_.HandedRanges(); }
  // A finding about damaged plug-in data (an address the host may not go
  // through, a package header it refuses), made once however often it is
  // met; the driver stops the play at the end of the frame.
  void AddressFinding(std::string_view what) {
    std::string shown = Printable(what);
    if (address_findings_.empty()) first_address_finding_ = findings_.size();
    if (address_findings_.insert(shown).second) findings_.push_back(std::move(shown));
  }
  // Whether the plug-in handed the host any such address (its data is
  // damaged: the driver stops the play), and the place of the first in
  // Findings().
  bool HasAddressFindings() const { return !address_findings_.empty(); }
  size_t FirstAddressFindingIndex() const { return first_address_finding_; }
 private:
  // The dispatcher the table's entries call, with the entry's check of the
  // call's arguments; it takes its arguments in registers, as every host
  // call passes through it.
  __attribute__((regparm(2))) Result Dispatch(const ArgumentCheck& check);
  // A call of a table word that names no routine: a finding.
  void UnusedWordCalled(uint32_t offset);

  friend void ClaimRoutine(HostCore& host, const Domain& owner, Routine r, RawModel model);
  struct Slot {
    const Domain* owner = nullptr;
    RawModel model, override_model;
    std::vector<std::function<void(const Call&)>> observers;
    uint8_t watched = 0;  // kWatched, kResultsWatched, kObserved: the routine has watchers, observers
  };
  static constexpr uint8_t kWatched = 1, kResultsWatched = 2, kObserved = 4;
  void RunWatchers(Routine r, const uint32_t* words);
  void RunResultWatchers(Routine r, const uint32_t* words, const Result& result);
  static Routine Named(std::string_view routine);
  void MapDataWords();
  World world_;
  // The table of entries and the data its words point at, which the plug-in
  // is handed: each in pages of its own, beside none of the host's objects.
  static_assert(std::is_trivially_destructible_v<HostTable> && std::is_trivially_destructible_v<HostData>);
  FreshPages table_pages_{sizeof(HostTable), true};
  HostTable& table_ = *new (table_pages_.get()) HostTable{};
  FreshPages data_pages_{sizeof(HostData), true};
  HostData* const data_ = new (data_pages_.get()) HostData{};
  void ProtectTable(bool writable);
  int probed_word_ = -2;  // WordReachedBy's answer while it probes (-2: it does not)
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
  GuestMemory guest_{*this, memory_};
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
