// The free-model stage: an Ego effect that hides its first target, makes a
// free model (model A) rise, spin, copy itself and trail over the caster's
// home, brings in a pair of further free models (model B) with their
// particles and, where the host has no capture ready, a round of eight
// particle shards, and ends on the caster's return. One static node graph,
// two programs that talk through the camera program's step word, and the
// node groups the main program builds, moves and removes.
//
// The two-list members (spell_0152, spell_0533) share the start and end
// routines, the frame routines, the camera program and the main program;
// they differ in a row of each program (FreeModelShots, FreeModelTimeline).
// spell_0042 has a start, camera and main program of its own over the same
// nodes, groups and shot helpers, with three free models of the host in
// place of its caster and targets.
#pragma once

#include <stdint.h>

#include "effects/families/free_model_stage/camera_build.h"
#include "effects/families/free_model_stage/screen_capture.h"
#include "ego/ego.h"
#include "frame/ppp_table.h"
#include "frame/types.h"

// --- The members' rows.

struct FreeModelShots;
struct FreeModelTimeline;
// A member's own step of a program: it runs in place of the family's step
// of that number.
struct FreeModelShotRow {
  int32_t step;
  void (*run)(const FreeModelShots&);
};
struct FreeModelStepRow {
  int32_t step;
  bool (*run)(const FreeModelTimeline&);  // true: the next step runs in this call
};

// What the camera program of a member does differently.
struct FreeModelShots {
  Vec4 openingAim;         // step 0: point-0 offset
  Vec4 openingEye;         // step 0: point-1 offset
  bool openingMotion;      // step 0 ends with the target's motion 185
  int32_t pivotScene;      // step 61: the scene whose point-1 offset is pivotNearEye (0: no scene test)
  float pivotNearEye[2];   // step 61: point-1 offset y, z in that scene
  float pivotEye[2];       // step 61: point-1 offset y, z otherwise
  bool captureShot;        // step 71 shows the target, starts its motion 184 and the screen capture
  int32_t orbitResetScene; // step 100: in this scene the orbit's y angle restarts at 0 (0: no scene test)
  EgoCamMatForm camera;    // how the camera object takes the host camera
  const FreeModelShotRow* ownShots = nullptr;  // the member's own steps
  int32_t ownShotCount = 0;
};

// What the main program of a member does differently.
struct FreeModelTimeline {
  bool homeRefresh;          // the home position is read again at the end of every call
  int32_t orbitShotFrame;    // step 20 asks for the orbit shot in the call of this frame count
  int32_t hiddenList;        // step 32 hides the characters of this host list
  bool hiddenSpareCasterAndTarget;  // ... except the caster and the first target
  int32_t liftScene;         // step 40: the scene whose main particle sits 0.5 lower (0: no scene test)
  bool hideThroughChr;       // step 90 hides the target through its node (the same host calls)
  const FreeModelStepRow* ownSteps = nullptr;  // the member's own steps
  int32_t ownStepCount = 0;
};

// What the start and end routines of a member do differently.
struct FreeModelStartForm {
  int32_t soundBanks[2];  // the second package's sound items loaded into banks 0 and 1
  bool modelB;            // the model B pair's resources loaded and given back
  bool targetNode;        // the start makes the first target's node; with no target its calls are left out
  int32_t cameraStep;     // the camera program's first step
};
inline constexpr FreeModelStartForm kFreeModelStageStart = {{6, 7}, true, false, 0};

// A two-list member: its packages, table, work buffer and programs.
struct FreeModelStageMember {
  void* package;       // models, particle programs, the program set
  void* soundPackage;  // model data, the install item, the sounds
  PppEntry* table;
  uint8_t* workBuffer;  // the PppManager buffer, followed by the particle scratch
  EgoTaskProgram cameraProgram;
  EgoTaskProgram mainProgram;
  const FreeModelStartForm* start = &kFreeModelStageStart;
};
// Defined by each two-list member.
extern "C" const FreeModelStageMember FreeModelStageThisMember;

inline constexpr int32_t kFreeModelWorkSize = 0x100000;
inline constexpr int32_t kFreeModelA = 12303;  // extra resource of model A
inline constexpr int32_t kFreeModelB = 12304;  // extra resource of the model B pair
inline constexpr int32_t kFreeModelBone = 107;
inline constexpr int32_t kFreeModelSoundGroup = 2;
// Polls of SoundGroupBusy within one call before a wait gives the host the
// rest of the frame and takes up the poll again in the next call.
inline constexpr int32_t kFreeModelSoundPolls = 256;

