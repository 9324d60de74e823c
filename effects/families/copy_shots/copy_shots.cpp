/*
 * Flies copies of a caster's attachment model, with their glows, trails and particles, from the
 * caster to the targets. A launch fills ShotRecords with start, end, angles and frame count and
 * starts a task for each; the task counts the flight down, draws the copy and starts the impact.
 * Tasks report to a tally, and the script's wait natives let the script run on once its finished
 * count equals the launched one. What differs between effects, such as programs, slots, tallies
 * and callbacks, is reached through CopyShotsBound, which must be filled before these steps run.
 * ModelCopyDraw does not draw at once: it queues a matrix and an alpha that a draw hook later
 * applies one by one.
 */
#include "effects/families/copy_shots/copy_shots.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/curves.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"

namespace {

const CopyShotsBinding& B() { return CopyShotsBound; }

// The copies queued this frame and drawn so far.
struct ModelCopies {
  // Entry i here and entry i of alpha describe the same copy.
  Mat4 matrix[kModelCopies];
  float alpha[kModelCopies];
  // Stays at or below kModelCopies, because it rises only when there was room.
  int32_t queued;
  // Index of the next copy the hook applies; it goes back to 0 together with queued.
  int32_t drawn;
};
constinit ModelCopies Copies = {};

constexpr int32_t kFirstRow = 16425;

float Rnd(float r) { return Host::RandomFloatScaled(r); }
float Up(float r) { return Host::RandomFloatUpTo(r); }

// A particle of the emitters with its sprite, placed near the point.
ParticleRecord* Emit(int32_t handle, const Vec4* point) {
  ParticleRecord* r = ParticleAlloc();
  // The emitters give up for the frame when this returns null.
  if (r == nullptr) return nullptr;
  r->anim.handle = handle;
  r->anim.playing = 1;
  r->anim.frameIndex = -1;
  r->anim.timer = kSpriteTimerStep;
  r->position.x = point->x + Rnd(2.0f);
  r->position.y = point->y;
  r->position.z = point->z + Rnd(2.0f);
  r->position.w = 1.0f;
  r->spin = Rnd(kPi);
  r->drag = 1.0f;
  return r;
}

// Only y is accelerated, and a positive ay pulls down. The size varies around factor: a draw of
// 0.1 with factor 0.025 gives 0.0275.
void Motion(ParticleRecord* r, float vx, float vy, float vz, float ay, float factor, int32_t life) {
  r->velocity[0] = vx;
  r->velocity[1] = vy;
  r->velocity[2] = vz;
  r->acceleration[0] = 0.0f;
  r->acceleration[1] = ay;
  r->acceleration[2] = 0.0f;
  r->baseScale = (Rnd(0.2f) + 1.0f) * factor;
  r->lifetime = life;
}

// Sets only the colour the particle ends on; the start colour and the number of frames remain the
// caller's business.
void EndColor(ParticleRecord* r, uint8_t cr, uint8_t cg, uint8_t cb, uint8_t ca) {
  r->colorTo[0] = cr;
  r->colorTo[1] = cg;
  r->colorTo[2] = cb;
  r->colorTo[3] = ca;
}

int32_t FrameCounterNow() { return *FrameCounter; }

// The tasks the steps and natives below start.
void CopyShotsEmitterTask(TaskNode* node);
void CopyShotsBounceTask(TaskNode* node);

// The emitters' particles (CopyShotsEmit) with their sprite handles.
void EmitterA(const Vec4* point, int32_t first, int32_t second) {
  ParticleRecord* r = Emit(first, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.1f), -Up(0.5f), Rnd(0.1f), 0.01f, 0.025f, 32);
  r->colorFrames = 32;
  r->colorTo[3] = 0;
  // The second sprite comes on every fourth frame: a counter of 8 passes, 9 to 11 do not. It is
  // also left out when the first emit failed.
  if ((FrameCounterNow() & 3) != 0) return;
  r = Emit(second, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.25f), -Up(0.25f), Rnd(0.25f), 0.01f, 0.1f, -1);
}

void EmitterB(const Vec4* point, int32_t first, int32_t second) {
  ParticleRecord* r = Emit(first, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.1f), -(Up(0.1f) + 0.2f), Rnd(0.1f), 0.01f, 0.2f, -1);
  EndColor(r, 140, 150, 180, 24);
  // Here the mask lets through one frame in eight.
  if ((FrameCounterNow() & 7) != 0) return;
  r = Emit(second, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.25f), -Up(0.5f), Rnd(0.25f), 0.025f, 0.02f, -1);
}

