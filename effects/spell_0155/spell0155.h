// Effect 0155: two curves cast from the caster's bone to the centre of the
// targets, which are lowered and spun in a group frame, then dropped so
// that they bounce (each hit at its first ground contact), under a camera
// that orbits a frame of the caster's.
#pragma once

#include <stdint.h>

#include "effects/families/curve_cast/curve_cast.h"

extern EgoCam Spell0155CameraObject;
extern EgdBlur2 Spell0155BlurNode;
extern EgdBlur2 Spell0155BlurNodeB;
extern EgoFlash Spell0155FlashNode;
extern CurveAimTask Spell0155CurveTask;

// The family's curve and motion programs as this effect runs them.
inline constexpr CurveAimForm kSpell0155CurveAim{.reaim = {1, 2, 2}};
inline constexpr CurveMotionForm kSpell0155CurveMotion{.motion190 = true, .resetAt61 = false, .start188 = false};

// The group program's data: its group, counters, the targets still to land
// with their particle and sound, and one sound node per target.
struct Spell0155GroupData : EgoTask {
  int32_t step;
  EgoTgtsExt* group;
  int32_t frames;
  int32_t counter;
  int32_t pending;
  EgoSe sounds[kEgoGroupExtRecords];
};
extern Spell0155GroupData Spell0155GroupTask;
// The landing nodes of each target.
struct Spell0155Landing {
  EgoVec position;
  EgoVec scale;
  EgoStdMat matrix;
  EgoNdPart part;
};
extern Spell0155Landing Spell0155Landings[kEgoGroupExtRecords];

void Spell0155CameraProgram(EgoTaskContext* c);
void Spell0155MainProgram(EgoTaskContext* c);
void Spell0155CurveProgram(EgoTaskContext* c);
void Spell0155GroupProgram(EgoTaskContext* c);
// Inserts the group task into the second list on the target group.
void Spell0155GroupSpawn();
