// The scene's part of the world. Each getter answers what its field holds
// and each setter writes it, so a test compares the fields after a run with
// the values it started from.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "host/world_file.h"

namespace host {

struct SceneWorld {
  int32_t ambient_color[4] = {128, 128, 128, 128};    // AmbientColorGet / AmbientColorSet
  float color_factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // ColorFactorsGet / ColorFactorsSet
  int32_t render_color[4] = {128, 128, 128, 128};     // RenderColorGet / RenderColorSet
  int32_t background[4] = {100, 100, 100, 128};       // SceneAmbientGet / BackgroundSetFactors
  float ambient_light[3] = {1.0f, 1.0f, 1.0f};        // SceneAmbientSet
  uint32_t flags = 1;                                 // SceneFlagsSet / SceneFlagsClear
  int32_t flag_a = -1;                                // SceneSetFlagA, last; -1 while never set
  int32_t flag_b = -1;                                // SceneSetFlagB, last; -1 while never set
  int32_t flag_c = -1;                                // SceneSetFlagC, last; -1 while never set
  int32_t flag_d = -1;                                // SceneSetFlagD, last; -1 while never set
  int32_t special = 0;                                // SceneSetSpecial, last
  std::map<int32_t, int32_t> distances;               // SceneSetDistance, by which
  int notices_a = 0;                                  // SceneNotifyA calls
  int notices_b = 0;                                  // SceneNotifyB calls
  // Frames [first, last] in which SceneIsRunning answers 0 (the scene pauses).
  std::vector<std::pair<int, int>> paused;
  // Frames [first, last] in which SceneGetMode answers 1 (0 in all others).
  std::vector<std::pair<int, int>> mode_one;
  int32_t scene_id = 0;                               // BattleGetSceneId
  int sequence_frames = 60;                           // SequenceState reaches 5 this long after SequenceStart (-1: never)
  int32_t host_flags = 0;                             // HostFlagsGet answers what HostFlagsSet wrote last
  // Vectors the effect registered with SceneSetRecord, by slot: the host
  // keeps the addresses and never reads through them.
  std::map<int32_t, uint32_t> records;
  float centre[4] = {15.0f, 0.0f, -10.0f, 1.0f};      // BattleGetCenter
  // SceneGetFloorHeight: by default the height at which a standing actor's
  // auxiliary point lies (10 above the ground), so that a model's point at
  // rest is on the floor.
  float floor_height = -10.0f;
  // SceneLightVectorGet 0 to 3.
  std::array<std::array<float, 4>, 4> lights = {{{0.5f, -0.5f, 0.25f, 1.0f},
                                                 {0.125f, 0.25f, 0.375f, 0.5f},
                                                 {-0.25f, 0.0f, 0.5f, 0.0f},
                                                 {0.1f, 0.2f, 0.3f, 1.0f}}};
  // SceneLightDirectionGet 0 to 3. SceneLightVectorSetB(i) writes lights[i],
  // SceneLightVectorSetC(i) light_directions[i]; a light whose colour or
  // direction (x, y, z) is left other than before the first of them is an
  // end-check finding.
  std::array<std::array<float, 4>, 4> light_directions = {{{0.0f, 1.0f, 0.0f, 0.0f},
                                                           {0.6f, 0.0f, -0.8f, 0.0f},
                                                           {-0.6f, -0.8f, 0.0f, 0.0f},
                                                           {0.0f, 0.0f, 1.0f, 0.0f}}};
  // The scene options that are on: SceneEnableOption switches one on,
  // SceneDisableOption off; an option the effect switched on and left on
  // is an end-check finding.
  std::set<int32_t> options;
  // Every field by its name in a world file, with its range
  // (host/world_file.h): colours 0 to 255 a channel.
  template <class V>
  void Fields(V& v) {
    v("ambient_color", ambient_color, {.value = {0, 255}});
    v("color_factors", color_factors);
    v("render_color", render_color, {.value = {0, 255}});
    v("background", background, {.value = {0, 255}});
    v("ambient_light", ambient_light);
    v("flags", flags);
    v("flag_a", flag_a);
    v("flag_b", flag_b);
    v("paused", paused, {.value = kFrames});
    v("scene_id", scene_id);
    v("sequence_frames", sequence_frames, {.value = kFramesOrNone});
    v("host_flags", host_flags);
    v("records", records);
    v("centre", centre);
    v("floor_height", floor_height);
    v("lights", lights);
    v("light_directions", light_directions);
    v("flag_c", flag_c);
    v("special", special);
    v("distances", distances);
    v("mode_one", mode_one, {.value = kFrames});
    v("options", options);
  }
};

}  // namespace host
