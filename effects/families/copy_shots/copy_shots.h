// Routines of the effects that fling copies of the caster's own model at
// characters: the copies drawn through the caster model's draw hook (up to
// 21 a frame), the instance callbacks that keep an instance on the caster,
// the natives that start the scenes' glows, the emitters, the straight
// flight and the throw tasks, the bounce, the scene-end tests, the ring and
// follow instances and the steps of the rain of shots.
//
// The routines take what is the plug-in's own through one binding record,
// CopyShotsBound, that every plug-in linking them defines: its instance
// slots and the program numbers its scenes use, caster position and facing,
// its counters, emitters, trail and model drawing and the impacts its
// flights end in.
//
// Heights below are the host's: y grows downward, so a point above another
// has the smaller y.
#pragma once

#include <stdint.h>

#include "frame/ppp_table.h"
#include "frame/types.h"
#include "fxlib/fades.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_records.h"
#include "fxlib/script.h"
#include "fxlib/task_pool.h"
#include "fxlib/trail_ribbon.h"

constexpr int kCopyShotsSlots = 40;     // instance slots, one per program number
constexpr int kModelCopies = 21;        // copies of the caster's model a frame
constexpr int32_t kCopyShotsTrailSprites = 16;  // sprites of a shot's or the emitter's trail

// The particle programs the program sets of the flung-copy effects name.
inline constexpr auto kCopyShotsPppTable = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppKeOfsPt, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFloat, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppRandUpIV,
    ppp::pppRandDownIV, ppp::pppRandHCV, ppp::pppRandUpHCV, ppp::pppRandDownHCV, ppp::pppSRandFV, ppp::pppSRandUpFV,
    ppp::pppSRandHCV, ppp::pppMatrixXYZ, ppp::pppMatrixXZY, ppp::pppMatrixYXZ, ppp::pppMatrixLoc, ppp::pppMatrixScl,
    ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMdl, ppp::pppDrawMdlSemi, ppp::pppDrawMdlTs,
    ppp::pppDrawMdl2, ppp::pppDrawShape, ppp::pppKeShpTail, ppp::pppKeBornRnd2);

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
  SpriteTrail trail;      // 0x2ac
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

// The counters of one scene: shots launched (or the shot count), shots
// finished.
struct CopyShotsTally {
  int32_t launched;
  int32_t finished;
};

// The rain of shots (projectile P3 and P5, panel scenes D and E): the
// frames to the next launch, the next shot, the form (0 from beside the
// caster; 1 from its attachment's bone, one shot in P5 and one per character
// of the entry in scene E) and the tally.
struct CopyShotsRain {
  int32_t delay;
  int32_t next;
  int32_t secondForm;
  CopyShotsTally tally;
};

// The program numbers of a plug-in's scenes: the routines are the same,
// only these differ.
struct CopyShotsPrograms {
  // The throw (projectile P1, panel scene A), by variant: the glow that
  // follows the caster's bone from the start, variant 2's second glow on the
  // bone's matrix from frame 20 (it takes the first one's place), and the
  // glow at the bone when the copies leave.
  int32_t throwGlow[4];
  int32_t throwSwirl;
  int32_t throwLaunchGlow[4];
  // Whether variant 0's following glow stays on when the copies leave.
  bool throwKeepsGlow0;
  // The handle entry of the trails' sprite.
  int32_t trailSprite;
  // The glow at the caster before a flight of copies (projectile P4, panel
  // scene B), and the instance that follows the caster's bone by the
  // flight's variant (script register 0).
  int32_t flightGlow;
  int32_t flightFollow[3];
  // The volley (projectile P2, panel scene C): the aura before the caster,
  // the glow on its bone, the later glow farther ahead, the shots' flight
  // instance and their impacts (the first shot's and the others').
  int32_t volleyAura;
  int32_t volleyFollow;
  int32_t volleyGlow;
  int32_t volleyShot;
  int32_t volleyFirstImpact;
  int32_t volleyImpact;
  // The rain: the glow before the caster, the impacts by the caster's row.
  int32_t rainGlow;
  int32_t rainImpacts[6];
};

