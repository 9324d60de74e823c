// Effect 0155: its package and particle-program table, its start and end
// routines and its overlay table.
#include "effects/spell_0155/spell0155.h"
#include "effects/families/curve_cast/curve_package.h"
#include "frame/host_table.h"
#include "frame/overlay.h"

namespace {

// Programs 0 to 9: 1 where a target lands; 2, 4, 5 and 7 end by themselves,
// the others are stopped or restarted by the main program.
constexpr uint16_t kLifetimes[] = {300, 40, 150, 400, 120, 400, 300, 60, 300, 300};
CURVE_CAST_PACKAGE(kLifetimes, 155);

int Spell0155Start(EffectHandle handle) {
  Host::EffectFrameBegin();
  CurveStart(handle, {&Package, Programs.entry, Work.work, &Spell0155MainProgram, &Spell0155CameraProgram, 100});
  Host::HostFlagsSet(Host::HostFlagsGet() & ~4);
  return 0;
}

int Spell0155End() {
  CurveEnd();
  Host::HostFlagsSet(Host::HostFlagsGet() | 4);
  return 0;
}

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(
    OverlayGroup::G6,
    {.start = &Spell0155Start, .end = &Spell0155End, .calc = &EgoUpdateRoutine<>, .draw = &EgoDrawRoutine<kCurveSplit>},
    &InfoBlock));
