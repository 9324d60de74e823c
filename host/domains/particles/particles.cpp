// Managers, instances and their draw, and the shard meshes.
//
// PppManagerInit registers a manager (its buffer must be writable for its
// size), writes the host's part of it (words 0 to 7, and words 8 to 10 from
// the set's handles), and gives the set's model record the 18 part entries
// of the shard meshes. An instance started in a record (under the lock, with
// a current manager, five arguments) gets a recognisable 64-byte host state
// and the lifetime of its program (its length at byte 4, and its progress
// at byte 8, count 4096 a step); PppInstanceStep counts a step and answers
// 1 on the step that reaches the lifetime, else 0; its release must name a
// started record.
#include "host/domains/particles/particles.h"

#include <cstddef>
#include <cstring>
#include <optional>

#include "frame/program_set.h"
#include "host/domains/maths/maths.h"

namespace host {
namespace {

using R = Routine;
constexpr size_t kDrawObjectSize = 0x140;
constexpr uint32_t kLevelWordA = 0x116;
constexpr uint32_t kLevelWordB = 0x136;
constexpr uint32_t kStepParamOffset = 0x108;
constexpr uint32_t kManagerModelWord = 0x20;
constexpr int kProgressPerStep = 4096;

}  // namespace

void Particles::Install() {
  for (int k = 0; k < kShardMeshes; ++k) meshes_.push_back(MakeMesh(k));
  InstallBinding();
  InstallManagers();
  InstallInstances();
  InstallDraws();
}

void Particles::LockIsOne(std::string_view routine) {
  const int32_t lock = host().data().lock_flag;
  if (lock != 1) host().Finding(std::string(routine) + " called with the lock int at " + std::to_string(lock));
}

// The manager made current before a call on instances.
const PppManagerInfo* Particles::CurrentManager(std::string_view routine) {
  auto it = managers_.find(host().data().current_ppp_manager);
  if (it == managers_.end()) {
    host().Finding(std::string(routine) + " without a current manager that PppManagerInit set up");
    return nullptr;
  }
  return &it->second;
}

// An instance is stepped and released with the manager it was started on
// current (an effect may keep several managers).
void Particles::SameManager(const PppManagerInfo* current, const PppInstanceInfo& in, std::string_view routine) {
  if (current == nullptr || in.manager == 0 || current->manager == in.manager) return;
  host().Finding(std::string(routine) + " of record " + host().Describe(in.record) +
                 " while another manager than its own is current");
}

void Particles::InstallBinding() {
  Own<R::ProgramSetBind>([this](const args::ProgramSetBind& a) { Bind(a); });
}

void Particles::ManagerInit(const args::PppManagerInit& a) {
  HostCore& h = host();
  const GuestBytes& m = a.manager;
  const uint32_t set = a.programSet, buffer = a.buffer;
  if (!m) {
    h.Finding("PppManagerInit of a null manager");
    return;
  }
  if (buffer == 0 || a.size <= 0) {
    h.Finding("PppManagerInit with a buffer of " + std::to_string(a.size) + " bytes at " + h.Describe(buffer));
  } else if (const Allocation* area = h.FindAllocation(buffer, true)) {
    if (buffer + static_cast<uint64_t>(a.size) > area->address + area->size)
      h.Finding("PppManagerInit buffer of " + std::to_string(a.size) + " bytes runs past its work area");
  } else if (h.guest().InImage(buffer) && !h.guest().InImage(buffer + static_cast<uint32_t>(a.size) - 1)) {
    h.Finding("PppManagerInit buffer of " + std::to_string(a.size) + " bytes runs past the plug-in's image");
  }
  const bool known = set != 0 && set_by_record_.Contains(set);
  if (set != 0 && !known) h.Finding("PppManagerInit with " + h.Describe(set) + ", which is no program set of the host");
  PppManagerInfo& info = managers_[m.address()];
  info.manager = m.address();
  info.set = a.programSet;
  info.buffer = a.buffer;
  info.size = a.size;
  info.allocated = 0;
  ++info.inits;
  m.Put32(0, 0x524d4750);  // "PGMR"
  m.Put32(4, buffer);
  m.Put32(8, static_cast<uint32_t>(a.size));
  m.Put32(12, set);
  for (size_t w = 4; w < 8; ++w) m.Put32(4 * w, 0);
  if (known) {
    // The host's set record, as the plug-in may have changed it.
    const GuestBytes head = h.guest().HostBytes(uintptr_t{set}, sizeof(ProgramSetHead));
    for (size_t k = 0; k < 3; ++k) m.Put32(32 + 4 * k, head.U32(offsetof(ProgramSetHead, managerHandles) + 4 * k));
  }
  // The model record carries the shard meshes; a part entry and its mesh
  // name the same cached primitive.
  const uint32_t model_word = m.U32(32);
  if (model_word == 0 || !h.IsRecord(model_word) || !h.memory().Holds(model_word, kModelRecordSize, nullptr, nullptr))
    return;
  const GuestBytes model = h.guest().HostBytes(uintptr_t{model_word}, kModelRecordSize);
  for (int k = 0; k < kShardMeshes; ++k) {
    const size_t entry = kShardEntryOffset + 32 * static_cast<size_t>(k);
    model.Put32(entry + 28, Addr(meshes_[k]));
    const std::string name = "shard-mesh:" + std::to_string(k);
    h.NameObject(uintptr_t{model.address() + entry}, name);
    h.NameObject(meshes_[k], name);
  }
  // The model's second part list: 18 entries of 32 bytes from byte 0x220,
  // whose last nine are the first nine of the list at 832; entry k names
  // mesh (k + 9) mod 18, and an entry and its mesh name one cached primitive.
  constexpr uint32_t kModelPartOffset = 0x220;
  static_assert(kModelPartOffset + 32 * kShardMeshes / 2 == kShardEntryOffset);
  for (int k = 0; k < kShardMeshes / 2; ++k) {
    const int mesh = k + kShardMeshes / 2;
    const size_t entry = kModelPartOffset + 32 * static_cast<size_t>(k);
    model.Put32(entry + 28, Addr(meshes_[mesh]));
    h.NameObject(uintptr_t{model.address() + entry}, "shard-mesh:" + std::to_string(mesh));
  }
}

void Particles::InstallManagers() {
  HostCore& h = host();
  Own<R::PppManagerInit>([this](const args::PppManagerInit& a) { ManagerInit(a); });
  Own<R::PppManagerSetMode>([this, &h](const args::PppManagerSetMode& a) {
    auto it = managers_.find(a.manager);
    if (it == managers_.end()) {
      h.Finding("PppManagerSetMode of a manager that PppManagerInit never set up");
      return;
    }
    it->second.mode = a.mode;
    // The manager's row names no reach: the host checks the word it writes.
    if (const std::optional<GuestBytes> m =
            h.guest().ArgumentBytes(R::PppManagerSetMode, "manager", a.manager, 20, true))
      m->Put32(16, static_cast<uint32_t>(a.mode));
  });
  // Room inside the manager's work buffer, taken from its end down in
  // 16-byte steps; null (and a finding) when the buffer has no more room.
  Own<R::PppManagerAlloc>([this, &h](const args::PppManagerAlloc& a) {
    auto it = managers_.find(a.manager);
    if (it == managers_.end() || it->second.buffer == 0) {
      h.Finding("PppManagerAlloc on a manager that PppManagerInit never set up");
      return Result::Address(0);
    }
    PppManagerInfo& m = it->second;
    const int64_t want = (static_cast<int64_t>(a.size) + 15) & ~int64_t{15};
    if (a.size <= 0 || m.allocated + want > m.size) {
      h.Finding("PppManagerAlloc of " + std::to_string(a.size) + " bytes past the manager's buffer of " +
                std::to_string(m.size));
      return Result::Address(0);
    }
    m.allocated += static_cast<int32_t>(want);
    return Result::Address(m.buffer + static_cast<uint32_t>(m.size - m.allocated));
  });
  // The world matrix of a record's position (0x40), its three integer angles
  // (0x50, 65536 per turn: about x, then y, then z) and its scale (0x60):
  // rows 0 to 2 the turned axes times the scale, row 3 the position (w 1).
  Own<R::ObjectLoadWorldMatrix>([&h](const args::ObjectLoadWorldMatrix& a) {
    const GuestBytes& rec = a.instance;
    if (!rec) {
      h.Finding("ObjectLoadWorldMatrix of a null record");
      return;
    }
    float pos[4], scale[4];
    int32_t angle[3];
    rec.CopyOut(0x40, pos, sizeof pos);
    rec.CopyOut(0x50, angle, sizeof angle);
    rec.CopyOut(0x60, scale, sizeof scale);
    const float radians[3] = {UnitAngle(angle[0]), UnitAngle(angle[1]), UnitAngle(angle[2])};
    float m[16];
    MatFromAngles(m, radians);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) m[4 * r + c] *= scale[r];
    m[12] = pos[0], m[13] = pos[1], m[14] = pos[2], m[15] = 1.0f;
    std::memcpy(h.data().world, m, sizeof m);
  });
}

