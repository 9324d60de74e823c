/*
 * Drives a scripted scene for two effects through one static work area. The start routine creates
 * a host request, and FadeBranchOnLoaded sets up the work area pointer, the pools, the script and
 * two tasks; it must run before anything that uses W() or Record(), which dereference that pointer
 * untested. Script natives and hooks then write path ends, angles and countdowns, and the step
 * routines blend these into positions. The timeline task copies the positions into the matrices
 * the actors are drawn through, and once script and caster list have ended it sets the flag the
 * end test waits for.
 */
#include "effects/families/fade_branch/fade_branch.h"

#include <stdint.h>

#include "effects/families/on_loaded/caster_action.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/lifecycle.h"
#include "fxlib/actor_utils.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/sprites.h"

using namespace fade_branch;

constinit OnLoadedWork<kPppWorkSize, kFadeBranchStepSize> FadeBranchWork = {};
constinit FadeBranchWorkArea* FadeBranchArea = nullptr;
constinit CommandListState fade_branch::CasterState = {};
constinit CommandListState fade_branch::SecondState = {};

namespace {

constexpr int kParticles = 256;
constexpr int kPooled = 64;
constexpr int32_t kDrawBufferSize = 0x40000;
constexpr int32_t kSpareBufferSize = 0x40000;
// Each hit's delay is its entry less kFirstHitFrame, so the eight instances, all created in one
// call, get delays of 1, 15, 26, 40, 55, 77, 99 and 126.
constexpr int32_t kHitFrames[8] = {196, 210, 221, 235, 250, 272, 294, 321};
constexpr int32_t kFirstHitFrame = 195;
constexpr int32_t kTrailProgram = 11;
constexpr int32_t kTrailSprite = 7;  // word 0x1c of the manager's sprite list
constexpr int32_t kTrailEvery = 3;
constexpr int32_t kTrailParticles = 3;

constinit FadeBranchWorkArea Area = {};
constinit ParticleRecord Particles[kParticles] = {};
constinit PooledPppInstance Pooled[kPooled] = {};
alignas(16) constinit uint8_t DrawBuffer[kDrawBufferSize] = {};
alignas(16) constinit uint8_t SpareBuffer[kSpareBufferSize] = {};
// Kept for the set-up's bookkeeping; the effect never reads it.
constinit void* SpareBufferAddress = nullptr;
// Host requests created with a number (0 or more) and not yet ended.
constinit int32_t HeldRequests = 0;

}  // namespace

// A negative number adds nothing, so FadeBranchEnd makes no end call for a request the host did
// not give.
void fade_branch::RequestCreated(int32_t v) {
  if (v >= 0) HeldRequests += 1;
}


// ---------------------------------------------------------------------------
// Frame.

int FadeBranchStart(EffectHandle handle) {
  StandardStartBegin(handle, true);
  // Cleared before the request is created; clearing it afterwards would lose the new request from
  // the count, and the end routine would leave it open.
  HeldRequests = 0;
  const int32_t v = Host::HostRequestCreate();
  RequestCreated(v);
  Host::EffectNumberSet(0, v < 0 ? -1 : v);
  PackageHandOver(ThisEffect.package, 1);
  StandardStartFinish();
  return 0;
}

void FadeBranchRequestEnd() {
  // The host call is made whatever the count is; only the decrement is guarded, because a negative
  // count would swallow the next request counted.
  Host::HostRequestEnd();
  if (HeldRequests > 0) HeldRequests -= 1;
}

int FadeBranchEnd() {
  while (HeldRequests > 0) FadeBranchRequestEnd();
  return StandardEnd();
}

void FadeBranchOnLoaded() {
  // Set ahead of sceneSetup and the script, both of which may reach the work area through W().
  FadeBranchArea = &Area;
  EffectSpriteWorkBuffer = DrawBuffer;
  SpareBufferAddress = SpareBuffer;
  OnLoadedBindPrograms(FadeBranchWork);
  FadeBranchThis.sceneSetup();
  for (PooledPppInstance& r : Pooled) r.used = 0;
  InstancePool = PppPool{Pooled, kPooled, 0};
  ScriptStart(&GlobalScript, FadeBranchThis.script);
  Host::SceneFlagsSet(4);
  TaskStart(&FadeBranchTimelineTask, 0, 1);
  ParticlePoolInit(Particles, kParticles);
  TaskStart(FadeBranchThis.endWatch, 0, 2);
}

