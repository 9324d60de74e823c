/*
 * Spreads a copy of the target's actor apart and closes it again while one program plays, timed by
 * a counter the routines share. The start sets the counter to -1, starts the program and, with a
 * target, makes the copy in memory taken from the particle manager. The calculation waits for the
 * load and the host's flag, then sets the counter to 0. From then on each draw steps the program
 * and advances the counter, and the next calculation turns it into offsets.
 */
#include "effects/families/self_contained/actor_copy_fade.h"

#include "frame/host_table.h"
#include "frame/wrappers.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"

constinit int32_t CopyFadeCounter = -1;
constinit PppHostInstance CopyFadeRecord = {};
constinit void* CopyFadeBuffer = nullptr;
constinit int32_t CopyFadeEnded = 0;

namespace {
constexpr int32_t kCopyRoom = 1024;
constexpr int32_t kCopyPoint = 16;
constexpr float kCopyScale = 0.04f;
}  // namespace

int ActorCopyFadeStart(EffectHandle handle, int32_t program, void* package, PppEntry* table) {
  SoloKeepHandle(handle);
  CopyFadeCounter = -1;
  CopyFadeEnded = 0;
  SelfContainedResources(package);
  // This needs the program set taken by SelfContainedResources; SoloStart and the copy's
  // allocation below need the manager it initialises.
  SoloProgramsBind(table, SoloManagerBuffer, kSoloManagerSize);
  SoloStart(&CopyFadeRecord, program);
  CopyFadeRecord.position = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  CopyFadeRecord.rotation[0] = CopyFadeRecord.rotation[1] = CopyFadeRecord.rotation[2] = 0;
  CopyFadeRecord.rotation[3] = 1;
  CopyFadeRecord.scale = Vec4{kCopyScale, kCopyScale, kCopyScale, 1.0f};
  CopyFadeRecord.hostState.active = 1;
  // Without a target the program stays at the origin and no copy is made.
  CopyFadeBuffer = nullptr;
  if (SoloTargetActor == nullptr) return 0;
  Vec4 at = {};
  Host::ActorGetPointPosition(SoloTargetActor, kCopyPoint, &at);
  at.w = 1.0f;
  CopyFadeRecord.position = at;
  Host::ActorCopyBegin(SoloTargetActor);
  const int32_t size = Host::ActorCopyGetSize(SoloTargetActor) + kCopyRoom;
  CopyFadeBuffer = Host::PppManagerAlloc(&EffectPppManager, reinterpret_cast<uint8_t*>(&EffectPppManager) + 16, size);
  Host::ActorCopyUpdate(SoloTargetActor, CopyFadeBuffer);
  return 0;
}

// The divisions drop fractions: c 1 gives 4, 15 gives 64, 16 gives 64 - 2 = 62 and 45 gives 0,
// while 0 and 46 lie outside both ranges.
int32_t ActorCopyFadeOffset(int32_t c) {
  if (c >= 1 && c <= 15) return c * 64 / 15;
  if (c >= 16 && c <= 45) return 64 - (c - 15) * 64 / 30;
  return -1;
}

int ActorCopyFadeCalc() {
  if (!SoloLoadWait(1)) return 0;
  if (CopyFadeCounter < 0) {
    if ((Host::CharacterGetEffectFlags(SoloHandle) & 1) == 0) return 0;
    Host::BattleHit(SoloHandle, -5, 0);
    Host::SoundPlay(SoloSounds[0], 64, 256);
    CopyFadeCounter = 0;
  }
  // An ended copy is neither updated nor moved again.
  if (SoloTargetActor == nullptr || CopyFadeEnded != 0) return 0;
  Host::ActorCopyUpdate(SoloTargetActor, CopyFadeBuffer);
  const int32_t v = ActorCopyFadeOffset(CopyFadeCounter);
  // A result of -1 keeps the offsets last set, so after counter 45 the copy rests at 0.
  if (v >= 0) Host::ActorCopySetOffsets(SoloTargetActor, CopyFadeBuffer, 0, -v, v, 0);
  return 0;
}

int ActorCopyFadeDraw() {
  if (!SoloLoaded() || CopyFadeCounter < 0) return 0;
  SoloDrawPreamble(SoloStepBuffer);
  PppSoloStep(&CopyFadeRecord);
  if (CopyFadeRecord.hostState.active == 0) {
    // The copy ends once; the end is reported on every frame until the
    // host ends the effect.
    if (SoloTargetActor != nullptr && CopyFadeEnded == 0) Host::ActorCopyEnd(SoloTargetActor);
    CopyFadeEnded = 1;
    Host::EffectReportFinished(SoloHandle);
  }
  ++CopyFadeCounter;
  return 0;
}