void Particles::InstanceStart(const args::PppInstanceStart& a) {
  HostCore& h = host();
  LockIsOne("PppInstanceStart");
  const GuestBytes& rec = a.instance;
  const PppManagerInfo* manager = CurrentManager("PppInstanceStart");
  if (a.workSize != 0x1000) h.Finding("PppInstanceStart with a work size of " + std::to_string(a.workSize));
  if (a.zero != 0) h.Finding("PppInstanceStart's fifth argument is " + std::to_string(a.zero) + ", not 0");
  if (!rec) {
    h.Finding("PppInstanceStart in a null record");
    return;
  }
  PppInstanceInfo in;
  in.record = rec.address();
  in.program = a.program;
  in.manager = manager != nullptr ? manager->manager : 0;
  in.mode = a.mode;
  in.start_frame = h.frame();
  in.lifetime = h.world().particles.lifetime;
  const uint32_t program = a.program, record = rec.address();
  const ProgramPlace* prog = program_by_address_.Find(program);
  if (prog == nullptr) {
    h.Finding("PppInstanceStart of " + h.Describe(program) + ", which is no program of a host program set");
  } else {
    const PppSetInfo& set = sets_[prog->set];
    in.set_item = set.item;
    in.program_index = prog->index;
    in.lifetime = set.lifetimes[prog->index];
    if (set.binds == 0) h.Finding("PppInstanceStart of " + h.Describe(program) + " before its program set was bound");
  }
  if (auto live = live_.find(record); live != live_.end()) {
    PppInstanceInfo& old = instances_[live->second];
    h.Finding("PppInstanceStart in record " + h.Describe(record) + ", whose instance of frame " +
              std::to_string(old.start_frame) + " was never released");
    old.live = false;
    old.release_frame = h.frame();
    live_.erase(live);
  }
  // The host's 64-byte state; the half word at 0x1e is the plug-in's.
  rec.Put32(0x00, 0x4e495050);  // "PPIN"
  // Length and progress count kProgressPerStep a step.
  rec.Put32(0x04,
            static_cast<uint32_t>(in.lifetime == ParticlesWorld::kNever ? 0x7fffffff : in.lifetime * kProgressPerStep));
  rec.Put32(0x08, 0);
  rec.Put32(0x0c, static_cast<uint32_t>(in.mode));
  rec.Put32(0x10, program);
  rec.Put32(0x14, in.manager);
  rec.Put32(0x18, static_cast<uint32_t>(in.start_frame));
  rec.Fill(0x20, 0x20, 0);
  live_[record] = instances_.size();
  instances_.push_back(in);
}