void FadeBranchTimelineTask(TaskNode* node) {
  SpriteDrawParamsReset(node);
  // The script is run on held frames too; the hold stops only what follows: the lists, the ending
  // test and the matrix writes.
  const int script = ScriptVmRunGlobal();
  if (Host::EffectOnHold() != 0) return;
  const int list = CommandListStep(&CasterState);
  CommandListStep(&SecondState);
  FadeBranchWorkArea& w = W();
  // Only the caster's list decides the ending; the second list is stepped but its result is not
  // looked at. The return is needed because the task has just been freed.
  if (script == 1 && list == 1) {
    w.done = 1;
    FadeBranchThis.timelineEnd();
    TaskFree(node);
    return;
  }
  // Written after the script and lists have run, so a position they change shows in the same call.
  // BuildMatrix takes no position from the work area, so a matrix rebuilt by a hook relies on this
  // step for its translation.
  MatTranslationSetW(&w.casterMatrix, w.casterPosition, w.casterPosition.w);
  MatTranslationSetW(&w.modelMatrix, w.modelPosition, w.modelPosition.w);
}

int FadeBranchEndDue() {
  if (Host::EffectOnHold() != 0) return 0;
  // PppUpdateAll stands first on purpose: it advances the instances as well as reporting on them.
  // With the operands swapped, the short circuit would leave them unstepped until the timeline is
  // done.
  return PppUpdateAll() == 1 && W().done == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Shared steps.

void FadeBranchSetupCaster() {
  FadeBranchWorkArea& w = W();
  // Kept as the fixed origin for the opening, the glide and the height of the fall, however far
  // the caster moves later.
  ActorPlace(BattleContextCasterObject(), &w.casterStart);
  w.facing = InstanceFacing(BattleContextCasterObject());
}

void FadeBranchSetupReset() {
  FadeBranchWorkArea& w = W();
  w.actionHandle = kNoCasterActionHandle;
  w.done = 0;
  CasterState.ended = 1;
  SecondState.ended = 1;
  FadeWait.hook = -1;
}

void fade_branch::BuildMatrix(int position, Mat4* m, const Vec4& angles) {
  ActorScaleMatrixAt(position, m);
  // Rotations do not commute, so the order z, x, y fixes how the glide's tumble about x combines
  // with the heading about y.
  Host::MatRotateZ(m, m, angles.z);
  Host::MatRotateX(m, m, angles.x);
  Host::MatRotateY(m, m, angles.y);
}

void fade_branch::BuildCasterMatrix() { BuildMatrix(kCasterPosition, &W().casterMatrix, W().casterAngles); }
void fade_branch::BuildModelMatrix() { BuildMatrix(kModelPosition, &W().modelMatrix, W().modelAngles); }

void fade_branch::AttachMatrix(int position, Mat4* m) { ActorMatrixSaveAt(position, m); }

// The kept position matters as much as the matrix: the timeline task rewrites the translation from
// it on every step, so a stale value would make the actor jump. Attaching comes last, when the
// translation is already right.
void fade_branch::PlaceAndAttach(int position, Mat4* m, Vec4* kept, const Vec4& at) {
  MatTranslationSetW(m, at, at.w);
  *kept = at;
  AttachMatrix(position, m);
}
void fade_branch::DetachMatrix(int position) { ActorMatrixSaveAt(position, nullptr); }

Vec4 fade_branch::TurnedOffset(const Vec4& base, Vec4 offset, float angle) {
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, 0.0f);
  Host::MatRotateY(&m, &m, angle);
  offset.w = 1.0f;
  Vec4 o;
  Host::VecTransform(&o, &m, &offset);
  return Vec4{base.x + o.x, base.y + o.y, base.z + o.z, 1.0f};
}