// The sprites the emitters shed: the first of emitter A is item (9, 0) of
// `package`, the others are entries of the effect manager's handle list.
struct CopyShotsEmitterSprites {
  void* package;
  int32_t aSecond;
  int32_t bFirst, bSecond;
  int32_t cFirst, cSecond;
};

using CopyShotsTrailDraw = void (*)(SpriteTrail* trail, const Mat4* matrix, const Vec4* position);
using CopyShotsModelDraw = void (*)(const float* angles, const Vec4* position, int32_t brightness);
using CopyShotsImpact = void (*)(ShotRecord* shot, const float* angles, int32_t variant);
// A launch's rules: the frames of a flight over a distance, and what shows a
// shot in flight (its flight instance, its trail).
using CopyShotsFrames = int32_t (*)(float distance);
using CopyShotsShow = void (*)(ShotRecord* shot);

struct CopyShotsBinding {
  PppInstance* instances;         // kCopyShotsSlots records, program n in record n
  const CopyShotsPrograms* programs;
  const Vec4* casterPosition;     // taken at set-up, w 1
  const float* facing;            // radians
  CopyShotsModelDraw model;       // draws one copy at a place (flights, bounces)
  // The throw: its variant (script register 0), the glow that follows the
  // caster until the copies leave and the impact its copies end in.
  int32_t* throwVariant;
  PppInstance** throwGlow;
  CopyShotsImpact throwImpact;
  // The emitter task (the throw's variant picks the emitter; 0 also feeds
  // the trail).
  int32_t* emitCounter;
  Vec4* lastEmitPoint;
  SpriteTrail* emitTrail;
  CopyShotsEmitterSprites emitterSprites;
  CopyShotsTrailDraw trail;
  // The follow instance: its variant (script register 0), which is also the
  // variant of the flight task's impact.
  int32_t* followVariant;
  PppInstance** followInstance;
  // The counters the scene-end tests 1 to 4 compare; the throw task counts
  // into the first, the flight task into the second, the volley launch into
  // the third, the bounce task into the fourth (the rain's).
  CopyShotsTally* tallies[4];
  // Where the flight task ends: the impact, given the follow variant.
  CopyShotsImpact flightImpact;
  CopyShotsRain* rain;
};

extern const CopyShotsBinding CopyShotsBound;

// --- model copies ---

// Queues one copy of the caster's model for this frame at the position,
// turned by angles z, x and y and scaled by the caster's scale, with alpha
// brightness / 128; copies beyond 21 in a frame are neither queued nor
// drawn. The first copy of a frame installs the model's draw hook.
void ModelCopyDraw(const float* angles, const Vec4* position, int32_t brightness);
// The start of every frame: no copy queued or drawn.
void ModelCopyReset();

// --- instance callbacks ---

// The instance at the caster's first attachment's bone 0.
void CopyShotsFollowCaster(PppInstance* p);
// The same, with the bone's matrix as the instance's rotation rows, unscaled
// by the attachment's scale.
void CopyShotsFollowCasterScaled(PppInstance* p);

// --- natives ---

