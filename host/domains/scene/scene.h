// The scene: ambient, colour factors, render colour and background blocks,
// the ambient light, the scene flags, the scene's pause schedule, its id,
// centre and light vectors (colours and directions, which the effect may
// set and must give back), the region box and the effect level, the host
// flags word, the scene options and the vectors an effect registers with
// the scene (SceneSetRecord; a null address clears a slot, and a slot still
// holding an address in the plug-in after the end routine is a finding).
// Getters answer what the world's scene fields hold and setters write them.
//
// The host sequence (a scene the host plays with one battle character):
// SequenceStart begins it and SequenceSetCharacter names its character;
// SequenceState answers 0 while none runs, 1 while one runs and 5 from the
// world's sequence_frames frames after its start (never with -1);
// SequenceEnd closes it. A character named or an end made while no sequence
// runs, a start while one runs and a sequence still running after the end
// routine are findings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>

#include "host/core/host_core.h"

namespace host {

class Scene : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "scene"; }
  void Install() override;
  void EndChecks() override;

  int region_boxes = 0;       // RegionBoxUpdate calls
  int32_t region_flags = 0;   // last RegionSetFlags
  int32_t effect_scalar = 0;  // last EffectScalarSet
  int sequence_start = -1;    // frame of the running sequence's start; -1: none runs

 private:
  void InstallBlocks();
  void InstallState();
  void InstallLightSetters();
  void LightEndChecks();     // a light left changed
  void SequenceEndChecks();  // a sequence never ended
  // The lights as they stood before the effect first set one.
  std::optional<std::array<std::array<std::array<float, 4>, 4>, 2>> lights_given_;
  void InstallSequence();
  std::set<int32_t> options_enabled_;  // every option SceneEnableOption switched on
};

}  // namespace host