// The weight runs backwards, as callers pass the share of frames left: with 9 of 12 left, t is
// 0.75 and the point is a quarter of the way to the end.
Vec4 fade_branch::Blend(const Vec4& start, const Vec4& end, float t) {
  const float u = 1.0f - t;
  return Vec4{start.x * t + end.x * u, start.y * t + end.y * u, start.z * t + end.z * u, 1.0f};
}

void fade_branch::ReleaseRecord(int k) { PppInstanceDrop(&EffectPppManager, Record(k)); }

int32_t fade_branch::CountDownFrames(int32_t n) {
  // A frame step below 1 counts as 1, so a countdown cannot stall. With a step of 2, 5 goes to 3,
  // 1, then 0. A negative count comes back as 0, so FadeBranchFlightStep calls this only from 1 up
  // to keep its -1 mark.
  const int32_t step = *FrameStep < 1 ? 1 : *FrameStep;
  return n > step ? n - step : 0;
}

Vec4 fade_branch::TargetImpactPoint() {
  Vec4 p;
  if (void* t = BattleContextFirstTargetObject())
    ActorPoint(t, 16, &p);
  else
    ActorPlace(BattleContextCasterObject(), &p);
  return p;
}

PppInstance* fade_branch::StartRecord(int k, int32_t program, float scale, int32_t delay,
                                      PppInstanceRoutine start_callback) {
  PppInstance* p = PppInstanceCreateWithCallback(Record(k), scale, program, delay, 0, start_callback);
  // Only the turn about y is set here; the caller gives the translation itself or through an
  // update callback.
  p->angles.y = W().facing;
  return p;
}

void FadeBranchPlaceModel(int32_t position, int32_t character, void* actor) {
  // A position leads to a character id, and the id to the actor. The count rises on every call,
  // even for a position already filled, so call this once for each model.
  Battle.targetIndices[position] = static_cast<uint8_t>(character);
  Battle.actorObjects[character] = actor;
  Battle.targetCount += 1;
}

void FadeBranchOpening(int k) {
  FadeBranchWorkArea& w = W();
  PppInstance* p = StartRecord(k, k, 0.015f, 0, nullptr);
  p->translation = w.casterStart;
  p->translation.y -= 0.5f;
  w.casterAngles = Vec4{0.0f, w.facing, 0.0f, 0.0f};
  // Built before it is placed, since PlaceAndAttach sets only the translation and would otherwise
  // attach a matrix without the new scale and turn.
  BuildCasterMatrix();
  PlaceAndAttach(kCasterPosition, &w.casterMatrix, &w.casterPosition, w.casterStart);
  ColorFadeStart(&w.dim, 30, 1.0f, 0.5f, 0);
}

void FadeBranchGlideStart(const Vec4& from, const Vec4& to) {
  FadeBranchWorkArea& w = W();
  const float a = WrapAngleOnce(w.facing + 2.3561945f);
  // Both ends are turned by the same angle, so the offsets are given relative to the caster's
  // facing and the path keeps its shape whichever way the caster looks.
  w.pathStart = TurnedOffset(w.casterStart, from, a);
  w.pathEnd = TurnedOffset(w.casterStart, to, a);
  w.pathCountdown = kGlideFrames;
  w.modelAngles = Vec4{0.0f, a, 0.0f, 0.0f};
  BuildModelMatrix();
  PlaceAndAttach(kModelPosition, &w.modelMatrix, &w.modelPosition, w.pathStart);
}

// The null test comes first, so the kind is not tested when there is no target, and the answer is
// then false.
bool FadeBranchFirstTargetLarge() { return BattleContextFirstTargetObject() != nullptr && ActorKindTest() != 0; }

