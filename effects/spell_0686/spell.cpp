// Effect 0686: a prop model stands in front of the caster while the screen
// dims; a column and an orb program play at it; from frame 75 the
// characters of the effect's list are struck one after another, each strike
// opening the next; when the last strike has ended the screen brightens
// (its saved values put back), the column and orb fade and the prop fades
// out. The table ends itself; sound 0 plays at the prop on table frame 5.
#include "effects/families/event_table/event_table.h"
#include "effects/families/event_table/prop_strike.h"
#include "effects/families/timed_table/timed_resources.h"
#include "effects/families/timed_table/timed_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "fxlib/effect.h"
#include "fxlib/frame_driven.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{6, 2}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                             ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawShape),
                4, nullptr);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '8', '6'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constinit TimedCallbackState Table = {};

constexpr TimedCallbackRow kRows[] = {
    {15, kTimedUntilDone, &ScreenDimStart, &Spell0686DimStep, &ScreenDimEnd, nullptr},
    {0, kTimedUntilDone, &Spell0686BaseStart, &TimedRowInstanceStep, &TimedRowInstanceRelease, &StrikeBaseRecord},
    {15, kTimedUntilDone, &Spell0686PropStart, &Spell0686PropStep, &RowReturnOne, nullptr},
    {15, kTimedUntilDone, &Spell0686ColumnStart, &Spell0686ColumnStep, &TimedRowInstanceRelease, &StrikeColumnRecord},
    {15, kTimedUntilDone, &Spell0686OrbStart, &Spell0686OrbStep, &TimedRowInstanceRelease, &StrikeOrbRecord},
    {75, kTimedUntilDone, &Spell0686HitsStart, &Spell0686HitsStep, nullptr, StrikeRecordsOf},
    {15, kTimedUntilDone, &Spell0686FadeStart, &Spell0686FadeStep, &PropLightOffEnd, nullptr},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.registerRange = 1, .sounds = 2});
  PropStrikeStart(handle);
  TimedCallbackSetup(&Table, kRows, sizeof kRows / sizeof kRows[0]);
  return 1;
}

constexpr FrameTableForm kDraw = {&Table, &TimedSounds[0], &PropPoint};

}  // namespace

constinit EffectDescription ThisEffect = {&Resources.package, Resources.table.entry, nullptr, kTimedManagerSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G7,
                                      {.start = &Start,
                                       .end = &ExtraObjectEnd,
                                       .calc = &FrameStartupWaitAlt,
                                       .draw = &FrameTableDraw<kDraw>},
                                      &InfoBlock));
