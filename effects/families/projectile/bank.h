// The program bank every member carries: ten script starts (P1 in four
// variants and P4 in three, each setting register 0 to its variant and
// jumping into its program; P2, P3 and P5 start at their first
// instruction), the five programs, and the cells and sequence table through
// which the runner finds the start it plays. The bank is laid out in each
// member's data, with that member's rain begin routine in P3 and P5.
#pragma once

#include "fxlib/script_writer.h"

// Each CommandListActor in the bank passes this value together with GlobalCommandList, so the
// programs' command lists share one record: SequenceRunner steps it after the script on each pass,
// and ProjectileCasterRestore closes it when the script ends. A frame mark in the bank is the sum
// of the Waits before it, so P1 launches at 20 + 111 + 2 = 133, and changing one Wait moves the
// later marks of that program. After a WaitNative the marks become relative and one extra frame
// passes: with the last shot at L, Wait(9) leads to L + 10, and Wait(60) from there to L + 70.
constexpr int32_t kProjectileCaster = 0xffff;

// Frames counted from the program's first run.
#define PROJECTILE_BANK(RAIN_BEGIN)                                                                                  \
  script::Label("p1v0"), script::SetRegister(0, 0), script::Jump("p1"),                                              \
  script::Label("p1v1"), script::SetRegister(0, 1), script::Jump("p1"),                                              \
  script::Label("p1v2"), script::SetRegister(0, 2), script::Jump("p1"),                                              \
  script::Label("p1v3"), script::SetRegister(0, 3), script::Jump("p1"),                                              \
  /* P1: 0 */                                                                                                        \
  script::Label("p1"), script::CommandListActor(kProjectileCaster, &GlobalCommandList, kP1List),                     \
  script::Native(&CopyShotsThrowGlowStart), script::Wait(20),                                                        \
  /* 20 */ script::Native(&CopyShotsThrowTrailStart), script::Wait(111),                                             \
  /* 131 */ script::Native(&CopyShotsThrowLaunchGlow), script::Wait(2),                                              \
  /* 133 */ script::Native(&LaunchProjectiles), script::Wait(95),                                                    \
  /* 228 */ script::Native(&CopyShotsAttachmentShow), script::WaitNative(&CopyShotsEndTest1), script::End(),         \
  script::Label("p4v0"), script::SetRegister(0, 0), script::Jump("p4"),                                              \
  script::Label("p4v1"), script::SetRegister(0, 1), script::Jump("p4"),                                              \
  script::Label("p4v2"), script::SetRegister(0, 2), script::Jump("p4"),                                              \
  /* P4: 0 */                                                                                                        \
  script::Label("p4"), script::CommandListActor(kProjectileCaster, &GlobalCommandList, kP4List), script::Wait(13),   \
  /* 13 */ script::Native(&CopyShotsFlightGlowStart), script::Wait(14),                                              \
  /* 27 */ script::Native(&CopyShotsFollowStart), script::Wait(92),                                                  \
  /* 119 */ script::Native(&LaunchProjectileInstances), script::Wait(103),                                           \
  /* 222 */ script::Native(&CopyShotsAttachmentShow), script::WaitNative(&CopyShotsEndTest2), script::End(),         \
  /* P2: 0 */                                                                                                        \
  script::Label("p2"), script::CommandListActor(kProjectileCaster, &GlobalCommandList, kP2List),                     \
  script::Native(&CopyShotsVolleyAuraStart), script::Wait(106),                                                      \
  /* 106 */ script::Native(&CopyShotsVolleyGlowStart), script::Wait(57),                                             \
  /* 163 */ script::Native(&CopyShotsRingStart), script::Wait(2),                                                    \
  /* 165 */ script::Native(&LaunchProjectileVolley), script::Wait(87),                                               \
  /* 252 */ script::Native(&CopyShotsAttachmentShow), script::WaitNative(&CopyShotsEndTest3), script::End(),         \
  /* P3: 0 */                                                                                                        \
  script::Label("p3"), script::CommandListActor(kProjectileCaster, &GlobalCommandList, kP3OpeningList),              \
  script::Wait(160),                                                                                                 \
  /* 160 */ script::Native(&CopyShotsRainGlowStart), script::Wait(38),                                               \
  /* 198; L is the frame of the last shot */                                                                         \
  script::Native(RAIN_BEGIN), script::WaitNative(&ProjectileRainShotStep), script::Wait(9),                          \
  /* L + 10 */ script::CommandListActor(kProjectileCaster, &GlobalCommandList, kP3ClosingList), script::Wait(60),    \
  /* L + 70 */ script::Native(&CopyShotsRainGlowRelease), script::WaitNative(&CopyShotsEndTest4),                    \
  /* 10 frames after the end test */ script::Wait(9), script::End(),                                                 \
  /* P5: 0 */                                                                                                        \
  script::Label("p5"), script::CommandListActor(kProjectileCaster, &GlobalCommandList, kP5List),                     \
  script::Native(&CopyShotsSetSecondForm), script::Wait(35),                                                         \
  /* 35 */ script::Native(RAIN_BEGIN), script::WaitNative(&ProjectileRainShotStep),                                  \
  script::WaitNative(&CopyShotsEndTest4), script::Native(&CopyShotsAttachmentShow), script::End()

