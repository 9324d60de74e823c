// Ego projectile and ground-hit nodes: operators that move their PARENT
// vector node like a thrown object. Their EgoVec value is the velocity; the
// parent's value the position (the host's y axis grows downward, so the
// ground is reached when y grows past the ground height).
#pragma once

#include <stdint.h>

#include "ego/ego_vec.h"

// Classes, in alphabetical order.
struct EgoTrwGdHit : EgoVec {
  float restitution;
  float damping;
  float gravity;
  float ground;
  float frameLimit;
  uint16_t bounces;
  uint16_t frames;
  uint16_t done;  // 1 once the frame limit is reached
};

struct EgoVecGdHit : EgoVec {
  float restitution;
  float damping;
  float ground;
};

struct EgoVecThrow : EgoVec {
  float gravity;  // added to the velocity's y each frame
};

extern const EgoClassOf<2> EgoTrwGdHitClass;
extern const EgoClassOf<2> EgoVecGdHitClass;
extern const EgoClassOf<2> EgoVecThrowClass;

void EgoTrwGdHitEvaluate(EgoEvalContext* c);
void EgoVecGdHitEvaluate(EgoEvalContext* c);
void EgoVecThrowEvaluate(EgoEvalContext* c);