// --- Static state of the stage.
extern int32_t CameraProgramStep;  // the camera program's step word, written by the main program
extern Vec4 HomePosition;          // the caster's home position, w 1.0
extern void* CasterActor;
extern void* TargetActor;
extern void* ModelA;
extern void* ModelB[2];
extern void* FreeModelPackage;       // the member's two packages
extern void* FreeModelSoundPackage;

// The start nodes, all under SceneRoot.
extern EgoVec HighHomeNode;
extern EgoVec HomePosNode;
extern EgoStdMat HomeMatNode;
extern EgoVec CasterPosNode;
extern EgoVec CasterScaleNode;
extern EgoIVec CasterAngleNode;
extern EgoStdMat CasterMatNode;
extern EgoBonePos CasterBoneNode;
extern EgoIVec FacingAngleNode;
extern EgoStdMat FacingMatNode;
extern EgoVec TargetPosNode;
extern EgoVec TargetScaleNode;
extern EgoIVec TargetAngleNode;
extern EgoStdMat TargetMatNode;
extern EgoIVec ModelAAngleNode;
extern EgoVec ModelAScaleNode;
extern EgoVec ModelAOffsetNode;
extern EgoSumVec ModelAPosNode;
extern EgoStdMat ModelAMatNode;

// The nodes the camera program drives.
extern EgoCamMat FreeModelCameraObject;
extern EgoBgVal BackgroundValueNode;
extern EgdBlur2 ScreenBlur2Node;
extern EgoChr TargetChrNode;

// The camera program's data block: its task item and fields.
struct FreeModelCameraBlock {
  EgoTask item;
  float seconds;          // + 1/30 per call
  int32_t frameCounter;   // + 1 per call
  float shakeAmplitude;
  float springFactor;
  EgoStdMat PivotMatNode;
  EgoStdMat OrbitMatNode;
  EgoIVec OrbitAngleNode;
  EgoAddIVec OrbitSpinNode;
  EgoVec EyeOffsetNode;   // point-1 offset
  EgoVec AimOffsetNode;   // point-0 offset
  EgdBlur CameraBlurNode;
  ScreenCaptureRecord capture;
  EgoSe shotSound;        // spell_0042's sound of its pivot shot
};
extern FreeModelCameraBlock FreeModelCamera;

// The node groups of the main program.
inline constexpr int kOmdMembers = 4;
inline constexpr int kTrails = 2;
inline constexpr int kShards = 8;
inline constexpr int kFreeModelSounds = 10;

struct OmdMember {
  EgoVec position;
  EgoVec scale;
  EgoAddVec growth;
  EgoIVec angle;
  EgoAddIVec spin;
  EgoStdMat matrix;
  EgoOmd model;
};
struct Trail {
  EgoVec anchor;
  EgoRtPos position;
  EgoVecStk ring;
  EgoDttTail tail;
};
struct ModelBMember {
  EgoVec position;
  EgoAddVec drift;
  EgoIVec angle;
  EgoStdMat particleMatrix;
  EgoNdPart particle;
};
struct Shard {
  EgoVec offset;
  EgoVec scale;
  EgoIVec angle;
  EgoStdMat matrix;
  EgoNdPart particle;
};

// The main program's data block: its task item, fields and groups.
struct FreeModelMainBlock {
  EgoTask item;
  int32_t step;
  float secondsA;         // + 1/30 per call
  float secondsB;         // + 1/30 per call
  int32_t spawnCounter;   // OmdGroup members made, or shards left
  int32_t frameCounter;   // + 1 per call
  int32_t atSoundWait;    // the step has done its work up to its sound wait
  // Main particle group.
  EgoVec MainPartPosNode;
  EgoVec MainPartScaleNode;
  EgoStdMat MainPartMatNode;
  EgoNdPart MainPartNode;
  // Model A adders.
  EgoAddIVec ModelASpinNode;
  EgoAddVec ModelAVelocityNode;
  EgoAddVec ModelAAccelNode;
  OmdMember OmdGroup[kOmdMembers];
  Trail TrailGroup[kTrails];
  EgoVec ModelBOffsetNode;
  EgoVec ModelBPartScaleNode;
  ModelBMember ModelBGroup[2];
  Shard ShardGroup[kShards];
  EgoStdMat BonePivotMatNode;
  EgoSe sounds[kFreeModelSounds];  // one node per sound index, never reused
};
extern FreeModelMainBlock FreeModelMain;
// Outside the block.
extern EgoStdMat ModelBObjectMatNode[2];
extern EgoStdMat ModelBFrameNode[2];
extern uint8_t TrailBuffers[kTrails][1024];

// --- Start and end of the two-list members (overlay words 0 and 1).
// The first target is there to be used: always, unless the member's start
// form leaves its calls out without one.
bool FreeModelHasTarget();
int FreeModelStart(EffectHandle handle);
int FreeModelEnd();

