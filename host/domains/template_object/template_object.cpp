/*
 * Plays the host's side of a template object: it creates the object in the plug-in's work area,
 * runs and counts its phases, and records a finding where a call breaks the expected protocol.
 * Install sets the host data from the world and registers the handlers. Create then checks its
 * arguments, fills in the object and makes the element records that the phases work on. Most later
 * steps depend on created_ and object_, and they look the work area up again because it may have
 * been freed since. After a frame, the plug-in's own pass is called through the overlay table
 * stored in the object.
 */
#include "host/domains/template_object/template_object.h"

#include <cstddef>
#include <cstring>
#include <optional>

#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "host/domains/particles/particles.h"

namespace host {
namespace {
using R = Routine;
}  // namespace

// Without a scripted program: per program set, three elements on its first
// three programs, attached in frames 1, 3 and 7 and run in phases 0, 1 and 2.
std::vector<TemplateWorld::ElementPlan> TemplateHost::DefaultPlan(const GuestBytes& header) {
  std::vector<TemplateWorld::ElementPlan> plan;
  const int sets = Kind8Count(header);
  for (int s = 0; s < sets && s < 8; ++s) {
    const uint32_t set = Kind8Item(header, s);
    // An empty slot or an unreadable set leaves the count at 0, which is then raised to 1, so the
    // elements still get program 0 and the modulo below never divides by zero.
    const std::optional<GuestBytes> head =
        set == 0 ? std::nullopt : host().guest().Bytes(set, sizeof(ProgramSetHead), [&] {
          return "program set " + std::to_string(s) + " of the template package at " + AddressText(set);
        });
    const uint16_t count = head ? head->U16(offsetof(ProgramSetHead, programCount)) : 0;
    const int programs = count > 0 ? count : 1;
    for (int e = 0; e < 3; ++e) {
      TemplateWorld::ElementPlan p;
      p.set = s;
      // Wraps when the set has fewer than three programs: with two, the elements use programs 0, 1
      // and 0.
      p.program = e % programs;
      p.start_frame = 1 + e * e + e;
      p.phase = e;
      plan.push_back(p);
    }
  }
  return plan;
}

std::optional<GuestBytes> TemplateHost::PackageHeader() {
  return host().guest().Bytes(package_, kPackageHeaderSize,
                              [&] { return "the header of the template package at " + AddressText(package_); });
}

// Header word 8 holds the offset of the kind-8 slots from the header itself, and a slot is 4
// bytes, so index 2 lies 8 bytes into them. A slot that cannot be read gives 0, the same as an
// empty one.
uint32_t TemplateHost::Kind8Item(const GuestBytes& header, int index) {
  const uintptr_t slot = uintptr_t{header.address()} + header.U32(4 * 8) + 4u * static_cast<uint32_t>(index);
  const std::optional<uint32_t> item = host().guest().Word(slot, [&] {
    return "kind-8 slot " + std::to_string(index) + " of the template package at " + AddressText(header.address());
  });
  return item.value_or(0);
}

uintptr_t TemplateHost::TableRoutine(int word) {
  const uintptr_t table = Object().U32(offsetof(TemplateObject, overlayTable));
  return host().guest().TableRoutine(
      table, static_cast<size_t>(word), false,
      [&] { return "the template object's overlay table at " + AddressText(table); },
      [&] { return "word " + std::to_string(word) + " of the template object's overlay table"; });
}

void TemplateHost::Install() {
  InstallData();
  InstallPhases();
  InstallAttach();
}

// Host data that selects the effect's branches.
void TemplateHost::InstallData() {
  HostCore& h = host();
  const TemplateWorld& w = h.world().template_object;
  HostData& d = h.data();
  d.packet_id = w.packet_id;
  std::memcpy(d.host_block, w.host_block, sizeof d.host_block);
  expected_packet_ = d.packet_id;
  d.template_flag_record[kTemplateFlagRecordMode] = w.flag_mode;
  const GuestBytes mode_record = h.guest().HostBytes(d.template_mode_record);
  mode_record.Put16(kTemplateModeRecordMode, static_cast<uint16_t>(w.mode));
  // Places the sine table so that bit 0x10 of its address is as the world asks; a negative setting
  // leaves the table where it is. Moving by 16 bytes flips that bit: a block at an address ending
  // in 0x20 is used as it is for a clear bit, and from offset 16, ending in 0x30, for a set one.
  // The spare bytes in the block make room for the shift.
  if (w.sine_table_bit >= 0) {
    const uint32_t size = sizeof d.sine + 32;
    const GuestBytes block = h.guest().HostBytes(h.Record(size, "SineTable"), size);
    const bool set = (block.address() & 0x10) != 0;
    const uint32_t at = set == (w.sine_table_bit != 0) ? 0 : 16;
    block.CopyIn(at, d.sine, sizeof d.sine);
    h.SetWord(hostdef::SineTable, block.address() + at);
  }
  if (w.alt_package) {
    // A package of the host's own: one program item and one program set.
    const GuestBytes pkg = h.guest().HostBytes(h.Record(0x80, "host:package"), 0x80);
    uint32_t at = 0x60;
    // Offsets go in words 1 to 9 and counts in the halfwords from 0x42, the layout Create and
    // Kind8Item read. Kind 1 starts at 0x60, kinds 2 to 8 share 0x70 because 2 to 7 are empty, and
    // kind 9 starts at 0x80, which is also the end of the record.
    for (size_t k = 1; k <= 9; ++k) {
      pkg.Put32(4 * k, at);
      const uint16_t count = (k == 1 || k == 8) ? 1 : 0;
      pkg.Put16(0x40 + 2 * k, count);
      at += count ? 16 : 0;
    }
    pkg.Put32(4 * 15, at);
    // Must follow the copy of the scripted host block above, which would otherwise overwrite this
    // word.
    d.host_block[5] = pkg.address();
    mode_record.Put32(kTemplateModeRecordPackage, pkg.address());
  }
}

Result TemplateHost::Create(const args::TemplateObjectCreate& a) {
  HostCore& h = host();
  // A repeated call gets the existing object back, with its elements and counters untouched.
  if (created_) {
    h.Finding("TemplateObjectCreate called a second time");
    return Result::Address(object_);
  }
  const uint32_t area = a.workArea;
  // Wrong constants or a wrong handle are recorded but do not stop the creation; an unusable work
  // area or a missing package does. Those return address 0 with created_ still false, so a later
  // call can succeed.
  if (a.one != 1 || a.size != 0x200 || a.zero != 0)
    h.Finding("TemplateObjectCreate with arguments " + std::to_string(a.one) + ", " + std::to_string(a.size) + ", " +
              std::to_string(a.zero) + " instead of 1, 0x200, 0");
  if (a.handle != h.world().effect.handle) h.Finding("TemplateObjectCreate with a handle the host never gave");
  const Allocation* work = h.FindAllocation(area);
  if (work == nullptr || work->kind != "work" || work->freed ||
      work->size < kTemplateBufferOffset + kManagerBufferSize) {
    h.Finding("TemplateObjectCreate in " + h.Describe(area) + ", which is no work area large enough for it");
    return Result::Address(0);
  }
  const GuestBytes& header = a.package;
  if (!header) {
    h.Finding("TemplateObjectCreate without a package");
    return Result::Address(0);
  }
  // Header word 1 is the offset of the kind-1 slots, so this is the first of them. The program
  // item handed in must equal its content, and the kind-1 count at 0x42 must not be zero.
  const uintptr_t slot = uintptr_t{header.address()} + header.U32(4);
  const uint32_t item_slot =
      h.guest()
          .Word(slot,
                [&] {
                  return "TemplateObjectCreate: the kind-1 slot of the package at " + AddressText(header.address());
                })
          .value_or(0);
  if (header.U16(0x42) == 0 || a.programItem != item_slot)
    h.Finding("TemplateObjectCreate with " + h.Describe(a.programItem) + ", which is not the package's program item");
  created_ = true;
  object_ = area;
  package_ = header.address();
  const GuestBytes object = Object();
  object.Put32(0, 0x4a424f54);  // "TOBJ"
  object.Put32(4, a.programItem);
  object.Put32(8, package_);
  h.data().template_flag_record[kTemplateFlagRecordEndFlag] = 1;
  particle_base_ = h.Record(0x200, "template:particles");
  std::vector<TemplateWorld::ElementPlan> plan = h.world().template_object.elements;
  // Elements scripted in the world replace the default plan completely; the two are not mixed.
  if (plan.empty()) plan = DefaultPlan(header);
  for (size_t i = 0; i < plan.size(); ++i) {
    Element e;
    e.plan = plan[i];
    e.rec = static_cast<TemplateElement*>(h.Record(sizeof(TemplateElement), "template:element:" + std::to_string(i)));
    elements_.push_back(e);
  }
  stats_.elements = static_cast<int>(plan.size());
  return Result::Address(area);
}

// Returns false only when there is no live object to work on. A wrong first argument is a finding,
// yet the call still goes ahead.
bool TemplateHost::CheckObject(std::string_view routine, int32_t one) {
  const Allocation* area = created_ ? host().FindAllocation(object_) : nullptr;
  if (area == nullptr || area->freed) {
    host().Finding(std::string(routine) + " without a template object");
    return false;
  }
  if (one != 1) host().Finding(std::string(routine) + " with first argument " + std::to_string(one));
  return true;
}

void TemplateHost::LockIsOne(std::string_view routine) {
  const int32_t lock = host().data().lock_flag;
  if (lock != 1) host().Finding(std::string(routine) + " called with the lock int at " + std::to_string(lock));
}

void TemplateHost::InstallPhases() {
  HostCore& h = host();
  Own<R::TemplateObjectCreate>([this](const args::TemplateObjectCreate& a) { return Create(a); });
  Own<R::TemplateObjectRunPhase>([this, &h](const args::TemplateObjectRunPhase& a) {
    LockIsOne("TemplateObjectRunPhase");
    if (!CheckObject("TemplateObjectRunPhase", a.one)) return;
    // Has to come before the counter below, which uses the phase as an index.
    if (a.phase < 0 || a.phase > 2) {
      h.Finding("TemplateObjectRunPhase of phase " + std::to_string(a.phase));
      return;
    }
    ++stats_.phases[a.phase];
    RunPhase(a.phase);
    // What the plug-in will keep after the phase: the phase's packet, unless
    // the host has one of its own.
    const GuestBytes object = Object();
    // Read after RunPhase, so that a packet stored during the phase is seen. With a host packet
    // present, expected_packet_ keeps its earlier value, at first the packet id set in
    // InstallData.
    if (object.U32(offsetof(TemplateObject, hostPacket)) == 0)
      expected_packet_ = static_cast<int32_t>(object.U32(offsetof(TemplateObject, packet)));
  });
  Own<R::TemplateObjectDraw>([this](const args::TemplateObjectDraw& a) {
    LockIsOne("TemplateObjectDraw");
    if (CheckObject("TemplateObjectDraw", a.one)) ++stats_.draws;
  });
  Own<R::TemplateObjectPrepare>([this, &h](const args::TemplateObjectPrepare& a) {
    // Does not ask for an existing object, so a call before TemplateObjectCreate is counted
    // without a finding on that account.
    ++stats_.prepares;
    const uint16_t mode = h.guest().HostBytes(h.data().template_mode_record).U16(kTemplateModeRecordMode);
    if (mode != 0x10) h.Finding("TemplateObjectPrepare with the mode record at " + std::to_string(mode));
    if (a.one != 1) h.Finding("TemplateObjectPrepare with first argument " + std::to_string(a.one));
  });
  Own<R::TemplateObjectPacketError>([this](const args::TemplateObjectPacketError& a) {
    if (CheckObject("TemplateObjectPacketError", a.one)) ++stats_.packet_errors;
  });
}

void TemplateHost::InstallAttach() {
  HostCore& h = host();
  Own<R::TemplateObjectAttach>([this, &h](const args::TemplateObjectAttach& a) {
    ++stats_.attaches;
    if (!created_) h.Finding("TemplateObjectAttach without a template object");
    if (a.handle != h.world().effect.handle) h.Finding("TemplateObjectAttach with a handle the host never gave");
    // The flag pairs attach with detach: a second attach before a detach is a finding, while
    // attaching again after one is not. Leftovers reports a flag still set.
    if (attached_) h.Finding("TemplateObjectAttach a second time");
    attached_ = true;
    return 0;
  });
  Own<R::TemplateObjectDetach>([this, &h](const args::TemplateObjectDetach&) {
    ++stats_.detaches;
    if (!attached_) h.Finding("TemplateObjectDetach without TemplateObjectAttach");
    attached_ = false;
    return 0;
  });
}

std::optional<bool> TemplateHost::EffectOver() const {
  // Gives no verdict until an object has been created, so this part does not decide the end of an
  // effect that never makes one.
  if (!created_) return std::nullopt;
  return over_;
}

void TemplateHost::AfterFrame(const void* table) {
  if (!created_) return;
  const Allocation* area = host().FindAllocation(object_);
  // The freed test comes first, so the object is not read from a work area that was handed back;
  // both that case and a table word of 0 skip the pass.
  const uint32_t overlay = area == nullptr || area->freed ? 0 : Object().U32(offsetof(TemplateObject, overlayTable));
  if (overlay == 0) return;
  // The comparison is made once, in the first frame that finds a table in the object. A mismatch
  // is reported, but the pass is still called.
  if (!table_checked_) {
    table_checked_ = true;
    if (overlay != Addr(table)) host().Finding("the template object was handed a table the plug-in does not export");
  }
  CallWord<void>(kPass3);
}

void TemplateHost::Leftovers(std::vector<std::string>& out) const {
  if (attached_) out.push_back("TemplateObjectAttach was never followed by TemplateObjectDetach");
}

// The pointers are in plan order, so position i is the record allocated as "template:element:i";
// before creation the list is empty.
std::vector<void*> TemplateHost::Elements() const {
  std::vector<void*> out;
  for (const Element& e : elements_) out.push_back(e.rec);
  return out;
}

}  // namespace host
