#include "host/core/host_core.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "frame/fmath.h"
#include "host/core/guest_call.h"
#include "host/core/guest_memory_arguments.h"
#include "host/core/guest_switch.h"
#include "host/core/reach.h"

namespace host {

namespace {
HostCore* g_host = nullptr;
}  // namespace

// Entries are called from plug-in code with the C calling convention. Each
// is a stub of the switch's (guest_switch.S) that runs its body on the
// host's stack, handing it the address of the caller's argument words in
// eax: an entry cannot know how many words its caller pushed, and copies
// as many as the routine's codes say into its own frame, once; the check,
// the views and the recorder read that copy. Each body counts itself among
// the entries running (guest_call.h), and lets no exception of the host's
// leave it: none unwinds through plug-in frames (the host's own fault ends
// the program, as a fault of its code does).
struct HostCore::Entries {
  template <size_t I>
  __attribute__((always_inline)) static Result Enter(const uint32_t* from) {
    constexpr size_t n = static_cast<size_t>(CallWords(routine_detail::kRoutines[I].sig));
    HostEntered();
    uint32_t words[n > 0 ? n : 1];
    GuestMemory::CopyCallWords<n>(from, words);
    const ArgumentCheck check = g_host->guest().CheckArgumentsOf<I>(words);
    const Result r = g_host->Dispatch(check);
    HostLeaving();
    return r;
  }
  template <size_t I>
  __attribute__((regparm(1))) static uint32_t Word(const uint32_t* w) noexcept {
    return Enter<I>(w).lo;
  }
  template <size_t I>
  __attribute__((regparm(1))) static float Float(const uint32_t* w) noexcept {
    return Enter<I>(w).f;
  }
  template <size_t I>
  __attribute__((regparm(1))) static uint64_t U64(const uint32_t* w) noexcept {
    const Result r = Enter<I>(w);
    return r.lo | (static_cast<uint64_t>(r.hi) << 32);
  }
  template <size_t W>
  __attribute__((regparm(1))) static uint32_t Trap(const uint32_t*) noexcept {
    HostEntered();
    g_host->UnusedWordCalled(static_cast<uint32_t>(W * 4));
    HostLeaving();
    return 0;
  }

  template <size_t I>
  static uintptr_t Body() {
    constexpr RetKind kind = routine_detail::kRoutines[I].ret;
    if constexpr (kind == RetKind::Float)
      return reinterpret_cast<uintptr_t>(&Float<I>);
    else if constexpr (kind == RetKind::U64)
      return reinterpret_cast<uintptr_t>(&U64<I>);
    else
      return reinterpret_cast<uintptr_t>(&Word<I>);
  }
  template <size_t... I, size_t... W>
  static std::array<uintptr_t, sizeof...(I) + sizeof...(W)> Bodies(std::index_sequence<I...>,
                                                                   std::index_sequence<W...>) {
    return {Body<I>()..., reinterpret_cast<uintptr_t>(&Trap<W>)...};
  }

  // The same bodies as the host's own code calls them (CallEntry): eax and
  // edx as each leaves them.
  using Direct = uint64_t (*)(const uint32_t*);
  template <size_t I>
  static uint64_t DirectBody(const uint32_t* w) {
    constexpr RetKind kind = routine_detail::kRoutines[I].ret;
    if constexpr (kind == RetKind::Float) {
      (void)Float<I>(w);
      return 0;
    } else if constexpr (kind == RetKind::U64) {
      return U64<I>(w);
    } else {
      return Word<I>(w);
    }
  }
  template <size_t W>
  static uint64_t DirectTrap(const uint32_t* w) {
    return Trap<W>(w);
  }
  template <size_t... I, size_t... W>
  static constexpr std::array<Direct, sizeof...(I) + sizeof...(W)> DirectBodies(std::index_sequence<I...>,
                                                                               std::index_sequence<W...>) {
    return {&DirectBody<I>..., &DirectTrap<W>...};
  }

