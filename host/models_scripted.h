// Host behaviour the scripted staging effects rely on (models_scripted.cpp):
// the battle centre, the region box, the caster's yaw, the staged loads and
// polls of further packages, the installs of cue items into host slots, and
// the shard meshes of every particle-program manager's model: 18 part
// entries of 32 bytes from byte 832 of the model, each naming a mesh
// (primitive list at byte 4, vertices at byte 8, primitive total at byte 16;
// groups of a 16-byte header with type at byte 1 and count at bytes 2-3;
// triangles of 32 bytes, quads of 40, other types without records).
//
// Install after the other model sets: it wraps their models of
// ResourceLoadRange and PppManagerInit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/test_host.h"

namespace host {

void InstallScriptedModels(TestHost& host);

struct ScriptedLoad {
  int frame;
  uint32_t package;
  int32_t first, last, group;
};
struct ScriptedInstall {
  int frame;
  int32_t table, slot;
  uint32_t item;
};

struct ScriptedModelState {
  float centre[4] = {15.0f, 0.0f, -10.0f, 1.0f};  // BattleGetCenter
  std::vector<ScriptedLoad> loads;                 // ResourceLoadRange calls
  std::vector<int> flushes;                        // frames of ResourceGroupFlush
  std::vector<ScriptedInstall> installs;           // ResourceItemInstall calls
  int region_boxes = 0;                            // RegionBoxUpdate calls
  std::vector<float> caster_yaws;                  // CharacterSetYaw values
  std::vector<uint8_t*> meshes;                    // the 18 shard meshes
};

ScriptedModelState& ScriptedOf(TestHost& host);

constexpr int kShardMeshes = 18;
constexpr uint32_t kShardEntryOffset = 832;
// The centroid of mesh k as the host's data defines it: the mean over the
// primitive total of each triangle's and quad's vertex mean (w 1).
std::array<double, 4> ShardCentroid(TestHost& host, int k);

}  // namespace host
