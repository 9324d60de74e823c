// Program sets, their binding, managers and particle-program instances, and
// the host memory and handles they live in.
//
// Host records (program sets, program lists, programs, the template object's
// elements) come from one block mapped at the same address in every run, so
// that the handles and addresses the plug-in passes back appear in traces as
// the same numbers for the shared object and the DLL. A handle of a host
// record is its address; any other address gets a small handle of its own.
#include "host/models_ppp.h"
#include "host/bytes.h"

#include <sys/mman.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "frame/program_set.h"

namespace host {
namespace {

// Slot by slot, the host routine each table entry must reach.
struct ExpectedEntry {
  const char* name;
  // The host routine each of the nine slots must reach, or null where the program has none and the
  // slot must be empty.
  const char* slot[9];
};
// These macros turn the rows of ppp_programs.def into strings. The order of the rows becomes the
// master order that MasterIndex returns and CheckTable expects tables to follow.
#define FWD(routine) #routine
#define NIL nullptr
#define PPP_PROGRAM(name, s1, s2, s3, s4, s5, s6, s7, s8, s9) {#name, {s1, s2, s3, s4, s5, s6, s7, s8, s9}},
const ExpectedEntry kExpected[] = {
#include "frame/ppp_programs.def"
};
#undef PPP_PROGRAM
#undef FWD
#undef NIL
constexpr int kExpectedCount = sizeof kExpected / sizeof kExpected[0];

// Position of a program name in the master order, or -1 for an unknown name.
int MasterIndex(std::string_view name) {
  for (int i = 0; i < kExpectedCount; ++i)
    if (name == kExpected[i].name) return i;
  return -1;
}

// Accepted alternatives: pppVtMime's slot 8 is its reset routine in most
// plug-ins and its set-up routine in some.
bool SlotAccepts(int program, int slot, std::string_view routine) {
  // Slots count from 0 here, so slot 7 below is the eighth slot of the entry.
  const char* want = kExpected[program].slot[slot];
  if (want != nullptr && routine == want) return true;
  return std::string_view(kExpected[program].name) == "pppVtMime" && slot == 7 && routine == "pppVtMimeSetup";
}

// A hint and not a fixed mapping: the system may choose another place, so the code works from the
// address mmap returned and never from this constant.
constexpr uintptr_t kArenaHint = 0x30000000;
constexpr size_t kArenaSize = 8u << 20;

// Hands out memory by moving one mark forward. Single records cannot be given back; the whole
// block is unmapped when the state that holds it ends.
class Arena {
 public:
  Arena() {
    void* p = mmap(reinterpret_cast<void*>(kArenaHint), kArenaSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    // A failed mapping is no error: Alloc then returns null for each request and Record falls back
    // to the heap.
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~Arena() {
    if (base_ != nullptr) munmap(base_, kArenaSize);
  }
  // A copy would unmap the same block a second time, so copying is ruled out.
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  void* Alloc(size_t size) {
    // Rounds up to a multiple of 16, which keeps the next record aligned: 0x24 becomes 0x30.
    size = (size + 15) & ~size_t{15};
    if (base_ == nullptr || used_ + size > kArenaSize) return nullptr;
    void* p = base_ + used_;
    used_ += size;
    std::memset(p, 0, size);
    return p;
  }
  bool Contains(uintptr_t p) const {
    // The bound is the used part and not the whole mapping, so an address in the unused rest does
    // not pass for a record.
    return base_ != nullptr && p >= reinterpret_cast<uintptr_t>(base_) &&
           p < reinterpret_cast<uintptr_t>(base_) + used_;
  }

 private:
  uint8_t* base_ = nullptr;
  size_t used_ = 0;
};

struct ManagerState {
  PppManagerInfo info;
};

struct PppState {
  TestHost* host = nullptr;
  Arena arena;
  std::vector<std::unique_ptr<uint8_t[]>> spill;  // host records once the block is full
  // Aligned start and requested size of each heap record, for IsRecord to search.
  std::vector<std::pair<uintptr_t, size_t>> spill_ranges;
  // The maps below refer to sets and instances by index, because growing these vectors moves their
  // elements.
  std::vector<PppSetInfo> sets;
  std::map<uintptr_t, size_t> set_by_record;
  std::map<uintptr_t, std::pair<size_t, int>> program_by_address;  // -> (set, index)
  std::map<uintptr_t, PppManagerInfo> managers;
  // Released instances stay in the list, in start order. PppInstanceRelease uses them to tell a
  // second release from a record that never held an instance.
  std::vector<PppInstanceInfo> instances;
  std::map<uintptr_t, size_t> live;  // record -> instance
  std::map<uintptr_t, uint32_t> handle_of;
  std::map<uint32_t, uintptr_t> address_of;
  // Next handle for an address outside the host records; HostHandle advances it by 0x10, giving
  // 0x00100000, 0x00100010 and so on.
  uint32_t next_handle = 0x00100000;

  // Returns zeroed memory aligned to 16 bytes and named for the traces. It comes from the mapped
  // block, or from the heap once that is full or could not be mapped.
  void* Record(size_t size, const std::string& name) {
    void* p = arena.Alloc(size);
    if (p == nullptr) {
      auto block = std::make_unique<uint8_t[]>(size + 16);
      // The block was made 16 bytes larger than asked, so rounding its start up by at most 15
      // still leaves `size` bytes.
      uintptr_t a = (reinterpret_cast<uintptr_t>(block.get()) + 15) & ~uintptr_t{15};
      std::memset(reinterpret_cast<void*>(a), 0, size);
      spill_ranges.push_back({a, size});
      spill.push_back(std::move(block));
      p = reinterpret_cast<void*>(a);
    }
    host->NameObject(p, name);
    return p;
  }
  // True for any address inside a record and not just its start.
  bool IsRecord(uintptr_t p) const {
    if (arena.Contains(p)) return true;
    for (auto& [a, n] : spill_ranges)
      if (p >= a && p < a + n) return true;
    return false;
  }
};

// The state of the host being built, or of the last one built; a host's
// models hold their state, so it lives exactly as long as they do.
std::weak_ptr<PppState> g_state;
// Tells which host g_state belongs to. Installing the models on another host replaces both, after
// which StateOf answers null for the earlier host.
TestHost* g_state_host = nullptr;

// The lock is dropped on return, so the plain pointer does not keep the state alive; the host's
// models do that.
PppState* StateOf(TestHost& h) {
  if (g_state_host != &h) return nullptr;
  auto s = g_state.lock();
  return s.get();
}
PppState& MustState(TestHost& h) {
  PppState* s = StateOf(h);
  if (s == nullptr) throw std::logic_error("the particle-program models of this host are not installed");
  return *s;
}

template <class T = uint8_t>
T* Ptr(uint32_t w) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(w));
}

// Tests the first and the last byte only, which covers the range when it lies in one block. `n`
// must be at least 1, as the last byte is p + n - 1.
bool Readable(TestHost& h, PppState& st, uintptr_t p, size_t n) {
  if (p == 0) return false;
  auto in = [&](uintptr_t a) { return h.InImage(a) || st.IsRecord(a) || h.IsAllocated(a); };
  return in(p) && in(p + n - 1);
}

// Reads a NUL-terminated name of at most 64 bytes.
bool ReadName(TestHost& h, PppState& st, uintptr_t p, std::string* out) {
  out->clear();
  // Tests each byte before reading it, so a name near the end of a block is not read past. The
  // terminator must be among the 64 bytes, leaving 63 characters at most. On failure `out` keeps
  // what was read so far.
  for (size_t i = 0; i < 64; ++i) {
    if (!Readable(h, st, p + i, 1)) return false;
    char c = *reinterpret_cast<const char*>(p + i);
    if (c == 0) return true;
    *out += c;
  }
  return false;
}

// The world's entry for this item and program wins. Next comes the package's own value, where
// kNeverEnds turns into kPppNever. A described 0 means unspecified and takes the world's default,
// so 90 stays 90 and 0 becomes ppp_lifetime.
int LifetimeFor(const World& w, int item, int program, uint16_t described) {
  auto it = w.ppp_lifetimes.find({item, program});
  if (it != w.ppp_lifetimes.end()) return it->second;
  if (described == program_set::kNeverEnds) return World::kPppNever;
  if (described != 0) return described;
  return w.ppp_lifetime;
}

// Parses a package's description of its sets; false (with a reason) when it
// is damaged. Set `index` is copied into `out`.
bool ParseDescription(TestHost& h, PppState& st, const uint8_t* desc, int index, PppSetInfo* out,
                      std::vector<uint16_t>* lifetimes, std::string* why) {
  const uint32_t size = Get32(desc + 8), sets = Get32(desc + 4);
  // The size word is checked first because the bounds tests below compare against it.
  if (size < program_set::kHeadSize || size > (1u << 16) || !Readable(h, st, Addr(desc), size)) {
    *why = "its size word is " + std::to_string(size);
    return false;
  }
  if (sets > 64 || program_set::kHeadSize + program_set::kSetSize * sets > size) {
    *why = "it claims " + std::to_string(sets) + " sets";
    return false;
  }
  if (index < 0 || static_cast<uint32_t>(index) >= sets) {
    *why = "it describes " + std::to_string(sets) + " sets, not item " + std::to_string(index);
    return false;
  }
  const uint8_t* rec = desc + program_set::kHeadSize + program_set::kSetSize * index;
  const uint32_t names = Get32(rec), programs = Get32(rec + 4), name_at = Get32(rec + 8), program_at = Get32(rec + 12);
  // The sums are made in 64 bits so that a large offset cannot wrap: 0xfffffff0 + 4 * 8 would come
  // out as 0x10 in 32 bits and pass. Each set needs at least one program, but may have no names.
  if (names > 256 || programs == 0 || programs > 256 || name_at + 4ull * names > size ||
      program_at + 8ull * programs > size) {
    *why = "set " + std::to_string(index) + " has lists outside the description";
    return false;
  }
  for (uint32_t k = 0; k < names; ++k) {
    const uint32_t text = Get32(desc + name_at + 4 * k);
    if (text >= size) {
      *why = "name " + std::to_string(k) + " lies outside the description";
      return false;
    }
    const uint8_t* t = desc + text;
    // The search stops at the end of the description. A length equal to the space left means no
    // terminator was found; empty names are refused too.
    size_t len = strnlen(reinterpret_cast<const char*>(t), size - text);
    if (len == size - text || len == 0) {
      *why = "name " + std::to_string(k) + " is not terminated";
      return false;
    }
    // Names and steps are added as they are read, so a failure further on leaves `out` half
    // filled. PppMakeProgramSet discards it in that case.
    out->names.emplace_back(reinterpret_cast<const char*>(t), len);
  }
  for (uint32_t p = 0; p < programs; ++p) {
    // A program entry is 8 bytes: its lifetime at 0, its step count at 2 and the offset of its
    // step list at 4. Offsets count from the start of the description.
    const uint8_t* pr = desc + program_at + 8 * p;
    const uint16_t count = Get16(pr + 2);
    const uint32_t steps_at = Get32(pr + 4);
    if (steps_at + 2ull * count > size) {
      *why = "program " + std::to_string(p) + " has steps outside the description";
      return false;
    }
    std::vector<std::string> steps;
    for (uint16_t s = 0; s < count; ++s) {
      // A step is a 16-bit index into the set's names, so it must be below their number.
      const uint16_t n = Get16(desc + steps_at + 2 * s);
      if (n >= names) {
        *why = "program " + std::to_string(p) + " names step " + std::to_string(n) + " of " + std::to_string(names);
        return false;
      }
      steps.push_back(out->names[n]);
    }
    out->steps.push_back(std::move(steps));
    // Kept as written in the package; LifetimeFor turns it into frames once the item and program
    // are known.
    lifetimes->push_back(Get16(pr));
  }
  return true;
}

// Checks a table's entries against the slot rules as far as they reach (the
// table has no count: the walk stops at the first word that is no entry in
// master order) and returns the names it carries.
std::set<std::string> CheckTable(TestHost& h, PppState& st, const uint8_t* table, std::vector<std::string>* faults) {
  std::set<std::string> carried;
  int last = -1;
  for (int n = 0; n < kExpectedCount; ++n) {
    // An entry is 40 bytes: a word for the name's address and nine 4-byte slots.
    const uint8_t* e = table + 40 * n;
    if (!Readable(h, st, Addr(e), 40)) break;
    const uint32_t name_word = Get32(e);
    std::string name;
    if (!ReadName(h, st, name_word, &name)) break;
    const int m = MasterIndex(name);
    // The position must rise strictly, so a repeated or earlier name ends the walk just as an
    // unknown one does, without a fault. A used program missed this way shows up when
    // ProgramSetBind compares the names.
    if (m < 0 || m <= last) break;
    last = m;
    carried.insert(name);
    for (int s = 0; s < 9; ++s) {
      const uint32_t slot = Get32(e + 4 + 4 * s);
      const char* want = kExpected[m].slot[s];
      const std::string where = name + " slot " + std::to_string(s + 1);
      // An empty slot is right exactly where the program expects no routine. A filled slot is
      // followed through its forwarder to a host table offset, and the routine at that offset is
      // compared by name.
      if (slot == 0) {
        if (want != nullptr) faults->push_back(where + " is empty; it must reach " + want);
        continue;
      }
      if (want == nullptr) {
        faults->push_back(where + " holds a routine where the program has none");
        continue;
      }
      const int64_t off = ForwarderTarget(h, Ptr<void>(slot));
      const RoutineInfo* r = off < 0 ? nullptr : RoutineAtOffset(static_cast<uint32_t>(off));
      if (r == nullptr) {
        faults->push_back(where + " is no forwarder of a host routine");
      } else if (!SlotAccepts(m, s, r->name)) {
        faults->push_back(where + " reaches " + std::string(r->name) + " instead of " + want);
      }
    }
  }
  return carried;
}

}  // namespace

// The memory belongs to the host's models and must not be freed by the caller. Throws when the
// models are not installed.
void* HostRecord(TestHost& h, size_t size, const std::string& name) { return MustState(h).Record(size, name); }

bool IsHostRecord(TestHost& h, uintptr_t address) { return MustState(h).IsRecord(address); }

// The same address always gets the same handle back, and null gives 0. Records need no table entry
// because their address serves as the handle; HostResolve reverses both forms.
uint32_t HostHandle(TestHost& h, const void* address) {
  PppState& st = MustState(h);
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  if (a == 0) return 0;
  if (st.IsRecord(a)) return static_cast<uint32_t>(a);
  auto it = st.handle_of.find(a);
  if (it != st.handle_of.end()) return it->second;
  const uint32_t handle = st.next_handle;
  st.next_handle += 0x10;
  st.handle_of[a] = handle;
  st.address_of[handle] = a;
  return handle;
}

void* HostResolve(TestHost& h, uint32_t handle) {
  PppState& st = MustState(h);
  if (handle == 0) return nullptr;
  if (st.IsRecord(handle)) return Ptr<void>(handle);
  // A handle that was never given out resolves to null, the same answer as for 0. The
  // HandleResolve model tells the two apart and reports the first.
  auto it = st.address_of.find(handle);
  return it == st.address_of.end() ? nullptr : reinterpret_cast<void*>(it->second);
}

// Reads the machine code of a small jump routine to find which host table offset it jumps through,
// without running it. The bytes a1 and four more, 8b 40 1c, ff e0 give 0x1c. Any other pattern
// gives -1, which the 64-bit result keeps apart from all 32-bit offsets.
int64_t ForwarderTarget(TestHost& h, const void* address) {
  PppState& st = MustState(h);
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  // The longest accepted form takes 3 + 18 + 6 + 1 + 2 = 30 bytes, so 32 readable bytes cover all
  // reads below.
  if (!Readable(h, st, a, 32)) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(address);
  size_t i = 0;
  const bool framed = p[0] == 0x55 && p[1] == 0x89 && p[2] == 0xe5;  // push %ebp; mov %esp, %ebp
  if (framed) i = 3;
  if (p[i] == 0xa1) {
    i += 5;  // mov HostTableRef, %eax
  } else if (p[i] == 0xe8 && Get32(p + i + 1) == 0 && p[i + 5] == 0x59 && p[i + 6] == 0x81 && p[i + 7] == 0xc1 &&
             p[i + 12] == 0x8b && p[i + 13] == 0x81) {
    i += 18;  // call 1f; 1: pop %ecx; add $GOT, %ecx; mov HostTableRef@GOTOFF(%ecx), %eax
  } else {
    return -1;
  }
  int64_t off;
  if (p[i] == 0x8b && p[i + 1] == 0x80) {
    off = Get32(p + i + 2);  // mov disp32(%eax), %eax
    i += 6;
  } else if (p[i] == 0x8b && p[i + 1] == 0x40) {
    off = p[i + 2];  // mov disp8(%eax), %eax
    i += 3;
  } else {
    return -1;
  }
  // A routine that set up a frame must take it down before the jump, so the pop is required in
  // that case.
  if (framed) {
    if (p[i] != 0x5d) return -1;  // pop %ebp
    ++i;
  }
  if (p[i] != 0xff || p[i + 1] != 0xe0) return -1;  // jmp *%eax
  return off;
}

// Builds the host's records for one program set from the package's description, or a default set
// when there is none. ProgramSetBind and PppInstanceStart later recognise the set and its programs
// by the addresses registered here.
void* PppMakeProgramSet(TestHost& h, const uint8_t* package, int index) {
  PppState& st = MustState(h);
  const World& w = h.world();
  PppSetInfo set;
  set.item = package == nullptr ? -1 : index;
  std::vector<uint16_t> lifetimes;
  if (package != nullptr && Readable(h, st, Addr(package), 0x60)) {
    // Word 15 of the package, at byte 0x3c, holds the description's offset. Without the magic word
    // there, the package is taken to have no description and nothing is reported.
    const uint8_t* desc = package + Get32(package + 4 * 15);
    if (Readable(h, st, Addr(desc), program_set::kHeadSize) && Get32(desc) == program_set::kMagic) {
      std::string why;
      if (!ParseDescription(h, st, desc, index, &set, &lifetimes, &why)) {
        h.Finding("the package's program-set description is damaged: " + why);
        // Drops whatever the failed parse left behind, so the set falls through to the default
        // below instead of keeping part of its programs.
        set = PppSetInfo{};
        set.item = index;
        lifetimes.clear();
      }
    }
  }
  // The default has at least one program, with no steps and no names. Its lifetimes of 0 make
  // LifetimeFor use the world's values.
  if (set.steps.empty()) {
    const int n = w.ppp_programs > 0 ? w.ppp_programs : 1;
    set.steps.assign(static_cast<size_t>(n), {});
    lifetimes.assign(static_cast<size_t>(n), 0);
  }
  const int programs = static_cast<int>(set.steps.size());
  const std::string base =
      package == nullptr ? "set:" + std::to_string(st.sets.size()) : "item:8." + std::to_string(index);

  // The record: host words, program count at 0x0a, handles at 0x10 to 0x1c,
  // one scale entry per program from 0x20.
  uint8_t* rec = static_cast<uint8_t*>(st.Record(program_set::kHeadSize + 0x20 + 16u * programs, base));
  ProgramSetHead* head = reinterpret_cast<ProgramSetHead*>(rec);
  head->host0[0] = 0x54455350;  // "PSET"
  head->host0[1] = static_cast<uint32_t>(set.item);
  head->programCount = static_cast<uint16_t>(programs);
  head->host2 = static_cast<uint32_t>(set.names.size());
  // The list takes 4 bytes per program and is filled with plain pointers, so it relies on pointers
  // being 32 bits wide.
  void** list = static_cast<void**>(st.Record(4u * programs, base + "/list"));
  for (int p = 0; p < programs; ++p) {
    uint8_t* prog = static_cast<uint8_t*>(st.Record(0x40, base + "/program:" + std::to_string(p)));
    Put32(prog, 0x47525050);  // "PPRG"
    Put32(prog + 4, static_cast<uint32_t>(p));
    Put32(prog + 8, static_cast<uint32_t>(set.steps[p].size()));
    list[p] = prog;
    set.programs.push_back(prog);
    set.lifetimes.push_back(LifetimeFor(w, set.item, p, lifetimes[p]));
    // The index is the place this set will take when it is pushed at the end; no other set may be
    // added in between.
    st.program_by_address[reinterpret_cast<uintptr_t>(prog)] = {st.sets.size(), p};
    float* scale = reinterpret_cast<float*>(rec + kProgramSetScaleOffset + 16 * p);
    for (int k = 0; k < 4; ++k) scale[k] = 1.0f;
  }
  // Manager handles: a model record (large enough for the part entries the
  // scripted effects read from byte 832), the program list itself (so that word
  // 0x18 also reads as the address of the program array), a parameter record.
  head->programListHandle = Addr(list);
  head->managerHandles[0] = Addr(st.Record(0x800, base + "/model"));
  head->managerHandles[1] = Addr(list);
  head->managerHandles[2] = Addr(st.Record(0x40, base + "/params"));
  set.record = rec;
  st.set_by_record[reinterpret_cast<uintptr_t>(rec)] = st.sets.size();
  st.sets.push_back(std::move(set));
  return rec;
}

// The pointer leads into a vector, so it holds only until the next program set is made. The same
// goes for PppSetOfProgram.
const PppSetInfo* PppFindSet(TestHost& h, const void* record) {
  PppState& st = MustState(h);
  auto it = st.set_by_record.find(reinterpret_cast<uintptr_t>(record));
  return it == st.set_by_record.end() ? nullptr : &st.sets[it->second];
}

const PppSetInfo* PppSetOfProgram(TestHost& h, const void* program, int* index) {
  PppState& st = MustState(h);
  auto it = st.program_by_address.find(reinterpret_cast<uintptr_t>(program));
  if (it == st.program_by_address.end()) return nullptr;
  // `index` is left untouched when the program is unknown.
  if (index != nullptr) *index = it->second.second;
  return &st.sets[it->second.first];
}

const PppManagerInfo* PppFindManager(TestHost& h, const void* manager) {
  PppState& st = MustState(h);
  auto it = st.managers.find(reinterpret_cast<uintptr_t>(manager));
  // Map entries do not move, so this pointer stays valid while further managers are set up.
  return it == st.managers.end() ? nullptr : &it->second;
}

// The reference follows later starts, but pointers to its elements can break when one is added.
// Copy the list before running code that may start instances.
const std::vector<PppInstanceInfo>& PppInstances(TestHost& h) { return MustState(h).instances; }

const PppInstanceInfo* PppLiveInstance(TestHost& h, const void* record) {
  PppState& st = MustState(h);
  auto it = st.live.find(reinterpret_cast<uintptr_t>(record));
  return it == st.live.end() ? nullptr : &st.instances[it->second];
}

// Returns one line for each instance still live. A host without these models gives an empty list,
// where the other queries would throw.
std::vector<std::string> PppEndCheck(TestHost& h) {
  std::vector<std::string> out;
  PppState* st = StateOf(h);
  if (st == nullptr) return out;
  for (auto& [record, i] : st->live) {
    const PppInstanceInfo& in = st->instances[i];
    out.push_back("particle-program instance in record " + h.Describe(Addr(in.record)) + " (program " +
                  h.Describe(Addr(in.program)) + ", started at frame " + std::to_string(in.start_frame) +
                  ") was never released");
  }
  return out;
}

void InstallPppModels(TestHost& h) {
  auto st = std::make_shared<PppState>();
  st->host = &h;
  // Only a weak reference is kept here. The models registered below capture `st` and keep the
  // state alive for as long as the host holds them.
  g_state = st;
  g_state_host = &h;
  TestHost* host = &h;

  // Reports a wrong lock value and lets the call go on.
  auto lock_is_one = [host](const Call& c) {
    const int32_t lock = host->data().lock_flag;
    if (lock != 1)
      host->Finding(std::string(c.routine().name) + " called with the lock int at " + std::to_string(lock));
  };
  // The manager made current before a call on instances.
  auto current_manager = [host, st](const Call& c) -> const PppManagerInfo* {
    const void* m = host->data().current_ppp_manager;
    auto it = st->managers.find(reinterpret_cast<uintptr_t>(m));
    if (it == st->managers.end()) {
      host->Finding(std::string(c.routine().name) + " without a current manager that PppManagerInit set up");
      return nullptr;
    }
    return &it->second;
  };

  h.SetModel("HandleFromAddress",
             [host](Call& c) { return Result::Int(static_cast<int32_t>(HostHandle(*host, c.P(0)))); });
  h.SetModel("HandleResolve", [host](Call& c) {
    const uint32_t handle = c.W(0);
    void* p = HostResolve(*host, handle);
    if (p == nullptr && handle != 0)
      host->Finding("HandleResolve of " + std::to_string(handle) + ", which is no handle the host gave");
    return Result::Ptr(p);
  });

  h.SetModel("ProgramSetBind", [host, st, lock_is_one](Call& c) {
    lock_is_one(c);
    auto it = st->set_by_record.find(c.W(0));
    if (c.W(0) == 0) {
      host->Finding("ProgramSetBind of a null program set");
      return Result::None();
    }
    if (it == st->set_by_record.end()) {
      host->Finding("ProgramSetBind of " + host->Describe(c.W(0)) + ", which is no program set of the host");
      return Result::None();
    }
    PppSetInfo& set = st->sets[it->second];
    // The bind is counted before the table is looked at. A set bound with a null or faulty table
    // gets findings here, but PppInstanceStart does not also report it as unbound.
    ++set.binds;
    set.bind_flag = c.I(2);
    set.table = c.P(1);
    const std::string who = "ProgramSetBind of " + host->Describe(c.W(0)) + ": ";
    if (c.W(1) == 0) {
      host->Finding(who + "null table");
      return Result::None();
    }
    std::vector<std::string> faults;
    const std::set<std::string> carried = CheckTable(*host, *st, c.P<uint8_t>(1), &faults);
    for (const std::string& f : faults) host->Finding(who + f);
    // Each name the set uses must be in the part of the table that CheckTable could walk. Extra
    // programs in the table are no finding.
    for (const std::string& name : set.names)
      if (!carried.count(name)) host->Finding(who + "the set uses " + name + ", which the table does not carry");
    return Result::None();
  });

  h.SetModel("PppManagerInit", [host, st](Call& c) {
    uint8_t* m = c.P<uint8_t>(0);
    const uint32_t set = c.W(1), buffer = c.W(2);
    const int32_t size = c.I(3);
    if (m == nullptr) {
      host->Finding("PppManagerInit of a null manager");
      return Result::None();
    }
    if (buffer == 0 || size <= 0) {
      host->Finding("PppManagerInit with a buffer of " + std::to_string(size) + " bytes at " + host->Describe(buffer));
    } else if (TestHost::Allocation* a = host->FindAllocation(buffer, true)) {
      if (buffer + static_cast<uint64_t>(size) > a->address + a->size)
        host->Finding("PppManagerInit buffer of " + std::to_string(size) + " bytes runs past its work area");
    } else if (host->InImage(buffer) && !host->InImage(buffer + static_cast<uint32_t>(size) - 1)) {
      host->Finding("PppManagerInit buffer of " + std::to_string(size) + " bytes runs past the plug-in's image");
    }
    if (set != 0 && !st->set_by_record.count(set))
      host->Finding("PppManagerInit with " + host->Describe(set) + ", which is no program set of the host");
    // Setting up a manager again reuses its entry and raises `inits`; the newest set and buffer
    // replace the old ones.
    PppManagerInfo& info = st->managers[reinterpret_cast<uintptr_t>(m)];
    info.manager = m;
    info.set = Ptr<void>(set);
    info.buffer = Ptr<void>(buffer);
    info.size = size;
    ++info.inits;
    // The host's part of the manager: words 0 to 7, and words 8 to 10 from
    // the set's handles when a set is given.
    Put32(m, 0x524d4750);  // "PGMR"
    Put32(m + 4, buffer);
    Put32(m + 8, static_cast<uint32_t>(size));
    Put32(m + 12, set);
    for (int w = 4; w < 8; ++w) Put32(m + 4 * w, 0);
    // Handles are copied only from a set the host made, because any other address might not hold a
    // program set head. They land in words 8 to 10, at bytes 32 to 43.
    if (set != 0 && st->set_by_record.count(set)) {
      const ProgramSetHead* head = Ptr<const ProgramSetHead>(set);
      for (int k = 0; k < 3; ++k) Put32(m + 32 + 4 * k, head->managerHandles[k]);
    }
    return Result::None();
  });
  h.SetModel("PppManagerSetMode", [host, st](Call& c) {
    auto it = st->managers.find(c.W(0));
    if (it == st->managers.end()) {
      host->Finding("PppManagerSetMode of a manager that PppManagerInit never set up");
      return Result::None();
    }
    it->second.mode = c.I(1);
    // Byte 16 is word 4, which PppManagerInit clears, so the mode has to be set after the manager
    // is set up.
    Put32(c.P<uint8_t>(0) + 16, c.W(1));
    return Result::None();
  });

  h.SetModel("PppInstanceStart", [host, st, lock_is_one, current_manager](Call& c) {
    lock_is_one(c);
    uint8_t* rec = c.P<uint8_t>(0);
    const PppManagerInfo* manager = current_manager(c);
    if (c.I(1) != 0x1000) host->Finding("PppInstanceStart with a work size of " + std::to_string(c.I(1)));
    if (c.W(4) != 0) host->Finding("PppInstanceStart's fifth argument is " + std::to_string(c.I(4)) + ", not 0");
    if (rec == nullptr) {
      host->Finding("PppInstanceStart in a null record");
      return Result::None();
    }
    PppInstanceInfo in;
    in.record = rec;
    in.program = c.P(2);
    in.manager = manager != nullptr ? manager->manager : nullptr;
    in.mode = c.I(3);
    in.start_frame = host->frame();
    // This default stays when the program is unknown; a known program brings the lifetime worked
    // out when its set was made.
    in.lifetime = host->world().ppp_lifetime;
    auto prog = st->program_by_address.find(c.W(2));
    if (prog == st->program_by_address.end()) {
      host->Finding("PppInstanceStart of " + host->Describe(c.W(2)) + ", which is no program of a host program set");
    } else {
      const PppSetInfo& set = st->sets[prog->second.first];
      in.set_item = set.item;
      in.program_index = prog->second.second;
      in.lifetime = set.lifetimes[prog->second.second];
      if (set.binds == 0)
        host->Finding("PppInstanceStart of " + host->Describe(c.W(2)) + " before its program set was bound");
    }
    auto live = st->live.find(c.W(0));
    // A record holds one instance at a time. The one still in it is reported, then closed as if
    // released now, so it does not turn up again in PppEndCheck.
    if (live != st->live.end()) {
      PppInstanceInfo& old = st->instances[live->second];
      host->Finding("PppInstanceStart in record " + host->Describe(c.W(0)) + ", whose instance of frame " +
                    std::to_string(old.start_frame) + " was never released");
      old.live = false;
      old.release_frame = host->frame();
      st->live.erase(live);
    }
    // The host's 64-byte state; the half word at 0x1e is the plug-in's.
    Put32(rec + 0x00, 0x4e495050);  // "PPIN"
    // An instance that never ends shows the largest positive int here. PppInstanceStep decides
    // from the host's own entry and not from this word.
    Put32(rec + 0x04, static_cast<uint32_t>(in.lifetime == World::kPppNever ? 0x7fffffff : in.lifetime));
    Put32(rec + 0x08, 0);
    Put32(rec + 0x0c, static_cast<uint32_t>(in.mode));
    Put32(rec + 0x10, c.W(2));
    Put32(rec + 0x14, Addr(in.manager));
    Put32(rec + 0x18, static_cast<uint32_t>(in.start_frame));
    // The loop starts at 0x20 and the writes above end at 0x1b, so the word at 0x1c, with the
    // plug-in's half word in it, is left as found.
    for (int off = 0x20; off < 0x40; off += 4) Put32(rec + off, 0);
    // The index must be taken before the push, while the size still equals the new element's
    // place.
    st->live[c.W(0)] = st->instances.size();
    st->instances.push_back(in);
    return Result::None();
  });
  h.SetModel("PppInstanceStep", [host, st, lock_is_one, current_manager](Call& c) {
    lock_is_one(c);
    current_manager(c);
    if (c.I(1) != 0x30) host->Finding("PppInstanceStep with a parameter of " + std::to_string(c.I(1)));
    auto live = st->live.find(c.W(0));
    if (live == st->live.end()) {
      host->Finding("PppInstanceStep of record " + host->Describe(c.W(0)) + ", which holds no instance");
      return Result::Int(0);
    }
    PppInstanceInfo& in = st->instances[live->second];
    ++in.steps;
    Put32(c.P<uint8_t>(0) + 8, static_cast<uint32_t>(in.steps));
    // With a lifetime of 3 the first two steps answer 0 and the third answers 1, as do any later
    // ones. The instance stays live until PppInstanceRelease.
    return Result::Int(in.lifetime != World::kPppNever && in.steps >= in.lifetime ? 1 : 0);
  });
  h.SetModel("PppInstanceRelease", [host, st, current_manager](Call& c) {
    current_manager(c);
    auto live = st->live.find(c.W(0));
    if (live == st->live.end()) {
      int released_at = -1;
      // The list is in start order, so the last match wins and the message names the latest
      // release of this record.
      for (const PppInstanceInfo& in : st->instances)
        if (Addr(in.record) == c.W(0)) released_at = in.release_frame;
      if (released_at >= 0)
        host->Finding("PppInstanceRelease of record " + host->Describe(c.W(0)) + ", already released at frame " +
                      std::to_string(released_at));
      else
        host->Finding("PppInstanceRelease of record " + host->Describe(c.W(0)) + ", which never held an instance");
      return Result::None();
    }
    // The entry is closed but kept in the list; only the link from the record goes, which frees
    // the record for a new start.
    PppInstanceInfo& in = st->instances[live->second];
    in.live = false;
    in.release_frame = host->frame();
    st->live.erase(live);
    return Result::None();
  });

  h.SetModel("PppRunParticleCallbacks", [host](Call& c) {
    const uint32_t* table = c.P<const uint32_t>(1);
    if (table == nullptr) return Result::None();
    // The world chooses which table entries run, in its own order. The table carries no length
    // here, so those numbers must lie inside it; negative ones and empty entries are skipped.
    for (int n : host->world().ppp_callback_entries) {
      if (n < 0) continue;
      if (const uint32_t entry = table[n]) {
        using Callback = uint32_t (*)(uint32_t, uint32_t);
        // The callback gets the first and third arguments of this call, and its return value is
        // dropped.
        reinterpret_cast<Callback>(static_cast<uintptr_t>(entry))(c.W(0), c.W(2));
      }
    }
    return Result::None();
  });
}

}  // namespace host
