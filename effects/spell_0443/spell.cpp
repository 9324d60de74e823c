// Effect 0443: the twin of 0686. Its prop follows the caster every frame,
// its dimming touches only the colour factors and the render colour (no
// screen save and restore), and its caster plays motion 114 near the end of
// the strikes; the table ends once that motion is done as well.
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

constexpr InfoBlockDesc kInfo{.number = {'0', '4', '4', '3'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constinit TimedCallbackState Table = {};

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
                                       .calc = &FrameStartupWait,
                                       .draw = &FrameTableDraw<kDraw>},
                                      &InfoBlock));