void EmitterC(const Vec4* point, int32_t first, int32_t second) {
  // The test stands before both emits, so this emitter is wholly idle on three frames of four.
  if ((FrameCounterNow() & 3) != 0) return;
  ParticleRecord* r = Emit(first, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.25f), -(Up(0.5f) + 0.5f), Rnd(0.25f), 0.05f, 0.08f, 32);
  r->colorFrom[3] = 160;
  r->colorTo[3] = 0;
  r->colorFrames = 32;
  r = Emit(second, point);
  if (r == nullptr) return;
  Motion(r, Rnd(0.1f), -(Up(0.3f) + 0.2f), Rnd(0.1f), 0.01f, 0.1f, -1);
  EndColor(r, 160, 200, 180, 64);
}

// A throw's trail drawn on to the point (variant 0's emitter and copies).
void ThrowTrailDraw(SpriteTrail* trail, const Vec4* point) {
  const Mat4 g = TrailScaleMatrix(0.2f);
  B().trail(trail, &g, point);
}

// Ends a wait native's wait once the tally's shots are all finished.
int EndTest(ScriptContext* c, CopyShotsTally* t) {
  // A tally with nothing launched passes at once. Until the counts match, the script's state is
  // left as it was.
  if (t->launched == t->finished) c->state = kScriptRunning;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared steps.

void* CopyShotsAttachment() { return Host::CharacterGetAttachment(Battle.caster, 0); }

// The bone is bone 0 of the attachment, not of the caster's own body. w is forced to 1 so that
// callers can use the result as a point.
void CopyShotsCasterBone(Vec4* out) {
  Host::ActorGetBonePosition(CopyShotsAttachment(), 0, nullptr, out);
  out->w = 1.0f;
}

void CopyShotsHideAttachment() { Host::ActorSetHidden(CopyShotsAttachment(), 1); }

void CopyShotsShowAttachment() { Host::ActorSetHidden(CopyShotsAttachment(), 0); }

namespace {

// An instance of program `program` in its slot, turned by the facing.
PppInstance* CopyShotsGlow(int32_t program, float scale) {
  // The program number is also the slot index, so starting the same program again uses the same
  // slot.
  PppInstance* p = PppInstanceCreateWithCallback(&B().instances[program], scale, program, 0, 0, nullptr);
  p->angles.y = *B().facing;
  return p;
}

// The same at the caster's position, with the offset (0, 0, ahead) turned by
// the facing (negative is ahead).
PppInstance* CopyShotsCasterGlow(int32_t program, float scale, float ahead) {
  PppInstance* p = CopyShotsGlow(program, scale);
  p->translation = *B().casterPosition;
  p->offset = Vec4{0.0f, 0.0f, ahead, 1.0f};
  return p;
}

}  // namespace

Vec4 CopyShotsFlightPoint(const ShotRecord* s) {
  // A flight of no frames is already at its end, and the test keeps the division below from
  // dividing by zero.
  if (s->total <= 0) return Vec4{s->end.x, s->end.y, s->end.z, 1.0f};
  // h is the share of the way still to go: with total 20 and countdown 5, h is 0.25 and the point
  // is three quarters along.
  const float h = static_cast<float>(s->countdown) / static_cast<float>(s->total);
  const float g = 1.0f - h;
  return Vec4{s->start.x * h + s->end.x * g, s->start.y * h + s->end.y * g, s->start.z * h + s->end.z * g, 1.0f};
}

// Counts first and then places, so the first step has already moved and the last lands exactly on
// the end. The copy is still drawn on the frame that returns true. With moveShot false the flight
// instance stays where it is.
bool CopyShotsFlightStep(ShotRecord* s, bool moveShot, Vec4* point) {
  if (s->countdown > 0) s->countdown -= 1;
  *point = CopyShotsFlightPoint(s);
  B().model(s->angles, point, 128);
  if (moveShot) s->shot.translation = *point;
  return s->countdown <= 0;
}

void CopyShotsAim(ShotRecord* s) {
  const float dx = s->end.x - s->start.x, dy = s->end.y - s->start.y, dz = s->end.z - s->start.z;
  // The pitch is measured against the level distance, so a target straight above or below still
  // gives a defined angle.
  s->angles[0] = FAtan2(dy, FSqrt(dx * dx + dz * dz));
  s->angles[1] = DirectionFacing(dx, dz);
  s->angles[2] = 0.0f;
}

void CopyShotsRelease(PppInstance* p) { PppInstanceDrop(&EffectPppManager, p); }

int32_t CopyShotsHandle(int n) {
  return PppManagerSpriteItem(n);
}

void CopyShotsTrailStart(SpriteTrail* trail) {
  SpriteTrailInit(trail, CopyShotsHandle(B().programs->trailSprite));
  // These values must follow SpriteTrailInit, which sets up the record. spriteCount is also what
  // the tasks later count down to shrink the trail.
  trail->spriteCount = kCopyShotsTrailSprites;
  trail->spacing = 1.0f;
  trail->tailScale = 0.5f;
  trail->headColor[3] = 64;
}

void CopyShotsCharacterPoint(int32_t slot, Vec4* out) {
  void* actor = BattleContextActorObject(slot);
  // A slot with no actor (no target named) gives the origin.
  if (actor == nullptr) {
    *out = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  Host::ActorGetPosition(actor, &out->x, &out->y, &out->z);
  // Both calls write to out, so point 16 goes over the actor's plain position.
  Host::ActorGetPointPosition(actor, 16, out);
  out->w = 1.0f;
}

float CopyShotsDistance(const Vec4& a, const Vec4& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return FSqrt(dx * dx + dy * dy + dz * dz);
}

namespace {

// v turned about x by ax and then about y by ay, added to (0, 0, 0, 1), w 1.
Vec4 CopyShotsTurned(float ax, float ay, Vec4 v) {
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, ax);
  Host::MatRotateY(&m, &m, ay);
  Vec4 t, out;
  Host::VecTransform(&t, &m, &v);
  const Vec4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
  Host::VecAdd(&out, &origin, &t);
  out.w = 1.0f;
  return out;
}

}  // namespace

// Returns 1 when the task runs. Otherwise the flight instance is released here, since no task
// would ever do it, and the caller counts the shot as lost.
int CopyShotsStartTask(ShotRecord* s, TaskRoutine task) {
  if (TaskStart(task, TaskWord(s), 0) != nullptr) return 1;
  CopyShotsRelease(&s->shot);
  return 0;
}

// Fills one record per shot and starts its task last, when the record is complete. The frame count
// needs the distance, so the end point must be known before it, and show is called with aim and
// frames already set.
void CopyShotsLaunch(ShotRecord* shots, int32_t n, const uint8_t* slots, CopyShotsFrames frames, CopyShotsShow show,
                     TaskRoutine task, CopyShotsTally* tally) {
  Vec4 from;
  CopyShotsCasterBone(&from);
  int32_t lost = 0;
  for (int32_t k = 0; k < n; ++k) {
    ShotRecord* s = &shots[k];
    // Without a slot list, shot k goes to target k.
    const int32_t slot = slots != nullptr ? slots[k] : k;
    s->start = from;
    CopyShotsCharacterPoint(slot, &s->end);
    CopyShotsAim(s);
    s->countdown = s->total = frames(CopyShotsDistance(s->start, s->end));
    show(s);
    s->targetSlot = slot;
    s->shotIndex = k;
    lost += 1 - CopyShotsStartTask(s, task);
  }
  tally->launched = n;
  // Shots without a task count as finished from the start, or the script would wait for them for
  // ever. With 5 shots and 1 lost, the tally starts at 1 and four arrivals complete it. This
  // overwrites finished, so no task may have reported before this point.
  tally->finished = lost;
}

// Copies the angles, so CopyShotsAim must have run. The position is not set here;
// CopyShotsFlightStep moves the instance when asked to.
void CopyShotsFlightInstanceStart(ShotRecord* s, int32_t program, float scale) {
  PppInstance* p = PppInstanceCreateWithCallback(&s->shot, scale, program, 0, 0, nullptr);
  p->angles.x = s->angles[0];
  p->angles.y = s->angles[1];
  p->angles.z = s->angles[2];
}

void CopyShotsImpactStart(ShotRecord* s, const float* angles, int32_t program, float scale, PppInstanceRoutine hit) {
  PppInstance* p = PppInstanceCreateWithCallback(&s->impact, scale, program, 0, 0, hit);
  p->translation = s->end;
  p->angles.x = angles[0];
  p->angles.y = angles[1];
  // The hit callback gets its target through userWord, as an actor index and not as a slot.
  p->userWord = BattleContextActorIndex(s->targetSlot);
}

// Turns a flown shot into a bouncing one by reusing its record: start becomes the current position
// and end keeps the launch velocity, with the launch speed in w. The task lives on under a new
// callback and reports to tally 3.
void CopyShotsBounceStart(TaskNode* node, ShotRecord* s, const Vec4& at, float push) {
  s->start = at;
  const float vx = Rnd(1.0f), vy = -(Rnd(1.0f) + 3.0f);
  float q = Rnd(0.2f) + 0.1f;
  // Keeps the push from vanishing: a q of 0.02 becomes 0.1, while -0.15 stays and throws the copy
  // back.
  if (q > -0.05f && q < 0.05f) q = 0.1f;
  // The velocity is built in the shot's own axes, where negative z is ahead, and then turned by
  // the shot's angles.
  const Vec4 v = {vx, vy, -(push * q), 1.0f};
  s->velocity = CopyShotsTurned(s->angles[0], s->angles[1], v);
  const float pitch = FAtan2(v.y, FSqrt(v.x * v.x + v.z * v.z));
  const float yaw = DirectionFacing(v.x, v.z);
  s->direction = CopyShotsTurned(pitch, yaw, Vec4{0.0f, 0.0f, -0.7f, 1.0f});
  s->end = s->velocity;
  // The bounce divides by this speed. The upward part of around 3 keeps it clear of zero.
  s->end.w = FSqrt(s->velocity.x * s->velocity.x + s->velocity.y * s->velocity.y + s->velocity.z * s->velocity.z);
  s->spin[0] = (Rnd(0.1f) + 0.05f) * kPi;
  s->spin[1] = (Up(0.1f) + 0.05f) * -kPi;
  s->spin[2] = 0.0f;
  // 40 frames, of which the last 20 fade.
  s->countdown = 40;
  node->callback = &CopyShotsBounceTask;
}

void CopyShotsCasterPlace(Vec4* position, float* facing) {
  Host::ActorGetPosition(Battle.casterObject, &position->x, &position->y, &position->z);
  position->w = 1.0f;
  *facing = InstanceFacing(Battle.casterObject);
}

namespace {

// The middle of a volley's targets: their centre at the first target's
// height (the centre's own height when there is no target).
void CopyShotsVolleyCentre(Vec4* centre) {
  BattleTargetsCentre(centre);
  if (void* first = BattleContextActorObject(0)) centre->y = Host::ActorGetHeightY(first);
  centre->w = 1.0f;
}

// Volley shot k (0 to 2) from `from`: its end 25 above the centre (k = 0)
// or 40 to either side of it, a random 15 deep (k = 1, 2), turned by the
// facing; its aim and its frames, |d| / 10 truncated, two more for k = 0.
void CopyShotsVolleyFlight(ShotRecord* s, int32_t k, const Vec4& from, const Vec4& centre, float facing) {
  s->start = from;
  Vec4 o = {0.0f, -25.0f, 0.0f, 1.0f};
  if (k == 1) o = Vec4{40.0f, 0.0f, Rnd(15.0f), 1.0f};
  if (k == 2) o = Vec4{-40.0f, 0.0f, Rnd(15.0f), 1.0f};
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, 0.0f);
  Host::MatRotateY(&m, &m, facing);
  Vec4 t;
  Host::VecTransform(&t, &m, &o);
  Host::VecAdd(&s->end, &centre, &t);
  s->end.w = 1.0f;
  CopyShotsAim(s);
  // A distance of 137 gives 13 frames for the side shots and 15 for the middle one, which so lands
  // later. Under 10 units a side shot gets 0 frames and is at its end from the first step.
  s->countdown = s->total = static_cast<int32_t>(CopyShotsDistance(s->start, s->end) / 10.0f) + (k == 0 ? 2 : 0);
}

}  // namespace

