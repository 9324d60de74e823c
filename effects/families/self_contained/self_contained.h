// The self-contained effects: effects that carry their whole choreography in
// their own overlay routines. The start routine sets everything up in static
// storage; the calculation routine (word 3) waits for the resources and then
// runs the effect's timeline from its frame counter; the draw routine (word
// 4) steps the particle-program records, draws what the effect draws itself
// and decides when the effect has ended. No task pool, script or timed table.
//
// What the members share lives here: the effect globals, the two resource
// set-ups, the program set binding, the three-latch load wait, the pause
// gate, the draw preamble, the record steps (direct and carried by a bone)
// and the caster slot with its motion chain.
#pragma once

#include <stdint.h>

#include "frame/frame.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/types.h"
#include "fxlib/actor_utils.h"
#include "fxlib/ppp_records.h"

constexpr int32_t kSoloGroup = 256;
constexpr int32_t kSoloNoCharacter = 255;
constexpr int32_t kSoloManagerSize = 0x100000;
constexpr int32_t kSoloStepSize = 0x200000;
constexpr int32_t kSoloStepParam = 48;
constexpr float kSoloTurn = 65536.0f;

// The overlay groups of the members: with an end routine of their own, and
// with StubReturnZero as the end routine, both with the address of the
// member's info block in word 7; and with an end routine of its own and no
// info block (spell 0483). Words 5 and 6 are StubEmpty in all three.
constexpr OverlayGroup kSoloGroupWithEnd = OverlayGroup::G8;
constexpr OverlayGroup kSoloGroupNoEnd = OverlayGroup::G11;
constexpr OverlayGroup kSoloGroupWithEndNoBlock = OverlayGroup::G10;
namespace solo_detail {
constexpr bool Words(OverlayGroup g, OverlayWord end, OverlayWord block) {
  const OverlayPattern p = OverlayPatternOf(g);
  return p.word[5] == OverlayWord::Empty && p.word[6] == OverlayWord::Empty && p.word[1] == end &&
         p.word[2] == OverlayWord::Zero && p.word[7] == block;
}
}  // namespace solo_detail
static_assert(solo_detail::Words(kSoloGroupWithEnd, OverlayWord::Own, OverlayWord::Block));
static_assert(solo_detail::Words(kSoloGroupNoEnd, OverlayWord::Zero, OverlayWord::Block));
static_assert(solo_detail::Words(kSoloGroupWithEndNoBlock, OverlayWord::Own, OverlayWord::Null));

// The caster's slot: the first five words are an ActorSlot (character, actor,
// motion, motion result, frame counter since the motion started), then the
// two facings (65536 per turn, both the same).
struct CasterSlot {
  ActorSlot slot;
  int16_t facing[2];
};
static_assert(sizeof(CasterSlot) == 24);
static_assert(__builtin_offsetof(CasterSlot, facing) == 20);
// With the character's position (spell 0705's slot).
struct CasterSlotPlaced {
  CasterSlot base;
  Vec4 position;
};
static_assert(sizeof(CasterSlotPlaced) == 40);

// The effect globals.
extern EffectHandle SoloHandle;
extern int32_t SoloCaster;       // EffectGetCasterId
extern int32_t SoloTarget;       // the first target, or kSoloNoCharacter without one
extern void* SoloCasterActor;    // null without a caster
extern void* SoloTargetActor;    // null without a target
extern int32_t SoloTargetCount;  // as EffectGetTargets reported it
extern const uint8_t* SoloTargets;
extern void* SoloSounds[4];      // the package's kind-6 items the set-up took
extern void* SoloProgramSet;     // the set the start routine bound
extern int32_t SoloLatch[3];     // busy cleared, request sent, loaded

// The 1 MB manager buffer and the 2 MB step buffer most members use (in an
// object of their own, so that a member with its own buffers carries none).
extern uint8_t SoloManagerBuffer[kSoloManagerSize];
extern uint8_t SoloStepBuffer[kSoloStepSize];

// Start skeleton, step 1 and 2: the handle kept, the caster's and the first
// target's numbers and actors (no actor is asked for a missing character).
void SoloKeepHandle(EffectHandle handle);
// Only the handle and the caster's number (members that keep the caster in a slot).
void SoloKeepCaster(EffectHandle handle);
// A caster slot for `character`: its actor and facings only when it is not 255.
void CasterSlotFill(CasterSlot* slot, int32_t character);
inline void* SlotActor(const CasterSlot& s) { return reinterpret_cast<void*>(static_cast<uintptr_t>(s.slot.effectWord)); }

// The resource set-ups: the package prepared, loaded and registered over
// items 0 to 1000 in group 256, sound 0 (and sound 1) taken; then the set.
void SelfContainedResources(void* package);
void SelfContainedResourcesTwoSounds(void* package);
// The package's program set (kind 8, item 0), kept in SoloProgramSet.
void SoloProgramSetTake(void* package);
// The set bound to `table` under the lock, and the manager initialised on
// `buffer` (`size` bytes).
void SoloProgramsBind(PppEntry* table, void* buffer, int32_t size);

// The load wait at the head of each calculation routine: false until the
// group is no longer busy, the load request (mode r) sent once and the
// effect loaded.
bool SoloLoadWait(int32_t request);
inline bool SoloLoaded() { return SoloLatch[2] != 0; }
// HostPauseFlag from the scene: true when the scene runs.
bool SoloPauseFlagSet();
inline bool SoloUnpaused() { return *HostPauseFlag == 0; }

// The draw preamble: the step buffer published, the manager current, both
// camera matrices fetched.
void SoloDrawPreamble(void* step_buffer);
// Manager words 8 to 10 from the set's handles at bytes 20, 24 and 28.
void SoloManagerWordsResolve();

// The step of a record whose world matrix is already in WorldMatrix: the
// world-view matrix made current and the host's step under the lock; the
// step's result (nonzero: the program finished).
int32_t SoloStepLoaded(PppHostInstance* record);
// The same with the world matrix loaded from the record.
int32_t SoloDirectStep(PppHostInstance* record);
// The records carried by `actor`'s bone 6: each active one stepped at its
// position turned into the bone's space, its own position kept.
void SoloBoneCarriedStep(void* actor, PppHostInstance* records, int32_t count);
// A record released with the manager current.
void SoloRelease(PppHostInstance* record);
// A program started in a record (the manager current), without the fields.
void SoloStart(PppHostInstance* record, int32_t program);

// Records that may hold an instance of the host: a record is held from the
// start of a program in it until it is released, also after its program
// has finished (its active flag 0) — the host keeps the instance until then.
struct SoloHeldRecords {
  PppHostInstance* records;
  uint8_t* held;
  int32_t count;
};
// The first record whose active flag is 0, released first when it still
// holds a finished program; -1 when every record is active.
int32_t SoloFreeRecord(const SoloHeldRecords& set);
// Every held record released (its active flag cleared).
void SoloReleaseHeld(const SoloHeldRecords& set);

// Motion chain step: when the slot runs `motion` and its counter has reached
// `at` (its motion result when `at` is negative), the next motion starts.
bool SlotChain(CasterSlot* slot, int32_t motion, int32_t at, int32_t next);
