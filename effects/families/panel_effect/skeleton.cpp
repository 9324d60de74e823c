// The panel effect's frame: the start with its two packages, the set-up,
// the scene sequencer that plays the intro script and then one scene script
// per panel entry, the pads, the caster's command lists and the end watch.
#include "effects/families/panel_effect/panel_effect.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/sprites.h"
#include "fxlib/tracked_list.h"

constinit PanelPppTableImage PanelPrograms = kPanelPppTable;
constinit PanelMainPackageImage PanelMainPackage =
    program_set::BuildPackage<PackageSize(kPanelMainItems)>(kPanelMainItems, kPanelSets, 1);

constinit PanelEffectState StateRecord = {};
constinit PanelEffectState* State = nullptr;
constinit uint16_t PanelPads[2][3] = {};

// What the flung-copy routines take from this effect.
constinit const CopyShotsBinding CopyShotsBound = {
    .instances = StateRecord.slots,
    .programs = &kPanelPrograms,
    .casterPosition = &StateRecord.casterPosition,
    .facing = &StateRecord.facing,
    .model = &ModelCopyDraw,
    .throwVariant = &StateRecord.aVariant,
    .throwGlow = &StateRecord.aCurrent,
    .throwImpact = &PanelSceneAImpact,
    .emitCounter = &StateRecord.aEmitCounter,
    .lastEmitPoint = &StateRecord.lastEmitPoint,
    .emitTrail = &StateRecord.aTrail,
    .emitterSprites = {&PanelMainPackage, 6, 0, 12, 16, 17},
    .trail = &PanelTrailRibbon,
    .followVariant = &StateRecord.bVariant,
    .followInstance = &StateRecord.bFollow,
    .tallies = {&StateRecord.a, &StateRecord.b, &StateRecord.c, &StateRecord.de.tally},
    .flightImpact = &PanelSceneBImpact,
    .rain = &StateRecord.de,
};

namespace {

// Static buffers: the manager's work buffer, the buffer of the instance
// steps, the draw buffer of the draw-state record, the particles.
alignas(16) constinit uint8_t PppWork[kPppWorkSize] = {};
alignas(16) constinit uint8_t StepBuffer[0x40000] = {};
alignas(16) constinit uint8_t DrawBuffer[0x30000] = {};
constinit ParticleRecord Particles[512] = {};
constinit int32_t TrailReleased = 0;


PanelEffectState& S() { return *State; }

void* SoundPackage() { return &PanelSoundPackage; }

}  // namespace

// ---------------------------------------------------------------------------
// Start and set-up.

int PanelEffectStart(EffectHandle handle) {
  // A play after an earlier one in the same load starts from the start-up
  // wait again: the earlier play left its phase routines in words 3 and 4.
  StandardStartBeginAgain(handle);
  Host::ResourcePackagePrepare(SoundPackage());
  Host::ResourceLoadRange(SoundPackage(), 0, 22, 1);
  Host::ResourcePackagePrepare(&PanelMainPackage);
  Host::ResourceLoadRange(&PanelMainPackage, 0, 1000, 1);
  Host::ResourceRegisterRange(&PanelMainPackage, 0, 1, 1);
  Host::ResourcePackagePrepare(SoundPackage());
  Host::ResourceRegisterRange(SoundPackage(), 0, 1, 1);
  StandardStartFinish();
  return 0;
}

void PanelCasterDrawReset() {
  void* model = CopyShotsAttachment();
  Host::ModelDrawParamA(model, -1, 15360);
  Host::ModelDrawParamB(model, -1, 12000);
  Host::ModelDrawParamA(model, -1, -1);
  Host::ModelDrawParamB(model, -1, -1);
}

namespace {

void PanelEffectSceneSetup() {
  CopyShotsCasterPlace(&S().casterPosition, &S().facing);
  S().state = 0;
  S().cursor = 0;
  S().done = 0;
  GlobalCommandList.ended = 1;
  Panel.letterboxHook = -1;
  Panel.reelHook = -1;
}

}  // namespace

void PanelEffectOnLoaded() {
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(StepBuffer));
  EffectSpriteWorkBuffer = DrawBuffer;
  State = &StateRecord;
  EffectPppManager.programSet = Host::ResourceGetItem(&PanelMainPackage, 8, 0);
  PppManagerSetup(PppWork);
  ScriptCasterListStart = &CommandListStartCaster;
  TrailReleased = 0;
  PanelCasterDrawReset();
  PanelEffectSceneSetup();
  Host::SceneFlagsSet(4);
  Host::ResourceRegisterRange(SoundPackage(), 2, 22, 1);
  TaskStart(&SceneSequencer, 0, 1);
  ParticlePoolInit(Particles, 512);
  TaskStart(&PanelEffectEndWatchTask, 0, 2);
}