void CopyShotsVolleyLaunch(ShotRecord* shots, TaskRoutine task) {
  Vec4 from, centre;
  CopyShotsCasterBone(&from);
  CopyShotsVolleyCentre(&centre);
  int32_t lost = 0;
  for (int32_t k = 0; k < 3; ++k) {
    ShotRecord* s = &shots[k];
    CopyShotsVolleyFlight(s, k, from, centre, *B().facing);
    CopyShotsFlightInstanceStart(s, B().programs->volleyShot, 0.08f);
    // In a volley this holds the shot's number and not a target; CopyShotsVolleyArrive chooses the
    // impact program by it.
    s->targetSlot = k;
    lost += 1 - CopyShotsStartTask(s, task);
  }
  // Set after the loop, with the lost shots counted as finished, as in CopyShotsLaunch.
  B().tallies[2]->launched = 3;
  B().tallies[2]->finished = lost;
  // Ends the glow that CopyShotsVolleyAuraStart left following the caster's bone.
  CopyShotsRelease(&B().instances[B().programs->volleyFollow]);
}

// Frees the node at the end, so the calling task must return without touching it again.
void CopyShotsVolleyArrive(TaskNode* node, ShotRecord* s, PppInstanceRoutine hit) {
  const CopyShotsPrograms& t = *B().programs;
  const int32_t program = s->targetSlot == 0 ? t.volleyFirstImpact : t.volleyImpact;
  PppInstance* impact = PppInstanceCreateWithCallback(&s->impact, 0.4f, program, 0, 0, hit);
  impact->translation = Vec4{s->end.x, s->end.y - 0.5f, s->end.z, 1.0f};
  impact->angles.y = *B().facing;
  CopyShotsRelease(&s->shot);
  B().tallies[2]->finished += 1;
  TaskFree(node);
}

