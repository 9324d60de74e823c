// The effect overlay table: the one record through which the host drives an
// effect, the three shared stubs, and the word patterns of the overlay groups.
#pragma once

#include <stdint.h>

#include "frame/types.h"

#if defined(_WIN32)
#define FRAME_EXPORT __declspec(dllexport)
#else
#define FRAME_EXPORT __attribute__((visibility("default")))
#endif

// The stubs are bare instruction sequences (frame/stubs.S): they ignore any
// arguments, which their caller removes. StubEmpty returns nothing; its
// declared result is never read.
extern "C" {
int StubEmpty();
int StubReturnZero();
int StubReturnOne();
}

using OverlayStart = int (*)(EffectHandle);
using OverlayRoutine = int (*)();

struct EffectOverlayTable {
  OverlayStart StartRoutine;        // 0x00
  OverlayRoutine EndRoutine;        // 0x04
  OverlayRoutine Slot2Routine;      // 0x08
  OverlayRoutine CalcRoutine;       // 0x0c
  OverlayRoutine DrawRoutine;       // 0x10
  OverlayRoutine Slot5Routine;      // 0x14
  OverlayRoutine Slot6Routine;      // 0x18
  const void* InfoBlock;            // 0x1c
  OverlayRoutine ExtraRoutines[8];  // 0x20 .. 0x3c
};
static_assert(sizeof(EffectOverlayTable) == 64);
static_assert(__builtin_offsetof(EffectOverlayTable, CalcRoutine) == 0x0c);
static_assert(__builtin_offsetof(EffectOverlayTable, InfoBlock) == 0x1c);
static_assert(__builtin_offsetof(EffectOverlayTable, ExtraRoutines) == 0x20);

// What a word holds in a group: the family's own routine, one of the stubs,
// null, or the address of the info block.
enum class OverlayWord : uint8_t { Own, Zero, One, Empty, Null, Block };

enum class OverlayGroup : uint8_t { G1 = 1, G2, G3, G4, G5, G6, G7, G8, G9, G10, G11, G12, G13, G14, G15 };

struct OverlayPattern {
  // Words 1 to 15 (word 0, the start routine, is always the family's own).
  OverlayWord word[16];
};

namespace overlay_detail {
using W = OverlayWord;
constexpr W O = W::Own, Z = W::Zero, I = W::One, E = W::Empty, N = W::Null, B = W::Block;
// Columns: words 0..15. Words 9 to 14 share one value per group.
constexpr OverlayPattern Row(W w1, W w2, W w3, W w4, W w56, W w7, W w8, W w9_14, W w15) {
  return OverlayPattern{{O, w1, w2, w3, w4, w56, w56, w7, w8, w9_14, w9_14, w9_14, w9_14, w9_14, w9_14, w15}};
}
}  // namespace overlay_detail

constexpr OverlayPattern OverlayPatternOf(OverlayGroup g) {
  using namespace overlay_detail;
  switch (g) {
    case OverlayGroup::G1: return Row(O, Z, Z, O, Z, B, Z, Z, Z);
    case OverlayGroup::G2: return Row(O, E, O, O, E, B, E, E, E);
    case OverlayGroup::G3: return Row(Z, Z, O, O, Z, B, N, N, Z);
    case OverlayGroup::G4: return Row(O, O, O, O, Z, B, Z, Z, Z);
    case OverlayGroup::G5: return Row(O, I, O, O, I, N, I, N, I);
    case OverlayGroup::G6: return Row(O, Z, O, O, Z, B, N, N, Z);
    case OverlayGroup::G7: return Row(O, I, O, O, I, B, I, N, I);
    case OverlayGroup::G8: return Row(O, Z, O, O, E, B, E, E, Z);
    case OverlayGroup::G9: return Row(I, I, O, O, I, N, I, N, I);
    case OverlayGroup::G10: return Row(O, Z, O, O, E, N, E, E, Z);
    case OverlayGroup::G11: return Row(Z, Z, O, O, E, B, E, E, Z);
    case OverlayGroup::G12: return Row(O, Z, O, Z, Z, B, N, N, Z);
    case OverlayGroup::G13: return Row(Z, Z, O, O, E, N, E, E, Z);
    case OverlayGroup::G14: return Row(O, Z, Z, O, Z, B, O, Z, Z);
    case OverlayGroup::G15: return Row(O, E, O, O, E, N, E, E, E);
  }
  return Row(O, O, O, O, O, O, O, O, O);
}

// The family routines a plug-in supplies; a word its group does not mark as
// its own must be left null here.
struct OverlayRoutines {
  OverlayStart start = nullptr;
  OverlayRoutine end = nullptr;
  OverlayRoutine slot2 = nullptr;
  OverlayRoutine calc = nullptr;
  OverlayRoutine draw = nullptr;
  OverlayRoutine event8 = nullptr;  // the one event routine of word 8
};

namespace overlay_detail {
// Not constexpr: reaching it during constant evaluation is a compile error
// that names the fault.
void OverlayRoutinesDoNotMatchGroup();

constexpr OverlayRoutine Fill(W w, OverlayRoutine own) {
  switch (w) {
    case W::Own:
      if (own == nullptr) OverlayRoutinesDoNotMatchGroup();
      return own;
    case W::Zero: return own ? (OverlayRoutinesDoNotMatchGroup(), nullptr) : &StubReturnZero;
    case W::One: return own ? (OverlayRoutinesDoNotMatchGroup(), nullptr) : &StubReturnOne;
    case W::Empty: return own ? (OverlayRoutinesDoNotMatchGroup(), nullptr) : &StubEmpty;
    case W::Null:
    case W::Block: return own ? (OverlayRoutinesDoNotMatchGroup(), nullptr) : nullptr;
  }
  return nullptr;
}
}  // namespace overlay_detail

// Builds a plug-in's table from its group's pattern: stubs where the group
// has stubs, the supplied routines where it has the family's own.
constexpr EffectOverlayTable MakeOverlayTable(OverlayGroup g, const OverlayRoutines& r, const void* info_block) {
  using namespace overlay_detail;
  const OverlayPattern p = OverlayPatternOf(g);
  if (r.start == nullptr) OverlayRoutinesDoNotMatchGroup();
  if ((p.word[7] == W::Block) != (info_block != nullptr)) OverlayRoutinesDoNotMatchGroup();
  EffectOverlayTable t{};
  t.StartRoutine = r.start;
  t.EndRoutine = Fill(p.word[1], r.end);
  t.Slot2Routine = Fill(p.word[2], r.slot2);
  t.CalcRoutine = Fill(p.word[3], r.calc);
  t.DrawRoutine = Fill(p.word[4], r.draw);
  t.Slot5Routine = Fill(p.word[5], nullptr);
  t.Slot6Routine = Fill(p.word[6], nullptr);
  t.InfoBlock = info_block;
  t.ExtraRoutines[0] = Fill(p.word[8], r.event8);
  for (int i = 9; i < 16; ++i) t.ExtraRoutines[i - 8] = Fill(p.word[i], nullptr);
  return t;
}

// Defines the plug-in's table under the name the exports return.
#define EFFECT_OVERLAY_TABLE(initializer) \
  extern "C" {                            \
  constinit EffectOverlayTable EffectOverlay = (initializer); \
  }
