// Effect 0450: the partner-less twin of effect 0393. The caster is drawn
// through its matrix from the start, lands eight hits beside the first
// target, is tilted back and lifted there, and returns while the effect
// model glides in; the model is paired with the caster, a camera-facing card
// appears and the screen fades while the host answers a request. A nonzero
// answer throws the model into the first target; zero lets the caster rise
// from below, turning over, and settle at its start.
#include "effects/families/fade_branch/fade_branch.h"
#include "frame/fmath.h"
#include "fxlib/script_writer.h"

using namespace fade_branch;

namespace {

constexpr OnLoadedForms kForms = {.member = 450, .start = OnLoadedStart::Own};

constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                        ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
// One lifetime per program: the 12 passed to ON_LOADED_RESOURCES below has to match the number of
// entries here.
constexpr uint16_t kLifetimes[] = {60, 40, 40, 40, 40, 60, 30, 400, 60, 60, 200, 20};
ON_LOADED_RESOURCES(kPrograms, 12, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 6}, {9, 1}}));

// The caster's lists in the order the script binds them: A at the start, B once the model is
// paired, then C and D in the answered ending or E and H in the alternative one. The last list of
// either ending, D or H, is the one that closes with kCmdEndState3.
constexpr CommandItem kListA[] = {
    {kCmdNoMotion, 58}, {210, kCmdWaitMotion}, {211, kCmdWaitMotion}, {212, kCmdEnd}};
constexpr CommandItem kListB[] = {{183, kCmdEnd}};
constexpr CommandItem kListC[] = {{213, kCmdEnd}};
constexpr CommandItem kListD[] = {{215, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState3}};
constexpr CommandItem kListE[] = {{214, kCmdEnd}};
constexpr CommandItem kListH[] = {{kCmdNoMotion, kCmdEndState3}};

// Has to equal the script's wait between setting and clearing the tilt hook; kFallFrames is tied
// in the same way to the wait under the fall hook.
constexpr int32_t kTiltFrames = 30;
constexpr int32_t kFallFrames = 60;
constexpr float kFallBelow = 80.0f;
// In radians, about -81 degrees, so the caster stops 9 degrees short of lying flat.
constexpr float kTilt = -1.4137167f;

// The rise of the alternative ending: the blend from the path start to the
// caster's start, and the turn about x.
constexpr float kBlendKeys[8] = {0.0f, -0.05f, -0.1f, -0.2f, -0.15f, 0.0f, 0.5f, 1.0f};
// Read from the last key to the first, because the fall samples with a falling count. The angles
// are kept within half a turn either way, so the step between -2.199115 and 2.827433 is really a
// short one of -1.256637 across the wrap. Summed that way the keys make two full turns, which is
// why they need the angle sampler and not the plain one.
constexpr float kTurnKeys[12] = {0.0f,       0.0f,      -0.314159f, -0.942478f, -2.199115f, 2.827433f,
                                 1.570796f,  0.0f,      -1.570796f, 3.141593f,  1.570796f,  0.0f};

// Looked up again at each call, so callers get whatever actor holds the model position at that
// moment.
void* Model() { return BattleContextActorObject(kModelPosition); }

int Spell0450Opening(ScriptContext*) {
  FadeBranchOpening(2);
  return 0;
}

int Spell0450Approach(ScriptContext*) {
  FadeBranchWorkArea& w = W();
  // Without a target the caster steps out from its own place.
  Vec4 at = w.casterStart;
  float width = 0.0f;
  if (void* t = BattleContextFirstTargetObject()) {
    ActorPlace(t, &at);
    width = BattleBodyWidth(0);
  }
  // The offset is turned by the facing, so the caster stands clear of the target's body: a width
  // of 20 gives 55 units, and with no target the 35 alone remain. The position is then set in one
  // jump, without a path.
  w.targetPoint = TurnedOffset(at, Vec4{0.0f, 0.0f, width + 35.0f, 1.0f}, w.facing);
  w.casterPosition = w.targetPoint;
  return 0;
}

// Prepares the path that Spell0450CasterTiltStep follows, so it has to run before that hook is
// set. The angles change here at once; only the position is spread over the following frames.
int Spell0450CasterTiltStart(ScriptContext*) {
  FadeBranchWorkArea& w = W();
  w.pathStart = w.casterPosition;
  w.pathEnd = w.casterPosition;
  w.casterAngles.x = kTilt;
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, w.casterAngles.x);
  Host::MatRotateY(&m, &m, w.casterAngles.y);
  const Vec4 down = {0.0f, -50.0f, 0.0f, 1.0f};
  Vec4 o;
  // The 50-unit offset gets the caster's own tilt and heading, so the path follows the tilted
  // body: at -81 degrees about 7.8 units stay vertical and 49.4 become horizontal.
  Host::VecTransform(&o, &m, &down);
  Host::VecAdd(&w.pathEnd, &w.pathEnd, &o);
  // Both summands are points with w 1, so the sum is set back to a point before it is blended.
  w.pathEnd.w = 1.0f;
  // Needed after a change of angles; the steps here that only move the caster set casterPosition
  // and do not rebuild.
  BuildCasterMatrix();
  w.pathCountdown = kTiltFrames;
  return 0;
}