namespace {

// The impact row of a caster: CharacterGetRow - 16425, row 0 outside the
// six rows of the impact tables.
int32_t CopyShotsImpactRow() {
  // Row 16427 gives index 2.
  const int32_t row = Host::CharacterGetRow(Battle.caster) - kFirstRow;
  // A row the host reports outside the six the tables hold takes the first.
  return row >= 0 && row < 6 ? row : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The rain.

void CopyShotsRainBegin(int32_t shots, bool hide) {
  CopyShotsRain& r = *B().rain;
  if (hide && r.secondForm == 1) CopyShotsHideAttachment();
  r.delay = 0;
  r.next = 0;
  // The full number is entered before any shot flies, so the wait cannot end between two launches
  // of the rain.
  r.tally.launched = shots;
  r.tally.finished = 0;
}

// In the second form the shots leave from the attachment's bone. Otherwise they leave from a point
// about 16 units from the caster, above it when raised and ahead of it when not, since up and
// ahead are both negative.
Vec4 CopyShotsRainFrom(bool raised) {
  Vec4 from;
  if (B().rain->secondForm != 0) {
    CopyShotsCasterBone(&from);
    return from;
  }
  from = *B().casterPosition;
  Vec4 offset = {Rnd(5.0f), 0.0f, 0.0f, 1.0f};
  (raised ? offset.y : offset.z) = Rnd(2.0f) - 16.0f;
  const float angles[2] = {0.0f, *B().facing};
  VecRotateAdd(angles, &from, &offset);
  from.w = 1.0f;
  return from;
}

void CopyShotsRainTarget(ShotRecord* s, const Vec4& from, int32_t slot) {
  s->start = from;
  CopyShotsCharacterPoint(slot, &s->end);
  // Only the first form scatters its end points around the target.
  if (B().rain->secondForm == 0) {
    s->end.x += Rnd(4.0f);
    s->end.y += Rnd(4.0f);
    s->end.z += Rnd(4.0f);
  }
  s->targetSlot = slot;
}

// For a random number that is not negative this gives 4 to 11 frames: 13 % 8 + 4 = 9.
void CopyShotsRainNextDelay() { B().rain->delay = Host::RandomInt() % 8 + 4; }

void CopyShotsRainOut(ScriptContext* c) {
  PppInstance* glow = &B().instances[B().programs->rainGlow];
  // The glow is handed to the fade callback with 60 in userWord, and the script goes on at once
  // without waiting for it.
  glow->updateCallback = &GlowFadeCountdown;
  glow->userWord = 60;
  c->state = kScriptRunning;
}

void CopyShotsRainImpact(ShotRecord* s, const float* angles) {
  CopyShotsImpactStart(s, angles, B().programs->rainImpacts[CopyShotsImpactRow()], 0.4f, &HitEventTarget);
}

void CopyShotsGreyFlash(RgbaFadeTaskRecord* flash) {
  RgbaFadeTaskStart(flash, RgbaFadeRecord{{128, 128, 128, 128}, {128, 128, 128, 0}, 0, 20, 20, 0, 0x48, {}});
}

// ---------------------------------------------------------------------------
// Emitters.

void CopyShotsEmit(int32_t variant, const Vec4* point) {
  const CopyShotsEmitterSprites& e = B().emitterSprites;
  switch (variant) {
    case 0:
      // Variant 0 takes its first handle straight from the package. The handle has 32 bits, so the
      // item's address must fit into them.
      EmitterA(point, static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(e.package, 9, 0))),
               CopyShotsHandle(e.aSecond));
      break;
    case 2:
      EmitterB(point, CopyShotsHandle(e.bFirst), CopyShotsHandle(e.bSecond));
      break;
    case 3:
      EmitterC(point, CopyShotsHandle(e.cFirst), CopyShotsHandle(e.cSecond));
      break;
    // Variant 1 and unknown variants emit nothing.
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Model copies.

void ModelCopyReset() {
  // Empties the queue but leaves a hook in place; with nothing queued, the hook removes itself on
  // its next call.
  Copies.queued = 0;
  Copies.drawn = 0;
}

namespace {

// The model's draw hook: the next queued copy's matrix and alpha; after the
// last one the hook is removed and the alpha set back to 1.
void ModelCopyHook(void* model) {
  // Each call serves one copy. With 3 queued, the first two calls apply copies 0 and 1, and the
  // third applies copy 2 and closes the queue.
  void* a = CopyShotsAttachment();
  if (Copies.drawn < Copies.queued && Copies.drawn < kModelCopies) {
    Host::ModelSetMatrix(model, &Copies.matrix[Copies.drawn]);
    Host::ModelSetPartAlpha(model, a, Copies.alpha[Copies.drawn]);
    Copies.drawn += 1;
  }
  if (Copies.drawn >= Copies.queued || Copies.drawn >= kModelCopies) {
    Host::ModelSetDrawHook(model, nullptr);
    Host::ModelSetPartAlpha(model, a, 1.0f);
    Copies.drawn = 0;
    // With queued back at 0, the next ModelCopyDraw sets the hook again.
    Copies.queued = 0;
  }
}

}  // namespace

void ModelCopyDraw(const float* angles, const Vec4* position, int32_t brightness) {
  void* a = CopyShotsAttachment();
  const float s = Host::ActorGetScale(a);
  const float sx = Host::ActorGetScaleX(a), sy = Host::ActorGetScaleY(a), sz = Host::ActorGetScaleZ(a);
  Mat4 m;
  Host::MatIdentity(&m);
  // The factors 0.001 and 1000 cancel out, so a scale of 2 with an x scale of 1.5 gives 3.
  m.m[0] = s * 0.001f * sx * 1000.0f;
  m.m[5] = s * 0.001f * sy * 1000.0f;
  m.m[10] = s * 0.001f * sz * 1000.0f;
  Host::MatRotateZ(&m, &m, angles[2]);
  Host::MatRotateX(&m, &m, angles[0]);
  Host::MatRotateY(&m, &m, angles[1]);
  // Written after the turns, so the position itself is not rotated.
  m.m[12] = position->x;
  m.m[13] = position->y;
  m.m[14] = position->z;
  m.m[15] = position->w;
  // Decided once for both blocks below, so that a copy is stored and counted together or not at
  // all. A copy beyond kModelCopies is dropped.
  const bool room = Copies.queued < kModelCopies;
  if (room) {
    Host::MatCopy(&Copies.matrix[Copies.queued], &m);
    // The factor is 1/128: brightness 128 gives alpha 1 and 64 gives 0.5.
    Copies.alpha[Copies.queued] = static_cast<float>(brightness) * 0.0078125f;
  }
  Host::ModelDrawParamA(a, -1, 15360);
  Host::ModelDrawParamB(a, -1, 12000);
  Host::ModelDrawParamC(a, -1);
  Host::ModelDrawParamD(a, -1);
  void* model = Host::ActorGetModelData(a);
  // Only the first copy of a batch sets the hook, so the test must come before queued is raised.
  if (Copies.queued == 0) Host::ModelSetDrawHook(model, &ModelCopyHook);
  if (room) {
    Host::ModelSetFlag(model, 0);
    Copies.queued += 1;
  }
  // Puts back to -1 the two parameters that were changed for queueing this copy.
  Host::ModelDrawParamA(a, -1, -1);
  Host::ModelDrawParamB(a, -1, -1);
}

// ---------------------------------------------------------------------------
// Instance callbacks.

void CopyShotsFollowCaster(PppInstance* p) { CopyShotsCasterBone(&p->translation); }

void CopyShotsFollowCasterScaled(PppInstance* p) {
  void* a = CopyShotsAttachment();
  const Mat4* bone = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(a, 0));
  // An actor scale of 1000 leaves the bone matrix as it is, and 500 doubles it. The scale must not
  // be 0.
  const float k = 1000.0f / Host::ActorGetScale(a);
  // Without a bone matrix the instance keeps its last rows but still follows the position.
  if (bone != nullptr)
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) p->matrix.m[4 * row + col] = bone->m[4 * row + col] * k;
  CopyShotsCasterBone(&p->translation);
}