void FadeBranchFlightStart(bool size_test) {
  FadeBranchWorkArea& w = W();
  // Ends the point burst, which uses record 5, before the model leaves.
  ReleaseRecord(5);
  const bool big = !size_test || FadeBranchFirstTargetLarge();
  w.pathEnd = TargetImpactPoint();
  // Without a target the end stays at the caster's position from TargetImpactPoint, so the height
  // is not asked for.
  if (!big && BattleContextFirstTargetObject() != nullptr)
    w.pathEnd.y = Host::ActorGetHeightY(BattleContextFirstTargetObject()) - 0.5f;
  w.pathEnd.w = 1.0f;
  // The start is measured from the target's x and z but the caster's current height: with the
  // caster at y 10 the flight begins at y -15, 80 units off along the turned z axis.
  const Vec4 above = {w.pathEnd.x, w.casterPosition.y, w.pathEnd.z, 1.0f};
  w.pathStart = TurnedOffset(above, Vec4{0.0f, -25.0f, 80.0f, 1.0f}, w.facing);
  w.modelAngles = Vec4{0.0f, w.facing, 0.0f, 0.0f};
  BuildModelMatrix();
  PlaceAndAttach(kModelPosition, &w.modelMatrix, &w.modelPosition, w.pathStart);
  PppInstance* p = PppInstanceCreateWithCallback(Record(1), 0.04f, 1, 0, 0, nullptr);
  const double dx = w.pathEnd.x - w.pathStart.x, dy = w.pathEnd.y - w.pathStart.y, dz = w.pathEnd.z - w.pathStart.z;
  const float pitch = static_cast<float>(atan2(dy, sqrt(dx * dx + dz * dz)));
  // The arc tangent lies within plus or minus pi, so the difference can reach 5 pi / 2 and needs
  // the wrap. A path along +z gives 3 pi / 2 - pi / 2 = pi; one along +x gives 3 pi / 2.
  const float heading = WrapAngleOnce(static_cast<float>(1.5 * kPiDouble - atan2(dz, dx)));
  p->angles.x = pitch;
  p->angles.y = heading;
  p->updateCallback = &FadeBranchFollowModel;
  w.flightAngles = Vec4{pitch, heading, 0.0f, 0.0f};
  w.pathCountdown = kFlightFrames;
  // At 1, the first trail call already drops an instance.
  w.trailCountdown = 1;
}

void FadeBranchFlightStep(bool size_test) {
  FadeBranchWorkArea& w = W();
  float t = 1.0f;
  if (w.pathCountdown >= 1) {
    // Laid before the position is advanced, so the trail sits where the model was after the
    // previous step.
    FadeBranchFlightTrail();
    w.pathCountdown = CountDownFrames(w.pathCountdown);
    t = static_cast<float>(w.pathCountdown) / static_cast<float>(kFlightFrames);
  }
  w.modelPosition = Blend(w.pathStart, w.pathEnd, t);
  // The impact, once, on the call that ends the flight's 12 frames.
  if (w.pathCountdown == 0) {
    ReleaseRecord(1);
    const int k = !size_test || FadeBranchFirstTargetLarge() ? 3 : 4;
    PppInstance* p = StartRecord(k, k, 0.02f, 0, &HitEventAll);
    p->translation = w.pathEnd;
    RgbaFadeTaskStart(&w.flash, RgbaFadeRecord{{255, 255, 255, 128}, {255, 255, 255, 0}, 0, 20, 20, 0, 0x48, {}});
    Host::ActorSetHidden(BattleContextActorObject(kModelPosition), 1);
    // Moves the countdown to -1 so that the test above fails on later calls; left at 0, the impact
    // would start again each time.
    w.pathCountdown -= 1;
  }
}

void FadeBranchCreateModel() {
  void* m = Host::ObjectCreate(kModelResource);
  // Relies on the resource and its part 1 having been loaded by FadeBranchLoadModels.
  Host::ExtraResourceBindPart(kModelResource, 1);
  FadeBranchPlaceModel(kModelPosition, kModelCharacter, m);
  Host::ActorSetHostDriven(m, 0);
}

