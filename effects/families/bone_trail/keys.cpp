// The camera keys the bone-trail effects share, and their scene changes.
#include "effects/families/bone_trail/bone_trail.h"
#include "effects/families/bone_trail/camera_script.h"
#include "frame/host_table.h"

constinit float Spell0168EyeStart[3] = {-93.35f, -72.0f, -101.4f};
constinit float Spell0168TargetStart[3] = {0.0f, -15.0f, 0.0f};
constinit float Spell0168Fov1024[1] = {1024.0f};
constinit float Spell0168Fov514[1] = {514.0f};
constinit float Spell0168RollZero[1] = {0.0f};
constinit float Spell0168RollFinal[1] = {0.1658f};
constinit float Spell0168GlideEye[15] = {0.0f, 0.0f, -1000.0f, 0.0f, 0.0f, -980.0f, 0.0f, 0.0f, -850.0f,
                                         0.0f, 0.0f, -400.0f, 0.0f, 0.0f, 800.0f};
constinit float Spell0168Origin[3] = {0.0f, 0.0f, 0.0f};
constinit float Spell0168RiseTarget[3] = {0.0f, -94.0f, -26.0f};
constinit float Spell0168RiseRoll[1] = {0.4014f};
constinit float Spell0168ClimbTarget[6] = {0.0f, -94.0f, -26.0f, -66.0f, -476.0f, 22.0f};
constinit float Spell0168ClimbFov[2] = {1024.0f, 894.0f};
constinit float Spell0168HoverOrbit[6] = {-0.9706f, 0.971f, 123.7f, -0.483f, 2.51f, 27.98f};
constinit float Spell0168HoverTarget[6] = {-2.0f, -537.0f, -6.0f, 0.0f, -560.0f, -6.0f};
constinit float Spell0168DriftOrbit[6] = {-1.556f, -1.5f, 438.1f, -0.9884f, -3.108f, 770.0f};
constinit float Spell0168DriftTarget[6] = {0.0f, -201.0f, 0.0f, 0.0f, -201.0f, 0.0f};
constinit float Spell0168SinkOrbit[6] = {-0.9884f, -3.108f, 770.0f, -0.3736f, -3.106f, 485.0f};
constinit float Spell0168SinkTarget[6] = {0.0f, -201.0f, 0.0f, 0.0f, -6.999f, -23.0f};
constinit float Spell0168SpinOrbit[9] = {};
constinit float Spell0168SpinTarget[9] = {0.0f, -810.0f, 0.0f, 9.0f, -740.0f, 0.0f, 0.0f, -150.0f, 0.0f};
constinit float Spell0168SpinRoll[3] = {0.7766f, 0.3883f, 0.0f};
constinit float Spell0168StrikeOrbit[6] = {-0.5008f, 2.356f, 150.1f, -0.6046f, 2.594f, 79.25f};
constinit float Spell0168StrikeTarget[6] = {-39.29f, -81.06f, 44.88f, -0.2945f, -122.1f, 13.88f};
constinit float Spell0168FinalOrbit[9] = {};
constinit float Spell0168FinalTarget[3] = {};

namespace {

constexpr float kSpinOrbit[9] = {-0.4006f, -1.571f, 781.9f, -0.6875f, -1.842f, 48.85f, 1.271f, 0.9426f, 221.9f};
constexpr float kFinalOrbit[9] = {-0.2268f, -3.139f, 99.7f, -0.2258f, -3.022f, 99.84f, -0.2253f, -2.964f, 99.92f};
constexpr float kFinalTarget[3] = {5.735f, -23.68f, 26.88f};

}  // namespace

void Spell0168SceneKeysRefresh() {
  for (int i = 0; i < 9; ++i) Spell0168SpinOrbit[i] = kSpinOrbit[i];
  for (int i = 0; i < 9; ++i) Spell0168FinalOrbit[i] = kFinalOrbit[i];
  for (int i = 0; i < 3; ++i) Spell0168FinalTarget[i] = kFinalTarget[i];
}

void Spell0168SceneKeysAdjust() {
  Spell0168SceneKeysRefresh();
  const uint32_t id = static_cast<uint32_t>(Host::BattleGetSceneId());
  const uint32_t group = id >> 16, entry = id & 0xffffu;
  if (group == 0x209 && (entry == 0 || entry == 0x46)) {
    for (int k = 0; k < 3; ++k) Spell0168FinalOrbit[3 * k + 2] -= 5.0f;
  } else if (group == 0x205 && entry == 0) {
    Spell0168FinalTarget[1] -= 2.0f;
  } else if (group == 0xdc) {
    Spell0168SpinOrbit[3 * 2 + 1] = -0.8f;
  }
}