void Particles::InstanceRelease(const args::PppInstanceRelease& a) {
  HostCore& h = host();
  const PppManagerInfo* current = CurrentManager("PppInstanceRelease");
  const uint32_t record = a.instance;
  auto live = live_.find(record);
  if (live == live_.end()) {
    int released_at = -1;
    for (const PppInstanceInfo& in : instances_)
      if (in.record == record) released_at = in.release_frame;
    if (released_at >= 0)
      h.Finding("PppInstanceRelease of record " + h.Describe(record) + ", already released at frame " +
                std::to_string(released_at));
    else
      h.Finding("PppInstanceRelease of record " + h.Describe(record) + ", which never held an instance");
    return;
  }
  PppInstanceInfo& in = instances_[live->second];
  SameManager(current, in, "PppInstanceRelease");
  in.live = false;
  in.release_frame = h.frame();
  live_.erase(live);
}

void Particles::InstallInstances() {
  HostCore& h = host();
  Own<R::PppInstanceStart>([this](const args::PppInstanceStart& a) { InstanceStart(a); });
  Own<R::PppInstanceStep>([this, &h](const args::PppInstanceStep& a) {
    LockIsOne("PppInstanceStep");
    const PppManagerInfo* current = CurrentManager("PppInstanceStep");
    if (a.param != 0x30) h.Finding("PppInstanceStep with a parameter of " + std::to_string(a.param));
    auto live = live_.find(a.instance);
    if (live == live_.end()) {
      h.Finding("PppInstanceStep of record " + h.Describe(a.instance) + ", which holds no instance");
      return 0;
    }
    PppInstanceInfo& in = instances_[live->second];
    SameManager(current, in, "PppInstanceStep");
    ++in.steps;
    // The instance's row names no reach: the host checks the word it writes.
    if (const std::optional<GuestBytes> rec =
            h.guest().ArgumentBytes(R::PppInstanceStep, "instance", a.instance, 12, true))
      rec->Put32(8, static_cast<uint32_t>(in.steps * kProgressPerStep));
    return in.lifetime != ParticlesWorld::kNever && in.steps >= in.lifetime ? 1 : 0;
  });
  Own<R::PppInstanceRelease>([this](const args::PppInstanceRelease& a) { InstanceRelease(a); });
  // Calls the world's callback entries of the table with the first and
  // third arguments, then hands a live instance's particles to the table's
  // particle entry.
  Own<R::PppRunParticleCallbacks>([this, &h](const args::PppRunParticleCallbacks& a) {
    const uint32_t table = a.routineTable;
    if (table == 0) return;
    for (int n : h.world().particles.callback_entries) {
      if (n < 0) continue;
      if (const uint32_t entry = TableRoutine(table, static_cast<size_t>(n))) {
        if (!CallPlugin<uint32_t>({"a callback of the particle routine table", "entry", n}, uintptr_t{entry},
                                  a.instance, a.data) &&
            GuestStopped())
          return;
      }
    }
    auto live = live_.find(a.instance);
    if (live != live_.end()) {
      const PppInstanceInfo& in = instances_[live->second];
      auto numbered = h.world().particles.numbered_particles.find({in.set_item, in.program_index});
      if (numbered != h.world().particles.numbered_particles.end()) {
        RunNumbered(live->second, table, numbered->second);
        return;
      }
    }
    if (h.world().particles.flight_particles > 0) {
      if (live != live_.end()) RunFlights(live->second, table);
      return;
    }
    if (live == live_.end()) return;
    const uint32_t entry = TableRoutine(table, kPppParticleCallbackEntry);
    if (entry != 0) RunParticles(live->second, entry);
  });
}