int Spell0450CasterTiltStep(ScriptContext*) {
  FadeBranchWorkArea& w = W();
  float t = 1.0f;
  // The count is lowered before use, so t runs from 29/30 down to 0. A call after the count is
  // spent blends with 1 instead of holding 0, so the hook must be cleared after exactly
  // kTiltFrames steps.
  if (w.pathCountdown >= 1) {
    w.pathCountdown -= 1;
    t = static_cast<float>(w.pathCountdown) / static_cast<float>(kTiltFrames);
  }
  w.casterPosition = Blend(w.pathStart, w.pathEnd, t);
  return 0;
}

int Spell0450CreateModels(ScriptContext*) {
  FadeBranchCreateModel();
  return 0;
}

// The script hides the caster just before this call, so the jump from the tilted pose back to the
// start is not seen.
int Spell0450CasterUpright(ScriptContext*) {
  FadeBranchWorkArea& w = W();
  w.casterAngles.x = 0.0f;
  BuildCasterMatrix();
  w.casterPosition = w.casterStart;
  return 0;
}

int Spell0450ModelGlideStart(ScriptContext*) {
  FadeBranchGlideStart(Vec4{0.0f, 20.0f, 100.0f, 1.0f}, Vec4{0.0f, -20.0f, -10.0f, 1.0f});
  return 0;
}

// The card fades out over 6 frames from its frame 28 on; before that its
// levels are left as the program sets them.
void Spell0450ScreenCardStep(PppInstance* p) {
  FadeBranchCardPlace(p);
  if (p->frame < 28) return;
  // The count stops at 0, and from then on the levels are written as 0 at each step, over whatever
  // the program set.
  if (p->userWord > 0) p->userWord -= 1;
  // Multiplying before dividing keeps the integer result: a count of 5 gives 3413, while 5 / 6
  // taken first would give 0.
  for (int16_t& l : p->levels) l = static_cast<int16_t>(p->userWord * 4096 / 6);
}

// Leaves two things for the script to undo: both endings call FadeBranchModelUnpair and
// FadeBranchCardRelease, and a new ending would need them too.
int Spell0450PairWithCaster(ScriptContext*) {
  FadeBranchWorkArea& w = W();
  w.casterPosition = w.casterStart;
  Host::CharacterSetPair(Model(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(BattleContextCasterObject())), 18);
  FadeBranchCardStart(&Spell0450ScreenCardStep);
  return 0;
}

int Spell0450PointBurstStart(ScriptContext*) {
  FadeBranchPointBurst(12);
  return 0;
}

int Spell0450ModelFlightStart(ScriptContext*) {
  FadeBranchFlightStart(false);
  return 0;
}

int Spell0450ModelFlightStep(ScriptContext*) {
  FadeBranchFlightStep(false);
  return 0;
}

// Runs while the caster is still hidden after the model's flight, so it reappears already at its
// start. The fade uses the same record as the one in Spell0450FallStep; only one of the two
// endings runs, so they do not meet.
int Spell0450CasterRestore(ScriptContext*) {
  FadeBranchWorkArea& w = W();
  w.casterPosition = w.casterStart;
  ColorFadeStart(&w.restore, 30, 0.5f, 1.0f, 60);
  return 0;
}

int Spell0450FallStart(ScriptContext*) {
  FadeBranchFallStart(kFallBelow, kFallFrames);
  return 0;
}

int Spell0450FallStep(ScriptContext*) {
  FadeBranchWorkArea& w = W();
  // Once the count is spent, further calls leave the caster where it settled and do not start the
  // closing fade again.
  if (w.fallCountdown <= 0) return 0;
  w.fallCountdown -= 1;
  const float u = static_cast<float>(w.fallCountdown) / static_cast<float>(kFallFrames);
  // With a count of 60, the first step samples at 59/60 * 8 = 7.87 and the last at 0, so the curve
  // is read backwards. The turn below uses the same u over its 12 keys, from 11.8 down to 0, which
  // keeps both curves in step.
  const float k = CurveSample(kBlendKeys, 8, u * 8.0f, 1);
  w.casterPosition = Blend(w.pathStart, w.casterStart, k);
  w.casterAngles.x = WrapAngleOnce(CurveSampleAngle(kTurnKeys, 12, u * 12.0f, 1));
  BuildCasterMatrix();
  if (w.fallCountdown == 0) ColorFadeStart(&w.restore, 30, 0.5f, 1.0f, 0);
  return 0;
}

