// The breaking model effects: the natives both members' scripts call (the
// hits on the targets, the settling dust, the camera aims) and the steps
// their own natives share.
#include "effects/families/breaking_model/breaking_model.h"

#include "frame/host_table.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/command_list.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"

namespace {

BreakingWorkArea& W() { return *WorkArea; }
float Rnd(float r) { return Host::RandomFloatScaled(r); }
// The cast to unsigned comes before the remainder, so a negative random number cannot give a
// negative result. n must not be 0.
int32_t RandomBelow(uint32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(Host::RandomInt()) % n); }

// Hit program n (three per target in target order): slots 10 to 33 for the
// first eight targets, from slot 36 on for the others (34 and 35 are the
// bone programs').
PppInstance* HitSlot(int n) {
  // n = 23 gives slot 33. n = 24 would give 34, the first bone slot, so it moves on by two to 36.
  const int slot = kBreakingFirstHitSlot + n < kBreakingBoneSlots[0] ? kBreakingFirstHitSlot + n
                                                                      : kBreakingFirstHitSlot + n + 2;
  return &W().slots[slot];
}

}  // namespace

int BreakingTargetHitsStart(ScriptContext*) {
  // n runs on across the targets and is not reset, which gives each hit its own slot.
  int n = 0;
  for (int k = 0; k < Battle.targetCount; ++k) {
    void* actor = BattleContextActorObject(k);
    Vec4 p;
    Host::ActorGetPointPosition(actor, 17, &p);
    p.w = 1.0f;
    const float angle = InstanceFacing(actor);
    // The first hit waits 0 to 4 frames and each further one 5 to 14 more, so the third starts 10
    // to 32 frames in. The targets draw separately and do not flash in step.
    int32_t delay = RandomBelow(5);
    for (int j = 0; j < 3; ++j, ++n) {
      const float scale = (Rnd(0.2f) + 1.0f) * 0.2f;
      PppInstance* hit = PppInstanceCreate(HitSlot(n), scale, 9, delay);
      hit->translation = p;
      const float ox = Rnd(20.0f);
      const float oy = Rnd(20.0f);
      const float oz = Rnd(10.0f);
      hit->offset = Vec4{ox, oy, oz, 1.0f};
      hit->angles.y = angle;
      // Only the third hit carries the event and the target's index, so a target gets one event,
      // with its last hit.
      if (j == 2) {
        hit->frameCallback = &HitEventTarget;
        hit->userWord = BattleContextActorIndex(k);
      }
      delay += 5 + RandomBelow(10);
    }
  }
  ActorMatrixSave(nullptr);
  if (GlobalCommandList.mode == kCmdCharacter) Host::CharacterSetState(GlobalCommandList.character, 0);
  GlobalCommandList.ended = 1;
  GroupSetVisibleExceptCaster(1);
  return 0;
}

int BreakingSettleDustStep(ScriptContext*) {
  const Vec4& at = W().impact;
  for (int k = 0; k < 3; ++k) {
    ParticleRecord* r = StageEmit(5);
    // A failed emit ends this call's batch; the particles already placed stay.
    if (r == nullptr) break;
    Mat4 t;
    Host::MatIdentity(&t);
    Host::MatRotateY(&t, &t, Rnd(kPi));
    const Vec4 out = {0.0f, 0.0f, Rnd(100.0f), 1.0f};
    Vec4 o;
    Host::VecTransform(&o, &t, &out);
    // Since negative y is up, the added 10 moves the spread to below the impact point.
    const float y = o.y + Rnd(30.0f) + 10.0f;
    r->position = Vec4{at.x + o.x, at.y + y, at.z + o.z, 1.0f};
    const float vx = Rnd(0.1f);
    const float vy = -Host::RandomFloatUpTo(0.1f);
    const float vz = Rnd(0.1f);
    StageSetVec3(r->velocity, vx, vy, vz);
    r->spin = Rnd(kPi);
    // The acceleration opposes the rise at a hundredth of its speed, so about a third is gone over
    // the 32 frames: -0.08 slows to roughly -0.054.
    StageSetVec3(r->acceleration, 0.0f, -0.01f * vy, 0.0f);
    r->baseScale = (Rnd(0.2f) + 1.0f) * 0.1f;
    r->scaleFactor = 0.0f;
    r->scaleFrames = 32;
    r->lifetime = 32;
    r->colorCounter = -1;
    r->colorFrames = 16;
    r->colorTo[3] = 0;
  }
  return 0;
}

// For a matrix that only rotates, the transpose is the inverse, so this expresses the placement in
// the axes of camera track 0. The height is not taken from the placement but given by the caller.
void BreakingAimKey(float* key, float y) {
  Mat4 l;
  Host::MatTranspose(&l, &CameraTracks.tracks[0].matrix);
  Vec4 q;
  Host::VecTransform(&q, &l, &W().placement);
  key[0] = q.x;
  key[1] = y;
  key[2] = q.z;
}

int BreakingAimFollow(ScriptContext*) {
  // Index 3 is the second of the two keys; the first keeps its stored values.
  BreakingAimKey(&BreakingTargetFollow[3], -50.0f);
  return 0;
}

int BreakingAimEnd(ScriptContext*) {
  BreakingAimKey(BreakingTargetEnd, -10.0f);
  return 0;
}

void BreakingOpeningDim(int32_t frames) {
  Host::SceneSetDistance(0, 0x10000);
  Host::SceneSetDistance(1, 0x20000);
  ColorFadeStart(&W().colorFade, frames, 1.0f, 0.5f, 0);
}

// Turns the caster 30 degrees off the facing and moves it to the point 60 units ahead. Only the
// rotation goes into casterDraw here; BreakingTimelineTask writes casterPosition into it each
// frame.
float BreakingCasterTurn() {
  BreakingWorkArea& w = W();
  w.casterRotation[0] = 0.0f;
  w.casterRotation[1] = WrapAngleOnce(w.facing - 0.5235988f);
  w.casterRotation[2] = 0.0f;
  ActorScaleMatrix(&w.casterDraw, w.casterRotation);
  w.casterPosition = w.forward;
  return w.casterRotation[1];
}

void BreakingZoom(int k, int32_t delay, int32_t frames) { StageZoomStart(&W().zooms[k], delay, frames); }
