// The curved caster flight shared by effects 0390 and 0447.
#include "effects/families/curved_flight/curved_flight.h"

#include "effects/families/on_loaded/caster_action.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"
#include "fxlib/curves.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/standard_frame.h"

// Flies the caster from its own place to a point by the first target, plays an impact there and
// can fly it back. The load entry stores the member record, captures the start and launches the
// script and the tasks; the script hooks then hand their state on through FlightWork.
// CurvedFlightStart must run before the move hook, which divides by the total set there, and the
// return start reuses the same hook with the two ends exchanged.
constinit CurvedFlightWork FlightWork = {};

namespace {

// Null until CurvedFlightOnLoaded sets it; the hooks dereference it unchecked.
constinit const CurvedFlightMember* Member = nullptr;

// Indexed by the impact form, 0 or 1. The trails take records 5 to 8, so neither impact record
// collides with them.
constexpr int kImpactRecord[2] = {0, 4};
constexpr int kTrailFirst = 5;
constexpr int kTrails = 4;
constexpr int32_t kTrailProgram = 2;
constexpr int32_t kTrailBone = 3;
constexpr int32_t kImpactPoint = 16;
constexpr int32_t kArcFrames = 23;
constexpr int32_t kLowScene = (395 << 16) | 70;

// The first target's actor; the caster's while there is no target (the
// flight then ends where the caster stands).
void* TargetActor() { return Battle.targetCount > 0 ? BattleContextActorObject(0) : Battle.casterObject; }
// Tests the same condition as TargetActor, so body width and target value belong to the actor the
// goal is taken from.
int TargetPosition() { return Battle.targetCount > 0 ? 0 : kCasterPosition; }

// The vector (0, 0, z) turned about y by the caster's facing, added to `at`.
void AddAhead(Vec4* at, float z) {
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateY(&m, &m, FlightWork.facing);
  const Vec4 ahead = {0.0f, 0.0f, z, 1.0f};
  Vec4 turned;
  Host::VecTransform(&turned, &m, &ahead);
  Host::VecAdd(at, at, &turned);
  // Makes the sum a point again, whatever the addition did with the two w values.
  at->w = 1.0f;
}

void CurvedFlightTrailPlace(PppInstance* p) {
  void* caster = Battle.casterObject;
  Vec4 at;
  Host::ActorGetBonePosition(caster, kTrailBone, nullptr, &at);
  at.w = 1.0f;
  p->translation = at;
  const Mat4* bone = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(caster, kTrailBone));
  Mat4 m = *bone;
  // Cancels the actor's scale in the bone matrix: a scale of 2000 gives a factor of 0.5. Only the
  // 3x3 part is multiplied.
  const float s = 1000.0f / Host::ActorGetScale(caster);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[4 * r + c] *= s;
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateZ(&turn, &turn, kHalfPi);
  Host::MatMultiply(&p->matrix, &m, &turn);
  // Clears itself, so the trail is placed once and does not follow the bone afterwards.
  p->updateCallback = nullptr;
}

void CurvedFlightColorRestore() {
  Host::ScreenSetColorScale(1.0f, 1.0f, 1.0f, 1.0f);
  Host::ScreenSetLevel(SavedRenderState.screenLevel);
  Host::ScreenSetLevel(SavedRenderState.screenLevel);
}

void CurvedFlightTimelineTask(TaskNode* node) {
  const int script = ScriptVmRunGlobal();
  const int list = CommandListStepGlobal();
  // Both steppers have already run above, so a finished script does not keep the command list from
  // advancing. The task ends only when both report 1 in the same call.
  if (script == 1 && list == 1) {
    FlightWork.done = 1;
    CurvedFlightColorRestore();
    TaskFree(node);
  }
}

void CurvedFlightEndWatchTask(TaskNode*) { StandardEndWatchFor(FlightWork.done); }

void CurvedFlightSceneSetup() {
  CurvedFlightWork& w = FlightWork;
  ActorPlace(Battle.casterObject, &w.start);
  // Captured once; the goal offset and the impact both use this facing, even if the caster turns
  // later.
  w.facing = InstanceFacing(Battle.casterObject);
  w.targetValue = Host::EffectGetTargetValue(CurrentEffectHandle, BattleContextActorIndex(TargetPosition()));
  FollowTaskStartRecord(&w.follow, Member->followCues);
  w.follow.targetPosition = kCasterPosition;
  w.casterAction = kNoCasterActionHandle;
  w.done = 0;
  GlobalCommandList.ended = 1;
}

}  // namespace

float CurvedFlightEase(const float* weights, float u) { return PathEase(weights, u); }

// Linear between the two limits and continuous at both: a distance of 150 gives 15.
float CurvedFlightArcHeight(float distance) {
  if (distance <= 100.0f) return 0.0f;
  if (distance >= 200.0f) return 30.0f;
  return 30.0f * (distance - 100.0f) / 100.0f;
}

void CurvedFlightOnLoaded(const CurvedFlightMember* member, const ScriptWord* script, bool store_level) {
  // Must come before the scene setup, which reads the member's follow cues.
  Member = member;
  CurvedFlightSceneSetup();
  ScriptStart(&GlobalScript, script);
  Host::SceneFlagsSet(4);
  TaskStart(&CurvedFlightTimelineTask, 0, 1);
  TaskStart(&CurvedFlightEndWatchTask, 0, 2);
  if (store_level) SavedRenderState.screenLevel = Host::ScreenGetLevel();
}