namespace projectile_bank {

// Indexed by a member's p1Cells values, so a label's position here must equal the number it loads
// into register 0. If p1Cells were {2, 0, 1, 3}, P1Table[0] would be the start p1v2, which sets
// register 0 to 2 and jumps to p1; P1Table[4] is p5 whatever the row says. Cell order is thus the
// member's choice, while variant numbers belong to the bank. Values must lie in 0 to 3: the tables
// are constinit, so an index outside this array fails to compile. P1's impact, flight and scale
// tables in per_target.cpp also have four entries, and a new variant needs one in each.
constexpr const char* kP1Starts[4] = {"p1v0", "p1v1", "p1v2", "p1v3"};
// Works like kP1Starts for p4Cells, with values 0 to 2 and p5 in P4Table[3]. If p4Cells were {1,
// 2, 0}, P4Table[0] would be p4v1, which sets register 0 to 1 and jumps to p4; P4's tables in
// per_target.cpp give variant 1 flight program 37 and impact program 21. A sequence entry holds
// the address of a table's first cell, not the script start itself, so SequenceRunner dereferences
// it once more to reach p4v1. Reordering p4Cells therefore changes what a P4 entry plays without
// any change to the sequence. CellOf also yields P4Table for any value that is not P1, P2 or P3.
constexpr const char* kP4Starts[3] = {"p4v0", "p4v1", "p4v2"};

// The word of a start in the bank.
template <size_t N>
constexpr int StartWord(const script::Item (&items)[N], const char* label) {
  // The label is looked up among the items, but the result counts script words: BankStart uses it
  // as an index into ProjectileBank.words, so it must not be used to index the items. N is
  // deduced, which means the argument has to be the array itself and not a pointer to it. Since
  // starts are found by label, inserting or removing items in the bank needs no offsets corrected
  // by hand. The cells filled from this are constinit, so the lookup must stay usable at compile
  // time, and each name passed in must be a Label of PROJECTILE_BANK.
  return script::detail::LabelWord(items, label);
}

}  // namespace projectile_bank

