// Particle programs: the host's program sets (made for the kind-8 items of a
// package, from the description its host data carries), their binding to
// the plug-in's table, the managers and their model records (each carrying
// the 18 shard meshes), the instances with their lifetimes, and the host's
// draw of shape-program instances whose step parameter names a plug-in hook.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame/ppp_particle.h"
#include "host/core/address_table.h"
#include "host/core/host_core.h"

namespace host {

struct PppSetInfo {
  const void* record = nullptr;
  int item = -1;                                // kind-8 index in its package, -1 for none
  std::vector<std::string> names;               // particle programs the set uses
  std::vector<std::vector<std::string>> steps;  // per program, the names of its steps
  std::vector<int> lifetimes;                   // per program, steps until it ends (ParticlesWorld::kNever)
  std::vector<const void*> programs;            // program addresses, in list order
  int binds = 0;
  int bind_flag = -1;
  uint32_t table = 0;  // the plug-in's table of the last bind
};

// A particle the host handed to an instance's particle callback entry
// (ParticlesWorld::particle_*), in emission order.
struct PppParticleInfo {
  uint32_t instance = 0;  // the plug-in's instance record
  PppParticle* record = nullptr;
  int emitted_frame = -1;
  int calls = 0;                   // callback calls made with it
  int done_frame = -1;             // frame its state word first held the done mark
};

// The plug-in's manager records and instance records, and what it handed
// with them, are kept as addresses: the host reads them again only through
// the checks of the plug-in's memory.
struct PppManagerInfo {
  uint32_t manager = 0;
  uint32_t set = 0;
  uint32_t buffer = 0;
  int32_t size = 0;
  int32_t mode = 0;
  int inits = 0;
  int32_t allocated = 0;  // bytes PppManagerAlloc gave out, from the buffer's end down
};

struct PppInstanceInfo {
  uint32_t record = 0;
  uint32_t program = 0;
  uint32_t manager = 0;
  int set_item = -1, program_index = -1;
  int mode = 0;
  int steps = 0, lifetime = 0;
  int start_frame = 0, release_frame = -1;
  bool live = true;
};

// Makes a host record a sprite resource of 1 to 3 frames, one step each,
// played once, all showing one image of blend code 0x44.
void SpriteOfProgram(const GuestBytes& prog, int frames);

class Particles : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "particle programs"; }
  void Install() override;
  void Leftovers(std::vector<std::string>& out) const override;

  // The host's program-set record for kind-8 item `index` of a package being
  // prepared, from the description its host data carries or, without one, a
  // set of ParticlesWorld::programs programs that name nothing. A null
  // package makes a set that belongs to no package.
  void* MakeProgramSet(uint32_t package, int index);
  const PppSetInfo* FindSet(uint32_t record) const;
  const PppSetInfo* SetOfProgram(uint32_t program, int* index = nullptr) const;
  const PppManagerInfo* FindManager(uint32_t manager) const;
  // Every instance started, in start order (a record started again has one entry per start).
  const std::vector<PppInstanceInfo>& Instances() const { return instances_; }
  // The instance a record holds now, or null.
  const PppInstanceInfo* LiveInstance(uint32_t record) const;
  // Every particle handed to a particle callback, in emission order.
  const std::vector<PppParticleInfo>& HandedParticles() const { return particles_; }
  // The flight particles of each instance (by its index in Instances()), in
  // the order they are handed.
  const std::map<size_t, std::vector<PppFlightParticle*>>& FlightParticles() const { return flights_; }
  // The numbered particles of an instance, and the calls each had: (instance,
  // particle number) -> calls.
  const std::map<size_t, std::vector<PppNumberedParticle*>>& NumberedParticles() const { return numbered_; }
  const std::map<std::pair<size_t, int>, int>& NumberedCalls() const { return numbered_calls_; }

  // The host's draw of the live instances whose step parameter is a hook
  // record: for each, in start order, with the instance's manager current
  // and the host's shape data as that manager's model word (put back
  // afterwards), the routine at `hook_offset` of the record is called with
  // the host's draw object, whose 16-bit level words at 0x116 and 0x136 hold
  // `level_a` and `level_b`. Returns the number of hooks called.
  int DrawShapeHooks(uint32_t hook_offset, uint16_t level_a, uint16_t level_b);
  const void* ShapeDrawObject();
  const void* ShapeData();

  // The shard meshes every manager's model carries: 18 part entries of 32
  // bytes from byte 832 of the model, each naming a mesh (primitive list at
  // byte 4, vertices at byte 8, primitive total at byte 16; groups of a
  // 16-byte header with type at byte 1 and count at bytes 2-3; triangles of
  // 32 bytes, quads of 40, other types without records).
  static constexpr int kShardMeshes = 18;
  static constexpr uint32_t kShardEntryOffset = 832;
  const std::vector<uint8_t*>& ShardMeshes() const { return meshes_; }
  // The centre block of the model record: a primitive block at byte 0x8e0
  // whose word at 0x1c is the address of its record (blend value, 16 bits,
  // at byte 0x16).
  static constexpr uint32_t kModelRecordSize = 0x940;
  static constexpr uint32_t kCentreBlockOffset = 0x8e0;
  static constexpr uint16_t kCentreBlockBlend = 0x44;
  // The centroid of mesh k as the host's data defines it: the mean over the
  // primitive total of each triangle's and quad's vertex mean (w 1).
  std::array<double, 4> ShardCentroid(int k) const;

 private:
  void InstallBinding();
  void InstallManagers();
  void InstallInstances();
  void InstallDraws();
  void ManagerInit(const args::PppManagerInit& a);
  void InstanceStart(const args::PppInstanceStart& a);
  void InstanceRelease(const args::PppInstanceRelease& a);
  uint32_t TableRoutine(uint32_t table, size_t n);
  void RunParticles(size_t instance, uint32_t callback);
  void RunFlights(size_t instance, uint32_t table);
  void RunNumbered(size_t instance, uint32_t table, int count);
  void Bind(const args::ProgramSetBind& a);
  void LockIsOne(std::string_view routine);
  const PppManagerInfo* CurrentManager(std::string_view routine);
  void SameManager(const PppManagerInfo* current, const PppInstanceInfo& in, std::string_view routine);
  uint8_t* MakeMesh(int k);

  std::vector<PppSetInfo> sets_;
  AddressTable<size_t> set_by_record_;
  struct ProgramPlace {
    size_t set = 0;
    int index = 0;
  };
  AddressTable<ProgramPlace> program_by_address_;
  std::map<uintptr_t, PppManagerInfo> managers_;
  std::vector<PppInstanceInfo> instances_;
  std::map<uintptr_t, size_t> live_;  // record -> instance
  std::vector<PppParticleInfo> particles_;
  std::map<size_t, std::vector<size_t>> particles_of_;  // instance -> its particles
  std::map<size_t, std::vector<PppFlightParticle*>> flights_;  // instance -> its flight particles
  std::map<size_t, std::vector<PppNumberedParticle*>> numbered_;
  std::map<std::pair<size_t, int>, int> numbered_calls_;
  std::vector<uint8_t*> meshes_;
  uint8_t* draw_object_ = nullptr;  // made on first use
  uint8_t* shape_data_ = nullptr;
};

// The shape data the host hands to shape programs while it draws them
// (Particles::DrawShapeHooks), and the mode byte it holds at byte 0x16 of the
// entry at `entry_offset`: 0x10 + entry_offset / 0x10.
constexpr uint32_t kShapeDataSize = 0x400;
constexpr uint8_t ShapeEntryMode(uint32_t entry_offset) { return static_cast<uint8_t>(0x10 + entry_offset / 0x10); }

}  // namespace host