  // What a routine no domain models does: it writes its out-arguments, so
  // that the plug-in never reads uninitialised memory: zero vectors,
  // identity matrices.
  static void WriteOutArguments(const RoutineInfo& r, const Call& call);
};

}  // namespace host

// The bodies of the entries, in the order of their stubs: every routine,
// then every table word's trap.
extern "C" const std::array<uintptr_t, host::kRoutineCount + kHostTableWords> fx_host_entry_bodies =
    host::HostCore::Entries::Bodies(std::make_index_sequence<host::kRoutineCount>(),
                                    std::make_index_sequence<kHostTableWords>());
extern "C" const uint8_t fx_host_entry_stubs[], fx_host_entry_stubs_end[];

namespace host {
namespace {

constexpr size_t kStubBytes = FX_HOST_STUB_BYTES;

uintptr_t StubAddress(size_t n) {
  // The switch counts its stubs from the host table's list as this file
  // does; a list the two read apart would call the wrong bodies.
  static const bool counted = [] {
    if (static_cast<size_t>(fx_host_entry_stubs_end - fx_host_entry_stubs) != kStubBytes * fx_host_entry_bodies.size()) {
      std::fprintf(stderr, "host: the switch has %zu entry stubs, not %zu\n",
                   static_cast<size_t>(fx_host_entry_stubs_end - fx_host_entry_stubs) / kStubBytes,
                   fx_host_entry_bodies.size());
      std::abort();
    }
    return true;
  }();
  (void)counted;
  return reinterpret_cast<uintptr_t>(fx_host_entry_stubs) + kStubBytes * n;
}

template <size_t... I>
std::vector<uintptr_t> MakeEntries(std::index_sequence<I...>) {
  return {StubAddress(I)...};
}
template <size_t... W>
std::vector<uintptr_t> MakeTraps(std::index_sequence<W...>) {
  return {StubAddress(kRoutineCount + W)...};
}
const std::vector<uintptr_t>& RoutineEntries() {
  static const std::vector<uintptr_t> e = MakeEntries(std::make_index_sequence<kRoutineCount>());
  return e;
}
const std::vector<uintptr_t>& TrapEntries() {
  static const std::vector<uintptr_t> t = MakeTraps(std::make_index_sequence<kHostTableWords>());
  return t;
}

// Whether a routine has vector or matrix out-arguments, read from its codes
// at compile time: most routines without a model have none.
constexpr bool WritesOut(const RoutineInfo& r) {
  if (r.sig == "?") return false;
  for (char c : r.sig)
    if (const PointerCode* p = PointerCodeOf(c); p != nullptr && p->written) return true;
  return false;
}
template <size_t... I>
constexpr std::array<bool, sizeof...(I)> WritesOutAll(std::index_sequence<I...>) {
  return {WritesOut(routine_detail::kRoutines[I])...};
}
constexpr std::array<bool, kRoutineCount> kWritesOut = WritesOutAll(std::make_index_sequence<kRoutineCount>());

constexpr std::array<HostCore::Entries::Direct, kRoutineCount + kHostTableWords> kDirectBodies =
    HostCore::Entries::DirectBodies(std::make_index_sequence<kRoutineCount>(),
                                    std::make_index_sequence<kHostTableWords>());

}  // namespace

void HostCore::Entries::WriteOutArguments(const RoutineInfo& r, const Call& call) {
  if (!WritesOut(r)) return;
  for (size_t i = 0; i < r.sig.size(); ++i) {
    const PointerCode* p = PointerCodeOf(r.sig[i]);
    if (p == nullptr || !p->written) continue;
    const GuestBytes out = GuestMemory::ArgumentFloats(call.check_, static_cast<int>(i));
    if (!out) continue;
    for (int k = 0; k < p->floats; ++k)
      out.PutF32(4 * static_cast<size_t>(k), p->floats == 16 && k % 5 == 0 ? 1.0f : 0.0f);
  }
}

void Call::NoWord(int n) const {
  std::fprintf(stderr, "host: argument word %d of a call to %s, which its entry did not copy\n", n,
               std::string(name()).c_str());
  std::abort();
}

HostCore* CurrentHost() { return g_host; }

}  // namespace host

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's programs leave leak detection off (the host keeps its
// allocations until it goes, and under an emulator the leak check cannot
// stop the program's threads and never ends); ASAN_OPTIONS adds to this.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace host {

