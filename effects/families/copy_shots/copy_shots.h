// Routines of the effects that fling copies of the caster's own model at
// characters: the copies drawn through the caster model's draw hook (up to
// 21 a frame), the instance callbacks that keep an instance on the caster,
// the emitter task, the straight flight and the bounce tasks, the
// scene-end tests, the ring and follow instances, the glow fade and the
// sprite trail's initialiser.
//
// The routines take what is the plug-in's own through one binding record,
// CopyShotsBound, that every plug-in linking them defines: its instance
// slots, caster position and facing, its counters, emitters, trail and
// model drawing and the impact its flights end in.
#pragma once

#include <stdint.h>

#include "frame/ppp_table.h"
#include "frame/types.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_records.h"
#include "fxlib/script.h"
#include "fxlib/sprite_records.h"
#include "fxlib/task_pool.h"

constexpr int kCopyShotsSlots = 40;     // instance slots, one per program number
constexpr int kModelCopies = 21;        // copies of the caster's model a frame
constexpr int kTrailSlots = 32;         // positions a sprite trail remembers

// The particle programs the program sets of the flung-copy effects name.
inline constexpr auto kCopyShotsPppTable = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppKeOfsPt, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFloat, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppRandUpIV,
    ppp::pppRandDownIV, ppp::pppRandHCV, ppp::pppRandUpHCV, ppp::pppRandDownHCV, ppp::pppSRandFV, ppp::pppSRandUpFV,
    ppp::pppSRandHCV, ppp::pppMatrixXYZ, ppp::pppMatrixXZY, ppp::pppMatrixYXZ, ppp::pppMatrixLoc, ppp::pppMatrixScl,
    ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMdl, ppp::pppDrawMdlSemi, ppp::pppDrawMdlTs,
    ppp::pppDrawMdl2, ppp::pppDrawShape, ppp::pppKeShpTail, ppp::pppKeBornRnd2);

// A sprite trail: the positions a point passed, drawn as sprites spaced
// along them from the newest back.
struct SpriteTrail {
  SpriteAnimState sprite;            // 0x000 handle, mode, frame index, timer
  Vec4 slots[kTrailSlots];           // 0x00c ring of positions
  uint8_t headColor[4];              // 0x20c RGBA
  uint8_t tailColor[4];              // 0x210
  float headScale;                   // 0x214
  float tailScale;                   // 0x218
  float spacing;                     // 0x21c distance between two sprites
  int32_t seed;                      // 0x220 16-bit random value fixed at initialisation
  int32_t writeIndex;                // 0x224 0 to 31
  int32_t spriteCount;               // 0x228
  uint8_t slotFlags[kTrailSlots];    // 0x22c 1 once the slot holds a position
};
static_assert(sizeof(SpriteTrail) == 0x24c);
static_assert(__builtin_offsetof(SpriteTrail, slots) == 0x00c);
static_assert(__builtin_offsetof(SpriteTrail, headColor) == 0x20c);
static_assert(__builtin_offsetof(SpriteTrail, seed) == 0x220);
static_assert(__builtin_offsetof(SpriteTrail, spriteCount) == 0x228);
static_assert(__builtin_offsetof(SpriteTrail, slotFlags) == 0x22c);

// One flung copy: its flight and impact instances, the flight's ends, its
// angles, the bounce state and its trail.
struct ShotRecord {
  PppInstance shot;       // 0x000
  PppInstance impact;     // 0x128
  Vec4 start;             // 0x250 also the position while bouncing
  Vec4 end;               // 0x260 the velocity while bouncing, w the initial speed
  float angles[4];        // 0x270 pitch, yaw, roll, unused
  float spin[3];          // 0x280
  Vec4 velocity;          // 0x28c
  Vec4 direction;         // 0x29c
  SpriteTrail trail;   // 0x2ac
  int32_t countdown;      // 0x4f8 frames left in the flight
  int32_t total;          // 0x4fc frames of the flight
  int32_t targetSlot;     // 0x500 battle-context slot of the character (shot index in a volley)
  int32_t shotIndex;      // 0x504 0 for the first shot of a launch
};
static_assert(__builtin_offsetof(ShotRecord, impact) == 296);
static_assert(__builtin_offsetof(ShotRecord, start) == 592);
static_assert(__builtin_offsetof(ShotRecord, angles) == 624);
static_assert(__builtin_offsetof(ShotRecord, trail) == 684);
static_assert(sizeof(ShotRecord) == 1288);