// ---------------------------------------------------------------------------
// Natives.

int CopyShotsEndTest1(ScriptContext* c) { return EndTest(c, B().tallies[0]); }
// The test numbers run one ahead of the tallies: throws report to tally 0, flights to 1, volleys
// to 2 and bounces to 3.
int CopyShotsEndTest2(ScriptContext* c) { return EndTest(c, B().tallies[1]); }
int CopyShotsEndTest3(ScriptContext* c) { return EndTest(c, B().tallies[2]); }
int CopyShotsEndTest4(ScriptContext* c) { return EndTest(c, B().tallies[3]); }

int CopyShotsFollowStart(ScriptContext* c) {
  // Used directly as a table index, so the script has to pass one that flightFollow holds.
  // CopyShotsFlightTask later hands the stored variant to the impact.
  const int32_t variant = c->registers[0];
  *B().followVariant = variant;
  const int32_t program = B().programs->flightFollow[variant];
  PppInstance* p = PppInstanceCreateWithCallback(&B().instances[program], 0.12f, program, 0, 0, nullptr);
  p->angles.y = *B().facing;
  p->updateCallback = &CopyShotsFollowCaster;
  *B().followInstance = p;
  return 0;
}

int CopyShotsRingStart(ScriptContext*) {
  PppInstance* p = PppInstanceCreateWithCallback(&B().instances[2], 0.1f, 2, 0, 0, nullptr);
  // The position is read once; with no update callback set here, the ring does not follow the
  // bone.
  CopyShotsCasterBone(&p->translation);
  p->angles.x = 0.0314159f;
  p->angles.y = *B().facing;
  p->offset = Vec4{0.0f, 4.0f, 0.0f, 1.0f};
  return 0;
}