void FadeBranchCardPlace(PppInstance* p) {
  Mat4 v;
  Host::CameraGetViewMatrix(&v);
  // The transpose of a rotation is its inverse, so the view's rotation becomes the turn that makes
  // the card face the camera.
  Host::MatTranspose(&p->matrix, &v);
  const Vec4 ahead = {0.0f, 0.0f, 5.0f, 1.0f};
  Host::VecTransform(&p->translation, &p->matrix, &ahead);
  p->translation.w = 1.0f;
  // The scale goes against the projection value to keep the card's size on screen: 1024 gives
  // 0.001, 512 gives 0.002.
  const float s = 1024.0f / Host::CameraGetProjection() * 0.001f;
  p->scale = Vec4{s, s, s, s};
}

void FadeBranchCardStart(PppInstanceRoutine step) {
  PppInstance* p = PppInstanceCreateWithCallback(Record(kCardRecord), 0.001f, 7, 0, 0, nullptr);
  p->updateCallback = step;
  // Needed because the card's turn is in the matrix FadeBranchCardPlace writes, not in the angles.
  p->matrixMode = 2;
  p->userWord = 6;
}

void FadeBranchPointBurst(int32_t delay) {
  PppInstance* p = StartRecord(5, 5, 0.007f, delay, nullptr);
  p->angles.x = 0.785398185f;
  // The point is read when the callback runs, not here, and the callback then clears itself.
  p->updateCallback = &FadeBranchPlaceAtModelPoint6;
}

void FadeBranchFallStart(float below, int32_t frames) {
  FadeBranchWorkArea& w = W();
  w.pathStart = w.casterPosition;
  w.pathStart.y = w.casterStart.y - below;
  // A half turn about x puts the caster upside down. The matrix is not rebuilt here, so the turn
  // shows only after the next BuildCasterMatrix.
  w.casterAngles.x = WrapAngleOnce(w.casterAngles.x + kPi);
  w.fallCountdown = frames;
}

// ---------------------------------------------------------------------------
// Shared natives, hooks and callbacks.

int FadeBranchLoadModels(ScriptContext*) {
  Host::ExtraResourceLoad(kModelResource);
  Host::ExtraResourceLoadPart(kModelResource, 1);
  // FadeBranchReleaseModels reads partnerKind again, so it must keep its value between the two
  // calls for the same part to be released.
  if (W().partnerKind != kNoPartner) {
    Host::ExtraResourceLoad(W().partnerKind);
    Host::ExtraResourceLoadPart(W().partnerKind, 1);
  }
  return 0;
}

int FadeBranchActionStart(ScriptContext*) {
  W().actionHandle = CasterActionBegin();
  return 0;
}

int FadeBranchActionRelease(ScriptContext*) {
  CasterActionFinish(&W().actionHandle);
  return 0;
}

int FadeBranchHitBursts(ScriptContext*) {
  // Read once, so all eight hits scatter around the target's place at this call, even those that
  // start much later.
  const Vec4 at = TargetImpactPoint();
  for (int i = 0; i < 8; ++i) {
    const float scale = (Host::RandomFloatScaled(0.2f) + 1.0f) * 0.02f;
    // The hits fill records 15 to 22, the last of the 23; more hits need a larger
    // kFadeBranchInstances as well as more delays.
    PppInstance* p = PppInstanceCreateWithCallback(Record(kHitRecords + i), scale, 6, kHitFrames[i] - kFirstHitFrame,
                                                   0, &HitEventAll);
    p->translation.x = at.x + Host::RandomFloatScaled(2.0f);
    p->translation.y = at.y + Host::RandomFloatScaled(2.0f);
    p->translation.z = at.z + Host::RandomFloatScaled(2.0f);
    p->translation.w = 1.0f;
    p->angles.x = Host::RandomFloatScaled(kPi);
    p->angles.y = Host::RandomFloatScaled(kPi);
    p->angles.z = Host::RandomFloatScaled(kPi);
  }
  return 0;
}

int FadeBranchModelGlideStep(ScriptContext*) {
  FadeBranchWorkArea& w = W();
  float t = 1.0f;
  if (w.pathCountdown >= 1) {
    // Counts calls: the first gives t = 44/45 and the 45th gives 0, the path's end.
    w.pathCountdown -= 1;
    t = static_cast<float>(w.pathCountdown) / static_cast<float>(kGlideFrames);
  }
  w.modelPosition = Blend(w.pathStart, w.pathEnd, t);
  // The step is 0.3 pi, or 54 degrees, so 45 calls tumble the model through 6.75 turns.
  w.modelAngles.x = WrapAngleOnce(w.modelAngles.x + 0.942477882f);
  BuildModelMatrix();
  return 0;
}