// Entry n of the routine table PppRunParticleCallbacks was handed: the
// routine, or 0 for a null entry and for one the host cannot read or call
// (a finding).
uint32_t Particles::TableRoutine(uint32_t table, size_t n) {
  const uintptr_t at = table;
  auto where = [&] {
    return "PppRunParticleCallbacks: entry " + std::to_string(n) + " of the routine table at " + AddressText(at);
  };
  return host().guest().TableRoutine(at, n, true, where, where);
}

// The instance's flight particles (made on its first call), each through
// the table entry of its callback number.
void Particles::RunFlights(size_t instance, uint32_t table) {
  HostCore& h = host();
  const ParticlesWorld& w = h.world().particles;
  std::vector<PppFlightParticle*>& mine = flights_[instance];
  if (mine.empty()) {
    for (int k = 0; k < w.flight_particles; ++k) {
      auto* rec = static_cast<PppFlightParticle*>(h.Record(
          sizeof(PppFlightParticle), "flight-particle:" + std::to_string(instance) + "." + std::to_string(k)));
      const std::array<float, 3> d =
          w.flight_directions.empty()
              ? std::array<float, 3>{1.0f, -1.0f, static_cast<float>(k % 5 - 2)}
              : w.flight_directions[static_cast<size_t>(k) % w.flight_directions.size()];
      h.guest().HostBytes(*rec).WritableFloats<3>(offsetof(PppFlightParticle, direction)).Store(d);
      mine.push_back(rec);
    }
  }
  const int entries = w.flight_entries > 0 ? w.flight_entries : 1;
  for (size_t k = 0; k < mine.size(); ++k) {
    const size_t n = k % static_cast<size_t>(entries);
    if (const uint32_t entry = TableRoutine(table, n))
      if (!CallPlugin({"a flight particle's callback of the particle routine table", "entry", static_cast<int>(n)},
                      uintptr_t{entry}, mine[k]) &&
          GuestStopped())
        return;
  }
}