// Has to come after CopyShotsRainGlowStart, which sets the form back to 0.
int CopyShotsSetSecondForm(ScriptContext*) {
  B().rain->secondForm = 1;
  return 0;
}

int CopyShotsThrowGlowStart(ScriptContext* c) {
  const CopyShotsBinding& b = B();
  // The mask keeps the variant within 0 to 3. The other throw natives and tasks read it from the
  // binding, so this native must run first.
  const int32_t v = c->registers[0] & 3;
  *b.throwVariant = v;
  PppInstance* p = CopyShotsGlow(b.programs->throwGlow[v], 0.1f);
  p->updateCallback = &CopyShotsFollowCaster;
  *b.throwGlow = p;
  if (v == 2) {
    const int32_t swirl = b.programs->throwSwirl;
    p = PppInstanceCreateWithCallback(&b.instances[swirl], 0.06f, swirl, 20, 0, nullptr);
    p->updateCallback = &CopyShotsFollowCasterScaled;
    // The callback writes the rows of the instance's matrix, which this mode goes with.
    p->matrixMode = kPppMatrixRows;
    *b.throwGlow = p;
  }
  return 0;
}

int CopyShotsThrowTrailStart(ScriptContext*) {
  const CopyShotsBinding& b = B();
  const int32_t v = *b.throwVariant;
  // The trail must be ready before the emitter task first draws it.
  if (v == 0) CopyShotsTrailStart(b.emitTrail);
  // Variant 1 has no emitter, so no task is started for it. For the others the counter of 113 is
  // lowered before its test, which gives 112 emitting frames.
  if (v != 1) {
    *b.emitCounter = 113;
    TaskStart(&CopyShotsEmitterTask, 0, 0);
  }
  return 0;
}