int FadeBranchModelDetach(ScriptContext*) {
  DetachMatrix(kModelPosition);
  return 0;
}

int FadeBranchModelUnpair(ScriptContext*) {
  Host::CharacterSetPair(BattleContextActorObject(kModelPosition), 0, 0);
  return 0;
}

int FadeBranchCardRelease(ScriptContext*) {
  ReleaseRecord(kCardRecord);
  return 0;
}

void FadeBranchFlightTrail() {
  FadeBranchWorkArea& w = W();
  w.trailCountdown -= 1;
  if (w.trailCountdown == 0) {
    if (PooledPppInstance* r = PppPoolAlloc()) {
      const float scale = (Host::RandomFloatScaled(0.2f) + 1.0f) * 0.02f;
      PppInstance* p = PppInstanceCreateWithCallback(&r->instance, scale, kTrailProgram, 0, 0, nullptr);
      p->translation = w.modelPosition;
      p->angles.x = w.flightAngles.x;
      p->angles.y = w.flightAngles.y;
      p->angles.z = Host::RandomFloatScaled(kPi);
    }
    // Rearmed even when the pool had no free instance; otherwise the countdown would pass 0 and
    // never meet the test again. Starting from 1, instances fall on calls 1, 4, 7 and 10.
    w.trailCountdown = kTrailEvery;
  }
  for (int i = 0; i < kTrailParticles; ++i) {
    ParticleRecord* d = ParticleAlloc();
    // An empty pool will not refill within this loop, so the remaining particles are dropped.
    if (d == nullptr) break;
    d->position.x = w.modelPosition.x + Host::RandomFloatScaled(4.0f);
    d->position.y = w.modelPosition.y + Host::RandomFloatScaled(4.0f);
    d->position.z = w.modelPosition.z + Host::RandomFloatScaled(4.0f);
    d->position.w = w.modelPosition.w;
    for (float& v : d->velocity) v = Host::RandomFloatScaled(0.3f);
    d->spin = Host::RandomFloatScaled(kPi);
    // Each axis is slowed against its own velocity, which must therefore be filled first. With a
    // random part of 0, a velocity of 0.3 gives -0.006.
    for (int k = 0; k < 3; ++k) d->acceleration[k] = -(Host::RandomFloatScaled(0.01f) + 0.02f) * d->velocity[k];
    d->drag = 1.0f;
    d->anim.handle = PppManagerSpriteItem(kTrailSprite);
    d->anim.playing = 1;
    d->anim.frameIndex = -1;
    d->anim.timer = 0x200;
    d->baseScale = (Host::RandomFloatScaled(0.2f) + 1.0f) * 0.05f;
    d->lifetime = 31;
    d->colorFrames = 0;
  }
}

void FadeBranchReleaseModels() {
  Host::ExtraResourceReleasePart(kModelResource, 1);
  if (W().partnerKind != kNoPartner) Host::ExtraResourceReleasePart(W().partnerKind, 1);
}

void FadeBranchFollowModel(PppInstance* p) { p->translation = W().modelPosition; }

namespace {
// Places the instance once on an actor's point (w 1) and clears its callback:
// it does not follow.
void PlaceOnceAt(PppInstance* p, void* actor, int32_t point) {
  Host::ActorGetPointPosition(actor, point, &p->translation);
  p->translation.w = 1.0f;
  p->updateCallback = nullptr;
}
}  // namespace

// The actor is looked up when the callback runs, so the model must have been put at its position
// by then.
void FadeBranchPlaceAtModelPoint6(PppInstance* p) { PlaceOnceAt(p, BattleContextActorObject(kModelPosition), 6); }
void FadeBranchPlaceAtCasterPoint8(PppInstance* p) { PlaceOnceAt(p, BattleContextCasterObject(), 8); }
