// A miniature step-chain effect for the task service's playthrough tests.
//
// The start routine creates the task context and spawns the main chain; words
// 1 to 4 only forward the context. The main chain: wait for the chain start;
// open (EffectOpeningStart) and wait for the opening; request action 16 of
// the caster, play sound 0 and spawn an object and a counter, then wait for
// the caster's action; wait 5 frames; finish and wait for the chain end; end.
// The object attaches to the character its spawner wrote into word 0 of its
// entry, shows display 1 and, once the visual is done, attaches again to a
// point of that same character (so the entry's word 0 must have survived the
// wait). The counter names no next step: it counts its calls in word 1 of
// its entry and ends itself on the fourth.
#include <stddef.h>
#include <stdint.h>

#include "frame/forwarders.h"
#include "frame/frame.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"

namespace {

constexpr PackageComposition kPackage = PackageCounts({{6, 3}, {8, 1}});
RESOURCE_PACKAGE(Package, kPackage);
constexpr InfoBlockDesc kInfo{.number = {'9', '9', '9', '8'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);
PPP_TABLE(Programs, ppp::pppAccele, ppp::pppColor);
constinit PppEntry* TableList[1] = {&Programs.entry[0]};

// The host block directly before the work area: together 0x100040 bytes.
struct TaskMemory {
  alignas(16) uint8_t block[0x80040];
  alignas(16) uint8_t work[0x80000];
};
static_assert(__builtin_offsetof(TaskMemory, work) == 0x80040);
constinit TaskMemory Memory = {};

constexpr uint32_t kEnded = 0x4;
constexpr int32_t kObjectCharacter = 7;

uint32_t& Flags(uint8_t* task) { return *reinterpret_cast<uint32_t*>(task); }
uint32_t* Entry(uint8_t* task) {
  uint32_t index = *reinterpret_cast<uint32_t*>(task + 0xac);
  return reinterpret_cast<uint32_t*>(task + 0x2c + 16 * index);
}
int32_t Caster() { return *reinterpret_cast<int32_t*>(HostTaskContext + 0x198); }

void EndStep(uint8_t* task) { Flags(task) |= kEnded; }

void ObjectAgain(uint8_t* task) {
  Host::HostTaskAttachToCharacterPoint(task, static_cast<int32_t>(Entry(task)[0]), 9);
  Flags(task) |= kEnded;
}

void ObjectStep(uint8_t* task) {
  Host::HostTaskAttachToCharacter(task, static_cast<int32_t>(Entry(task)[0]), 0);
  Host::HostTaskSetFlags(task, 0x10);
  Host::HostTaskShow(HostTaskContext, task, 0, 1);
  Host::HostTaskSetStep(task, &ObjectAgain);
  Host::HostTaskPushWait(task, &HostFwd_HostWaitShowDone);
}

void CounterStep(uint8_t* task) {
  if (++Entry(task)[1] >= 4) Flags(task) |= kEnded;
}

void FinishStep(uint8_t* task) {
  Host::HostTaskContextFinish();
  Host::HostTaskSetStep(task, &EndStep);
  Host::HostTaskPushWait(task, &HostFwdLean_HostWaitChainEnd);
}

void PauseStep(uint8_t* task) {
  Host::HostTaskSetStep(task, &FinishStep);
  Host::HostTaskWaitFrames(task, 5);
}

void ActionStep(uint8_t* task) {
  Host::CharacterRequestAction(Caster(), 16);
  Host::HostTaskPlaySound(0);
  uint8_t* object = static_cast<uint8_t*>(Host::HostTaskSpawn(HostTaskContext, &ObjectStep));
  Entry(object)[0] = kObjectCharacter;
  Host::HostTaskSpawn(HostTaskContext, &CounterStep);
  Host::HostTaskSetStep(task, &PauseStep);
  Host::HostTaskPushWait(task, &HostFwd_HostWaitCharacterAction);
  Entry(task)[0] = static_cast<uint32_t>(Caster());
}

void OpeningStep(uint8_t* task) {
  Host::EffectOpeningStart(0);
  Host::HostTaskSetStep(task, &ActionStep);
  Host::HostTaskPushWait(task, &HostFwdLean_HostWaitOpening);
}

void FirstStep(uint8_t* task) {
  Host::HostTaskSetStep(task, &OpeningStep);
  Host::HostTaskPushWait(task, &HostFwd_HostWaitChainStart);
}

int ChainStart(EffectHandle handle) {
  uintptr_t work = reinterpret_cast<uintptr_t>(Memory.work);
  Host::HostTaskContextCreate(HostTaskContext, handle, &Package, Memory.work, 0x80000,
                              reinterpret_cast<void*>(work - 0x100000), 1, TableList, Memory.block);
  Host::HostTaskSpawn(HostTaskContext, &FirstStep);
  return 0;
}

int ChainEnd() {
  Host::HostTaskContextEnd(HostTaskContext);
  return 0;
}
int ChainSlot2() {
  Host::HostTaskContextSlot2(HostTaskContext);
  return 0;
}
int ChainCalc() {
  Host::HostTaskContextCalc(HostTaskContext);
  return 0;
}
int ChainDraw() {
  Host::HostTaskContextDraw(HostTaskContext);
  return 0;
}

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G4,
                                      {.start = &ChainStart, .end = &ChainEnd, .slot2 = &ChainSlot2,
                                       .calc = &ChainCalc, .draw = &ChainDraw},
                                      &InfoBlock))
