// Program sets and their binding. A set's record is a host record: host
// words, the program count at 0x0a, handles at 0x10 to 0x1c, one scale entry
// per program from 0x20; its programs and program list are host records too.
// ProgramSetBind walks the table's 40-byte entries as far as they follow the
// master order (the table has no count) and checks each slot against the
// slot rules of its program.
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "frame/program_set.h"
#include "host/core/forwarder.h"
#include "host/domains/particles/particles.h"

namespace host {
namespace {

// Slot by slot, the host routine each table entry must reach.
struct ExpectedEntry {
  const char* name;
  const char* slot[9];
};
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

int MasterIndex(std::string_view name) {
  for (int i = 0; i < kExpectedCount; ++i)
    if (name == kExpected[i].name) return i;
  return -1;
}

// Accepted alternatives: pppVtMime's slot 8 is its reset routine in most
// plug-ins and its set-up routine in some.
bool SlotAccepts(int program, int slot, std::string_view routine) {
  const char* want = kExpected[program].slot[slot];
  if (want != nullptr && routine == want) return true;
  return std::string_view(kExpected[program].name) == "pppVtMime" && slot == 7 && routine == "pppVtMimeSetup";
}

// Bytes of one command: its header with the keys, then its data block.
constexpr uint32_t kShortKeys = 0x2a, kLongKeys = 0x32;
uint32_t CommandSize(const ProgramCommand& c) {
  const bool long_keys = (c.flags & 0x08) != 0;
  const uint32_t keys = (long_keys ? kLongKeys : kShortKeys) + (long_keys ? 24u : 16u) * c.keys.size();
  const uint32_t data = c.entries ? 8u * c.markers.size() : 8u;
  return (keys + data + 3u) & ~3u;
}
uint32_t CommandTableSize(const ProgramCommands& pc) {
  uint32_t n = 0x10 + 8u * pc.commands.size();
  for (const ProgramCommand& c : pc.commands) n += CommandSize(c);
  return n;
}

// Writes a program record's command table: the count at 6, the table at
// 0x10 (each entry the command's offset from the program), the commands.
void WriteCommands(const GuestBytes& prog, const ProgramCommands& pc) {
  const int16_t n = static_cast<int16_t>(pc.commands.size());
  prog.Put16(6, static_cast<uint16_t>(pc.count.value_or(n)));
  uint32_t at = 0x10 + 8u * pc.commands.size();
  for (size_t j = 0; j < pc.commands.size(); ++j) {
    const ProgramCommand& c = pc.commands[j];
    prog.Put16(0x10 + 8 * j, static_cast<uint16_t>(at));
    const GuestBytes cmd = prog.Sub(at, CommandSize(c));
    cmd.Put8(0, c.flags);
    cmd.Put16(2, static_cast<uint16_t>(c.count));
    cmd.Put32(0x10, c.type);
    const bool long_keys = (c.flags & 0x08) != 0;
    const uint32_t stride = long_keys ? 24 : 16;
    const size_t keys = long_keys ? kLongKeys : kShortKeys;
    for (size_t k = 0; k < c.keys.size(); ++k) {
      cmd.Put16(keys + stride * k, static_cast<uint16_t>(c.keys[k][0]));
      cmd.Put16(keys + stride * k + 4, static_cast<uint16_t>(c.keys[k][1]));
    }
    const uint32_t data = (long_keys ? kLongKeys : kShortKeys) + stride * static_cast<uint32_t>(c.keys.size());
    cmd.Put32(4, data);
    for (size_t k = 0; k < c.markers.size(); ++k) cmd.Put8(data + (c.entries ? 8 * k : 0) + 4, c.markers[k]);
    at += CommandSize(c);
  }
}

int LifetimeFor(const ParticlesWorld& w, int item, int program, uint16_t described) {
  auto it = w.lifetimes.find({item, program});
  if (it != w.lifetimes.end()) return it->second;
  if (described == program_set::kNeverEnds) return ParticlesWorld::kNever;
  if (described != 0) return described;
  return w.lifetime;
}

// Reads the names and the programs' steps of set `index` of a package's
// description (its head checked); false (with a reason) when it is damaged.
bool ParseDescription(const GuestMemory& guest, const GuestBytes& head, int index, PppSetInfo* out,
                      std::vector<uint16_t>* lifetimes, std::string* why) {
  const uint32_t size = head.U32(8), sets = head.U32(4);
  const std::optional<GuestBytes> desc =
      size < program_set::kHeadSize || size > (1u << 16) ? std::nullopt : guest.Bytes(head.address(), size);
  if (!desc) {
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
  const GuestBytes rec = desc->Sub(program_set::kHeadSize + program_set::kSetSize * index, program_set::kSetSize);
  const uint32_t names = rec.U32(0), programs = rec.U32(4), name_at = rec.U32(8), program_at = rec.U32(12);
  if (names > 256 || programs == 0 || programs > 256 || name_at + 4ull * names > size ||
      program_at + 8ull * programs > size) {
    *why = "set " + std::to_string(index) + " has lists outside the description";
    return false;
  }
  for (uint32_t k = 0; k < names; ++k) {
    const uint32_t text = desc->U32(name_at + 4 * k);
    if (text >= size) {
      *why = "name " + std::to_string(k) + " lies outside the description";
      return false;
    }
    const std::optional<GuestText> name = desc->TextAt(text);
    if (!name || name->empty()) {
      *why = "name " + std::to_string(k) + " is not terminated";
      return false;
    }
    out->names.push_back(name->str());
  }
  for (uint32_t p = 0; p < programs; ++p) {
    const GuestBytes pr = desc->Sub(program_at + 8 * p, 8);
    const uint16_t count = pr.U16(2);
    const uint32_t steps_at = pr.U32(4);
    if (steps_at + 2ull * count > size) {
      *why = "program " + std::to_string(p) + " has steps outside the description";
      return false;
    }
    std::vector<std::string> steps;
    for (uint16_t s = 0; s < count; ++s) {
      const uint16_t n = desc->U16(steps_at + 2 * s);
      if (n >= names) {
        *why = "program " + std::to_string(p) + " names step " + std::to_string(n) + " of " + std::to_string(names);
        return false;
      }
      steps.push_back(out->names[n]);
    }
    out->steps.push_back(std::move(steps));
    lifetimes->push_back(pr.U16(0));
  }
  return true;
}

// Checks a table's entries against the slot rules as far as they reach (the
// walk stops at the first word that is no entry in master order) and returns
// the names it carries.
std::set<std::string> CheckTable(const HostCore& h, uint32_t table, std::vector<std::string>* faults) {
  std::set<std::string> carried;
  int last = -1;
  for (int n = 0; n < kExpectedCount; ++n) {
    // Past the last entry lies whatever the plug-in placed there: the walk
    // reads on as far as the memory lets.
    const GuestMemory& guest = h.guest();
    const uintptr_t e = table + 40 * static_cast<uint32_t>(n);
    const std::optional<uint32_t> name_word = guest.WordPastObjects(e);
    if (!name_word || !guest.MayRead(e, 40)) break;
    // A name of at most 63 bytes.
    const std::optional<std::string> name = guest.TextPastObjects(*name_word, 64);
    if (!name) break;
    const int m = MasterIndex(*name);
    if (m < 0 || m <= last) break;
    last = m;
    carried.insert(*name);
    for (int s = 0; s < 9; ++s) {
      const uint32_t slot = *guest.WordPastObjects(e + 4 + 4 * static_cast<uint32_t>(s));
      const char* want = kExpected[m].slot[s];
      const std::string where = *name + " slot " + std::to_string(s + 1);
      if (slot == 0) {
        if (want != nullptr) faults->push_back(where + " is empty; it must reach " + want);
        continue;
      }
      if (want == nullptr) {
        faults->push_back(where + " holds a routine where the program has none");
        continue;
      }
      const int64_t off = ForwarderTarget(h, slot);
      const std::optional<Routine> r = off < 0 ? std::nullopt : RoutineAtOffset(static_cast<uint32_t>(off));
      if (!r)
        faults->push_back(where + " is no forwarder of a host routine");
      else if (!SlotAccepts(m, s, NameOf(*r)))
        faults->push_back(where + " reaches " + std::string(NameOf(*r)) + " instead of " + want);
    }
  }
  return carried;
}

}  // namespace

// A program record that is also a sprite resource (the handle list names
// the program records): the frame count at byte 6, up to three frames of
// one step each from byte 16, played once, all showing the image at byte
// 40, whose blend code is 0x44.
void SpriteOfProgram(const GuestBytes& prog, int frames) {
  const int n = frames > 3 ? 3 : frames;
  prog.Put16(6, static_cast<uint16_t>(n));
  for (int k = 0; k < n; ++k) {
    const size_t entry = 16 + 8 * static_cast<size_t>(k);
    prog.Put16(entry, 40);       // the image, from the resource start
    prog.Put16(entry + 2, 512);  // one step
  }
  prog.Put32(40 + 4, 8);  // the blend byte lies 8 + 4 bytes into the image
  prog.Put8(40 + 12, 0x44);
}

void* Particles::MakeProgramSet(uint32_t package, int index) {
  HostCore& h = host();
  const ParticlesWorld& w = h.world().particles;
  PppSetInfo set;
  set.item = package == 0 ? -1 : index;
  std::vector<uint16_t> lifetimes;
  if (package != 0) {
    // A package smaller than its header's reach is read as far as the image
    // lets, like the host's tables.
    const GuestMemory& guest = h.guest();
    const std::optional<uint32_t> offset =
        h.guest().WordPastObjects(package + 4 * 15, "word 15 of the package at " + AddressText(package));
    const uintptr_t desc = package + offset.value_or(0);
    const std::optional<GuestBytes> head = offset ? guest.Bytes(desc, program_set::kHeadSize) : std::nullopt;
    if (head && guest.WordPastObjects(desc) == program_set::kMagic) {
      std::string why;
      if (!ParseDescription(guest, *head, index, &set, &lifetimes, &why)) {
        h.Finding("the package's program-set description is damaged: " + why);
        set = PppSetInfo{};
        set.item = index;
        lifetimes.clear();
      }
    }
  }
  if (set.steps.empty()) {
    const int n = w.programs > 0 ? w.programs : 1;
    set.steps.assign(static_cast<size_t>(n), {});
    lifetimes.assign(static_cast<size_t>(n), 0);
  }
  const int programs = static_cast<int>(set.steps.size());
  // Each record's name is the set's name and a part, made only when a trace
  // asks for it (a package may hold 0xffff sets).
  const char* const set_part = package == 0 ? "set:" : "item:8.";
  const int32_t set_number = package == 0 ? static_cast<int32_t>(sets_.size()) : index;
  auto part = [&](const char* what, int32_t number = -1) { return LaterName(set_part, set_number, what, number); };
  const uint32_t rec_size = program_set::kHeadSize + 0x20 + 16u * programs;
  void* rec = h.Record(rec_size, part(nullptr));
  const GuestBytes head = h.guest().HostBytes(rec, rec_size);
  head.Put32(offsetof(ProgramSetHead, host0), 0x54455350);  // "PSET"
  head.Put32(offsetof(ProgramSetHead, host0) + 4, static_cast<uint32_t>(set.item));
  head.Put16(offsetof(ProgramSetHead, programCount), static_cast<uint16_t>(programs));
  head.Put32(offsetof(ProgramSetHead, host2), static_cast<uint32_t>(set.names.size()));
  void* list_record = h.Record(4u * programs, part("/list"));
  const GuestBytes list = h.guest().HostBytes(list_record, 4u * programs);
  set.programs.reserve(static_cast<size_t>(programs));
  set.lifetimes.reserve(static_cast<size_t>(programs));
  for (int p = 0; p < programs; ++p) {
    auto commands = w.program_commands.find({set.item, p});
    const uint32_t size = commands == w.program_commands.end() ? 0x40 : 0x40 + CommandTableSize(commands->second);
    uint8_t* prog = static_cast<uint8_t*>(h.Record(size, part("/program:", p)));
    const GuestBytes bytes = h.guest().HostBytes(prog, size);
    bytes.Put32(0, 0x47525050);  // "PPRG"
    bytes.Put32(4, static_cast<uint32_t>(p));
    bytes.Put32(8, static_cast<uint32_t>(set.steps[p].size()));
    if (commands != w.program_commands.end()) {
      WriteCommands(bytes, commands->second);
    } else if (w.handle_sprite_frames > 0) {
      SpriteOfProgram(bytes, w.handle_sprite_frames);
    }
    list.Put32(4 * static_cast<size_t>(p), w.null_programs.count({set.item, p}) ? 0 : Addr(prog));
    set.programs.push_back(prog);
    set.lifetimes.push_back(LifetimeFor(w, set.item, p, lifetimes[p]));
    program_by_address_.At(reinterpret_cast<uintptr_t>(prog)) = {sets_.size(), p};
    head.WritableFloats<4>(kProgramSetScaleOffset + 16 * static_cast<size_t>(p)).Store({1.0f, 1.0f, 1.0f, 1.0f});
  }
  // Manager handles: a model record (large enough for the part entries read
  // from byte 832 and for the centre block at 0x8e0, whose word at 0x1c names
  // the block's record with its blend value at 0x16), the program list itself
  // (so that word 0x18 also reads as the address of the program array), a
  // parameter record.
  head.Put32(offsetof(ProgramSetHead, programListHandle), list.address());
  uint8_t* model = static_cast<uint8_t*>(h.Record(kModelRecordSize, part("/model")));
  void* block_record = h.Record(0x20, part("/centre-block"));
  h.guest().HostBytes(block_record, 0x20).Put16(0x16, kCentreBlockBlend);
  h.guest().HostBytes(model, kModelRecordSize).Put32(kCentreBlockOffset + 0x1c, Addr(block_record));
  head.Put32(offsetof(ProgramSetHead, managerHandles), Addr(model));
  head.Put32(offsetof(ProgramSetHead, managerHandles) + 4, list.address());
  head.Put32(offsetof(ProgramSetHead, managerHandles) + 8, Addr(h.Record(0x40, part("/params"))));
  set.record = rec;
  set_by_record_.At(reinterpret_cast<uintptr_t>(rec)) = sets_.size();
  sets_.push_back(std::move(set));
  return rec;
}

void Particles::Bind(const args::ProgramSetBind& a) {
  HostCore& h = host();
  LockIsOne("ProgramSetBind");
  const uint32_t record = a.programSet;
  const size_t* it = set_by_record_.Find(record);
  if (record == 0) {
    h.Finding("ProgramSetBind of a null program set");
    return;
  }
  if (it == nullptr) {
    h.Finding("ProgramSetBind of " + h.Describe(record) + ", which is no program set of the host");
    return;
  }
  PppSetInfo& set = sets_[*it];
  ++set.binds;
  set.bind_flag = a.flag;
  set.table = a.table.address();
  const std::string who = "ProgramSetBind of " + h.Describe(record) + ": ";
  if (!a.table) {
    h.Finding(who + "null table");
    return;
  }
  std::vector<std::string> faults;
  const std::set<std::string> carried = CheckTable(h, a.table.address(), &faults);
  for (const std::string& f : faults) h.Finding(who + f);
  for (const std::string& name : set.names)
    if (!carried.count(name)) h.Finding(who + "the set uses " + name + ", which the table does not carry");
}

const PppSetInfo* Particles::FindSet(uint32_t record) const {
  const size_t* it = set_by_record_.Find(record);
  return it == nullptr ? nullptr : &sets_[*it];
}

const PppSetInfo* Particles::SetOfProgram(uint32_t program, int* index) const {
  const ProgramPlace* it = program_by_address_.Find(program);
  if (it == nullptr) return nullptr;
  if (index != nullptr) *index = it->index;
  return &sets_[it->set];
}

}  // namespace host
