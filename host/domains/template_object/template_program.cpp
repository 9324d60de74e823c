// The template program the host object runs in its phases.
#include "host/domains/particles/particles.h"
#include "host/domains/template_object/template_object.h"

namespace host {

void TemplateHost::Activate(Element& e, int number) {
  HostCore& h = host();
  Particles& particles = h.Get<Particles>();
  TemplateElement* rec = e.rec;
  const uint32_t key = e.plan.key != 0 ? e.plan.key : 0x10000u + static_cast<uint32_t>(number) + 1;
  rec->keyLow = static_cast<uint16_t>(key);
  rec->keyHigh = static_cast<uint8_t>(key >> 16);
  const uint32_t buffer = Addr(object_) + kTemplateBufferOffset;
  if (object_->buffer != buffer)
    h.Finding("template object word 0x0c holds " + std::to_string(object_->buffer) +
              ", not the object's address + 0x21200");
  rec->buffer = reinterpret_cast<void*>(static_cast<uintptr_t>(buffer));
  rec->bufferSize = kManagerBufferSize;
  rec->state = 0;
  rec->record = nullptr;
  void* set = e.plan.set >= 0 && e.plan.set < Kind8Count(package_) ? Kind8Item(package_, e.plan.set)
                                                                   : particles.MakeProgramSet(nullptr, -1);
  rec->programSet = set;
  rec->program = static_cast<uint8_t>(e.plan.program);

  CallWord<void>(kManagerInit, static_cast<void*>(rec));
  CallWord<int>(kBindProgram, static_cast<void*>(rec));
  CallWord<int>(kAttachInstance, static_cast<void*>(rec));
  e.attach_frame = h.frame();
  if (rec->record == nullptr) {
    // The plug-in had no slot for it.
    e.state = Element::Done;
    ++stats_.elements_refused;
    ++stats_.elements_done;
    return;
  }
  e.state = Element::Running;
  const PppInstanceInfo* in = particles.LiveInstance(rec->record);
  const PppSetInfo* info = particles.FindSet(set);
  const void* want = info != nullptr && e.plan.program >= 0 && e.plan.program < static_cast<int>(info->programs.size())
                         ? info->programs[e.plan.program]
                         : nullptr;
  if (in == nullptr || in->program != want)
    h.Finding("element " + std::to_string(number) + " was attached without its program running in its record");
  // An element holding the same key before loses its instance to this one.
  for (Element& other : elements_) {
    if (&other == &e || other.state != Element::Running || other.rec->record != rec->record) continue;
    other.state = Element::Done;
    ++stats_.elements_replaced;
    ++stats_.elements_done;
  }
  if (e.plan.part_index >= 0)
    CallWord<uint32_t>(kPartRoutine, static_cast<void*>(rec), Addr(particle_base_), key,
                       static_cast<int32_t>(e.plan.part_index));
}

void TemplateHost::Run(Element& e, int number) {
  HostCore& h = host();
  const Particles& particles = h.Get<Particles>();
  TemplateElement* rec = e.rec;
  const void* record = rec->record;
  if (e.plan.kill_frame >= 0 && h.frame() >= e.plan.kill_frame) {
    rec->state = kTemplateElementDone;
    CallWord<void>(kReleaseIfDone, static_cast<void*>(rec));
    if (rec->record != nullptr || rec->state != 0)
      h.Finding("element " + std::to_string(number) + " still holds its record after its release");
    if (record != nullptr && particles.LiveInstance(record) != nullptr)
      h.Finding("element " + std::to_string(number) + " was released without releasing its instance");
    e.state = Element::Done;
    ++stats_.elements_killed;
    ++stats_.elements_done;
    return;
  }
  const int r = CallWord<int>(kStepInstance, static_cast<void*>(rec));
  if (r == 0) return;
  if (record != nullptr && particles.LiveInstance(record) != nullptr)
    h.Finding("element " + std::to_string(number) + "'s step reported the end without releasing its instance");
  e.state = Element::Done;
  ++stats_.elements_done;
}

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
        const int r = CallWord<int>(kClearProgramSlots, static_cast<void*>(package_));
        stats_.clear_result = r;
        if (r != Kind8Count(package_))
          host().Finding("TemplateClearProgramSlots returned " + std::to_string(r) + " for a package of " +
                         std::to_string(Kind8Count(package_)) + " program sets");
        break;
      }
    }
  }
  over_ = true;
  stats_.over_frame = host().frame();
}

void TemplateHost::ApplyPackets(int phase) {
  for (const TemplateWorld::PacketChange& c : host().world().template_object.packets)
    if (c.frame == host().frame() && c.phase == phase) object_->hostPacket = c.value;
}

void TemplateHost::RunPhase(int phase) {
  HostCore& h = host();
  // The plug-in keeps the phase's packet number once the host sets none.
  TemplateObject* o = object_;
  const int32_t want = o->hostPacket != 0 ? o->hostPacket : expected_packet_;
  if ((phase < 2 || o->hostPacket == 0) && o->packet != want)
    h.Finding("phase " + std::to_string(phase) + " of frame " + std::to_string(h.frame()) + " runs with packet " +
              std::to_string(o->packet) + " instead of " + std::to_string(want));
  ApplyPackets(phase);
  if (over_) return;
  if (o->overlayTable == nullptr) {
    h.Finding("the template object runs a phase before the plug-in handed it its overlay table");
    return;
  }
  bool all_done = true;
  for (const Element& e : elements_) all_done = all_done && e.state == Element::Done;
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
