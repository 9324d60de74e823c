// Effect 0179: the caster turns toward the first target and plays motions
// 186 to 188; in between it fires eight shots 0.2 seconds apart, each a
// particle ahead of the caster thrown at a jittered point of the first
// target, where one frame later an impact particle plays with a hit
// reaction; the eighth shot reports the hit on all targets instead.
#pragma once

#include <stdint.h>

#include "ego/ego.h"
#include "ego/ego_chr.h"
#include "ego/ego_nd_part.h"
#include "ego/ego_se.h"
#include "ego/ego_throw.h"

constexpr int32_t kSpell0179Shots = 8;

struct Spell0179Shot {
  EgoTask item;  // Spell0179ThrowTask, user data this record
  float time;
  int16_t state;  // 0 before the impact, 1 after
  uint16_t last;  // 1 for the eighth shot
  EgoVec thrownPosition;
  EgoStdMat thrownMatrix;
  EgoVecThrow thrown;  // child of the thrown position
  Vec4 target;
  EgoNdPart impactParticle;
  EgoVec impactPosition;
  EgoStdMat impactMatrix;
};

struct Spell0179Spawner {
  EgoTask item;  // Spell0179ThrowSpawner, user data this record
  float time;
  float next;
  uint16_t count;
  EgoNdPart shotParticles[kSpell0179Shots];
  EgoVec origin;
  EgoVec originScale;
  EgoStdMat originMatrix;
  Vec4 impactPoint;
  Spell0179Shot shots[kSpell0179Shots];
};

// The effect's pose nodes and constants.
struct Spell0179Nodes {
  EgoChrPos casterPosition;
  EgoChrAng casterAngles;
  EgoChrScl casterScale;
  EgoStdMat casterMatrix;
  EgoChrPos targetPosition;
  EgoChrAng targetAngles;
  EgoChrScl targetScale;
  EgoStdMat targetMatrix;
  EgoVec shotScale;    // (1, 1, 1, 0.1)
  EgoVec impactScale;  // (1, 1, 1, 0.6)
  EgoIVec zeroAngles;
  EgoIVec facingAngles;
  EgoSe sound;
  int32_t firstTarget;  // the first target's character (the caster when there is none)
};
extern Spell0179Nodes Spell0179;
extern Spell0179Spawner Spell0179Volley;

struct Spell0179ThrowRecord {
  EgoVecThrow* node;
  EgoVec* parent;
  const Vec4* target;
  float speed;  // the speed tried first; the speed used is written back
  float gravity;
  int32_t choice;  // take the larger root
};

float Spell0179FacingAngle(int32_t a, int32_t b);
void Spell0179StartThrows();
void Spell0179ThrowSpawner(EgoTaskContext* c);
void Spell0179ThrowTask(EgoTaskContext* c);
void Spell0179ThrowInit(Spell0179Shot* shot, const Vec4* origin, const Vec4* target, int32_t last);
void Spell0179ThrowVecInit(Spell0179ThrowRecord* r);
// The angle of (x, z) as atan2(z, x), 2 pi when both are 0.
float Spell0179Heading(float x, float z);