int CopyShotsThrowLaunchGlow(ScriptContext*) {
  const CopyShotsBinding& b = B();
  const int32_t v = *b.throwVariant;
  // Variant 0 may keep its glow through the launch if the effect's programs say so; otherwise the
  // glow of the wind-up is released before the new one starts.
  const bool keep = v == 0 && b.programs->throwKeepsGlow0;
  if (!keep && *b.throwGlow != nullptr) CopyShotsRelease(*b.throwGlow);
  PppInstance* p = CopyShotsGlow(b.programs->throwLaunchGlow[v], 0.2f);
  CopyShotsCasterBone(&p->translation);
  p->offset = Vec4{0.0f, 3.0f, -3.0f, 1.0f};
  return 0;
}

int CopyShotsFlightGlowStart(ScriptContext*) {
  CopyShotsCasterGlow(B().programs->flightGlow, 0.1f, 0.0f);
  return 0;
}

int CopyShotsVolleyAuraStart(ScriptContext*) {
  CopyShotsCasterGlow(B().programs->volleyAura, 0.4f, -5.0f);
  PppInstance* p = CopyShotsGlow(B().programs->volleyFollow, 0.08f);
  // Of the two glows only this one follows the bone, until CopyShotsVolleyLaunch releases it.
  p->updateCallback = &CopyShotsFollowCaster;
  return 0;
}

int CopyShotsVolleyGlowStart(ScriptContext*) {
  CopyShotsCasterGlow(B().programs->volleyGlow, 0.2f, -17.0f);
  return 0;
}

int CopyShotsRainGlowStart(ScriptContext*) {
  CopyShotsCasterGlow(B().programs->rainGlow, 0.5f, 0.0f);
  B().rain->secondForm = 0;
  return 0;
}

int CopyShotsRainGlowRelease(ScriptContext*) {
  CopyShotsRelease(&B().instances[B().programs->rainGlow]);
  return 0;
}

int CopyShotsAttachmentShow(ScriptContext*) {
  CopyShotsShowAttachment();
  return 0;
}

// ---------------------------------------------------------------------------
// Tasks.