// The instance's numbered particles (made on its first call), particle k
// through table entry k.
void Particles::RunNumbered(size_t instance, uint32_t table, int count) {
  HostCore& h = host();
  std::vector<PppNumberedParticle*>& mine = numbered_[instance];
  if (mine.empty()) {
    for (int k = 0; k < count; ++k) {
      auto* rec = static_cast<PppNumberedParticle*>(h.Record(
          sizeof(PppNumberedParticle), "numbered-particle:" + std::to_string(instance) + "." + std::to_string(k)));
      const GuestBytes r = h.guest().HostBytes(*rec);
      r.Put16(offsetof(PppNumberedParticle, number), static_cast<uint16_t>(k));
      r.PutF32(offsetof(PppNumberedParticle, position), 4.0f * static_cast<float>(k % 4) - 6.0f);
      r.PutF32(offsetof(PppNumberedParticle, position) + 8, 4.0f * static_cast<float>(k / 4 % 4) - 6.0f);
      r.WritableFloats<3>(offsetof(PppNumberedParticle, direction)).Store({static_cast<float>(k % 5 - 2), 1.0f, 1.0f});
      mine.push_back(rec);
    }
  }
  for (size_t k = 0; k < mine.size(); ++k)
    if (const uint32_t entry = TableRoutine(table, k)) {
      numbered_calls_[{instance, static_cast<int>(k)}] += 1;
      if (!CallPlugin({"a numbered particle's callback of the particle routine table", "entry", static_cast<int>(k)},
                      uintptr_t{entry}, mine[k]) &&
          GuestStopped())
        return;
    }
}

// One more particle of the instance, the fall of the others, then the
// callback with each particle not yet marked done.
void Particles::RunParticles(size_t instance, uint32_t callback) {
  static constexpr GuestSite kCallback{"the particle callback of the particle routine table", "entry",
                                       kPppParticleCallbackEntry};
  HostCore& h = host();
  const ParticlesWorld& w = h.world().particles;
  std::vector<size_t>& mine = particles_of_[instance];
  // A particle's record as the callback left it.
  auto record = [&h](const PppParticle* p) { return h.guest().HostBytes(*p); };
  constexpr size_t kPosition = offsetof(PppParticle, position);
  for (size_t i : mine)
    if (particles_[i].done_frame < 0) {
      const GuestBytes r = record(particles_[i].record);
      r.PutF32(kPosition + 4, r.F32(kPosition + 4) + w.particle_fall);
    }
  if (static_cast<int>(mine.size()) < w.particle_count) {
    const int k = static_cast<int>(mine.size());
    // As large as a flight particle, whichever layout the callback reads.
    auto* rec = static_cast<PppParticle*>(
        h.Record(sizeof(PppFlightParticle), "particle:" + std::to_string(instance) + "." + std::to_string(k)));
    record(rec).WritableFloats<3>(kPosition).Store(
        {4.0f * static_cast<float>(k % 4) - 6.0f, 0.0f, 4.0f * static_cast<float>(k / 4 % 4) - 6.0f});
    mine.push_back(particles_.size());
    particles_.push_back({instances_[instance].record, rec, h.frame()});
  }
  for (size_t i : std::vector<size_t>(mine)) {
    PppParticleInfo& p = particles_[i];
    if (p.done_frame >= 0) continue;
    if (!CallPlugin(kCallback, uintptr_t{callback}, p.record) && GuestStopped()) return;
    ++p.calls;
    if (record(p.record).U32(offsetof(PppParticle, state)) == kPppParticleDone) p.done_frame = h.frame();
  }
}

const PppManagerInfo* Particles::FindManager(uint32_t manager) const {
  auto it = managers_.find(manager);
  return it == managers_.end() ? nullptr : &it->second;
}

