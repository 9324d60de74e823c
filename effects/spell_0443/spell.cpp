// Effect 0443: the twin of 0686. Its prop follows the caster every frame,
// its dimming touches only the colour factors and the render colour (no
// screen save and restore), and its caster plays motion 114 near the end of
// the strikes; the table ends once that motion is done as well.
#include "effects/families/event_table/event_table.h"
#include "effects/families/event_table/prop_strike.h"

namespace {

constexpr TimedCallbackRow kRows[] = {
    {15, kTimedUntilDone, &Spell0443DimStart, &Spell0443DimStep, &Spell0443DimEnd, nullptr},
    {0, kTimedUntilDone, &Spell0686BaseStart, &TimedRowInstanceStep, &TimedRowInstanceRelease, &StrikeBaseRecord},
    {15, kTimedUntilDone, &Spell0686PropStart, &Spell0443PropStep, &RowReturnOne, nullptr},
    {15, kTimedUntilDone, &Spell0686ColumnStart, &Spell0686ColumnStep, &TimedRowInstanceRelease, &StrikeColumnRecord},
    {15, kTimedUntilDone, &Spell0686OrbStart, &Spell0686OrbStep, &TimedRowInstanceRelease, &StrikeOrbRecord},
    {75, kTimedUntilDone, &Spell0686HitsStart, &Spell0686HitsStep, nullptr, StrikeRecordsOf},
    {15, kTimedUntilDone, &Spell0443CasterMotionStart, &Spell0443CasterMotionStep, nullptr, nullptr},
    {15, kTimedUntilDone, &Spell0686FadeStart, &Spell0686FadeStep, &PropLightOffEnd, nullptr},
};

}  // namespace

PROP_STRIKE_EFFECT(443, kRows, &FrameStartupWait);