// The counters of one scene, in this order: shots launched (or the shot
// count), shots finished, done flag.
struct CopyShotsTally {
  int32_t launched;
  int32_t finished;
  int32_t done;
};

using CopyShotsEmitter = void (*)(const Vec4* point);
using CopyShotsTrailDraw = void (*)(SpriteTrail* trail, const Mat4* matrix, const Vec4* position);
using CopyShotsModelDraw = void (*)(const float* angles, const Vec4* position, int32_t brightness);
using CopyShotsImpact = void (*)(ShotRecord* shot, const float* angles, int32_t variant);

struct CopyShotsBinding {
  PppInstance* instances;         // kCopyShotsSlots records, program n in record n
  const Vec4* casterPosition;     // taken at set-up, w 1
  const float* facing;            // radians
  CopyShotsModelDraw model;       // draws one copy at a place (flights, bounces)
  // The emitter task.
  int32_t* emitCounter;
  const int32_t* emitVariant;     // 0 also feeds the trail
  Vec4* lastEmitPoint;
  SpriteTrail* emitTrail;
  CopyShotsEmitter emitters[4];   // by variant; null: none
  CopyShotsTrailDraw trail;
  // The follow instance: its program by variant (script register 0).
  const int32_t* followPrograms;
  int32_t* followVariant;
  PppInstance** followInstance;
  // The counters the scene-end tests 1 to 4 compare; the flight task counts
  // into the second, the bounce task into the fourth.
  CopyShotsTally* tallies[4];
  // Where the flight task ends: the impact and the variant it is given.
  CopyShotsImpact flightImpact;
  const int32_t* flightVariant;
  int32_t* secondForm;            // set by the scene-flag native
};

extern const CopyShotsBinding CopyShotsBound;

// --- model copies ---

// Queues one copy of the caster's model for this frame at the position,
// turned by angles z, x and y and scaled by the caster's scale, with alpha
// brightness / 128; copies beyond 21 in a frame are neither queued nor
// drawn. The first copy of a frame installs the model's draw hook.
void ModelCopyDraw(const float* angles, const Vec4* position, int32_t brightness);
// The model's draw hook: the next queued copy's matrix and alpha; after the
// last one the hook is removed and the alpha set back to 1.
void ModelCopyHook(void* modelData);
// The start of every frame: no copy queued or drawn.
void ModelCopyReset();
int32_t ModelCopiesQueued();

// --- instance callbacks ---

// The instance at the caster's first attachment's bone 0.
void CopyShotsFollowCaster(PppInstance* p);
// The same, with the bone's matrix as the instance's rotation rows, unscaled
// by the attachment's scale.
void CopyShotsFollowCasterScaled(PppInstance* p);
// The user word counts down from where it was set; the four colour words
// follow it down over 60 frames, and at 0 the callback clears itself.
void GlowFadeCountdown(PppInstance* p);

// --- natives ---

// Wait natives: when the scene's launched and finished counts are equal the
// scene's done flag is set and the wait ends.
int CopyShotsEndTest1(ScriptContext* c);
int CopyShotsEndTest2(ScriptContext* c);
int CopyShotsEndTest3(ScriptContext* c);
int CopyShotsEndTest4(ScriptContext* c);
// The variant's follow instance (scale 0.12, turned by the facing, on the
// caster's bone 0).
int CopyShotsFollowStart(ScriptContext* c);
// The ring: program 2 at the caster's bone 0, tilted by pi / 100, turned by
// the facing, raised 4 units.
int CopyShotsRingStart(ScriptContext* c);
// The second form (scene E, the rain from the attachment).
int CopyShotsSetSecondForm(ScriptContext* c);

// --- tasks (phase 0) ---

// The emitter on the caster's bone 0 while its counter lasts; in variant 0
// the trail follows the bone and then shrinks on its last point.
void CopyShotsEmitterTask(TaskNode* node);
// A straight flight from the start to the end point over `total` frames
// (a flight of 0 frames arrives at once), the impact at its end.
void CopyShotsFlightTask(TaskNode* node);
// A copy bouncing along the floor under gravity, tumbling, fading over its
// last 20 frames; it counts as finished after its countdown.
void CopyShotsBounceTask(TaskNode* node);

// --- shared steps ---

