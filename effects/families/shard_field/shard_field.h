// The shard-field effects: a scripted effect whose caster is drawn through a
// matrix of its own, whose targets are tinted and slowed, and whose climax is
// a field of up to 100 spinning shards laid out from a mesh of the effect's
// resources around the targets, with a hit on all targets 12 frames after the
// field starts. Each member supplies its scene set-up, its end-watch task,
// its two scripts and its packages (ShardFieldThis); the start, the set-up on
// load, the timeline task, the camera frame, the restore, the shard field and
// the natives the members share live here.
#pragma once

#include <stdint.h>

#include "effects/families/scripted_stage/scripted_stage.h"
#include "frame/types.h"
#include "fxlib/battle_context.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_records.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/script.h"
#include "fxlib/sprite_ring.h"
#include "fxlib/task_pool.h"
#include "fxlib/trail_ribbon.h"

constexpr int kShardFieldShards = kShardSpriteRecords;  // 100
constexpr int kShardFieldInstances = 8;

// One shard; positions are relative to the work area's placement position.
// Every three-float field takes a four-float slot, which gives the record
// the 200 bytes the runtime's shard release walks.
struct ShardFieldShard {
  Vec4 position;      // w = 1.0
  Vec4 orientation;   // angles about x, y, z (wrapped)
  Vec4 velocity;      // per frame
  Vec4 acceleration;  // added to the velocity every frame
  Vec4 spin;          // added to the orientation every frame
  Vec4 spinChange;    // added to the spin every frame
  Vec4 turnAngles;    // the second rotation (wrapped)
  Vec4 turnRates;
  Vec4 scale;
  float phaseU, phaseV;  // texture phases in [1, 2]
  float rateU, rateV;
  int32_t fadeTotal;
  int32_t fadeCounter;
  int32_t hold;         // frames at full strength before the fade
  int32_t delay;        // frames before the shard moves
  int32_t lifeTotal;    // hold + fade total
  int32_t lifeCounter;
  int32_t colorA;       // 64..80
  int32_t colorB;       // 32..48
  int32_t shape;        // 0, 1 or 2
  int32_t shade;        // 0..16
};
static_assert(sizeof(ShardFieldShard) == kShardSpriteRecordSize);
static_assert(__builtin_offsetof(ShardFieldShard, phaseU) == 144);
static_assert(__builtin_offsetof(ShardFieldShard, fadeTotal) == 160);

struct ShardFieldWorkArea {
  PppInstance instances[kShardFieldInstances];  // slot k runs program k
  Mat4 casterMatrix;     // the caster is drawn through it
  Vec4 casterRotation;   // (0, facing, 0, 0)
  Vec4 casterStart;      // written into the matrix's translation every frame
  Vec4 casterPosition;   // where caster-side programs start
  Vec4 placement;        // the targets' position: centre of the field
  ShardFieldShard shards[kShardFieldShards];
  RgbaFadeTaskRecord flashA, flashB;
  ValueFadeRecord levelA, levelB;
  ColorFadeRecord dim, undim;
  ScreenZoom zoomA, zoomB;
  TrailRibbon ribbon;
  TaskNode* shardTask;
  TaskNode* glowTask;
  float facing;
  int32_t targetValues[kMaxTargets];  // CharacterGetStateValue at set-up
  int32_t ribbonTimer;
  int32_t ribbonBudget;
  int32_t hitCountdown;
  int32_t glowCountdown;
  int32_t mainSlot;
  int32_t done;
  int32_t shardCount;  // records the mesh filled (at most 100)
};

extern ShardFieldWorkArea* ShardFieldWork;
extern ShardFieldWorkArea ShardFieldWorkRecord;
// The camera script's context (the action script runs in GlobalScript).
extern ScriptContext ShardFieldCameraScript;
// The 262,144-byte buffer the glow pass hands to DrawRecordSubmit.
extern uint8_t ShardFieldGlowDrawBuffer[];

// What a member supplies.
struct ShardFieldMember {
  void* packageA;  // programs, models, the shard mesh (kind 4 item 0)
  void* packageB;  // sounds and the cue item
  const int32_t* soundItems;  // kind-6 items of package B bound to slots 0, 1, ...; ended by -1
  void (*sceneSetup)();
  TaskRoutine endWatchTask;
  const ScriptWord* actionScript;
  const ScriptWord* cameraScript;
};
extern const ShardFieldMember ShardFieldThis;

// Overlay word 0 of both members: the standard start with the two packages
// and the member's sound items bound. The set-up on load starts
// ShardFieldTimelineTask and the member's end-watch task.
int ShardFieldStart(EffectHandle handle);
void ShardFieldOnLoaded();
void ShardFieldActorsRestore();
// The scene set-up's common steps: caster position, facing, matrix, flags,
// placement (battle setting 0x18b0046 takes the caster's height), the group
// hidden but the caster and the shard field; `scene` is BattleGetSceneId's answer.
void ShardFieldSceneSetupCommon(int32_t scene);
// Its last step: no shard or glow task, not done, the command list ended.
void ShardFieldSceneSetupEnd();
// Both scripts stepped; while the action script runs the caster is held on
// its start, the command list and the camera stepped; once it has ended the
// effect is done, the actors restored and the task freed.
void ShardFieldTimelineTask(TaskNode* node);

// Shard field.
void ShardFieldShardsInit();
void ShardFieldStep(int32_t* hitCountdown);
void ShardFieldTask(TaskNode* node);
void ShardQuadsDraw(void* itemA, void* itemB, const Mat4* s, const Mat4* r, int32_t w0, int32_t w1, int32_t w2,
                    int32_t w3, float pu, float pv, int32_t alpha, int32_t ca, int32_t cb, int32_t shade, void* owner,
                    int32_t i);
// A white flash from opaque to clear over 24 frames, in phase 0.
void ShardFieldFlash(RgbaFadeTaskRecord* r);
// The burst: flash fade B, level fade B (80 to 20 over 90 frames), hit
// countdown 12 and ShardFieldTask in phase 0.
void ShardFieldBurstStart();

// Shared steps.
// Every target's motion speed: the character form, or the object form (a
// negative value becomes 256 in the alternate actor mode).
void ShardFieldTargetsSpeed(int32_t speed);
void ShardFieldTargetsColor(float r, float g, float b, int32_t frames);
// Position of the caster's bone 138, w 1.0.
void ShardFieldCasterBone(Vec4* out);
// Program 6's place: the caster's bone 138 lowered by 0.5, turned by pi/4
// about x and by the facing + pi/4 about y.
void ShardFieldProgram6Place(PppInstance* p);
// The placement in camera track 0's frame (the transpose of its matrix).
Vec4 ShardFieldPlacementInCamera();
// The final camera keys: D = q + (15, -14, z ahead), E = q + (0, -28, 0).
void ShardFieldFinalKeys(float* d, float* e, float ahead);

// Natives both members run.
int ShardFieldTargetMotionsReset(ScriptContext*);
int ShardFieldTargetsColorReset(ScriptContext*);
int ShardFieldShardsRelease(ScriptContext*);
