/*
 * Keeps the state and steps shared by effects that run from static storage. A start keeps the
 * handle, which also clears the load latches, takes the program set from the package, binds it to
 * the manager and only then starts programs, since each stage reads what the one before stored.
 * When drawing, the preamble must fetch the camera matrices before a record is stepped, because
 * the step multiplies by the view matrix.
 */
#include "effects/families/self_contained/self_contained.h"

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/wrappers.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/standard_frame.h"

constinit EffectHandle SoloHandle = 0;
constinit int32_t SoloCaster = kSoloNoCharacter;
constinit int32_t SoloTarget = kSoloNoCharacter;
constinit void* SoloCasterActor = nullptr;
constinit void* SoloTargetActor = nullptr;
constinit int32_t SoloTargetCount = 0;
constinit const uint8_t* SoloTargets = nullptr;
constinit void* SoloSounds[4] = {};
constinit void* SoloProgramSet = nullptr;
constinit int32_t SoloLatch[3] = {};

void SoloKeepHandle(EffectHandle handle) {
  SoloHandle = handle;
  for (int32_t& l : SoloLatch) l = 0;
  SoloCaster = Host::EffectGetCasterId(handle);
  int32_t count = 0;
  SoloTargets = static_cast<const uint8_t*>(Host::EffectGetTargets(handle, &count));
  // A null list or a count below 1 becomes 0, so the next line reads the first entry only when
  // there is one.
  SoloTargetCount = SoloTargets != nullptr && count > 0 ? count : 0;
  SoloTarget = SoloTargetCount > 0 ? SoloTargets[0] : kSoloNoCharacter;
  SoloCasterActor = SoloCaster != kSoloNoCharacter ? Host::CharacterGetActor(SoloCaster) : nullptr;
  SoloTargetActor = SoloTarget != kSoloNoCharacter ? Host::CharacterGetActor(SoloTarget) : nullptr;
}

// The target globals and SoloCasterActor keep their earlier values here, so code started this way
// must not rely on them.
void SoloKeepCaster(EffectHandle handle) {
  SoloHandle = handle;
  for (int32_t& l : SoloLatch) l = 0;
  SoloCaster = Host::EffectGetCasterId(handle);
}

void CasterSlotFill(CasterSlot* slot, int32_t character) {
  slot->slot.character = character;
  if (character == kSoloNoCharacter) return;
  slot->slot.effectWord = static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::CharacterGetActor(character)));
  // Radians become 65536 steps per turn: kPi / 2 gives 16384. A facing of kPi gives 32768, which
  // the narrowing from 32 to 16 bits wraps to -32768, the same direction.
  const int16_t f = static_cast<int16_t>(static_cast<int32_t>(Host::CharacterGetFacing(character) * 32768.0f / kPi));
  slot->facing[0] = f;
  slot->facing[1] = f;
}

void SoloProgramSetTake(void* package) { SoloProgramSet = Host::ResourceGetItem(package, 8, 0); }

void SelfContainedResources(void* package) {
  Host::ResourcePackagePrepare(package);
  Host::ResourceLoadRange(package, 0, 1000, kSoloGroup);
  Host::ResourceRegisterRange(package, 0, 1000, kSoloGroup);
  SoloSounds[0] = Host::ResourceGetItem(package, 6, 0);
  SoloProgramSetTake(package);
}

void SelfContainedResourcesTwoSounds(void* package) {
  Host::ResourcePackagePrepare(package);
  Host::ResourceLoadRange(package, 0, 1000, kSoloGroup);
  Host::ResourceRegisterRange(package, 0, 1000, kSoloGroup);
  SoloSounds[0] = Host::ResourceGetItem(package, 6, 0);
  SoloSounds[1] = Host::ResourceGetItem(package, 6, 1);
  SoloProgramSetTake(package);
}

// SoloProgramSet must have been taken first. The inner braces release the lock before the manager
// is initialised.
void SoloProgramsBind(PppEntry* table, void* buffer, int32_t size) {
  {
    HostLock lock;
    Host::ProgramSetBind(SoloProgramSet, table, 0);
  }
  EffectPppManager.programSet = SoloProgramSet;
  Host::PppManagerInit(&EffectPppManager, SoloProgramSet, buffer, size);
}

