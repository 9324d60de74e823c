/*
 * Answers a plug-in's calls through a table of generated entry functions, one per routine. An
 * entry finds the live host through g_host and passes its index and stack words to Dispatch, which
 * records an Event, runs the routine's model or writes default outputs, and then formats arguments
 * and result as JSON text. That text names addresses through Describe, which draws on the named
 * objects, allocations, data words and image ranges the host has been told of. The constructor
 * completes the table and its data before it installs the models.
 */
#include "host/test_host.h"
#include "host/bytes.h"

#include "host/models_ego.h"
#include "host/models_frame_driven.h"
#include "host/models_fx.h"
#include "host/models_onloaded.h"
#include "host/models_scripted.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace host {
namespace {

// The entries are plain functions with no context argument, so this pointer is their only way to
// the host. The constructor sets it and the destructor clears it.
TestHost* g_host = nullptr;

// The list in its own order is the offset order, so a routine's position in
// it is its index in Routines().
struct K {
  static constexpr RetKind k_void = RetKind::Void, k_int = RetKind::Int, k_float = RetKind::Float,
                           k_u64 = RetKind::U64, k_ptr = RetKind::Ptr;
};
#define HOST_ROUTINE(off, name, ret, sig, ...) K::k_##ret,
// Data rows expand to nothing here, so they take up no index and kRet lines up with Routines().
#define HOST_DATA(off, name)
constexpr RetKind kRet[] = {
#include "frame/host_table.def"
};
#undef HOST_ROUTINE
#undef HOST_DATA
constexpr size_t kRoutineCount = sizeof(kRet) / sizeof(kRet[0]);

// Entries are called from plug-in code with the C calling convention; DLL
// code guarantees only a 4-byte aligned stack, so each realigns its own.
// An entry cannot know how many words its caller pushed: it takes sixteen
// and the dispatcher reads as many as the routine's codes say.
#define FX_ENTRY_PARAMS                                                                                    \
  uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7, \
      uint32_t a8, uint32_t a9, uint32_t a10, uint32_t a11, uint32_t a12, uint32_t a13, uint32_t a14,     \
      uint32_t a15
#define FX_ENTRY_WORDS \
  uint32_t w[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15}

// The index is baked into each instance, which gives every routine an address of its own. This
// form serves Void, Int and Ptr results, which all fit in lo.
template <size_t I>
__attribute__((force_align_arg_pointer, noinline)) uint32_t EntryWord(FX_ENTRY_PARAMS) {
  FX_ENTRY_WORDS;
  return g_host->Dispatch(static_cast<int>(I), w).lo;
}
// Floats need their own entry, because the 32-bit x86 C convention returns them in a
// floating-point register rather than the integer one EntryWord uses.
template <size_t I>
__attribute__((force_align_arg_pointer, noinline)) float EntryFloat(FX_ENTRY_PARAMS) {
  FX_ENTRY_WORDS;
  return g_host->Dispatch(static_cast<int>(I), w).f;
}
template <size_t I>
__attribute__((force_align_arg_pointer, noinline)) uint64_t EntryU64(FX_ENTRY_PARAMS) {
  FX_ENTRY_WORDS;
  Result r = g_host->Dispatch(static_cast<int>(I), w);
  return r.lo | (static_cast<uint64_t>(r.hi) << 32);
}
// W is the word's position in the table and TrapHit takes a byte offset, so word 5 reports 0x014.
// The caller removes its own arguments in this calling convention, so none need declaring.
template <size_t W>
__attribute__((force_align_arg_pointer, noinline)) uint32_t Trap() {
  g_host->TrapHit(static_cast<uint32_t>(W * 4));
  return 0;
}

template <size_t I>
constexpr uintptr_t EntryAddress() {
  if constexpr (kRet[I] == RetKind::Float)
    return reinterpret_cast<uintptr_t>(&EntryFloat<I>);
  else if constexpr (kRet[I] == RetKind::U64)
    return reinterpret_cast<uintptr_t>(&EntryU64<I>);
  else
    return reinterpret_cast<uintptr_t>(&EntryWord<I>);
}

template <size_t... I>
std::vector<uintptr_t> MakeEntries(std::index_sequence<I...>) {
  return {EntryAddress<I>()...};
}
template <size_t... W>
std::vector<uintptr_t> MakeTraps(std::index_sequence<W...>) {
  return {reinterpret_cast<uintptr_t>(&Trap<W>)...};
}

// The addresses belong to the program and not to a host, so one list serves each host in turn.
const std::vector<uintptr_t>& Entries() {
  static const std::vector<uintptr_t> e = MakeEntries(std::make_index_sequence<kRoutineCount>());
  return e;
}
const std::vector<uintptr_t>& TrapEntries() {
  static const std::vector<uintptr_t> t = MakeTraps(std::make_index_sequence<kHostTableWords>());
  return t;
}

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%03x", v);
  return b;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

// JSON has no literal for NaN or infinity, so those become quoted strings. Nine significant digits
// tell any two finite floats apart; 0.1f prints as 0.100000001.
std::string FloatJson(float f) {
  if (std::isnan(f)) return "\"nan\"";
  if (std::isinf(f)) return f > 0 ? "\"inf\"" : "\"-inf\"";
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(f));
  return b;
}

