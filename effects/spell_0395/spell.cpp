// Effect 0395: the caster starts a caster action and motion 176; at frame 35
// the screen fades out, the effect waits for the host's answer and fades
// back in; the host's value for the first target then picks the outcome. A
// nonzero value plays motion 177, tints the scene red, installs the cue item
// into host slot (7, 0) and strikes with programs 2 and 0 and larger shakes;
// zero plays motion 178, leaves the colours alone, uses slot (7, 1),
// programs 3 and 1 and smaller shakes. Either way the targets are struck
// one after another in a random order, 8 to 10 frames apart, each with its
// own program, hit, sound and shake, and program 4 starts at the caster.
// While the host holds the effect, the command list and the programs stand
// still.
//
// The work record keeps a target instance, shake and cue record for each of
// the 32 targets the host can name, and the target order holds 32 places.
#include <stdlib.h>

#include "effects/families/on_loaded/caster_action.h"
#include "effects/families/on_loaded/on_loaded.h"
#include "fxlib/fade_wait.h"
#include "fxlib/script_writer.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 395, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {30, 30, 30, 30, 40};
ON_LOADED_RESOURCES(kPrograms, 5, kLifetimes, PackageCounts({{6, 4}, {9, 1}}));

constexpr int32_t kCasterArg = 0xffff;
constexpr int32_t kStepAreaSize = 0x100000;
constexpr int kCasterRecord = 4;
constexpr int32_t kImpactPoint = 16;

struct Spell0395Work {
  PppInstance instances[kCasterRecord + 2];  // record 4: the caster instance
  PppInstance targetInstances[kMaxTargets];  // one per place of the target order
  Vec4 casterPosition;
  RgbaFadeTaskRecord flash;
  ScreenShakeRecord shakes[kMaxTargets];
  ColorFadeRecord tint;
  ColorFadeRecord tintReturn;
  SoundCueList cues[1 + kMaxTargets];        // the caster instance's, then one per place
  float facing;
  int32_t casterAction;
  int32_t done;
  uint8_t order[kMaxTargets];                // target position of each place
};