// Wait natives: the wait ends when the scene's launched and finished counts
// are equal.
int CopyShotsEndTest1(ScriptContext* c);
int CopyShotsEndTest2(ScriptContext* c);
int CopyShotsEndTest3(ScriptContext* c);
int CopyShotsEndTest4(ScriptContext* c);
// The variant's follow instance (scale 0.12, turned by the facing, on the
// caster's bone 0).
int CopyShotsFollowStart(ScriptContext* c);
// The ring: program 2 at the caster's bone 0, tilted by pi / 100, turned by
// the facing, 4 units below the bone.
int CopyShotsRingStart(ScriptContext* c);
// The second form (projectile P5, panel scene E: the rain from the attachment).
int CopyShotsSetSecondForm(ScriptContext* c);
// The throw's first glow by the variant in register 0 (scale 0.1, turned by
// the facing, following the caster's bone); in variant 2 from frame 20 the
// second glow (scale 0.06) on the bone's matrix in its place.
int CopyShotsThrowGlowStart(ScriptContext* c);
// The throw's trail (variant 0, CopyShotsTrailStart) and emitter task
// (every variant but 1, 113 frames).
int CopyShotsThrowTrailStart(ScriptContext* c);
// The copies leave: the following glow released (unless the table keeps
// variant 0's), the launch glow (scale 0.2, turned by the facing) at the
// caster's bone, 3 below it and 3 ahead.
int CopyShotsThrowLaunchGlow(ScriptContext* c);
// The glow before a flight: scale 0.1 at the caster, turned by the facing.
int CopyShotsFlightGlowStart(ScriptContext* c);
// The volley's aura (scale 0.4, 5 ahead of the caster) and the glow that
// follows the caster's bone (scale 0.08).
int CopyShotsVolleyAuraStart(ScriptContext* c);
// The volley's later glow: scale 0.2, 17 ahead of the caster.
int CopyShotsVolleyGlowStart(ScriptContext* c);
// The rain's glow (scale 0.5 at the caster) in the first form.
int CopyShotsRainGlowStart(ScriptContext* c);
int CopyShotsRainGlowRelease(ScriptContext* c);
// The caster's attachment shown again.
int CopyShotsAttachmentShow(ScriptContext* c);

// --- tasks (phase 0) ---

// A straight flight from the start to the end point over `total` frames
// (a flight of 0 frames arrives at once), the impact at its end.
void CopyShotsFlightTask(TaskNode* node);
// A throw's copy, by the throw's variant: the flight of CopyShotsFlightTask
// shedding the variant's emitter particles along it, the throw's impact at
// its end (the flight instance released, when there is one); in variant 0
// the copy's trail follows it and shrinks on the end point afterwards, and
// the copy counts as finished once the trail is gone.
void CopyShotsThrowTask(TaskNode* node);

// --- shared steps ---

// The caster's first attachment and its bone 0 (w 1).
void* CopyShotsAttachment();
void CopyShotsCasterBone(Vec4* out);
// The attachment hidden (its hidden flag set), and shown again.
void CopyShotsHideAttachment();
void CopyShotsShowAttachment();
// The flight point: start x h + end x (1 - h) with h = countdown / total,
// w 1; the end point when the flight has no frames.
Vec4 CopyShotsFlightPoint(const ShotRecord* s);
// One frame of a straight flight: the countdown down by one and the copy
// drawn at the flight point (the flight instance moved there when
// `moveShot`); true once the flight has arrived.
bool CopyShotsFlightStep(ShotRecord* s, bool moveShot, Vec4* point);
// Pitch, yaw (3 pi / 2 - atan2, wrapped) and roll 0 of the line start -> end.
void CopyShotsAim(ShotRecord* s);
// Releases an instance the effect's list holds (and only then).
void CopyShotsRelease(PppInstance* p);
// Entry n of the effect manager's handle list (sprites and models), 0 when
// the manager has no list.
int32_t CopyShotsHandle(int n);
// A shot's or the emitter's trail as both families start it: the sprite of
// the table's handle entry, 16 sprites, spacing 1.0, tail scale 0.5, head
// alpha 64.
void CopyShotsTrailStart(SpriteTrail* trail);
// The end of a flight at the actor of a battle position: its point 16, w 1.
void CopyShotsCharacterPoint(int32_t slot, Vec4* out);
float CopyShotsDistance(const Vec4& a, const Vec4& b);
// A shot's task (phase 0, data = the record): 1; 0 when the task pool is
// full, and then the shot can never arrive: its flight instance is released
// and the caller counts it as finished at once.
int CopyShotsStartTask(ShotRecord* s, TaskRoutine task);
// One shot per character, shot k at the point 16 of the character in battle
// slot slots[k] (slot k when `slots` is null), all from the caster's bone 0:
// its aim, its frames by `frames` of its distance, `show`, its target slot
// and shot index k, then its task; the tally's launched count is n and its
// finished count the shots whose task could not start.
void CopyShotsLaunch(ShotRecord* shots, int32_t n, const uint8_t* slots, CopyShotsFrames frames, CopyShotsShow show,
                     TaskRoutine task, CopyShotsTally* tally);