void ClaimRoutine(HostCore& host, const Domain& owner, Routine r, RawModel model) {
  HostCore::Slot& slot = host.slots_[static_cast<size_t>(r)];
  if (slot.owner != nullptr)
    throw std::logic_error(std::string(NameOf(r)) + " is modelled by " + std::string(slot.owner->Name()) +
                           "; " + std::string(owner.Name()) + " may not model it as well");
  slot.owner = &owner;
  slot.model = std::move(model);
}

HostCore::HostCore(World world) : world_(std::move(world)) {
  if (g_host != nullptr) throw std::logic_error("only one test host may be live at a time");
  g_host = this;
  slots_.resize(kRoutineCount);
  HostData& d = *data_;
  for (int i = 0; i < 4096; ++i) d.sine[i] = static_cast<float>(std::sin(2.0 * kPiDouble * i / 4096.0));
  for (int i = 0; i < 64; ++i) d.signed_bytes[i] = static_cast<int8_t>((i * 37) % 256 - 128);
  for (float* m : {d.template_view, d.template_projection, d.view, d.world, d.current_world_view, d.projection,
                   d.world_view})
    for (int i = 0; i < 4; ++i) m[5 * i] = 1.0f;

  // The host's own memory a plug-in may hand back: the data words and the
  // table; pointer arguments may also point at the stack it plays on.
  guest_.AddHostMemory(data_, sizeof(HostData));
  guest_.AddHostMemory(&table_, sizeof table_, Access::kRead);

  // Unnamed words trap; named routine words get their own entries.
  for (uint32_t w = 0; w < kHostTableWords; ++w) table_.words[w] = static_cast<uint32_t>(TrapEntries()[w]);
  for (size_t i = 0; i < kRoutineCount; ++i)
    table_.words[routine_detail::kRoutines[i].offset / 4] = static_cast<uint32_t>(RoutineEntries()[i]);
  static const std::vector<uintptr_t> entries = [] {
    std::vector<uintptr_t> all(RoutineEntries().begin(), RoutineEntries().end());
    all.insert(all.end(), TrapEntries().begin(), TrapEntries().end());
    std::sort(all.begin(), all.end());
    return all;
  }();
  guest_.SetEntries(&entries);
  MapDataWords();

  try {
    domains_ = MakeDomains(*this);
    for (auto& domain : domains_) domain->Install();
  } catch (...) {
    g_host = nullptr;
    throw;
  }
  ProtectTable(false);
}

