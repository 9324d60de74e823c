// A test plug-in on the standard effect frame, used end to end.
//
// Start: the standard start. Once the resources are loaded its on-loaded
// routine binds its particle programs, sets scene flag 4, starts its
// timeline script and a command list on the caster, and appends the
// timeline task (phase 1) and the end watch (phase 2).
//
// Timeline (frames counted from the first PhaseCalc, frame L + 1 when the
// resources were reported loaded in frame L):
//   +0   a sound (item 0)
//   +10  loop of 2: call "burst", wait 5 frames; a burst starts particle
//        program k on instance k with a hit on its 7th update (target
//        position k); instance 0 carries a cue list (a placed sound at once,
//        sound item 2 four updates later)
//   +20  targets hidden and the screen dimmed, +24 targets shown, end
// Command list on the caster: motion speed 0, motion 30 for 8 frames, speed
// 256 again, motion 31 to its end, then state 0.
// Program 0 runs 20 steps, program 1 12 steps. The end watch reports the end
// once the timeline and the list are done and no instance is live; the
// standard end gives the render state back and clears scene flag 4.
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"
#include "fxlib/effect.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"
#include "tests/common/fx_probe_frame.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppDummyFunc, ppp::pppAccele);
constinit auto Programs = kPrograms;
constexpr uint16_t kLifetimes[] = {20, 12};
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, 2, kLifetimes)};
constexpr PackageComposition kItems = program_set::WithProgramSets(PackageCounts({{6, 3}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);

constexpr InfoBlockDesc kInfo{.number = {'9', '9', '0', '1'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

alignas(16) uint8_t WorkBuffer[0x40000];

constinit PppInstance Bursts[2] = {};
constinit int32_t BurstCount = 0;
constinit SoundCueList BurstCues = {};
constexpr SoundCueItem kBurstCueItems[] = {
    {kCuePlayAt, 1, 0, 256}, {kCueWait, 4, 0, 0}, {kCuePlay, 2, 64, 256}, {kCueEnd, 0, 0, 0}};

constexpr CommandItem kCasterList[] = {
    {kCmdListValue, 0}, {30, 8}, {kCmdListValue, 256}, {31, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};

int PlaySound(ScriptContext*) {
  Host::SoundPlay(Host::ResourceGetItem(&Package, 6, 0), 64, 256);
  return 0;
}

int StartBurst(ScriptContext*) {
  const int k = BurstCount++;
  if (k >= 2) return 0;
  PppInstance* p = PppInstanceCreateForm(&Bursts[k], 1.0f, k, 0, 6, &HitEventTarget);
  p->userWord = BattleContextActorIndex(k < Battle.targetCount ? k : 0);
  p->translation = Vec4{static_cast<float>(k) * 5.0f, 1.0f, 2.0f, 1.0f};
  if (k == 0) {
    SoundCueListInit(&BurstCues, kBurstCueItems);
    p->soundCues = &BurstCues;
  }
  return 0;
}

int Darken(ScriptContext*) {
  TargetsSetVisible(0);
  Vec4 dim = {0.5f, 0.5f, 0.5f, 1.0f};
  ColorScaleSet(&dim);
  return 0;
}

int Brighten(ScriptContext*) {
  TargetsSetVisible(1);
  return 0;
}

SCRIPT(Timeline,
       script::Native(&PlaySound),
       script::Wait(10),
       script::Loop(2),
         script::Call("burst"),
         script::Wait(5),
       script::EndLoop(),
       script::Native(&Darken),
       script::Wait(4),
       script::Native(&Brighten),
       script::End(),
       script::Label("burst"),
       script::Native(&StartBurst),
       script::Return());

void TimelineTask(TaskNode* node) {
  const int script = ScriptVmRunGlobal();
  const int list = CommandListStepGlobal();
  if (script == 1 && list == 1) TimelineDone(node);
}

void OnLoaded() {
  fxprobe::BindPrograms(&Package, WorkBuffer);
  Host::SceneFlagsSet(4);
  BurstCount = 0;
  ScriptStart(&GlobalScript, Timeline.First());
  CommandListBind(kCasterList);
  fxprobe::StartTimeline(&TimelineTask);
}

}  // namespace

FX_PROBE_EFFECT(Package, Programs, OnLoaded, InfoBlock);