int CurvedFlightCasterActionStart(ScriptContext*) {
  FlightWork.casterAction = CasterActionBegin();
  return 0;
}

int CurvedFlightCasterActionEnd(ScriptContext*) {
  CasterActionFinish(&FlightWork.casterAction);
  return 0;
}

int CurvedFlightStart(ScriptContext* context) {
  CurvedFlightWork& w = FlightWork;
  const CurvedFlightMember& m = *Member;
  if (m.dimAtFlight != 0) {
    CurvedFlightCasterActionStart(context);
    SavedRenderState.screenLevel = Host::ScreenGetLevel();
    ColorFadeStart(&w.dimming, 20, 1.0f, 0.5f, 0);
  }
  void* target = TargetActor();
  ActorPlace(target, &w.goal);
  if (m.goalAtTop != 0) w.goal.y = Host::ActorGetHeightY(target);
  // Turning about y leaves the offset's y at 0, so the height chosen above is kept.
  AddAhead(&w.goal, BattleBodyWidth(TargetPosition()) + m.goalBeyond);
  w.counter = m.flightFrames;
  w.total = m.flightFrames;
  if (m.trails != 0) {
    for (int k = 0; k < kTrails; ++k) {
      PppInstance* p = PppInstanceCreateWithCallback(&w.instances[kTrailFirst + k],
                                                     (Host::RandomFloatScaled(0.2f) + 1.0f) * 0.075f,
                                                     kTrailProgram, 28 + 2 * k, 0, nullptr);
      p->updateCallback = &CurvedFlightTrailPlace;
      p->matrixMode = kPppMatrixRows;
    }
    w.keptSetting = 0;
    Host::CharacterRestoreSetting(Battle.caster, 0);
  }
  if (m.arc != 0) {
    Vec4 now;
    ActorPlace(Battle.casterObject, &now);
    // Horizontal distance only, measured to the goal after its offset. The return flight keeps
    // this arc height.
    const float dx = w.goal.x - now.x, dz = w.goal.z - now.z;
    w.arcHeight = CurvedFlightArcHeight(FSqrt(dx * dx + dz * dz));
  }
  if (m.dimAtFlight == 0) ColorFadeStart(&w.dimming, 20, 1.0f, 0.5f, 0);
  return 0;
}

int CurvedFlightMoveHook(ScriptContext*) {
  CurvedFlightWork& w = FlightWork;
  const CurvedFlightMember& m = *Member;
  if (w.counter > 0) w.counter -= m.frameStepCounter != 0 ? *FrameStep : 1;
  // A frame step above 1 can overshoot: counter 1 less 2 gives -1, held at 0 so the flight ends
  // exactly on the goal.
  if (w.counter < 0) w.counter = 0;
  // Runs from 1 down to 0, so the ease gets its complement: 30 left of 40 gives t 0.75 and u 0.25.
  const float t = static_cast<float>(w.counter) / static_cast<float>(w.total);
  const float b = CurvedFlightEase(m.weights, 1.0f - t);
  Vec4 p = {w.start.x + b * (w.goal.x - w.start.x), w.start.y, w.start.z + b * (w.goal.z - w.start.z), 1.0f};
  if (m.arc != 0) {
    // The rise fills only the last 23 counts; before that the height stays at the start's. The
    // factor 2a(1 - a) peaks at 0.5, so an arc height of 30 lifts at most 15, and at counter 0 the
    // caster is back at start height.
    if (w.counter < kArcFrames) {
      const float a = static_cast<float>(w.counter) / static_cast<float>(kArcFrames);
      p.y = w.start.y + 2.0f * a * (1.0f - a) * w.arcHeight;
    }
  } else {
    p.y = w.start.y + b * (w.goal.y - w.start.y);
  }
  MovedActorSetPosition(&p);
  return 0;
}

int CurvedFlightImpact(ScriptContext*) {
  CurvedFlightWork& w = FlightWork;
  const CurvedFlightMember& m = *Member;
  // A nonzero target value picks form 0, zero picks form 1; the form selects record, program and
  // cues together.
  const int form = w.targetValue != 0 ? 0 : 1;
  PppInstance* p = StrikeCreate(&w.instances[kImpactRecord[form]], 0.15f, m.impactPrograms[form], 0, 2, &HitEventAll);
  void* target = TargetActor();
  Vec4 at;
  Host::ActorGetPointPosition(target, kImpactPoint, &at);
  if (m.impactAtTop != 0)
    at.y = Host::BattleGetSceneId() == kLowScene ? w.start.y - 0.5f : Host::ActorGetHeightY(target) - 0.5f;
  InstancePlace(p, at, w.facing);
  InstanceCues(p, &w.impactCues, m.impactCues[form]);

  RgbaFadeTaskStart(&w.flash, RgbaFadeRecord{{128, 128, 128, 128}, {128, 128, 128, 0}, 0, 20, 20, 0, 0x48, {}});
  if (m.trails != 0) Host::CharacterRestoreSetting(Battle.caster, w.keptSetting);
  // Starts from 0.5, the level at which the flight's dimming ended.
  ColorFadeStart(&w.brightening, 30, 0.5f, 1.0f, 35);
  return 0;
}

int CurvedFlightReturnStart(ScriptContext*) {
  CurvedFlightWork& w = FlightWork;
  // Saved before the overwrite, so the ends swap. Resetting both counters lets the move hook
  // replay the same easing backwards over the path.
  const Vec4 from = w.goal;
  w.goal = w.start;
  w.start = from;
  w.counter = w.total = Member->flightFrames;
  return 0;
}
