// The effect's static state: its globals, the start nodes of the caster and
// the targets, and the placement of the beam by the first target's kind.
#include "effects/spell_0150/spell0150.h"

constinit void* ModelWorkArea = nullptr;
constinit void* CasterActor = nullptr;
constinit Vec4 CasterPosition = {};
constinit Vec4 TargetsOffset = {};
constinit int32_t Spell0150TargetKind = 0;
constinit int32_t Spell0150Mode = 0;
constinit Vec4 BeamStart = {};
// An offset from BeamStart, not an end point: a time factor of 0.5 puts the tip's frame halfway
// along it.
constinit Vec4 BeamPath = {};

constinit EgoVec CasterTopNode = {};
constinit EgoVec TargetsCentreNode = {};
constinit EgoIVec CasterYawNode = {};
constinit EgoVec CasterActorPosNode = {};
constinit EgoVec CasterActorScaleNode = {};
constinit EgoChrMat CasterActorMatNode = {};
constinit EgoBoneMat CasterBoneMatNode = {};
constinit EgoRtPos2 CasterHandNode = {};
// Holds the sliding place of the tip's frame; the beam itself leaves from the hand matrix.
constinit EgoVec BeamOriginNode = {};

constinit Spell0150CameraState Spell0150Camera = {};
constinit EgoCamera Spell0150CameraObject = {};
constinit EgoVec CameraAimNode = {};
constinit EgdBlur Spell0150BlurNode = {};
constinit EgoBgVal Spell0150BgValNode = {};

// The table index matters only for kind 4209: 0 gives a lowering of 160, 2 gives 120, and other
// indices get the same values as 4236. The timeline compares the mode with 1 alone, so kind 4203's
// mode 2 branches there like 0.
Spell0150Placement Spell0150PlacementOf(int32_t kind, int32_t tableIndex) {
  switch (kind) {
    case 4232: return {1, 300.0f, 200.0f, 0.0f};
    case 4233: return {1, -200.0f, -300.0f, 0.0f};
    case 4209:
      if (tableIndex == 0) return {1, 220.0f, 10.0f, 160.0f};
      if (tableIndex == 2) return {1, 220.0f, 10.0f, 120.0f};
      return {1, 90.0f, 120.0f, 0.0f};
    case 4236: return {1, 90.0f, 120.0f, 0.0f};
    case 4203: return {2, 90.0f, 120.0f, 0.0f};
    default: return {0, 90.0f, 120.0f, 0.0f};
  }
}
