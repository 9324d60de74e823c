// The projectile effects' frame: the start with its two packages, the
// set-up (the attachment's recorded draw, the caster's place and facing),
// the sequence runner that plays the first entry of the member's sequence
// table, the caster's restore and the end watch.
#include "effects/families/projectile/projectile.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_update.h"
#include "fxlib/sprites.h"

constinit ProjectilePppTableImage ProjectilePrograms = FULL_PPP_TABLE(kProjectilePppTable);
constinit ProjectileMainPackageImage ProjectileMainPackage =
    program_set::BuildPackage<PackageSize(kProjectileMainItems)>(kProjectileMainItems, kProjectileSets, 1);
constinit ProjectileFirstPackageImage ProjectileFirstPackage =
    BuildResourcePackage<PackageSize(kProjectileFirstItems)>(kProjectileFirstItems);

constinit ProjectileState StateRecord = {};

constexpr CommandItem kP1List[] = {{200, -2}, {201, 30}, {202, -2}, {16, -7}};
constexpr CommandItem kP2List[] = {{192, -2}, {193, 30}, {194, -2}, {195, -2}, {16, -7}};
// P3 plays two lists because the rain between them lasts as long as its shot step keeps the script
// waiting. The opening list therefore lacks the {16, -7} pair that ends the other lists, and the
// closing list brings it.
constexpr CommandItem kP3OpeningList[] = {{184, -2}, {185, -4}};
constexpr CommandItem kP3ClosingList[] = {{186, -2}, {16, -7}};
constexpr CommandItem kP4List[] = {{176, -2}, {177, 30}, {178, -2}, {179, -2}, {16, -7}};
constexpr CommandItem kP5List[] = {{88, -2}, {89, -2}, {91, -2}, {93, -2}, {16, -7}};

namespace {

// The four work buffers: the render work area (the instances' step
// buffer), the sprite scratch area, the draw-record buffer and the state.
alignas(16) constinit uint8_t PppWork[kPppWorkSize] = {};
alignas(16) constinit uint8_t RenderWork[0x40000] = {};
alignas(16) constinit uint8_t SpriteScratch[0x30000] = {};
alignas(16) constinit uint8_t DrawRecordBuffer[0x40000] = {};
constinit ParticleRecord Particles[512] = {};
// Null until ProjectileOnLoaded points it at StateRecord; S() dereferences it unchecked, so
// nothing may call S() before that.
constinit ProjectileState* State = nullptr;

ProjectileState& S() { return *State; }

}  // namespace

void* ProjectileDrawRecord() { return DrawRecordBuffer; }

// ---------------------------------------------------------------------------
// Start and set-up.

int ProjectileStart(EffectHandle handle) {
  StandardStartBegin(handle, true);
  Host::ResourcePackagePrepare(&ProjectileFirstPackage);
  Host::ResourceLoadRange(&ProjectileFirstPackage, 0, 11, 1);
  Host::ResourcePackagePrepare(&ProjectileMainPackage);
  Host::ResourceLoadRange(&ProjectileMainPackage, 0, 1000, 1);
  // Only the main package is registered as well as loaded; ProjectileOnLoaded takes the program
  // set from its item 8, 0.
  Host::ResourceRegisterRange(&ProjectileMainPackage, 0, 1000, 1);
  StandardStartFinish();
  return 0;
}

// Fills DrawRecordBuffer, which DrawProjectileModelReplay submits later. The values 15360 and
// 12000 are the ones the replay sets around its submit, so change them in both places; both
// parameters are given -1 once the model is recorded.
void ProjectileRecordAttachment() {
  void* attachment = CopyShotsAttachment();
  Host::ModelDrawParamA(attachment, -1, 15360);
  Host::ModelDrawParamB(attachment, -1, 12000);
  Host::DrawRecordModel(DrawRecordBuffer, attachment, 1, 0);
  Host::ModelDrawParamA(attachment, -1, -1);
  Host::ModelDrawParamB(attachment, -1, -1);
}

void ProjectileSceneSetup() {
  CopyShotsCasterPlace(&S().casterPosition, &S().facing);
  S().sequenceIndex = 0;
  S().runnerState = 0;
  S().done = 0;
  // Marks the command list as closed, so ProjectileCasterRestore leaves the character's state
  // alone unless a list has been opened since.
  GlobalCommandList.ended = 1;
}

void ProjectileOnLoaded() {
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(RenderWork));
  EffectSpriteWorkBuffer = SpriteScratch;
  // Must come before ProjectileSceneSetup, which writes the state through S().
  State = &StateRecord;
  EffectPppManager.programSet = Host::ResourceGetItem(&ProjectileMainPackage, 8, 0);
  PppManagerSetup(PppWork);
  ScriptCasterListStart = &CommandListStartCaster;
  ProjectileRecordAttachment();
  ProjectileSceneSetup();
  Host::SceneFlagsSet(4);
  TaskStart(&SequenceRunner, 0, 1);
  ParticlePoolInit(Particles, 512);
  TaskStart(&ProjectileEndWatchTask, 0, 2);
}

// ---------------------------------------------------------------------------
// The runner and the end.

void SequenceRunner(TaskNode* node) {
  SpriteDrawParamsReset(node);
  // State 0 starts the script and falls through, so the script gets its first run in this same
  // pass.
  if (S().runnerState == 0) {
    // The entry holds the address of a cell, the cell the script start.
    ScriptStart(&GlobalScript, *ProjectileSequence[S().sequenceIndex]);
    S().sequenceIndex += 1;
    S().runnerState = 1;
  }
  bool ended = false;
  if (S().runnerState == 1 && ScriptVmRunGlobal() == 1) {
    S().done = 1;
    ProjectileCasterRestore();
    ended = true;
  }
  CommandListStepGlobal();
  // Freeing waits until the end so that the command list is still stepped on the last pass, after
  // ProjectileCasterRestore has closed it.
  if (ended) TaskFree(node);
}

void ProjectileCasterRestore() {
  // The character goes back to state 0 only if its list is still open. Setting ended afterwards
  // keeps a second call from resetting it again, while the attachment is shown in either case.
  if (GlobalCommandList.ended == 0) Host::CharacterSetState(GlobalCommandList.character, 0);
  GlobalCommandList.ended = 1;
  CopyShotsShowAttachment();
}

void ProjectileEndWatchTask(TaskNode* node) {
  // PppUpdateAll stands first so that short-circuiting cannot skip it: the instances are stepped
  // on every pass, even while the script still runs. The end needs both its result of 1 and the
  // done flag.
  if (PppUpdateAll() != 1 || State == nullptr || S().done != 1) return;
  node->data = 3;
  // The same node becomes the countdown, starting from the 3 in its data, so this function is not
  // called for it again and the two releases below run once.
  node->callback = &EndNoticeCountdown;
  ParticlePoolRestoreModels();
  ProjectileRibbonCacheRelease();
}

void ProjectileRibbonCacheRelease() {
  const void* item = Host::HandleResolve(S().p1Ribbon.sprite.handle);
  // One cached primitive per ribbon quad: the keys share the resolved sprite item and differ only
  // in k. The lock is scoped to the loop body, so it is held for a single release and dropped
  // before the next key is made.
  for (int32_t k = 0; k < kRibbonQuads; ++k) {
    const uint64_t key = Host::PrimCacheMakeKey(item, k);
    HostLock lock;
    Host::PrimCacheRelease(key);
  }
}
