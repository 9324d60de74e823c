// The prop strike effects (0686 and its twin 0443): a prop model stands in
// front of the caster while the screen dims; a column and an orb program
// play at it; from table frame 75 the characters of the effect's list are
// struck one after another, each strike opening the next; when the last
// strike has ended the screen brightens, the column and orb fade, and the
// prop fades out. The routines, table, start and resources of both
// plug-ins; each plug-in has its own rows and calculation routine.
#pragma once

#include <stdint.h>

#include "effects/families/event_table/event_table.h"
#include "effects/families/timed_table/timed_table.h"
#include "frame/types.h"
#include "fxlib/frame_driven.h"
#include "fxlib/ppp_records.h"
#include "fxlib/timed_table.h"

constexpr int32_t kStrikeRecords = 64;
constexpr int32_t kStrikeCountdown = 35;
constexpr int32_t kStrikeHitAt = 21;  // the countdown on the strike's hit (its 15th frame)

struct StrikeRecord {
  int32_t character;
  int32_t flag;       // bit 0 of the character's hit flags (kept, not used)
  int32_t countdown;  // frames left; 0 = not running
  int32_t pad;
  Vec4 position;      // point 16 of the character's actor
  PppHostInstance instance;
};
static_assert(sizeof(StrikeRecord) == 160);
static_assert(__builtin_offsetof(StrikeRecord, instance) == 32);

extern StrikeRecord StrikeRecordsOf[kStrikeRecords];
extern int32_t StrikeTotal;   // characters struck (the list's count, set at frame 75)
extern int32_t StrikeActive;  // strikes opened so far
extern int32_t AllStruck;     // set once every strike has ended
extern Vec4 PropPoint;        // where the prop stands (the prop frame's translation)
extern PppHostInstance StrikeBaseRecord, StrikeColumnRecord, StrikeOrbRecord;

// The start of both after the member's family steps: the extra resource,
// caster, character list and prop frame; counters cleared.
void PropStrikeStart(EffectHandle handle);

// The member's table, and its draw form: the table stepped, sound 0 played
// at the prop on table frame 5.
extern TimedCallbackState PropStrikeTable;
extern const FrameTableForm kPropStrikeDraw;
// The whole start routine: the timed-table start sequence (with the register
// range and two sounds), PropStrikeStart, the member's rows set up in
// PropStrikeTable; 1.
int PropStrikeTableStart(EffectHandle handle, const TimedCallbackRow* rows, int32_t n);
template <const auto& Rows>
int PropStrikeEffectStart(EffectHandle handle) {
  return PropStrikeTableStart(handle, Rows, sizeof Rows / sizeof Rows[0]);
}

// A prop strike plug-in: its resources, and its record and overlay table
// with the start above for the member's rows and its calculation routine:
//   PROP_STRIKE_EFFECT(686, kRows, &FrameStartupWaitAlt);
#define PROP_STRIKE_EFFECT(id, rows, calc_routine)                                                                 \
  namespace {                                                                                                      \
  TIMED_RESOURCES(Resources, PackageCounts({{6, 2}}),                                                              \
                  MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,          \
                               ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawShape),                          \
                  4, nullptr);                                                                                     \
  }                                                                                                                \
  TIMED_TABLE_EFFECT(id, Resources, OverlayGroup::G7, &PropStrikeEffectStart<rows>, &ExtraObjectEnd, calc_routine, \
                     &FrameTableDraw<kPropStrikeDraw>)

// Row routines of the members' tables.
// The screen dim while the strikes play (with the screen saved and restored),
// or only the colour factors and the render colour.
int StrikeDimStep(void*);
int StrikeColourDimStart(void*);
int StrikeColourDimStep(void*);
int StrikeColourDimEnd(void*);
// The base program under the prop, the column above it and the orb it holds.
int StrikeBaseStart(void*);
int StrikeColumnStart(void*);
int StrikeColumnStep(void*);
int StrikeOrbStart(void*);
int StrikeOrbStep(void*);
// The prop: made and set moving; held in its frame, or following the caster
// (its frame built again every step); faded out once every strike is done.
int StrikePropStart(void*);
int StrikePropHoldStep(void*);
int StrikePropFollowStep(void*);
int StrikePropFadeStart(void*);
int StrikePropFadeStep(void*);
// The strikes on the listed characters, one after another.
int StrikeHitsStart(void*);
int StrikeHitsStep(void*);
// The caster's motion near the end of the strikes.
int StrikeCasterMotionStart(void*);
int StrikeCasterMotionStep(void*);
