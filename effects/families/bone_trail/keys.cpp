// The camera keys the bone-trail effects share, and their scene changes.
#include "effects/families/bone_trail/bone_trail.h"
#include "effects/families/bone_trail/camera_script.h"
#include "frame/host_table.h"

// Keeps flat arrays of camera keys, with three floats a key for eyes, targets and orbits and one
// for roll and field of view. The spin orbit, final orbit and final target arrays start zeroed and
// get their values when BoneTrailSceneKeysRefresh copies the constant tables in.
// BoneTrailSceneKeysAdjust does the same copy and then changes a few floats for the current battle
// scene, so one of the two has to run before those three arrays are read.
constinit float BoneTrailEyeStart[3] = {-93.35f, -72.0f, -101.4f};
constinit float BoneTrailTargetStart[3] = {0.0f, -15.0f, 0.0f};
constinit float BoneTrailFovBase[1] = {1024.0f};
constinit float BoneTrailFovFinal[1] = {514.0f};
constinit float BoneTrailRollZero[1] = {0.0f};
constinit float BoneTrailRollFinal[1] = {0.1658f};
constinit float BoneTrailGlideEye[15] = {0.0f, 0.0f, -1000.0f, 0.0f, 0.0f, -980.0f, 0.0f, 0.0f, -850.0f,
                                         0.0f, 0.0f, -400.0f, 0.0f, 0.0f, 800.0f};
constinit float BoneTrailOrigin[3] = {0.0f, 0.0f, 0.0f};
constinit float BoneTrailRiseTarget[3] = {0.0f, -94.0f, -26.0f};
constinit float BoneTrailRiseRoll[1] = {0.4014f};
constinit float BoneTrailClimbTarget[6] = {0.0f, -94.0f, -26.0f, -66.0f, -476.0f, 22.0f};
constinit float BoneTrailClimbFov[2] = {1024.0f, 894.0f};
constinit float BoneTrailHoverOrbit[6] = {-0.9706f, 0.971f, 123.7f, -0.483f, 2.51f, 27.98f};
constinit float BoneTrailHoverTarget[6] = {-2.0f, -537.0f, -6.0f, 0.0f, -560.0f, -6.0f};
constinit float BoneTrailDriftOrbit[6] = {-1.556f, -1.5f, 438.1f, -0.9884f, -3.108f, 770.0f};
constinit float BoneTrailDriftTarget[6] = {0.0f, -201.0f, 0.0f, 0.0f, -201.0f, 0.0f};
// The first sink keys for orbit and target equal the last drift keys, so the camera passes between
// the two paths without a jump. Change them together.
constinit float BoneTrailSinkOrbit[6] = {-0.9884f, -3.108f, 770.0f, -0.3736f, -3.106f, 485.0f};
constinit float BoneTrailSinkTarget[6] = {0.0f, -201.0f, 0.0f, 0.0f, -6.999f, -23.0f};
constinit float BoneTrailSpinOrbit[9] = {};
constinit float BoneTrailSpinTarget[9] = {0.0f, -810.0f, 0.0f, 9.0f, -740.0f, 0.0f, 0.0f, -150.0f, 0.0f};
constinit float BoneTrailSpinRoll[3] = {0.7766f, 0.3883f, 0.0f};
constinit float BoneTrailStrikeOrbit[6] = {-0.5008f, 2.356f, 150.1f, -0.6046f, 2.594f, 79.25f};
constinit float BoneTrailStrikeTarget[6] = {-39.29f, -81.06f, 44.88f, -0.2945f, -122.1f, 13.88f};
constinit float BoneTrailFinalOrbit[9] = {};
constinit float BoneTrailFinalTarget[3] = {};

namespace {

constexpr float kSpinOrbit[9] = {-0.4006f, -1.571f, 781.9f, -0.6875f, -1.842f, 48.85f, 1.271f, 0.9426f, 221.9f};
constexpr float kFinalOrbit[9] = {-0.2268f, -3.139f, 99.7f, -0.2258f, -3.022f, 99.84f, -0.2253f, -2.964f, 99.92f};
constexpr float kFinalTarget[3] = {5.735f, -23.68f, 26.88f};

}  // namespace

void BoneTrailSceneKeysRefresh() {
  for (int i = 0; i < 9; ++i) BoneTrailSpinOrbit[i] = kSpinOrbit[i];
  for (int i = 0; i < 9; ++i) BoneTrailFinalOrbit[i] = kFinalOrbit[i];
  for (int i = 0; i < 3; ++i) BoneTrailFinalTarget[i] = kFinalTarget[i];
}

void BoneTrailSceneKeysAdjust() {
  // The changes below are relative, so the fresh copy keeps repeated calls from adding up.
  BoneTrailSceneKeysRefresh();
  const uint32_t id = static_cast<uint32_t>(Host::BattleGetSceneId());
  const uint32_t group = id >> 16, entry = id & 0xffffu;
  if (group == 0x209 && (entry == 0 || entry == 0x46)) {
    // Index 3 * k + 2 is the last float of each orbit key, so 99.7 becomes 94.7 in the first.
    for (int k = 0; k < 3; ++k) BoneTrailFinalOrbit[3 * k + 2] -= 5.0f;
  } else if (group == 0x205 && entry == 0) {
    BoneTrailFinalTarget[1] -= 2.0f;
  } else if (group == 0xdc) {
    // Replaces the middle float of the third key, 0.9426, for every entry of this group.
    BoneTrailSpinOrbit[3 * 2 + 1] = -0.8f;
  }
}
