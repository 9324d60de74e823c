// The host object of the data-only effect. TemplateObjectCreate builds it at
// the start of the effect's work area; in its phases it runs a scripted
// template program (World::template_elements) by calling the object routines
// of overlay words 16 to 25 with element records: each element is bound and
// attached in its start frame and then stepped once per frame in its phase
// until its program ends (or the host kills it). Once every element is done
// the object runs its closing operations (World::template_finale) and the
// effect is over; the driver then calls the end routine.
#include "host/models_template.h"
#include "host/bytes.h"

#include <cstring>
#include <memory>

#include "frame/template_object.h"
#include "frame/program_set.h"
#include "host/models_ppp.h"

namespace host {
namespace {


// Overlay words of the 32-word table.
enum Word {
  // The names after this one count up from 16, so kClearProgramSlots is 22 and kPartRoutine is 25.
  // Inserting or reordering a name would point the later ones at other routines of the table.
  kBindProgram = 16,
  kAttachInstance,
  kStepInstance,
  kSaveReleaseAll,
  kReleaseAll,
  kReleaseIfDone,
  kClearProgramSlots,
  kRestoreSaved,
  kManagerInit,
  kPartRoutine,
  // Written out because it does not follow on from 25. TemplateFrameEnd calls it once the frame's
  // phases are over, not RunPhase.
  kPass3 = 29,
};

// Told to the plug-in as the record's bufferSize and also used by TemplateObjectCreate to check
// that the work area is large enough, so the two cannot drift apart.
constexpr int32_t kManagerBufferSize = 0x40000;

// One scripted element and its progress. The state moves from Pending to Running to Done and never
// back; an element that is refused a record goes straight from Pending to Done.
struct Element {
  World::TemplateElementPlan plan;
  TemplateElement* rec = nullptr;
  enum State { Pending, Running, Done } state = Pending;
  // Frame of the attach calls. RunPhase steps an element in later frames only, so one attached in
  // frame 3 is first stepped in frame 4.
  int attach_frame = -1;
};

// State shared by the models and the query functions. The model lambdas own it through their
// shared_ptr; object and package point into memory that belongs to others and stay null until
// TemplateObjectCreate accepts its arguments.
struct TemplateState {
  TestHost* host = nullptr;
  bool created = false;
  TemplateObject* object = nullptr;
  uint8_t* package = nullptr;
  std::vector<Element> elements;
  bool over = false;
  bool attached = false;
  // The packet number the plug-in keeps (HostPacketId), as the host follows it.
  int32_t expected_packet = 0;
  // Limits the table comparison in TemplateFrameEnd to the first frame end that has a table, so a
  // wrong table is reported once and not in every frame.
  bool table_checked = false;
  void* particle_base = nullptr;
  TemplateStats stats;
};

// Weak, so this global does not keep the state alive after the models that hold it are gone. The
// latest InstallTemplateModels call replaces both globals.
std::weak_ptr<TemplateState> g_state;
TestHost* g_state_host = nullptr;

// Gives null for a host other than the last one installed, and when the state has expired. The
// pointer does not own the state, so callers use it at once and don't keep it.
TemplateState* StateOf(TestHost& h) {
  if (g_state_host != &h) return nullptr;
  return g_state.lock().get();
}


// Reads the table through the object on each call. The overlay table must not be null here:
// RunPhase and TemplateFrameEnd check that before they call any word.
uint32_t TableWord(const TemplateState& st, int word) {
  return reinterpret_cast<const uint32_t*>(st.object->overlayTable)[word];
}

// Calls an object routine of the plug-in's table, recorded like the driver's
// overlay calls.
template <class R, class... A>
R CallWord(TemplateState& st, int word, A... args) {
  st.host->RecordOverlay(word);
  using Fn = R (*)(A...);
  // The 32-bit word is widened to a pointer, so the routine must lie in the low 4 GB. The
  // signature comes from the call site alone, which is why callers cast their arguments to the
  // exact types the routine takes.
  return reinterpret_cast<Fn>(static_cast<uintptr_t>(TableWord(st, word)))(args...);
}

uint16_t Kind8Count(const uint8_t* package) { return Get16(package + kPackageKind8CountOffset); }
void* Kind8Item(const uint8_t* package, int index) {
  // Two steps: the word at +0x20 is the offset of the kind 8 table within the package, and the
  // table's entries are full addresses, not offsets. With the table at 0x70, item 1 is read from
  // 0x74. The index is not checked here; callers compare it with Kind8Count.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(Get32(package + Get32(package + 4 * 8) + 4 * index)));
}

// Without a scripted program: per program set, three elements on its first
// three programs, attached in frames 1, 3 and 7 and run in phases 0, 1 and 2.
std::vector<World::TemplateElementPlan> DefaultPlan(const uint8_t* package) {
  std::vector<World::TemplateElementPlan> plan;
  const int sets = Kind8Count(package);
  // At most eight sets are used, which gives at most 24 elements. A package without sets gives an
  // empty plan, and then the closing operations run in the first phase 0 that has a table.
  for (int s = 0; s < sets && s < 8; ++s) {
    const auto* set = static_cast<const ProgramSetHead*>(Kind8Item(package, s));
    // A null set or one without programs counts as having one program, so the remainder below
    // never divides by zero. With two programs the three elements take programs 0, 1 and 0.
    const int programs = set != nullptr && set->programCount > 0 ? set->programCount : 1;
    for (int e = 0; e < 3; ++e) {
      World::TemplateElementPlan p;
      p.set = s;
      p.program = e % programs;
      p.start_frame = 1 + e * e + e;
      p.phase = e;
      plan.push_back(p);
    }
  }
  return plan;
}

// Fills the element's record, has the plug-in initialise, bind and attach it, and judges the
// outcome by rec->record, since the return values are not used. It leaves the element Running or,
// if refused, Done.
void ActivateElement(TemplateState& st, Element& e, int number) {
  TestHost& h = *st.host;
  TemplateElement* rec = e.rec;
  // A plan without a key gets one from the element's number: element 2 gets 0x10003, stored as
  // keyLow 3 and keyHigh 1. Distinct keys keep default elements from replacing one another. The
  // record holds 24 bits of the key, while the part routine below receives all 32.
  const uint32_t key = e.plan.key != 0 ? e.plan.key : 0x10000u + static_cast<uint32_t>(number) + 1;
  rec->keyLow = static_cast<uint16_t>(key);
  rec->keyHigh = static_cast<uint8_t>(key >> 16);
  const uint32_t buffer = Addr(st.object) + kTemplateBufferOffset;
  // A mismatch is reported, but the record still gets the computed address, so the run goes on
  // with a buffer inside the work area.
  if (st.object->buffer != buffer)
    h.Finding("template object word 0x0c holds " + std::to_string(st.object->buffer) +
              ", not the object's address + 0x21200");
  rec->buffer = reinterpret_cast<void*>(static_cast<uintptr_t>(buffer));
  rec->bufferSize = kManagerBufferSize;
  rec->state = 0;
  // Must be cleared before the calls below: a null record after the attach is read as a refusal.
  rec->record = nullptr;
  void* set = nullptr;
  // A set number outside the package, such as -1, selects a program set made by the host instead
  // of one of the package's.
  if (e.plan.set >= 0 && e.plan.set < Kind8Count(st.package)) {
    set = Kind8Item(st.package, e.plan.set);
  } else {
    set = PppMakeProgramSet(h, nullptr, -1);
  }
  rec->programSet = set;
  rec->program = static_cast<uint8_t>(e.plan.program);

  CallWord<void>(st, kManagerInit, static_cast<void*>(rec));
  CallWord<int>(st, kBindProgram, static_cast<void*>(rec));
  CallWord<int>(st, kAttachInstance, static_cast<void*>(rec));
  e.attach_frame = h.frame();
  if (rec->record == nullptr) {
    // The plug-in had no slot for it.
    e.state = Element::Done;
    ++st.stats.elements_refused;
    ++st.stats.elements_done;
    return;
  }
  e.state = Element::Running;
  const PppInstanceInfo* in = PppLiveInstance(h, rec->record);
  const PppSetInfo* info = PppFindSet(h, set);
  // Stays null when the set is unknown to the host or the program number is out of range. The live
  // instance's program is compared with it below.
  const void* want = info != nullptr && e.plan.program >= 0 && e.plan.program < static_cast<int>(info->programs.size())
                         ? info->programs[e.plan.program]
                         : nullptr;
  if (in == nullptr || in->program != want)
    h.Finding("element " + std::to_string(number) + " was attached without its program running in its record");
  // An element holding the same key before loses its instance to this one.
  for (Element& other : st.elements) {
    // Two running elements pointing at the same record means that the new one took it over. The
    // old one is marked Done without a release call, because the record now belongs to the new
    // element.
    if (&other == &e || other.state != Element::Running || other.rec->record != rec->record) continue;
    other.state = Element::Done;
    ++st.stats.elements_replaced;
    ++st.stats.elements_done;
  }
  // Comes after the refusal check, so the part routine is called only for an element that has a
  // record. A negative part_index skips it.
  if (e.plan.part_index >= 0)
    CallWord<uint32_t>(st, kPartRoutine, static_cast<void*>(rec), Addr(st.particle_base), key,
                       static_cast<int32_t>(e.plan.part_index));
}

// Runs one frame of an attached element: it is either released because its kill frame has come, or
// stepped until the step returns nonzero.
void RunElement(TemplateState& st, Element& e, int number) {
  TestHost& h = *st.host;
  TemplateElement* rec = e.rec;
  // Kept from before the calls, since the plug-in may clear rec->record. The checks below need the
  // old address to ask whether its instance is still live.
  const void* record = rec->record;
  // The kill replaces the step of that frame: with kill_frame 5, frame 4 is the last one that can
  // step the element. One attached in frame 7 with kill_frame 5 is released in frame 8 without
  // ever being stepped.
  if (e.plan.kill_frame >= 0 && h.frame() >= e.plan.kill_frame) {
    // Marks the record as done so that the release routine acts on it. Afterwards the record
    // pointer must be null and the state back at 0.
    rec->state = kTemplateElementDone;
    CallWord<void>(st, kReleaseIfDone, static_cast<void*>(rec));
    if (rec->record != nullptr || rec->state != 0)
      h.Finding("element " + std::to_string(number) + " still holds its record after its release");
    if (record != nullptr && PppLiveInstance(h, record) != nullptr)
      h.Finding("element " + std::to_string(number) + " was released without releasing its instance");
    e.state = Element::Done;
    ++st.stats.elements_killed;
    ++st.stats.elements_done;
    return;
  }
  const int r = CallWord<int>(st, kStepInstance, static_cast<void*>(rec));
  // Zero means that the program goes on. Any other value ends the element, and by then its
  // instance must be gone.
  if (r == 0) return;
  if (record != nullptr && PppLiveInstance(h, record) != nullptr)
    h.Finding("element " + std::to_string(number) + "'s step reported the end without releasing its instance");
  e.state = Element::Done;
  ++st.stats.elements_done;
}

// Runs the scripted closing operations in their listed order and then declares the effect over.
// With an empty list the effect simply ends here.
void RunFinale(TemplateState& st) {
  for (World::TemplateOp op : st.host->world().template_finale) {
    ++st.stats.finale_ops;
    switch (op) {
      case World::TemplateOp::SaveReleaseAll:
        CallWord<void>(st, kSaveReleaseAll);
        break;
      case World::TemplateOp::ReleaseAll:
        CallWord<void>(st, kReleaseAll);
        break;
      case World::TemplateOp::RestoreSaved:
        CallWord<void>(st, kRestoreSaved);
        break;
      case World::TemplateOp::ClearProgramSlots: {
        // The routine's result must equal the number of program sets in the package, so a package
        // with three sets expects 3. The value is also kept in the stats.
        const int r = CallWord<int>(st, kClearProgramSlots, static_cast<void*>(st.package));
        st.stats.clear_result = r;
        if (r != Kind8Count(st.package))
          st.host->Finding("TemplateClearProgramSlots returned " + std::to_string(r) + " for a package of " +
                           std::to_string(Kind8Count(st.package)) + " program sets");
        break;
      }
    }
  }
  st.over = true;
  st.stats.over_frame = st.host->frame();
}

// Sets the packet number scripted for exactly this frame and phase. If several entries match, the
// last one wins. The value stays in the object until another entry changes it, and 0 hands the
// choice back to the plug-in.
void ApplyPackets(TemplateState& st, int phase) {
  for (const World::TemplatePacketChange& c : st.host->world().template_packets)
    if (c.frame == st.host->frame() && c.phase == phase) st.object->hostPacket = c.value;
}

// One phase of the object: check the packet, apply scripted packet changes, then either close the
// effect or attach and step this phase's elements in plan order.
void RunPhase(TemplateState& st, int phase) {
  TestHost& h = *st.host;
  // The plug-in keeps the phase's packet number once the host sets none.
  TemplateObject* o = st.object;
  // A nonzero host packet takes precedence. With hostPacket 0 and an expected packet of 3 the
  // phase must run with 3; with hostPacket 5 it must run with 5. Phase 2 is not compared while the
  // host sets a packet.
  const int32_t want = o->hostPacket != 0 ? o->hostPacket : st.expected_packet;
  if ((phase < 2 || o->hostPacket == 0) && o->packet != want)
    h.Finding("phase " + std::to_string(phase) + " of frame " + std::to_string(h.frame()) + " runs with packet " +
              std::to_string(o->packet) + " instead of " + std::to_string(want));
  // Applied after the check above, so a change made in this phase is not held against the packet
  // the plug-in has already set for it.
  ApplyPackets(st, phase);
  if (st.over) return;
  if (o->overlayTable == nullptr) {
    h.Finding("the template object runs a phase before the plug-in handed it its overlay table");
    return;
  }
  bool all_done = true;
  for (const Element& e : st.elements) all_done = all_done && e.state == Element::Done;
  // Judged before the loop and acted on in phase 0 only. If the last element ends in phase 1 of
  // frame 10, the closing operations wait for the next phase 0, in a later frame.
  if (all_done) {
    if (phase == 0) RunFinale(st);
    return;
  }
  for (size_t i = 0; i < st.elements.size(); ++i) {
    Element& e = st.elements[i];
    if (e.plan.phase != phase) continue;
    // A start frame that has already passed still attaches the element, so one whose frame was
    // missed starts late instead of being lost.
    if (e.state == Element::Pending && h.frame() >= e.plan.start_frame)
      ActivateElement(st, e, static_cast<int>(i));
    else if (e.state == Element::Running && h.frame() > e.attach_frame)
      RunElement(st, e, static_cast<int>(i));
  }
}

}  // namespace

// A call that TemplateObjectCreate refuses, for an unusable work area or a null package, leaves
// this false.
bool TemplateObjectCreated(TestHost& h) {
  TemplateState* st = StateOf(h);
  return st != nullptr && st->created;
}

bool TemplateEffectOver(TestHost& h) {
  TemplateState* st = StateOf(h);
  return st != nullptr && st->over;
}

void TemplateFrameEnd(TestHost& h, const void* table) {
  TemplateState* st = StateOf(h);
  if (st == nullptr || !st->created) return;
  // The work area may have been freed by now. This check has to come before the overlay table is
  // read, because the object lies inside that area.
  const TestHost::Allocation* area = h.FindAllocation(Addr(st->object));
  if (area == nullptr || area->freed || st->object->overlayTable == nullptr) return;
  if (!st->table_checked) {
    st->table_checked = true;
    // A different table is reported, but the call below still goes through the table the object
    // holds.
    if (st->object->overlayTable != table)
      h.Finding("the template object was handed a table the plug-in does not export");
  }
  CallWord<void>(*st, kPass3);
}

std::vector<std::string> TemplateEndCheck(TestHost& h) {
  std::vector<std::string> out;
  TemplateState* st = StateOf(h);
  if (st == nullptr) return out;
  if (st->attached) out.push_back("TemplateObjectAttach was never followed by TemplateObjectDetach");
  return out;
}

// A host without template state gets the shared default stats, so the reference is valid in that
// case too. Otherwise it points into the live state and changes as the effect runs.
const TemplateStats& TemplateObjectStats(TestHost& h) {
  static const TemplateStats none;
  TemplateState* st = StateOf(h);
  return st != nullptr ? st->stats : none;
}

std::vector<void*> TemplateElements(TestHost& h) {
  std::vector<void*> out;
  if (TemplateState* st = StateOf(h))
    for (const Element& e : st->elements) out.push_back(e.rec);
  return out;
}

const void* TemplateObjectPackage(TestHost& h) {
  TemplateState* st = StateOf(h);
  return st != nullptr ? st->package : nullptr;
}

void InstallTemplateModels(TestHost& h) {
  auto st = std::make_shared<TemplateState>();
  st->host = &h;
  g_state = st;
  g_state_host = &h;
  TestHost* host = &h;
  const World& w = h.world();
  HostData& d = h.data();
  // Starts from the host's own packet number; after each accepted phase in which the host sets no
  // packet, the object's packet takes its place.
  st->expected_packet = d.packet_id;

  // Host data that selects the effect's branches.
  d.template_flag_record[kTemplateFlagRecordMode] = w.template_flag_mode;
  Put16(d.template_mode_record + kTemplateModeRecordMode, w.template_mode);
  // Places the sine table so that bit 4 of its address equals sine_table_bit; a negative value
  // leaves the table where it is. Moving 16 bytes on flips that bit: a block ending in 0x10 is
  // used as it is for 1, and from the address ending in 0x20 for 0. The 32 spare bytes leave room
  // for the shift.
  if (w.sine_table_bit >= 0) {
    uint8_t* block = static_cast<uint8_t*>(HostRecord(h, sizeof d.sine + 32, "SineTable"));
    const bool set = (reinterpret_cast<uintptr_t>(block) & 0x10) != 0;
    float* sine = reinterpret_cast<float*>(block + (set == (w.sine_table_bit != 0) ? 0 : 16));
    std::memcpy(sine, d.sine, sizeof d.sine);
    h.Table()->words[hostdef::SineTable / 4] = Addr(sine);
  }
  if (w.template_alt_package) {
    // A package of the host's own: one program item and one program set.
    uint8_t* pkg = static_cast<uint8_t*>(HostRecord(h, 0x80, "host:package"));
    // The item tables start after the header. Kind 1 gets 0x60, kinds 2 to 8 get 0x70 and kind 9
    // gets 0x80, since an empty kind takes no space. The counts that are 1 land at 0x42 and 0x50.
    uint32_t at = 0x60;
    for (int k = 1; k <= 9; ++k) {
      Put32(pkg + 4 * k, at);
      const uint16_t count = (k == 1 || k == 8) ? 1 : 0;
      Put16(pkg + 0x40 + 2 * k, count);
      at += count ? 16 : 0;
    }
    Put32(pkg + 4 * 15, at);
    d.host_block[5] = Addr(pkg);
    Put32(d.template_mode_record + kTemplateModeRecordPackage, Addr(pkg));
  }

  // Wrong numbers, handle or program item are reported and creation goes on; an unusable work area
  // or a null package returns null and leaves the state untouched. A second call returns the
  // existing object.
  h.SetModel("TemplateObjectCreate", [host, st](Call& c) {
    TestHost& h = *host;
    if (st->created) {
      h.Finding("TemplateObjectCreate called a second time");
      return Result::Ptr(st->object);
    }
    uint8_t* package = c.P<uint8_t>(2);
    uint8_t* area = c.P<uint8_t>(3);
    if (c.I(0) != 1 || c.I(4) != 0x200 || c.I(5) != 0)
      h.Finding("TemplateObjectCreate with arguments " + std::to_string(c.I(0)) + ", " + std::to_string(c.I(4)) + ", " +
                std::to_string(c.I(5)) + " instead of 1, 0x200, 0");
    if (c.I(6) != h.world().effect_handle) h.Finding("TemplateObjectCreate with a handle the host never gave");
    TestHost::Allocation* a = h.FindAllocation(c.W(3));
    if (a == nullptr || a->kind != "work" || a->freed ||
        a->size < kTemplateBufferOffset + kManagerBufferSize) {
      h.Finding("TemplateObjectCreate in " + h.Describe(c.W(3)) + ", which is no work area large enough for it");
      return Result::Ptr(nullptr);
    }
    if (package == nullptr) {
      h.Finding("TemplateObjectCreate without a package");
      return Result::Ptr(nullptr);
    }
    // The word at +4 leads to the kind 1 table, and its first entry is the program item that
    // argument 1 must name. The count at 0x42 must not be zero.
    const uint32_t item_slot = Get32(package + Get32(package + 4));
    if (Get16(package + 0x42) == 0 || c.W(1) != item_slot)
      h.Finding("TemplateObjectCreate with " + h.Describe(c.W(1)) + ", which is not the package's program item");
    st->created = true;
    st->object = reinterpret_cast<TemplateObject*>(area);
    st->package = package;
    Put32(area, 0x4a424f54);  // "TOBJ"
    Put32(area + 4, c.W(1));
    Put32(area + 8, c.W(2));
    h.data().template_flag_record[kTemplateFlagRecordEndFlag] = 1;
    st->particle_base = HostRecord(h, 0x200, "template:particles");
    // A copy, so the scripted program in the world stays as written when the default plan takes
    // over.
    std::vector<World::TemplateElementPlan> plan = h.world().template_elements;
    if (plan.empty()) plan = DefaultPlan(package);
    for (size_t i = 0; i < plan.size(); ++i) {
      Element e;
      e.plan = plan[i];
      e.rec = static_cast<TemplateElement*>(
          HostRecord(h, sizeof(TemplateElement), "template:element:" + std::to_string(i)));
      st->elements.push_back(e);
    }
    st->stats.elements = static_cast<int>(plan.size());
    return Result::Ptr(area);
  });

  // Returns false only when there is no live object to work on. A wrong first argument is
  // reported, but the call still counts.
  auto check_object = [host, st](const Call& c) {
    const TestHost::Allocation* area = st->created ? host->FindAllocation(Addr(st->object)) : nullptr;
    if (area == nullptr || area->freed) {
      host->Finding(std::string(c.routine().name) + " without a template object");
      return false;
    }
    if (c.I(0) != 1) host->Finding(std::string(c.routine().name) + " with first argument " + std::to_string(c.I(0)));
    return true;
  };
  auto lock_is_one = [host](const Call& c) {
    if (host->data().lock_flag != 1)
      host->Finding(std::string(c.routine().name) + " called with the lock int at " +
                    std::to_string(host->data().lock_flag));
  };

  h.SetModel("TemplateObjectRunPhase", [host, st, check_object, lock_is_one](Call& c) {
    lock_is_one(c);
    if (!check_object(c)) return Result::None();
    const int phase = c.I(1);
    // Also protects the phases array, which has three counters, from an index out of range.
    if (phase < 0 || phase > 2) {
      host->Finding("TemplateObjectRunPhase of phase " + std::to_string(phase));
      return Result::None();
    }
    ++st->stats.phases[phase];
    RunPhase(*st, phase);
    // What the plug-in will keep after the phase: the phase's packet, unless
    // the host has one of its own.
    if (st->object->hostPacket == 0) st->expected_packet = st->object->packet;
    return Result::None();
  });
  h.SetModel("TemplateObjectDraw", [st, check_object, lock_is_one](Call& c) {
    lock_is_one(c);
    if (check_object(c)) ++st->stats.draws;
    return Result::None();
  });
  // Does not ask for a template object, unlike the draw and packet error models, so it may be
  // called before creation.
  h.SetModel("TemplateObjectPrepare", [host, st](Call& c) {
    ++st->stats.prepares;
    const uint16_t mode = Get16(host->data().template_mode_record + kTemplateModeRecordMode);
    if (mode != 0x10) host->Finding("TemplateObjectPrepare with the mode record at " + std::to_string(mode));
    if (c.I(0) != 1) host->Finding("TemplateObjectPrepare with first argument " + std::to_string(c.I(0)));
    return Result::None();
  });
  h.SetModel("TemplateObjectPacketError", [st, check_object](Call& c) {
    if (check_object(c)) ++st->stats.packet_errors;
    return Result::None();
  });
  h.SetModel("TemplateObjectAttach", [host, st](Call& c) {
    ++st->stats.attaches;
    if (!st->created) host->Finding("TemplateObjectAttach without a template object");
    if (c.I(0) != host->world().effect_handle) host->Finding("TemplateObjectAttach with a handle the host never gave");
    if (st->attached) host->Finding("TemplateObjectAttach a second time");
    // A flag, not a count: after two attaches a single detach clears it, and the second attach has
    // already been reported.
    st->attached = true;
    return Result::Int(0);
  });
  h.SetModel("TemplateObjectDetach", [host, st](Call&) {
    ++st->stats.detaches;
    if (!st->attached) host->Finding("TemplateObjectDetach without TemplateObjectAttach");
    st->attached = false;
    return Result::Int(0);
  });
}

}  // namespace host