// Each latch is passed once, and one call can pass several: when the group is idle, the same call
// sends the request and asks for the load state. Later calls only repeat the state query, and once
// all three are set no host call is made.
bool SoloLoadWait(int32_t request) {
  if (SoloLatch[0] == 0) {
    if (Host::ResourceGroupBusy(SoloHandle) != 0) return false;
    SoloLatch[0] = 1;
  }
  if (SoloLatch[1] == 0) {
    SoloLatch[1] = 1;
    Host::EffectLoadRequest(SoloHandle, request);
  }
  if (SoloLatch[2] == 0) {
    if (Host::EffectLoadState(SoloHandle) < 1) return false;
    SoloLatch[2] = 1;
  }
  return true;
}

bool SoloPauseFlagSet() {
  const bool running = Host::SceneIsRunning() != 0;
  *HostPauseFlag = running ? 0 : 1;
  return running;
}

void SoloDrawPreamble(void* step_buffer) {
  *PppStepState = static_cast<int32_t>(reinterpret_cast<uintptr_t>(step_buffer));
  PppMakeCurrent(&EffectPppManager);
  Host::CameraGetProjectionMatrix(ProjectionMatrix);
  Host::CameraGetViewMatrix(ViewMatrix);
}

void SoloManagerWordsResolve() {
  const auto* head = static_cast<const ProgramSetHead*>(SoloProgramSet);
  uint32_t* words = reinterpret_cast<uint32_t*>(&EffectPppManager);
  for (int k = 0; k < 3; ++k)
    words[8 + k] = static_cast<uint32_t>(
        reinterpret_cast<uintptr_t>(Host::HandleResolve(static_cast<int32_t>(head->managerHandles[k]))));
}

// ViewMatrix must be current, as SoloDrawPreamble leaves it. The lock is held until the step has
// returned.
int32_t SoloStepLoaded(PppHostInstance* record) {
  Host::MatMultiply(WorldViewMatrix, ViewMatrix, WorldMatrix);
  Host::MatCopy(CurrentWorldViewMatrix, WorldViewMatrix);
  PppMakeCurrent(&EffectPppManager);
  HostLock lock;
  return Host::PppInstanceStep(record, kSoloStepParam);
}

int32_t SoloDirectStep(PppHostInstance* record) {
  Host::ObjectLoadWorldMatrix(record);
  return SoloStepLoaded(record);
}

// The turned position serves one step only and is then put back. With a bone that only moves by 10
// in x, a record at x 1 is stepped at 11; without the restore the next frame would start from 11
// and give 21.
void SoloBoneCarriedStep(void* actor, PppHostInstance* records, int32_t count) {
  const Mat4* m = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(actor, 6));
  for (int32_t i = 0; i < count; ++i) {
    PppHostInstance& r = records[i];
    if (r.hostState.active == 0) continue;
    const Vec4 kept = r.position;
    Vec4 turned;
    Host::VecTransform(&turned, m, &kept);
    r.position = turned;
    PppSoloStep(&r);
    r.position = kept;
  }
}

void SoloRelease(PppHostInstance* record) {
  PppMakeCurrent(&EffectPppManager);
  Host::PppInstanceRelease(record);
}

void SoloStart(PppHostInstance* record, int32_t program) {
  void* const* list = PppProgramList(&EffectPppManager);
  PppStart(record, 0x1000, list[program], 1);
}

// The frame is tested for equality, so the slot must be checked on that very frame: with `at` 30,
// a call at frame 31 returns false.
bool SlotChain(CasterSlot* slot, int32_t motion, int32_t at, int32_t next) {
  if (slot->slot.motion != motion) return false;
  if (slot->slot.frame != (at < 0 ? slot->slot.result : at)) return false;
  ActorSlotStartMotion(&slot->slot, next);
  return true;
}

// The record comes back with its held mark at 0. Whoever starts a program in it has to set the
// mark, or SoloReleaseHeld will pass it by.
int32_t SoloFreeRecord(const SoloHeldRecords& set) {
  for (int32_t i = 0; i < set.count; ++i) {
    if (set.records[i].hostState.active != 0) continue;
    if (set.held[i] != 0) {
      SoloRelease(&set.records[i]);
      set.held[i] = 0;
    }
    return i;
  }
  return -1;
}

// Unlike SoloFreeRecord, this also releases records whose program is still active. Clearing the
// marks makes a second call do nothing.
void SoloReleaseHeld(const SoloHeldRecords& set) {
  for (int32_t i = 0; i < set.count; ++i) {
    if (set.held[i] == 0) continue;
    SoloRelease(&set.records[i]);
    set.held[i] = 0;
    set.records[i].hostState.active = 0;
  }
}
