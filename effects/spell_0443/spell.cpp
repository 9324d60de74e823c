// Effect 0443: the twin of 0686. Its prop follows the caster every frame,
// its dimming touches only the colour factors and the render colour (no
// screen save and restore), and its caster plays motion 114 near the end of
// the strikes; the table ends once that motion is done as well.
#include "effects/families/event_table/event_table.h"
#include "effects/families/event_table/prop_strike.h"

namespace {

constexpr TimedCallbackRow kRows[] = {
    {15, kTimedUntilDone, &StrikeColourDimStart, &StrikeColourDimStep, &StrikeColourDimEnd, nullptr},
    {0, kTimedUntilDone, &StrikeBaseStart, &TimedRowInstanceStep, &TimedRowInstanceRelease, &StrikeBaseRecord},
    {15, kTimedUntilDone, &StrikePropStart, &StrikePropFollowStep, &RowReturnOne, nullptr},
    {15, kTimedUntilDone, &StrikeColumnStart, &StrikeColumnStep, &TimedRowInstanceRelease, &StrikeColumnRecord},
    {15, kTimedUntilDone, &StrikeOrbStart, &StrikeOrbStep, &TimedRowInstanceRelease, &StrikeOrbRecord},
    {75, kTimedUntilDone, &StrikeHitsStart, &StrikeHitsStep, nullptr, StrikeRecordsOf},
    {15, kTimedUntilDone, &StrikeCasterMotionStart, &StrikeCasterMotionStep, nullptr, nullptr},
    {15, kTimedUntilDone, &StrikePropFadeStart, &StrikePropFadeStep, &PropLightOffEnd, nullptr},
};

}  // namespace

PROP_STRIKE_EFFECT(443, kRows, &FrameStartupWait);