// Sprite trail: the sprite (mode 1, frame -1, timer 512), head colour 128,
// tail colour 0, scales 1.0, the seed from rand(), write index 0, no slot
// filled. Spacing and sprite count are the caller's.
void SpriteTrailInit(SpriteTrail* trail, int32_t handle);
// The caster's first attachment and its bone 0 (w 1).
void* CopyShotsAttachment();
void CopyShotsCasterBone(Vec4* out);
// The flight point: start x h + end x (1 - h) with h = countdown / total,
// w 1; the end point when the flight has no frames.
Vec4 CopyShotsFlightPoint(const ShotRecord* s);
// Pitch, yaw (3 pi / 2 - atan2, wrapped) and roll 0 of the line start -> end.
void CopyShotsAim(ShotRecord* s);
// An angle brought into (-pi, pi] by one turn.
float CopyShotsWrap(float a);
// Releases an instance the effect's list holds (and only then).
void CopyShotsRelease(PppInstance* p);
// Entry n of the effect manager's handle list (sprites and models), 0 when
// the manager has no list.
int32_t CopyShotsHandle(int n);
// The end of a flight at the actor of a battle position: its point 16, w 1.
void CopyShotsCharacterPoint(int32_t slot, Vec4* out);
float CopyShotsDistance(const Vec4& a, const Vec4& b);
// v turned about x by ax and then about y by ay, added to (0, 0, 0, 1), w 1.
Vec4 CopyShotsTurned(float ax, float ay, Vec4 v);
// A shot's task (phase 0, data = the record): 1; 0 when the task pool is
// full, and then the shot can never arrive: its flight instance is released
// and the caller counts it as finished at once.
int CopyShotsStartTask(ShotRecord* s, TaskRoutine task);
// The turn of a hit shot into a bounce from `at`: thrown up and back against
// its flight (the backward push times a random 0.1 +- 0.2, kept away from
// 0), its direction of flight, speed and tumble; 40 frames of
// CopyShotsBounceTask from the next frame on.
void CopyShotsBounceStart(TaskNode* node, ShotRecord* s, const Vec4& at, float push);
// The caster's position (w 1) and facing: 3 pi / 2 - its yaw, wrapped.
void CopyShotsCasterPlace(Vec4* position, float* facing);
// The middle of a volley's targets: their centre at the first target's
// height (the centre's own height when there is no target).
void CopyShotsVolleyCentre(Vec4* centre);
// Volley shot k (0 to 2) from `from`: its end 25 above the centre (k = 0)
// or 40 to either side of it, a random 15 deep (k = 1, 2), turned by the
// facing; its aim and its frames, |d| / 10 truncated, two more for k = 0.
void CopyShotsVolleyFlight(ShotRecord* s, int32_t k, const Vec4& from, const Vec4& centre, float facing);
// The impact row of a caster: CharacterGetRow - 16425, row 0 outside the
// six rows of the impact tables.
int32_t CopyShotsImpactRow();

// --- emitters ---

// The particles the emitters shed at a point, with their sprite handles:
// A (a small fading mote every call, a larger sprite when FrameCounter & 3
// is 0), B (a slow rising sprite every call, a fast small one when
// FrameCounter & 7 is 0), C (two sprites when FrameCounter & 3 is 0). An
// emitter stops at the first particle the pool cannot give.
void CopyShotsEmitterA(const Vec4* point, int32_t first, int32_t second);
void CopyShotsEmitterB(const Vec4* point, int32_t first, int32_t second);
void CopyShotsEmitterC(const Vec4* point, int32_t first, int32_t second);

// --- sprite trails ---

// How a trail form draws: `project` multiplies the sprite matrices by the
// projection (else they stay in view space); `depthCopy` also hands the
// host a copy 3 units nearer; `keyedQuads` draws sprite i as its own cached
// primitive (trail sprite, i), else all as (trail sprite, 0);
// `wholeLengths` truncates segment lengths to whole units.
struct CopyShotsTrailForm {
  bool project;
  bool depthCopy;
  bool keyedQuads;
  bool wholeLengths;
};
// Adds the position to the trail and draws up to its sprite count of
// sprites back along it from the newest point: colour and scale from head
// to tail, each sprite rolled and shifted in its animation by the trail's
// fixed seed; rows 0 to 2 of g give their size.
void CopyShotsTrail(SpriteTrail* t, const Mat4* g, const Vec4* position, const CopyShotsTrailForm& form);