constexpr CommandItem kOpeningList[] = {{176, kCmdEnd}};
constexpr CommandItem kNonzeroList[] = {{177, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr CommandItem kZeroList[] = {{178, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCasterCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kNonzeroCues[] = {{kCuePlayTracked, 2, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kZeroCues[] = {{kCuePlayTracked, 3, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
constinit Spell0395Work W = {};

bool Nonzero() { return FadeWait.result != 0; }

int Spell0395CasterActionStart(ScriptContext*) {
  W.casterAction = CasterActionBegin();
  return 0;
}

int Spell0395CasterActionEnd(ScriptContext*) {
  CasterActionFinish(&W.casterAction);
  return 0;
}

int Spell0395Outcome(ScriptContext*) {
  PppInstance* p = PppInstanceCreateWithCallback(&W.instances[kCasterRecord], 0.05f, 4, 8, 0, nullptr);
  InstancePlace(p, Vec4{W.casterPosition.x, W.casterPosition.y - 0.5f, W.casterPosition.z, 1.0f}, W.facing);
  p->offset = Vec4{-1.7f, 0.0f, -10.0f, 1.0f};
  InstanceCues(p, &W.cues[0], kCasterCues);

  RgbaFadeTaskStart(&W.flash, RgbaFadeRecord{{128, 128, 128, 128}, {128, 128, 128, 0}, 8, 20, 20, 0, 0x48, {}});

  CommandListStartActor(kCasterPosition, &GlobalCommandList, Nonzero() ? kNonzeroList : kZeroList);
  if (Nonzero()) {
    ColorFadeStart(&W.tint, 20, 1.0f, 0.5f, 8);
    W.tint.to.x = 0.6f;
  }
  return 0;
}

int Spell0395CueInstall(ScriptContext*) {
  Host::ResourceItemInstall(7, Nonzero() ? 0 : 1, Host::ResourceGetItem(&Package, 9, 0));
  return 0;
}

int Spell0395TargetImpacts(ScriptContext*) {
  const bool nonzero = Nonzero();
  // The first target-count places of the order are struck; the order holds
  // as many places as there are records.
  const int placed = TargetOrderShuffleInto(W.order, kMaxTargets);
  const int places = Battle.targetCount < placed ? Battle.targetCount : placed;
  int32_t delay = 0;
  for (int i = 0; i < places; ++i) {
    const int position = W.order[i];
    void* actor = BattleContextActorObject(position);
    if (actor == nullptr) actor = Battle.casterObject;
    const bool large = TargetKindTest(position) != 0;
    const int32_t program = large ? (nonzero ? 0 : 1) : (nonzero ? 2 : 3);
    const float scale = large ? 0.09f : (nonzero ? 0.14f : 0.09f);
    PppInstance* p = StrikeCreate(&W.targetInstances[i], scale, program, delay, 0, &HitEventTarget);
    Vec4 at;
    Host::ActorGetPointPosition(actor, kImpactPoint, &at);
    if (!large) at.y = Host::ActorGetHeightY(actor) - 0.5f;
    InstancePlace(p, at, W.facing);
    p->userWord = BattleContextActorIndex(position);
    InstanceCues(p, &W.cues[1 + i], nonzero ? kNonzeroCues : kZeroCues);

    constexpr uint16_t kRandom = kShakeRandomX | kShakeRandomY;
    if (nonzero)
      ScreenShakeStartCurve(&W.shakes[i], {{1.0f, 0.5f, 0.0f}, {4.0f, 2.0f, 0.0f}, 1.0f / 30.0f, 30, kRandom, delay});
    else
      ScreenShakeStartCurve(&W.shakes[i], {{0.5f, 0.25f, 0.0f}, {2.0f, 1.0f, 0.0f}, 0.05f, 20, kRandom, delay});
    delay += 8 + rand() % 3;
  }
  if (nonzero) {
    ColorFadeRecord& r = W.tintReturn;
    r.from = Vec4{0.6f, 0.5f, 0.5f, 1.0f};
    r.to = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
    r.delay = 60;
    r.colorFlag = 0;
    r.framesLeft = r.frameCount = 30;
    TaskStart(&ColorFadeTask, TaskWord(&r), 1);
  }
  return 0;
}

constexpr uint32_t kLevel = script::Halves(64, 256);

SCRIPT(Spell0395Script,
       script::CommandListActor(kCasterArg, &GlobalCommandList, kOpeningList),
       script::Native(&Spell0395CasterActionStart), script::Wait(10),
       script::SoundPlay(0, &Package, kLevel), script::Wait(25),
       script::Native(&FadeWaitStart), script::WaitNative(&FadeWaitStep),
       script::Native(&FadeWaitEnd), script::Native(&Spell0395Outcome), script::Wait(8),
       script::Native(&Spell0395CueInstall), script::Wait(22),
       script::Native(&Spell0395TargetImpacts), script::Wait(103),
       script::Native(&Spell0395CasterActionEnd), script::End());

void Spell0395ColorRestore() {
  Host::ScreenSetOverlayActive(0);
  Host::ScreenSetColorScale(1.0f, 1.0f, 1.0f, 1.0f);
  Host::ScreenSetLevel(SavedRenderState.screenLevel);
  Host::ScreenSetLevel(SavedRenderState.screenLevel);
}

// The script runs on while the host holds the effect; the command list and
// the programs do not.
void Spell0395TimelineTask(TaskNode* node) {
  const int script = ScriptVmRunGlobal();
  if (Host::EffectOnHold() != 0) return;
  const int list = CommandListStepGlobal();
  if (script == 1 && list == 1) {
    W.done = 1;
    Spell0395ColorRestore();
    TaskFree(node);
  }
}

void Spell0395EndWatchTask(TaskNode*) {
  if (Host::EffectOnHold() != 0) return;
  StandardEndWatchFor(W.done);
}

void Spell0395SceneSetup() {
  ActorPlace(Battle.casterObject, &W.casterPosition);
  W.facing = InstanceFacing(Battle.casterObject);
  W.casterAction = kNoCasterActionHandle;
  W.done = 0;
  GlobalCommandList.ended = 1;
  FadeWait.hook = -1;
}

void Spell0395OnLoaded() {
  OnLoadedBindPrograms(Work);
  Spell0395SceneSetup();
  ScriptStart(&GlobalScript, Spell0395Script.First());
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0395TimelineTask, 0, 1);
  TaskStart(&Spell0395EndWatchTask, 0, 2);
  SavedRenderState.screenLevel = Host::ScreenGetLevel();
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0395OnLoaded);