// ---------------------------------------------------------------------------
// Pads and panel entries.

void PanelPadPoll() {
  const int32_t n = Host::PadFrameCount();
  for (int pad = 0; pad < 2; ++pad) {
    int32_t words[3] = {0, 0, 0};
    for (int32_t frame = 1 - n; frame <= 0 && n > 0; ++frame) {
      words[0] |= Host::PadButtonsA(pad, 0, frame);
      words[1] |= Host::PadButtonsB(pad, 0, frame);
      words[2] |= Host::PadButtonsC(pad, 0, frame);
    }
    for (int w = 0; w < 3; ++w) PanelPads[pad][w] = static_cast<uint16_t>(words[w]);
  }
}

void PanelReadEntries() {
  int32_t count = 0;
  for (int32_t i = 0; i < kPanelEntries; ++i) {
    int32_t length = 0, index = 0;
    const uint8_t* data = static_cast<const uint8_t*>(Host::PanelGetEntry(CurrentEffectHandle, &length, i, &index));
    // Only the seventeen scene scripts can be played.
    if (index < 1 || index > kPanelScripts) continue;
    PanelSceneEntry& e = S().entries[count++];
    // An entry holds at most as many characters as its 32 slot bytes.
    if (length < 0 || data == nullptr) length = 0;
    if (length > 32) length = 32;
    e.scriptIndex = index;
    e.length = length;
    for (int32_t k = 0; k < length; ++k)
      for (int32_t s = 0; s < Battle.targetCount && s < kMaxTargets; ++s)
        if (BattleContextActorIndex(s) == data[k]) {
          e.slots[k] = static_cast<uint8_t>(s);
          break;
        }
  }
  S().entryCount = count;
}

// ---------------------------------------------------------------------------
// The sequencer and the end.

void PanelSequenceEnd() {
  Host::ScreenSetOverlayActive(0);
  if (GlobalCommandList.mode == kCmdCharacter) Host::CharacterSetState(GlobalCommandList.character, 0);
  GlobalCommandList.ended = 1;
}

namespace {

// The sequence is over: the done flag, the overlay off, the caster's list
// stopped, the task freed.
void SequenceDone(TaskNode* node) {
  S().done = 1;
  PanelSequenceEnd();
  TaskFree(node);
}

}  // namespace

void SceneSequencer(TaskNode* node) {
  SpriteDrawParamsReset(node);
  ModelCopyReset();
  switch (S().state) {
    case 0:
      ScriptStart(&GlobalScript, PanelIntroScript());
      S().state = 1;
      break;
    case 1:
      PanelPadPoll();
      if (ScriptVmRunGlobal() == 1) {
        Host::PanelRelease(Battle.caster);
        PanelReadEntries();
        S().state = 2;
      }
      break;
    case 2:
      // With no entry there is nothing to play: the sequence ends at once.
      if (S().cursor >= S().entryCount) {
        SequenceDone(node);
        break;
      }
      S().current = &S().entries[S().cursor];
      ScriptStart(&GlobalScript, PanelSceneScript(S().current->scriptIndex));
      S().cursor += 1;
      S().state = 3;
      [[fallthrough]];
    case 3:
      if (ScriptVmRunGlobal() == 1) {
        if (S().cursor < S().entryCount)
          S().state = 2;
        else
          SequenceDone(node);
      }
      break;
    default:
      break;
  }
  CommandListStepGlobal();
}

void PanelTrailRelease() {
  const void* sprite = Host::HandleResolve(CopyShotsHandle(kPanelPrograms.trailSprite));
  if (sprite == nullptr) return;
  const uint64_t key = Host::PrimCacheMakeKey(sprite, 0);
  HostLock lock;
  Host::PrimCacheRelease(key);
}

void PanelEffectEndWatchTask(TaskNode*) {
  if (PppUpdateAll() == 1 && State != nullptr && S().done == 1) {
    CopyShotsShowAttachment();
    Host::EffectReportFinished(CurrentEffectHandle);
    ParticlePoolRestoreModels();
    // The trail sprites share one cached primitive, which nothing else gives
    // back.
    if (TrailReleased == 0) {
      TrailReleased = 1;
      PanelTrailRelease();
    }
  }
}