namespace {

// The emitter on the caster's bone 0 while its counter lasts; in variant 0
// the trail follows the bone and then shrinks on its last point.
void CopyShotsEmitterTask(TaskNode* node) {
  const CopyShotsBinding& b = B();
  if (*b.emitCounter > 0) *b.emitCounter -= 1;
  Vec4 point;
  CopyShotsCasterBone(&point);
  const int32_t variant = *b.throwVariant;
  // Three phases follow from here: emitting, then for variant 0 a trail that loses one sprite a
  // frame, then the end of the task. Other variants end as soon as the counter runs out.
  if (*b.emitCounter > 0) {
    CopyShotsEmit(variant & 3, &point);
    *b.lastEmitPoint = point;
  } else if (variant != 0) {
    TaskFree(node);
    return;
  } else if (b.emitTrail->spriteCount > 0) {
    b.emitTrail->spriteCount -= 1;
    // The trail shrinks on the last emitting point, even if the bone has moved on since.
    point = *b.lastEmitPoint;
  } else {
    TaskFree(node);
    return;
  }
  if (variant == 0) ThrowTrailDraw(b.emitTrail, &point);
}

}  // namespace

void CopyShotsFlightTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  Vec4 p;
  if (!CopyShotsFlightStep(s, true, &p)) return;
  // The impact reads the record, so it starts before the shot is released and the task freed.
  B().flightImpact(s, s->angles, *B().followVariant);
  CopyShotsRelease(&s->shot);
  B().tallies[1]->finished += 1;
  TaskFree(node);
}

// Variant 0 outlives its arrival: its countdown goes to -1, the trail then shrinks on the end
// point, and only after that does the shot count as finished. The other variants finish on the
// arrival frame.
void CopyShotsThrowTask(TaskNode* node) {
  const CopyShotsBinding& b = B();
  ShotRecord* s = TaskData<ShotRecord>(node);
  const int32_t v = *b.throwVariant;
  // The test for above zero keeps the -1 of the hold from counting further down.
  if (s->countdown > 0) s->countdown -= 1;
  Vec4 p;
  if (s->countdown >= 0) {
    p = CopyShotsFlightPoint(s);
    CopyShotsEmit(v, &p);
    b.model(s->angles, &p, 128);
    s->shot.translation = p;
    if (s->countdown == 0) {
      b.throwImpact(s, s->angles, v);
      // A copy with no flight instance has nothing in the list to release.
      CopyShotsRelease(&s->shot);
      if (v != 0) {
        b.tallies[0]->finished += 1;
        TaskFree(node);
        return;
      }
      // The hold after a variant 0 arrival.
      s->countdown = -1;
    }
  } else if (s->trail.spriteCount > 0) {
    s->trail.spriteCount -= 1;
    // The flight point is no longer computed in the hold, so the trail needs the end point given
    // here.
    p = s->end;
  } else {
    b.tallies[0]->finished += 1;
    TaskFree(node);
    return;
  }
  if (v == 0) ThrowTrailDraw(&s->trail, &p);
}

namespace {

// A copy bouncing along the floor under gravity, tumbling, fading over its
// last 20 frames; it counts as finished after its countdown.
void CopyShotsBounceTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  if (s->countdown > 0) s->countdown -= 1;
  Vec4& v = s->velocity;
  Vec4& at = s->start;
  // Gravity is added before the move; negative y is up, so it works against the launch speed.
  v.y += 0.4f;
  at.x += v.x;
  at.y += v.y;
  at.z += v.z;
  // The floor lies 2 units above the caster's height.
  const float floor = B().casterPosition->y - 2.0f;
  if (at.y >= floor) {
    // A bounce returns three quarters of the fall and keeps 95 percent of the level speed: falling
    // at 4 turns into rising at 3.
    Vec4 b = {v.x * 0.95f, v.y * -0.75f, v.z * 0.95f, s->end.w};
    // A copy below the floor that is already rising would be turned downward by the factor, so its
    // vertical speed is set to 0 instead.
    if (b.y > 0.0f) b.y = 0.0f;
    // A level speed with the same sign as the stored direction is stopped; one with the opposite
    // sign carries on.
    if ((b.x < 0.0f) == (s->direction.x < 0.0f)) b.x = 0.0f;
    if ((b.z < 0.0f) == (s->direction.z < 0.0f)) b.z = 0.0f;
    v = b;
    at.y = floor;
    const float speed = FSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The tumbling slows with the copy: a launch speed of 4 and a speed of 3 after the bounce
    // leave 0.75 of the spin. The factor is applied again at each contact with the floor.
    const float k = speed / s->end.w;
    s->spin[0] *= k;
    s->spin[1] *= k;
  }
  s->angles[0] = WrapAngleOnce(s->angles[0] + s->spin[0]);
  s->angles[1] = WrapAngleOnce(s->angles[1] + s->spin[1]);
  // With 20 or more frames left the copy is at full brightness; 10 left gives 64 and 0 gives 0.
  const int32_t brightness = s->countdown >= 20 ? 128 : s->countdown * 128 / 20;
  B().model(s->angles, &at, brightness);
  if (s->countdown > 0) return;
  B().tallies[3]->finished += 1;
  TaskFree(node);
}

}  // namespace