float Call::F(int n) const {
  float f;
  std::memcpy(&f, &words_[n], 4);
  return f;
}

TestHost* CurrentHost() { return g_host; }

TestHost::TestHost(World world) : world_(std::move(world)), data_(std::make_unique<HostData>()) {
  // Throwing before g_host is assigned leaves the host that is already live in charge.
  if (g_host != nullptr) throw std::logic_error("only one test host may be live at a time");
  g_host = this;
  // The installers below store into this vector by routine index, so it must have its full size
  // first.
  models_.resize(Routines().size());
  HostData& d = *data_;
  d.packet_id = world_.packet_id;
  std::memcpy(d.host_block, world_.host_block, sizeof d.host_block);
  d.frame_step = world_.frame_step;
  // One full turn spans 4096 entries, so index 1024 holds 1.0 and index 3072 holds -1.0.
  for (int i = 0; i < 4096; ++i) d.sine[i] = static_cast<float>(std::sin(2.0 * M_PI * i / 4096.0));
  // A fixed pattern over the whole int8 range: index 0 gives -128, and index 7 gives 259 % 256 -
  // 128 = -125.
  for (int i = 0; i < 64; ++i) d.signed_bytes[i] = static_cast<int8_t>((i * 37) % 256 - 128);
  // Elements 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so each of these starts as the
  // identity.
  for (float* m : {d.template_view, d.template_projection, d.view, d.world, d.current_world_view, d.projection,
                   d.world_view})
    for (int i = 0; i < 4; ++i) m[5 * i] = 1.0f;

  // Unnamed words trap; named routine words get their own entries.
  for (uint32_t w = 0; w < kHostTableWords; ++w) table_.words[w] = static_cast<uint32_t>(TrapEntries()[w]);
  const auto& routines = Routines();
  // This must follow the trap fill, which would otherwise overwrite the entries. The data words
  // below replace their traps in the same way.
  for (size_t i = 0; i < routines.size(); ++i) table_.words[routines[i].offset / 4] = static_cast<uint32_t>(Entries()[i]);

  // Stores the address in the table and also registers the range, so that Describe can print a
  // pointer into it as "host:SineTable+16".
  auto data_word = [&](uint32_t off, const void* p, size_t size, const char* name) {
    table_.words[off / 4] = Addr(p);
    host_ranges_.push_back({reinterpret_cast<uintptr_t>(p), {size, name}});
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
  // This word holds a constant instead of an address, so it has no storage and no range to
  // register. The same goes for the other words set directly below.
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

  CrtSeed(world_.seed);
  // The order matters, since a later installer can fetch an earlier model with ModelOf and hand
  // calls on to it.
  InstallLifecycleModels(*this);
  InstallMathModels(*this);
  InstallPppModels(*this);
  InstallTemplateModels(*this);
  InstallWorldModels(*this);
  InstallSceneModels(*this);
  InstallPrimModels(*this);
  InstallCameraModels(*this);
  InstallTaskModels(*this);
  InstallEgoModels(*this);
  InstallFxModels(*this);
  InstallOnLoadedModels(*this);
  // Chains to the Ego models for actors it does not model itself.
  InstallFrameDrivenModels(*this);
  // Wraps the lifecycle's and the program sets' models of loads and managers.
  InstallScriptedModels(*this);
}

// Works from the text Describe gives: it strips the JSON quotes, matches the prefix and reads the
// digits after it. Since atoi stops at the first non-digit, a pointer inside the record, such as
// "actor:3+8", also yields 3.
int ActorCharacter(const TestHost& host, uint32_t object) {
  std::string d = host.Describe(object);
  if (d.size() >= 2 && d.front() == '"') d = d.substr(1, d.size() - 2);
  for (const char* prefix : {"actor:", "alt:"}) {
    const size_t n = std::strlen(prefix);
    if (d.compare(0, n, prefix) == 0 && d.size() > n) return std::atoi(d.c_str() + n);
  }
  return -1;
}

TestHost::~TestHost() {
  if (g_host == this) g_host = nullptr;
}

// Storing an empty model returns the routine to the default outputs in Dispatch.
void TestHost::SetModel(std::string_view routine, Model model) {
  int i = RoutineIndex(routine);
  if (i < 0) throw std::invalid_argument("no host routine named " + std::string(routine));
  models_[i] = std::move(model);
}

// The model is returned by value, so a wrapper that keeps it still reaches the old behaviour after
// SetModel has replaced it.
Model TestHost::ModelOf(std::string_view routine) const {
  int i = RoutineIndex(routine);
  if (i < 0) throw std::invalid_argument("no host routine named " + std::string(routine));
  return models_[i];
}

// Reads the generated list and not the table, so the result still leads to Dispatch after SetWord
// has changed the routine's word.
uintptr_t TestHost::EntryOf(std::string_view routine) const {
  int i = RoutineIndex(routine);
  if (i < 0) throw std::invalid_argument("no host routine named " + std::string(routine));
  return Entries()[i];
}

Result TestHost::Dispatch(int routine, const uint32_t* words) {
  const RoutineInfo& r = Routines()[routine];
  // Kept as an index because a model may cause further host calls, whose events can make the
  // vector reallocate. Recording before the model runs also puts an outer call ahead of the calls
  // nested in it.
  size_t at = events_.size();
  Event ev;
  ev.kind = Event::HostCall;
  ev.frame = frame_;
  ev.routine = routine;
  ev.lock = data_->lock_flag;
  int n = SigWords(r.sig);
  // Nothing is copied for "?" (-1) or for a routine without arguments (0).
  if (n > 0) ev.words.assign(words, words + n);
  events_.push_back(std::move(ev));

  Call call(r, words);
  Result res;
  if (models_[routine]) {
    res = models_[routine](call);
  } else {
    // A routine without a model still writes its out-arguments, so that the
    // plug-in never reads uninitialised memory: zero vectors, identity matrices.
    int w = 0;
    if (r.sig != "?")
      for (char c : r.sig) {
        uint32_t v = words[w];
        // Advances before the null check, so that a skipped argument still moves w on. With codes
        // "kV" the key takes words 0 and 1, and the vector pointer is word 2.
        w += c == 'k' ? 2 : 1;
        if (v == 0) continue;
        float* f = reinterpret_cast<float*>(static_cast<uintptr_t>(v));
        // Only the capital codes V and M are written to; the other codes leave the plug-in's
        // memory alone.
        if (c == 'V') {
          for (int i = 0; i < 4; ++i) f[i] = 0.0f;
        } else if (c == 'M') {
          for (int i = 0; i < 16; ++i) f[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        }
      }
  }
  // Without a model, or after Result::None(), the value fields are zero, so the plug-in receives
  // 0, 0.0f or null under the routine's own kind.
  if (res.kind == RetKind::Void && r.ret != RetKind::Void) res.kind = r.ret;
  // Formatted after the model has run, so vectors and matrices show what the call left in them,
  // not what they held before.
  events_[at].args = FormatArgs(r, words);
  events_[at].ret = FormatResult(r, res);
  return res;
}

// Notes the call and lets the run go on; the trap then returns 0 to the plug-in.
void TestHost::TrapHit(uint32_t offset) {
  traps_.push_back(offset);
  Finding("call to unused host table word " + Hex(offset));
}

void TestHost::RecordOverlay(int word) {
  Event ev;
  ev.kind = Event::Overlay;
  ev.frame = frame_;
  // For this kind the field holds an overlay word and not a routine index, so readers must check
  // the kind first, as CallsTo and WriteTrace do.
  ev.routine = word;
  events_.push_back(std::move(ev));
}

// The pointers lead into events_ and go stale once another event is recorded or the events are
// cleared. An unknown name gives index -1, which no recorded call has, so the result is empty.
std::vector<const Event*> TestHost::CallsTo(std::string_view routine) const {
  int i = RoutineIndex(routine);
  std::vector<const Event*> out;
  for (const Event& e : events_)
    if (e.kind == Event::HostCall && e.routine == i) out.push_back(&e);
  return out;
}

int TestHost::CountCalls(std::string_view routine) const { return static_cast<int>(CallsTo(routine).size()); }

bool TestHost::InImage(uintptr_t p) const {
  for (auto& [lo, hi] : image_ranges_)
    if (p >= lo && p < hi) return true;
  return false;
}

// The first match wins: an object named at exactly this address, then an allocation, a data word's
// storage, and the image. Freed allocations still count. A pointer 16 bytes into the second "work"
// allocation reads "work:1+16", so traces carry names rather than addresses that vary between
// runs.
std::string TestHost::Describe(uint32_t pointer) const {
  uintptr_t p = pointer;
  if (p == 0) return "0";
  if (auto it = objects_.find(p); it != objects_.end()) return JsonString(it->second);
  for (const Allocation& a : allocations_)
    if (p >= a.address && p < a.address + a.size) {
      std::string s = a.kind + ":" + std::to_string(a.number);
      if (p != a.address) s += "+" + std::to_string(p - a.address);
      return JsonString(s);
    }
  for (auto& [lo, rest] : host_ranges_)
    if (p >= lo && p < lo + rest.first) {
      std::string s = "host:" + rest.second;
      if (p != lo) s += "+" + std::to_string(p - lo);
      return JsonString(s);
    }
  if (InImage(p)) return "\"img\"";
  // Whatever matched nothing above ends up here, whether or not it really points into the stack.
  return "\"stk\"";
}

std::string TestHost::FormatArgs(const RoutineInfo& r, const uint32_t* words) const {
  if (r.sig == "?") return "[\"?\"]";
  std::string out = "[";
  int w = 0;
  // Reads n floats from any nonzero address without checking it, so the plug-in must pass readable
  // memory for these codes.
  auto floats = [&](uint32_t p, int n) {
    if (p == 0) return std::string("0");
    const float* f = reinterpret_cast<const float*>(static_cast<uintptr_t>(p));
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + FloatJson(f[i]);
    return s + "]";
  };
  for (char c : r.sig) {
    if (out.size() > 1) out += ",";
    uint32_t v = words[w++];
    switch (c) {
      case 'i':
        out += std::to_string(static_cast<int32_t>(v));
        break;
      case 'f': {
        float f;
        std::memcpy(&f, &v, 4);
        out += FloatJson(f);
        break;
      }
      case 'k': {
        // The low word comes first: words 1 and 2 give 2 x 4294967296 + 1 = 8589934593. The second
        // increment keeps the following arguments aligned.
        uint64_t k = v | (static_cast<uint64_t>(words[w++]) << 32);
        out += std::to_string(k);
        break;
      }
      case 'v':
      case 'V':
        out += floats(v, 4);
        break;
      case 'm':
      case 'M':
        out += floats(v, 16);
        break;
      case 'o':
        // This code can carry an object or a plain number. A word that matches no named object or
        // allocation is printed as a signed integer, so 0xffffffff reads -1.
        if (objects_.count(v) || v == 0 || IsAllocated(v))
          out += Describe(v);
        else
          out += std::to_string(static_cast<int32_t>(v));
        break;
      case 's': {
        const char* s = reinterpret_cast<const char*>(static_cast<uintptr_t>(v));
        // The text is read only where the address is known to lie in the image or an allocation,
        // and at most 256 bytes of it. A string held elsewhere, such as on the stack, is printed
        // as a pointer.
        if (s != nullptr && (InImage(v) || IsAllocated(v)))
          out += JsonString(std::string_view(s, strnlen(s, 256)));
        else
          out += Describe(v);
        break;
      }
      default:
        out += Describe(v);
    }
  }
  return out + "]";
}

std::string TestHost::FormatResult(const RoutineInfo& r, const Result& res) const {
  // Goes by the declared result kind, not by res.kind, just as the entry functions pick their
  // field.
  switch (r.ret) {
    case RetKind::Void: return "null";
    case RetKind::Int: return std::to_string(static_cast<int32_t>(res.lo));
    case RetKind::Float: return FloatJson(res.f);
    case RetKind::U64: return std::to_string(res.lo | (static_cast<uint64_t>(res.hi) << 32));
    case RetKind::Ptr: return Describe(res.lo);
  }
  return "null";
}

void TestHost::WriteTrace(std::ostream& out) const {
  for (const Event& e : events_) {
    if (e.kind == Event::Overlay) {
      out << "{\"f\":" << e.frame << ",\"overlay\":" << e.routine << "}\n";
      continue;
    }
    const RoutineInfo& r = Routines()[e.routine];
    // The args and ret texts are already JSON, so they go in unquoted.
    out << "{\"f\":" << e.frame << ",\"call\":\"" << r.name << "\",\"off\":\"" << Hex(r.offset)
        << "\",\"args\":" << e.args << ",\"ret\":" << e.ret << "}\n";
  }
}

void* TestHost::Allocate(std::string_view kind, size_t size, size_t align) {
  if (align < 16) align = 16;
  // The extra align bytes leave room to round up, which skips at most align - 1 of them. With base
  // 0x1008 and align 16 the result is 0x1010.
  auto block = std::make_unique<uint8_t[]>(size + align);
  uintptr_t base = reinterpret_cast<uintptr_t>(block.get());
  uintptr_t p = (base + align - 1) / align * align;
  std::memset(reinterpret_cast<void*>(p), 0, size);
  // The host owns the block until it is destroyed. Release only marks an allocation, so its
  // address is never handed out again and a second release can be recognised.
  blocks_.push_back(std::move(block));
  // Numbers run separately for each kind and include freed allocations, so the third "task" is
  // always number 2.
  int number = 0;
  for (const Allocation& a : allocations_)
    if (a.kind == kind) ++number;
  // An empty allocation is recorded with size 1, because the range tests would otherwise never
  // find its address.
  allocations_.push_back({number, std::string(kind), p, size == 0 ? 1 : size, frame_});
  return reinterpret_cast<void*>(p);
}

// Stays true after Release, since the memory is still there to read.
bool TestHost::IsAllocated(uintptr_t p) const {
  for (const Allocation& a : allocations_)
    if (p >= a.address && p < a.address + a.size) return true;
  return false;
}

// By default only the start address matches; with inside set, any address in the block does. The
// pointer goes stale at the next Allocate, which may move the vector.
TestHost::Allocation* TestHost::FindAllocation(uintptr_t address, bool inside) {
  for (Allocation& a : allocations_)
    if (inside ? (address >= a.address && address < a.address + a.size) : address == a.address) return &a;
  return nullptr;
}

bool TestHost::Release(std::string_view kind, uintptr_t address) {
  Allocation* a = FindAllocation(address);
  // The right address under the wrong kind is reported the same way as an unknown one, and the
  // allocation stays unreleased.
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