// A shot's flight instance: the program at `scale`, turned by the shot's
// pitch, yaw and roll.
void CopyShotsFlightInstanceStart(ShotRecord* s, int32_t program, float scale);
// A shot's impact at its end: the program at `scale`, turned by the
// flight's pitch and yaw, with `hit` as its callback and the shot's target
// character in its user word.
void CopyShotsImpactStart(ShotRecord* s, const float* angles, int32_t program, float scale, PppInstanceRoutine hit);
// The turn of a hit shot into a bounce from `at`: thrown up and back against
// its flight (the backward push times a random 0.1 +- 0.2, kept away from
// 0), its direction of flight, speed and tumble; 40 frames of
// CopyShotsBounceTask from the next frame on.
void CopyShotsBounceStart(TaskNode* node, ShotRecord* s, const Vec4& at, float push);
// The caster's position (w 1) and facing: 3 pi / 2 - its yaw, wrapped.
void CopyShotsCasterPlace(Vec4* position, float* facing);
// The volley's three shots from the caster's bone (their flight instances
// of the table's volley shot, scale 0.08, started as `task`), its tally (the
// third) set, the glow on the caster's bone released.
void CopyShotsVolleyLaunch(ShotRecord* shots, TaskRoutine task);
// A volley shot's arrival: its impact (the table's first impact for shot 0,
// else its other one; scale 0.4, half a unit above the end, turned by the
// facing, `hit` as its callback), the flight released and counted as
// finished, the task freed.
void CopyShotsVolleyArrive(TaskNode* node, ShotRecord* s, PppInstanceRoutine hit);

// --- the rain ---

// The rain's start: `shots` shots, the first at once; in the second form
// the attachment hidden first when `hide`.
void CopyShotsRainBegin(int32_t shots, bool hide);
// Where a rain shot leaves: in the first form beside the caster, its
// position moved by (a random +-5, -16 +- 2 on y when `raised`, else on z)
// turned by the facing, w 1; in the second form the caster's bone.
Vec4 CopyShotsRainFrom(bool raised);
// A rain shot from `from` at the point 16 of the character in battle slot
// `slot` (its target), scattered by up to 4 each way in the first form. The
// caller aims it and gives it its frames.
void CopyShotsRainTarget(ShotRecord* s, const Vec4& from, int32_t slot);
// The frames to the next rain shot: 4 to 11.
void CopyShotsRainNextDelay();
// Every rain shot is out: the rain glow fades out over 60 frames and the
// launch wait ends.
void CopyShotsRainOut(ScriptContext* c);
// The rain impact by the caster's row (scale 0.4) that hits the shot's
// target.
void CopyShotsRainImpact(ShotRecord* s, const float* angles);
// The grey flash of a rain shot from the attachment: 20 frames from
// (128, 128, 128, 128) to alpha 0, blend code 0x48, on the record.
void CopyShotsGreyFlash(RgbaFadeTaskRecord* flash);

// --- emitters ---

// The particles the emitter of a throw variant sheds at a point with the
// binding's sprites: variant 0 (A) a small fading mote every call and a
// larger sprite when FrameCounter & 3 is 0, variant 1 none, variant 2 (B) a
// slow rising sprite every call and a fast small one when FrameCounter & 7
// is 0, variant 3 (C) two sprites when FrameCounter & 3 is 0. An emitter
// stops at the first particle the pool cannot give.
void CopyShotsEmit(int32_t variant, const Vec4* point);
