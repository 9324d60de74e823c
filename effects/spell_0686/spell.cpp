// Effect 0686: a prop model stands in front of the caster while the screen
// dims; a column and an orb program play at it; from frame 75 the
// characters of the effect's list are struck one after another, each strike
// opening the next; when the last strike has ended the screen brightens
// (its saved values put back), the column and orb fade and the prop fades
// out. The table ends itself; sound 0 plays at the prop on table frame 5.
#include "effects/families/event_table/event_table.h"
#include "effects/families/event_table/prop_strike.h"

namespace {

constexpr TimedCallbackRow kRows[] = {
    {15, kTimedUntilDone, &ScreenDimStart, &StrikeDimStep, &ScreenDimEnd, nullptr},
    {0, kTimedUntilDone, &StrikeBaseStart, &TimedRowInstanceStep, &TimedRowInstanceRelease, &StrikeBaseRecord},
    {15, kTimedUntilDone, &StrikePropStart, &StrikePropHoldStep, &RowReturnOne, nullptr},
    {15, kTimedUntilDone, &StrikeColumnStart, &StrikeColumnStep, &TimedRowInstanceRelease, &StrikeColumnRecord},
    {15, kTimedUntilDone, &StrikeOrbStart, &StrikeOrbStep, &TimedRowInstanceRelease, &StrikeOrbRecord},
    {75, kTimedUntilDone, &StrikeHitsStart, &StrikeHitsStep, nullptr, StrikeRecordsOf},
    {15, kTimedUntilDone, &StrikePropFadeStart, &StrikePropFadeStep, &PropLightOffEnd, nullptr},
};

}  // namespace

PROP_STRIKE_EFFECT(686, kRows, &FrameStartupWaitAlt);