constexpr uint32_t kVoice = script::Halves(64, 256);

// Each start function comes before the SetHook of its step, and the wait after it sets how long
// the step runs before ClearHook. The waits add up to 431 frames before the host's answer is
// awaited, which itself takes as long as it takes. FadeWaitFailed then jumps to the label; the End
// in front of that label keeps the answered ending from running on into the alternative one.
SCRIPT(Spell0450Script,
       script::Native(&FadeBranchLoadModels), script::Cue(0, &Package, 0), script::SoundPlay(0, &Package, kVoice),
       script::CommandListActor(kCasterArg, &CasterState, kListA), script::Native(&Spell0450Opening),
       script::Wait(135),
       script::SoundPlay(1, &Package, kVoice), script::Native(&Spell0450Approach),
       script::Native(&FadeBranchActionStart), script::Wait(20),
       script::Cue(0, &Package, 1), script::Native(&FadeBranchHitBursts), script::Wait(139),
       script::Native(&FadeBranchActionRelease), script::Wait(16),
       script::Native(&Spell0450CasterTiltStart), script::Wait(20),
       script::SoundPlay(2, &Package, kVoice), script::SetHook(&Spell0450CasterTiltStep), script::Wait(30),
       script::ClearHook(), script::Wait(10),
       script::Native(&Spell0450CreateModels), script::SoundPlay(5, &Package, kVoice),
       script::ActorSetVisible(kCasterArg, 0), script::Native(&Spell0450CasterUpright),
       script::ActorSetVisible(kModelPosition, 1), script::Native(&Spell0450ModelGlideStart),
       script::SetHook(&FadeBranchModelGlideStep), script::Wait(45),
       script::ClearHook(), script::Native(&FadeBranchModelDetach), script::ActorSetVisible(kCasterArg, 1),
       script::Native(&Spell0450PairWithCaster), script::CommandListActor(kCasterArg, &CasterState, kListB),
       script::Wait(16),
       script::Native(&FadeWaitStart), script::WaitNative(&FadeWaitStep), script::Native(&FadeWaitEnd),
       script::BranchIf(&FadeWaitFailed, "alternative"),
       script::SoundPlay(3, &Package, kVoice), script::CommandListActor(kCasterArg, &CasterState, kListC),
       script::Native(&Spell0450PointBurstStart), script::Wait(12),
       script::Cue(0, &Package, 2), script::Wait(11),
       script::ActorSetVisible(kCasterArg, 0), script::Native(&FadeBranchModelUnpair),
       script::Native(&FadeBranchCardRelease), script::Native(&Spell0450ModelFlightStart),
       script::SetHook(&Spell0450ModelFlightStep), script::Wait(12),
       script::ClearHook(), script::Native(&Spell0450CasterRestore), script::ActorSetVisible(kCasterArg, 1),
       script::CommandListActor(kCasterArg, &CasterState, kListD), script::Wait(85), script::End(),
       script::Label("alternative"),
       script::SoundPlay(4, &Package, kVoice), script::CommandListActor(kCasterArg, &CasterState, kListE),
       script::Wait(30),
       script::ActorSetVisible(kModelPosition, 0), script::Wait(9),
       script::Native(&FadeBranchModelUnpair), script::Native(&FadeBranchCardRelease),
       script::ActorSetVisible(kModelPosition, 0), script::CommandListActor(kCasterArg, &CasterState, kListH),
       script::Native(&Spell0450FallStart), script::SetHook(&Spell0450FallStep), script::Wait(60),
       script::ClearHook(), script::Wait(45), script::End());

void Spell0450SceneSetup() {
  FadeBranchSetupCaster();
  W().partnerKind = kNoPartner;
  FadeBranchSetupReset();
}

void Spell0450TimelineEnd() {
  Host::ScreenSetOverlayActive(0);
  // The model is looked up and restored before FadeBranchReleaseModels gives the models up.
  Host::ActorRestore(Model());
  FadeBranchReleaseModels();
  ParticlePoolRestoreModels();
}

// The caster's matrix stays attached to the end in both endings.
void Spell0450EndWatchTask(TaskNode*) {
  // Called again and again until the end is due; the matrix is then detached before the host is
  // told that the effect has finished.
  if (FadeBranchEndDue() == 0) return;
  DetachMatrix(kCasterPosition);
  Host::EffectReportFinished(CurrentEffectHandle);
}

}  // namespace

// The functions above are local to this unit, so the family code reaches them through these
// pointers and the script's first entry.
constinit const FadeBranchMember FadeBranchThis = {
    .script = Spell0450Script.First(),
    .sceneSetup = &Spell0450SceneSetup,
    .timelineEnd = &Spell0450TimelineEnd,
    .endWatch = &Spell0450EndWatchTask,
};

FADE_BRANCH_EFFECT(kForms);