void HostCore::MapDataWords() {
  HostData& d = *data_;
  auto data_word = [&](uint32_t off, const void* p, size_t size, const char* name) {
    table_.words[off / 4] = Addr(p);
    memory_.AddDataRange(p, size, name);
  };
  using namespace hostdef;
  data_word(CurrentPppManager, &d.current_ppp_manager, sizeof d.current_ppp_manager, "CurrentPppManager");
  data_word(HostPacketId, &d.packet_id, 4, "HostPacketId");
  data_word(HostBlockSource, d.host_block, sizeof d.host_block, "HostBlockSource");
  data_word(TemplateViewMatrix, d.template_view, 64, "TemplateViewMatrix");
  data_word(TemplateProjectionMatrix, d.template_projection, 64, "TemplateProjectionMatrix");
  data_word(TemplateModeRecord, d.template_mode_record, sizeof d.template_mode_record, "TemplateModeRecord");
  data_word(CurrentPackageRecord, d.current_package_record, sizeof d.current_package_record,
            "CurrentPackageRecord");
  data_word(TemplateFlagRecord, d.template_flag_record, sizeof d.template_flag_record, "TemplateFlagRecord");
  data_word(PartAddressRecord, d.part_address_record, sizeof d.part_address_record, "PartAddressRecord");
  table_.words[HostDataWordA / 4] = 0xa0a0a0a0;
  data_word(SineTable, d.sine, sizeof d.sine, "SineTable");
  data_word(ViewMatrix, d.view, 64, "ViewMatrix");
  data_word(PppStepState, &d.ppp_step_state, 4, "PppStepState");
  data_word(WorldMatrix, d.world, 64, "WorldMatrix");
  data_word(CurrentWorldViewMatrix, d.current_world_view, 64, "CurrentWorldViewMatrix");
  data_word(ProjectionMatrix, d.projection, 64, "ProjectionMatrix");
  data_word(WorldViewMatrix, d.world_view, 64, "WorldViewMatrix");
  data_word(HostPauseFlag, &d.host_pause, 4, "HostPauseFlag");
  data_word(DrawContextWord, &d.draw_context_word, 4, "DrawContextWord");
  data_word(HostTaskContext, d.host_task_context, sizeof d.host_task_context, "HostTaskContext");
  data_word(PppStepParam, &d.ppp_step_param, 4, "PppStepParam");
  data_word(PppDrawColor, d.ppp_draw_color, sizeof d.ppp_draw_color, "PppDrawColor");
  data_word(ScreenSurfaceRecord, d.screen_surface_record, sizeof d.screen_surface_record, "ScreenSurfaceRecord");
  data_word(FrameCounter, &d.frame_counter, 4, "FrameCounter");
  data_word(SignedByteTable, d.signed_bytes, sizeof d.signed_bytes, "SignedByteTable");
  data_word(FrameStep, &d.frame_step, 4, "FrameStep");
  data_word(LockFlag, &d.lock_flag, 4, "LockFlag");
  table_.words[HostDataWordB / 4] = 0xb0b0b0b0;
  table_.words[HostDataWordC / 4] = 0xc0c0c0c0;
  data_word(HostExtraCount, d.extra_count, sizeof d.extra_count, "HostExtraCount");
  table_.words[HostDataWordD / 4] = 0xd0d0d0d0;
  table_.words[HostDataWordE / 4] = 0xe0e0e0e0;
  data_word(DrawCallbackFlag, &d.draw_callback_flag, 4, "DrawCallbackFlag");
}

HostCore::~HostCore() {
  domains_.clear();
  if (g_host == this) g_host = nullptr;
}

Routine HostCore::Named(std::string_view routine) {
  const std::optional<Routine> r = FindRoutine(routine);
  if (!r) throw std::invalid_argument("no host routine named " + std::string(routine));
  return *r;
}

uintptr_t HostCore::EntryOf(Routine r) const { return RoutineEntries()[static_cast<size_t>(r)]; }

uint64_t HostCore::CallEntry(uintptr_t entry, const uint32_t* words, size_t count) {
  const size_t n = (entry - StubAddress(0)) / kStubBytes;
  if (!guest_.IsHostEntry(entry) || n >= kDirectBodies.size()) {
    std::fprintf(stderr, "host: 0x%08x called as an entry of the host's, which it is not\n",
                 static_cast<unsigned>(entry));
    std::abort();
  }
  // 0 for every word the routine takes past them.
  uint32_t padded[kMaxArgWords] = {};
  std::copy_n(words, std::min(count, static_cast<size_t>(kMaxArgWords)), padded);
  return kDirectBodies[n](padded);
}

Result HostCore::RunOwnerModel(const Call& call) {
  const Slot& slot = slots_[static_cast<size_t>(call.routine())];
  if (slot.model) return slot.model(call);
  if (kWritesOut[static_cast<size_t>(call.routine())]) Entries::WriteOutArguments(Info(call.routine()), call);
  return Result::None();
}