// A member: its bank with its rain begin routine, its cells (a P1 table of
// four cells and a P5 cell, a P4 table of three cells and a P5 cell, a P2
// cell and a P5 cell, the P3 cell), its sequence table, the binding of the
// flung-copy routines, its info block, overlay table and description.
#define PROJECTILE_MEMBER(d0, d1, d2, d3, ROW)                                                                       \
  namespace {                                                                                                        \
  SCRIPT(ProjectileBank, PROJECTILE_BANK(ROW.rainBegin));                                                            \
  constexpr const ScriptWord* BankStart(const char* label) {                                                         \
    return &ProjectileBank.words[projectile_bank::StartWord(ProjectileBank_items, label)];                           \
  }                                                                                                                  \
  constinit const ScriptWord* const P1Table[5] = {                                                                   \
      BankStart(projectile_bank::kP1Starts[ROW.p1Cells[0]]), BankStart(projectile_bank::kP1Starts[ROW.p1Cells[1]]),  \
      BankStart(projectile_bank::kP1Starts[ROW.p1Cells[2]]), BankStart(projectile_bank::kP1Starts[ROW.p1Cells[3]]),  \
      BankStart("p5")};                                                                                              \
  constinit const ScriptWord* const P4Table[4] = {                                                                   \
      BankStart(projectile_bank::kP4Starts[ROW.p4Cells[0]]), BankStart(projectile_bank::kP4Starts[ROW.p4Cells[1]]),  \
      BankStart(projectile_bank::kP4Starts[ROW.p4Cells[2]]), BankStart("p5")};                                       \
  constinit const ScriptWord* const P2Table[2] = {BankStart("p2"), BankStart("p5")};                                 \
  constinit const ScriptWord* const P3Cell[1] = {BankStart("p3")};                                                   \
  constexpr const ScriptWord* const* CellOf(ProjectileProgram p) {                                                   \
    return p == kProgramP1 ? &P1Table[0] : p == kProgramP2 ? &P2Table[0] : p == kProgramP3 ? &P3Cell[0] : &P4Table[0]; \
  }                                                                                                                  \
  constexpr InfoBlockDesc kProjectileInfo{.number = {d0, d1, d2, d3}};                                               \
  EFFECT_INFO_BLOCK(ProjectileInfoBlock, kProjectileInfo);                                                           \
  }                                                                                                                  \
  constinit const ScriptWord* const* const ProjectileSequence[4] = {CellOf(ROW.sequence[0]), CellOf(ROW.sequence[1]), \
                                                                    CellOf(ROW.sequence[2]), CellOf(ROW.sequence[3])}; \
  constinit const CopyShotsBinding CopyShotsBound = {                                                                \
      .instances = StateRecord.instances,                                                                            \
      .programs = &kProjectilePrograms,                                                                              \
      .casterPosition = &StateRecord.casterPosition,                                                                 \
      .facing = &StateRecord.facing,                                                                                 \
      .model = ROW.model,                                                                                            \
      .throwVariant = &StateRecord.p1Variant,                                                                        \
      .throwGlow = &StateRecord.p1Current,                                                                           \
      .throwImpact = &ProjectileThrowImpactStart,                                                                    \
      .emitCounter = &StateRecord.p1EmitCountdown,                                                                   \
      .lastEmitPoint = &StateRecord.lastEmitPoint,                                                                   \
      .emitTrail = &StateRecord.p1Ribbon,                                                                            \
      .emitterSprites = {&ProjectileMainPackage, 8, 0, 10, 14, 15},                                                  \
      .trail = ROW.ribbon,                                                                                           \
      .followVariant = &StateRecord.p4Variant,                                                                       \
      .followInstance = &StateRecord.p4Follow,                                                                       \
      .tallies = {&StateRecord.p1, &StateRecord.p4, &StateRecord.p2, &StateRecord.p3.tally},                         \
      .flightImpact = &ProjectileFlightImpactStart,                                                                  \
      .rain = &StateRecord.p3,                                                                                       \
  };                                                                                                                 \
  constinit EffectDescription ThisEffect = {&ProjectileMainPackage, ProjectilePrograms.entry, &ProjectileOnLoaded,   \
                                            kPppWorkSize};                                                           \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,                                                            \
                                        {.start = &ProjectileStart, .end = &StandardEnd, .draw = &StartupWait},      \
                                        &ProjectileInfoBlock))
