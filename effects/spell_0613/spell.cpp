// Effect 0613: its package and particle-program table, its start, end and
// update routines and its overlay table.
#include "effects/spell_0613/spell0613.h"
#include "effects/families/curve_cast/curve_package.h"
#include "frame/host_table.h"
#include "frame/overlay.h"

namespace {

// Programs 0 to 10; the effect starts 0, 3, 4, 6 and 10. Program 4 ends by
// itself, the others are stopped by the main program.
constexpr uint16_t kLifetimes[] = {300, 40, 150, 400, 120, 400, 300, 60, 300, 300, 400};
CURVE_CAST_PACKAGE(kLifetimes, 613);

int Spell0613Start(EffectHandle handle) {
  CurveStart(handle, {&Package, Programs.entry, Work.work, &Spell0613MainProgram, &Spell0613CameraProgram, 410});
  return 0;
}

int Spell0613End() {
  CurveEnd();
  return 0;
}

// The load gate, the frame begun, the stamp, the first list, CameraRoot and
// BackgroundRoot.
int Spell0613Update() { return EgoUpdateRoutineWith(EgoSplitStandard); }

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(
    OverlayGroup::G6,
    {.start = &Spell0613Start, .end = &Spell0613End, .calc = &Spell0613Update, .draw = &EgoDrawRoutine<kCurveSplit>},
    &InfoBlock));