const PppInstanceInfo* Particles::LiveInstance(uint32_t record) const {
  auto it = live_.find(record);
  return it == live_.end() ? nullptr : &instances_[it->second];
}

void Particles::Leftovers(std::vector<std::string>& out) const {
  const HostCore& h = host();
  for (auto& [record, i] : live_) {
    const PppInstanceInfo& in = instances_[i];
    out.push_back("particle-program instance in record " + h.Describe(in.record) + " (program " +
                  h.Describe(in.program) + ", started at frame " + std::to_string(in.start_frame) +
                  ") was never released");
  }
}

// --- the shape draw

void Particles::InstallDraws() {
  HostCore& h = host();
  Own<R::ShapeDraw>([&h](const args::ShapeDraw& a) {
    if (a.object == 0) h.Finding("ShapeDraw of a null object");
    if (a.entry == 0) h.Finding("ShapeDraw of a null shape entry");
    if (a.params == 0) h.Finding("ShapeDraw without parameters");
  });
}

const void* Particles::ShapeDrawObject() {
  if (draw_object_ == nullptr) draw_object_ = static_cast<uint8_t*>(host().Record(kDrawObjectSize, "draw-object"));
  return draw_object_;
}

const void* Particles::ShapeData() {
  if (shape_data_ == nullptr) {
    shape_data_ = static_cast<uint8_t*>(host().Record(kShapeDataSize, "shape-data"));
    const GuestBytes data = host().guest().HostBytes(shape_data_, kShapeDataSize);
    for (uint32_t entry = 0; entry + 0x20 <= kShapeDataSize; entry += 0x20)
      data.Put8(entry + 0x16, ShapeEntryMode(entry));
  }
  return shape_data_;
}

int Particles::DrawShapeHooks(uint32_t hook_offset, uint16_t level_a, uint16_t level_b) {
  HostCore& h = host();
  GuestMemory& guest = h.guest();
  // The host's draw object, as the plug-in may have changed it.
  const void* object = ShapeDrawObject();
  const GuestBytes object_bytes = guest.HostBytes(object, kDrawObjectSize);
  object_bytes.Put16(kLevelWordA, level_a);
  object_bytes.Put16(kLevelWordB, level_b);
  int called = 0;
  for (const PppInstanceInfo& in : std::vector<PppInstanceInfo>(instances_)) {
    if (!in.live || in.manager == 0) continue;
    // The instance record was checked for its host state only; the step
    // parameter lies past it.
    const uintptr_t record = in.record;
    const std::optional<uint32_t> param =
        guest.Word(record + kStepParamOffset, [&] { return "the step parameter of record " + h.Describe(record); });
    if (!param) continue;
    if (*param == 0 || !guest.InImage(*param)) continue;
    const uintptr_t word = uintptr_t{*param} + hook_offset;
    const std::optional<uint32_t> routine = guest.Word(word, [&] {
      return "the shape hook word at " + AddressText(word) + " of record " + h.Describe(record) + "'s step parameter";
    });
    if (!routine || *routine == 0) continue;
    if (!guest.MayCall(*routine)) {
      // A word that lies outside the image (and is none of the host's
      // entries) makes the record no hook record.
      if (guest.InImage(*routine))
        guest.Finding("the shape hook of record " + h.Describe(record) + " is " + AddressText(*routine) +
                      ", which lies in no code");
      continue;
    }
    // The manager's model word names the shape data while the hook runs.
    const uint32_t manager = in.manager;
    const std::optional<GuestBytes> model_word = guest.WritableBytes(
        manager + kManagerModelWord, 4, [&] { return "the model word of manager " + h.Describe(manager); });
    if (!model_word) continue;
    const uint32_t model = model_word->U32(0);
    model_word->Put32(0, Addr(ShapeData()));
    const uint32_t current = h.data().current_ppp_manager;
    h.data().current_ppp_manager = manager;
    const bool returned = CallPlugin({"the shape hook of a particle-program instance"}, uintptr_t{*routine}, object);
    h.data().current_ppp_manager = current;
    model_word->Put32(0, model);
    if (!returned && GuestStopped()) return called;
    ++called;
  }
  return called;
}

}  // namespace host
