// The template program the host object runs in its phases.
#include "host/domains/particles/particles.h"
#include "host/domains/template_object/template_object.h"

namespace host {

// Fills the element's record, lets the plug-in initialise, bind and attach it, and judges the
// outcome by the record word rather than by what the calls return. A refused element counts as
// done at once, so it cannot hold up the finale.
void TemplateHost::Activate(Element& e, int number) {
  HostCore& h = host();
  Particles& particles = h.Get<Particles>();
  const GuestBytes rec = RecordOf(e);
  // A plan key of 0 gets a default distinct for each element: element 2 has 0x10003, stored as
  // keyLow 0x0003 and keyHigh 0x01. The record keeps only the low 24 bits of a key.
  const uint32_t key = e.plan.key != 0 ? e.plan.key : 0x10000u + static_cast<uint32_t>(number) + 1;
  rec.Put16(offsetof(TemplateElement, keyLow), static_cast<uint16_t>(key));
  rec.Put8(offsetof(TemplateElement, keyHigh), static_cast<uint8_t>(key >> 16));
  const uint32_t buffer = object_ + kTemplateBufferOffset;
  if (const uint32_t held = Object().U32(offsetof(TemplateObject, buffer)); held != buffer)
    h.Finding("template object word 0x0c holds " + std::to_string(held) + ", not the object's address + 0x21200");
  rec.Put32(offsetof(TemplateElement, buffer), buffer);
  rec.Put32(offsetof(TemplateElement, bufferSize), static_cast<uint32_t>(kManagerBufferSize));
  rec.Put8(offsetof(TemplateElement, state), 0);
  // Cleared before the calls, so that a nonzero word afterwards can only mean an attached
  // instance.
  rec.Put32(offsetof(TemplateElement, record), 0);
  const std::optional<GuestBytes> header = PackageHeader();
  // The index is checked against the header as it reads now. Set -1, an index past the package's
  // count or an unreadable header gets a program set made by the particles domain instead.
  const uint32_t set = header && e.plan.set >= 0 && e.plan.set < Kind8Count(*header)
                           ? Kind8Item(*header, e.plan.set)
                           : Addr(particles.MakeProgramSet(0, -1));
  rec.Put32(offsetof(TemplateElement, programSet), set);
  rec.Put8(offsetof(TemplateElement, program), static_cast<uint8_t>(e.plan.program));

  CallWord<void>(kManagerInit, rec.address());
  CallWord<int>(kBindProgram, rec.address());
  CallWord<int>(kAttachInstance, rec.address());
  // RunPhase steps an element only in frames after this one, so attach and first step never share
  // a frame.
  e.attach_frame = h.frame();
  const uint32_t record = rec.U32(offsetof(TemplateElement, record));
  if (record == 0) {
    // The plug-in had no slot for it.
    e.state = Element::Done;
    ++stats_.elements_refused;
    ++stats_.elements_done;
    return;
  }
  e.state = Element::Running;
  const PppInstanceInfo* in = particles.LiveInstance(record);
  const PppSetInfo* info = particles.FindSet(set);
  const void* want = info != nullptr && e.plan.program >= 0 && e.plan.program < static_cast<int>(info->programs.size())
                         ? info->programs[e.plan.program]
                         : nullptr;
  if (in == nullptr || in->program != Addr(want))
    h.Finding("element " + std::to_string(number) + " was attached without its program running in its record");
  // An element holding the same key before loses its instance to this one.
  for (Element& other : elements_) {
    // Two records naming one instance would step it twice a frame, so the earlier holder is
    // retired here without a release call, which would take the instance from the new element.
    if (&other == &e || other.state != Element::Running ||
        RecordOf(other).U32(offsetof(TemplateElement, record)) != record)
      continue;
    other.state = Element::Done;
    ++stats_.elements_replaced;
    ++stats_.elements_done;
  }
  if (e.plan.part_index >= 0)
    CallWord<uint32_t>(kPartRoutine, rec.address(), Addr(particle_base_), key, static_cast<int32_t>(e.plan.part_index));
}

// Kills or steps a running element. The record word is read before the call because the routine
// may clear it, and the old value is needed to ask whether that instance still lives.
void TemplateHost::Run(Element& e, int number) {
  HostCore& h = host();
  const Particles& particles = h.Get<Particles>();
  const GuestBytes rec = RecordOf(e);
  const uint32_t record = rec.U32(offsetof(TemplateElement, record));
  // The comparison is >= so that a late element is still killed: with start_frame 5 and kill_frame
  // 3 it attaches in frame 5 and is released in frame 6, without ever being stepped.
  if (e.plan.kill_frame >= 0 && h.frame() >= e.plan.kill_frame) {
    rec.Put8(offsetof(TemplateElement, state), kTemplateElementDone);
    CallWord<void>(kReleaseIfDone, rec.address());
    if (rec.U32(offsetof(TemplateElement, record)) != 0 || rec.U8(offsetof(TemplateElement, state)) != 0)
      h.Finding("element " + std::to_string(number) + " still holds its record after its release");
    if (record != 0 && particles.LiveInstance(record) != nullptr)
      h.Finding("element " + std::to_string(number) + " was released without releasing its instance");
    // Set whatever the checks above found: a finding is reported but does not keep the effect from
    // ending.
    e.state = Element::Done;
    ++stats_.elements_killed;
    ++stats_.elements_done;
    return;
  }
  const int r = CallWord<int>(kStepInstance, rec.address());
  // Zero means the program goes on. CallWord also answers 0 for a routine it could not call, so
  // such an element stays Running until a kill frame, if it has one.
  if (r == 0) return;
  if (record != 0 && particles.LiveInstance(record) != nullptr)
    h.Finding("element " + std::to_string(number) + "'s step reported the end without releasing its instance");
  e.state = Element::Done;
  ++stats_.elements_done;
}

// Runs the world's closing operations in list order; an empty list simply ends the effect. Setting
// over_ makes RunPhase return early from then on, so this happens once.
void TemplateHost::Finale() {
  for (TemplateWorld::Op op : host().world().template_object.finale) {
    ++stats_.finale_ops;
    switch (op) {
      case TemplateWorld::Op::SaveReleaseAll:
        CallWord<void>(kSaveReleaseAll);
        break;
      case TemplateWorld::Op::ReleaseAll:
        CallWord<void>(kReleaseAll);
        break;
      case TemplateWorld::Op::RestoreSaved:
        CallWord<void>(kRestoreSaved);
        break;
      case TemplateWorld::Op::ClearProgramSlots: {
        const int r = CallWord<int>(kClearProgramSlots, package_);
        stats_.clear_result = r;
        const std::optional<GuestBytes> header = PackageHeader();
        if (header && r != Kind8Count(*header))
          host().Finding("TemplateClearProgramSlots returned " + std::to_string(r) + " for a package of " +
                         std::to_string(Kind8Count(*header)) + " program sets");
        break;
      }
    }
  }
  over_ = true;
  stats_.over_frame = host().frame();
}

// Changes are written in list order, so the last of several for the same frame and phase wins. A
// value of 0 hands the choice of packet back to the plug-in.
void TemplateHost::ApplyPackets(int phase) {
  for (const TemplateWorld::PacketChange& c : host().world().template_object.packets)
    if (c.frame == host().frame() && c.phase == phase)
      Object().Put32(offsetof(TemplateObject, hostPacket), static_cast<uint32_t>(c.value));
}

// Checks the packet number, applies this phase's changes, then moves each element of the phase on
// by at most one action. The check uses values read before the changes, so a change made here is
// not held against the current phase.
void TemplateHost::RunPhase(int phase) {
  HostCore& h = host();
  // The plug-in keeps the phase's packet number once the host sets none.
  const GuestBytes o = Object();
  const auto host_packet = static_cast<int32_t>(o.U32(offsetof(TemplateObject, hostPacket)));
  const auto packet = static_cast<int32_t>(o.U32(offsetof(TemplateObject, packet)));
  const int32_t want = host_packet != 0 ? host_packet : expected_packet_;
  // A nonzero host packet is compared in phases 0 and 1 only; with none set, every phase must show
  // the expected number.
  if ((phase < 2 || host_packet == 0) && packet != want)
    h.Finding("phase " + std::to_string(phase) + " of frame " + std::to_string(h.frame()) + " runs with packet " +
              std::to_string(packet) + " instead of " + std::to_string(want));
  ApplyPackets(phase);
  if (over_) return;
  if (o.U32(offsetof(TemplateObject, overlayTable)) == 0) {
    h.Finding("the template object runs a phase before the plug-in handed it its overlay table");
    return;
  }
  bool all_done = true;
  for (const Element& e : elements_) all_done = all_done && e.state == Element::Done;
  // Tested before the loop and acted on in phase 0 only: if the last element ends during frame 9,
  // whatever its phase, the finale runs in the calc phase of frame 10.
  if (all_done) {
    if (phase == 0) Finale();
    return;
  }
  for (size_t i = 0; i < elements_.size(); ++i) {
    Element& e = elements_[i];
    if (e.plan.phase != phase) continue;
    if (e.state == Element::Pending && h.frame() >= e.plan.start_frame)
      Activate(e, static_cast<int>(i));
    else if (e.state == Element::Running && h.frame() > e.attach_frame)
      Run(e, static_cast<int>(i));
  }
}

}  // namespace host