// --- The programs of the two-list members.
void FreeModelCameraProgram(EgoTaskContext* c, const FreeModelShots& shots);
void FreeModelMainProgram(EgoTaskContext* c, const FreeModelTimeline& timeline);

// --- Group operations.
void MainPartGroupBuild();
void MainPartSet(int32_t program);
void ModelAAddersBuild();
void OmdMemberSpawn(int k);
void OmdGroupRemove();
// The OmdGroup spawner: the next member while fewer than four exist and the
// second seconds field has reached 0.17 (then reset), one per call.
void OmdGroupSpawnStep();
void TrailGroupBuild();
void TrailGroupRemove();
void ModelBGroupBuild();
void ModelBGroupRemoveParticles();
void ShardSpawn(int k);
void ShardRespawn(int k);
void ShardGroupRemove();
// The shard spawner: while shards are left and the second seconds field has
// reached 0.1 (then reset), one shard per call, counting down.
void ShardGroupSpawnStep(bool respawn);

// --- Shot helpers the camera programs share.
// On BackgroundValueNode: a new leg toward the targets written, eased or
// linear; no end value, no other flag.
void BackgroundValueRestart(int32_t eased, float rate);
// The orbit spring: point-1 offset y := -40 - (1 - spring) x 20, z := (1 -
// spring) x zScale + zBase; spring *= factor.
void FreeModelSpring(float factor, float zScale, float zBase);
// One frame of the shake that ends the orbit shot: the orbit spins on by
// one; while the blur alpha is above 2 a random screen offset that decays
// with it; then the shake ends and the alpha stays at 1. True once ended.
bool FreeModelShakeStep();
// Raises the blur alpha with the seconds from 2.0; true from 3.0 seconds.
bool FreeModelBlurRise();
// The orbit's spin: + 1 per frame; true once it has reached 128.
bool FreeModelSpinStep();

// --- Node helpers: an integer vector node under SceneRoot with its value,
// and an EgoStdMat under SceneRoot with its inputs and rotation order.
inline void StageIVec(EgoIVec* node, int32_t x, int32_t y, int32_t z) {
  EgoIVecInit(node, &SceneRoot);
  node->value = EgoIVec4{x, y, z, 0};
}
inline void StageMat(EgoStdMat* node, EgoVec* position, EgoIVec* rotation, EgoVec* scale, EgoMat* parent,
                     uint8_t order) {
  EgoStdMatCreate(node, parent, position, rotation, scale);
  node->order = order;
}

// --- Shot helpers on the camera object and its offsets.
inline void ShotNext() { ++CameraProgramStep; }
inline void ShotFrames(EgoMat* look, EgoMat* eye) {
  FreeModelCameraObject.lookFrame = look;
  FreeModelCameraObject.eyeFrame = eye;
}
inline void ShotAim(float x, float y, float z) {
  Vec4& v = FreeModelCamera.AimOffsetNode.value;
  v.x = x, v.y = y, v.z = z;
}
inline void ShotEye(float x, float y, float z) {
  Vec4& v = FreeModelCamera.EyeOffsetNode.value;
  v.x = x, v.y = y, v.z = z;
}
void ShotProjection(float projection);
void ShotRoll(float roll);
// The background's targets: the first value's x, y and z, all four of the second.
void ShotBackgroundTargets(const Vec4& first, const Vec4& second);

// --- Main-program helpers the members share.
// The next step, run in this call (true) or in the next (false), with an
// optional shot written for the camera program.
inline bool MainRunOn(int32_t step, int32_t shot = -1) {
  FreeModelMain.step = step;
  if (shot >= 0) CameraProgramStep = shot;
  return true;
}
inline bool MainThen(int32_t step, int32_t shot = -1) {
  MainRunOn(step, shot);
  return false;
}
// Model A made (ObjectCreate), drawn by its frame and started on motion 178.
void ModelACreate();
// Model A rises with its adders and trails; the copies' spawn count, the
// frame count and the second seconds field start again.
void ModelARises();
// The copies and trails of the rise removed; the counts start again.
void ModelACopiesEnd();
// Model A stops rising: its offset's y and both adders' y back to 0.
void ModelAStop();
// Model A settles over the caster's home, its copies and trails gone.
void ModelAOverHome();
// Model A on the caster's bone, in the bone's frame turned to the facing.
void ModelAOnTheBone();
// Polls SoundGroupBusy(2) until it answers 0, at most kFreeModelSoundPolls
// times; false while the group is still busy.
bool FreeModelSoundsIdle();
// A sound node of the second package at a matrix and the root position,
// started at once (flags bits 0 to 2, or only bit 0 when positional).
void FreeModelSound(int32_t index, EgoMat* matrix, bool positional = false);