// A refused call is recorded with its argument words, but nothing it points
// at is read; its model and observers do not run, and it answers zero.
Result HostCore::Dispatch(const ArgumentCheck& check) {
  const Routine r = check.routine();
  const uint32_t* words = check.words();
  const size_t at = recorder_.Begin(frame_, check, data_->lock_flag);
  Slot& slot = slots_[static_cast<size_t>(r)];
  if (slot.watched & kWatched) RunWatchers(r, words);
  if (check.refused() != 0) {
    Result none;
    none.kind = Info(r).ret;
    recorder_.Finish(at, none, check);
    if (slot.watched & kResultsWatched) RunResultWatchers(r, words, none);
    return none;
  }
  // The check refused none of the arguments: the models read them through
  // the views made from it.
  const Call call(*this, check);
  if (slot.watched & kObserved)
    for (auto& observe : slot.observers) observe(call);
  Result res = slot.override_model ? slot.override_model(call) : slot.model ? slot.model(call) : RunOwnerModel(call);
  if (res.kind == RetKind::Void) res.kind = Info(r).ret;
  recorder_.Finish(at, res, check);
  if (slot.watched & kResultsWatched) RunResultWatchers(r, words, res);
  return res;
}

void HostCore::RunWatchers(Routine r, const uint32_t* words) {
  for (auto& [routine, watch] : watchers_)
    if (routine == r) watch(words);
}

void HostCore::RunResultWatchers(Routine r, const uint32_t* words, const Result& result) {
  for (auto& [routine, watch] : result_watchers_)
    if (routine == r) watch(words, result);
}

void HostCore::ProtectTable(bool writable) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (mprotect(&table_, (sizeof table_ + page - 1) / page * page, writable ? PROT_READ | PROT_WRITE : PROT_READ) != 0) {
    std::fprintf(stderr, "host: cannot protect the host table (%s)\n", std::strerror(errno));
    std::abort();
  }
}

void HostCore::SetWord(uint32_t offset, uintptr_t value) {
  ProtectTable(true);
  table_.words[offset / 4] = static_cast<uint32_t>(value);
  ProtectTable(false);
}

int HostCore::WordReachedBy(const GuestSite& site, uintptr_t routine, uint32_t argument) {
  const HostTable saved = table_;
  ProtectTable(true);
  for (uint32_t w = 0; w < kHostTableWords; ++w) table_.words[w] = static_cast<uint32_t>(TrapEntries()[w]);
  ProtectTable(false);
  probed_word_ = -1;
  CallPlugin<uint32_t>(site, routine, argument);
  const int word = probed_word_;
  probed_word_ = -2;
  ProtectTable(true);
  table_ = saved;
  ProtectTable(false);
  return word;
}

void HostCore::UnusedWordCalled(uint32_t offset) {
  // While WordReachedBy probes, the trap entry reached names its word.
  if (probed_word_ != -2) {
    probed_word_ = static_cast<int>(offset / 4);
    return;
  }
  traps_.push_back(offset);
  Finding("call to unused host table word " + OffsetText(offset));
}

std::optional<bool> HostCore::HostDecidesEnd() const {
  for (const auto& d : domains_)
    if (std::optional<bool> over = d->EffectOver()) return over;
  return std::nullopt;
}

void HostCore::BeforeFrame(const void* table) {
  for (auto& d : domains_) d->BeforeFrame(table);
}

void HostCore::AfterFrame(const void* table) {
  for (auto& d : domains_) d->AfterFrame(table);
}

void HostCore::RunEndChecks() {
  for (auto& d : domains_) d->EndChecks();
}

std::vector<std::string> HostCore::Leftovers() const {
  std::vector<std::string> out;
  for (const auto& d : domains_) d->Leftovers(out);
  for (std::string& s : out) s = Printable(s);  // as findings are kept
  return out;
}

std::vector<int> HostCore::FramesOf(Routine r) const {
  std::vector<int> out;
  for (const Event* e : CallsTo(r)) out.push_back(e->frame);
  return out;
}

std::string AddressText(uintptr_t p) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(p));
  return text;
}

bool HostCore::Release(std::string_view kind, uintptr_t address) {
  Allocation* a = memory_.Find(address);
  if (a == nullptr || a->kind != kind) {
    Finding(std::string(kind) + " release of an address the host never handed out");
    return false;
  }
  if (a->freed) {
    Finding(std::string(kind) + ":" + std::to_string(a->number) + " released twice");
    return false;
  }
  a->freed = true;
  return true;
}

}  // namespace host
