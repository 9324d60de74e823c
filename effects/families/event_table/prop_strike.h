// The prop strike effects (0686 and its twin 0443): a prop model stands in
// front of the caster while the screen dims; a column and an orb program
// play at it; from table frame 75 the characters of the effect's list are
// struck one after another, each strike opening the next; when the last
// strike has ended the screen brightens, the column and orb fade, and the
// prop fades out. The routines of both plug-ins; each plug-in has its own
// table, start and overlay table.
#pragma once

#include <stdint.h>

#include "effects/families/event_table/event_table.h"
#include "frame/types.h"
#include "fxlib/ppp_records.h"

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

// Row routines (names of the effect that defines them).
int Spell0686DimStep(void*);
int Spell0686BaseStart(void*);
int Spell0686PropStart(void*);
int Spell0686PropStep(void*);
int Spell0686ColumnStart(void*);
int Spell0686ColumnStep(void*);
int Spell0686OrbStart(void*);
int Spell0686OrbStep(void*);
int Spell0686HitsStart(void*);
int Spell0686HitsStep(void*);
int Spell0686FadeStart(void*);
int Spell0686FadeStep(void*);
int Spell0443DimStart(void*);
int Spell0443DimStep(void*);
int Spell0443DimEnd(void*);
int Spell0443PropStep(void*);
int Spell0443CasterMotionStart(void*);
int Spell0443CasterMotionStep(void*);
