// Host behaviour the effect runtime's script opcodes and light utilities
// rely on and no other model file gives (models_fx.cpp): actor colour scales
// and fades, the scene's light vectors, the battle scene id and the host's
// scalar effect level.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "host/test_host.h"

namespace host {

struct FxModelState {
  int32_t scene_id = 0;  // BattleGetSceneId
  // SceneLightVectorGet 0 to 3.
  std::array<std::array<float, 4>, 4> lights = {{{0.5f, -0.5f, 0.25f, 1.0f},
                                                 {0.125f, 0.25f, 0.375f, 0.5f},
                                                 {-0.25f, 0.0f, 0.5f, 0.0f},
                                                 {0.1f, 0.2f, 0.3f, 1.0f}}};
  std::map<int, std::array<float, 3>> color_scale;  // character -> last ActorSetColorScale colour
  std::map<int, float> alpha;                       // character -> last CharacterFade / ActorFadeTo alpha
  int32_t effect_scalar = 0;                        // last EffectScalarSet
};

// The state of the host's models, or null when they are not installed.
FxModelState* FxModelsOf(const TestHost& host);
// Installs the models (once per host: a second call does nothing). With
// World::check_restored the end checks report every actor colour scale not
// back at (1, 1, 1).
void InstallFxModels(TestHost& host);

}  // namespace host
