// The spark pool of effect 0417: 512 short-lived sprites, each moving with a
// velocity and an acceleration, holding its head colour for some frames and
// then fading to its tail colour, growing from a small size, stopped on a
// floor height, and drawn every frame as a rolled camera-facing sprite
// through the host's primitive cache under its own index.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/sprite_records.h"
#include "fxlib/task_pool.h"

struct Spell0417Spark {
  SpriteAnimState anim;
  Vec4 position;
  float velocity[3];
  float roll;            // radians about the view axis
  Vec4 acceleration;     // w 1
  uint8_t headColor[4];  // while holding and at the start of the fade
  uint8_t tailColor[4];  // at the end of the fade
  float hold;            // frames left with the head colour
  float sizeScale;
  float sizeStart, sizeEnd;
  float depthOffset;     // added to the view-space z of the depth matrix
  float floor;           // largest y
  int32_t delay;         // steps before the spark moves and shows
  int32_t colorFadeTotal, colorFadeCounter;
  int32_t sizeFadeTotal, sizeFadeCounter;
  int32_t endsWithAnimation;  // 1: freed once its animation has stopped
  int32_t used;
};
static_assert(sizeof(Spell0417Spark) == 120);

constexpr int32_t kSpell0417Sparks = 512;

struct Spell0417SparkPool {
  Spell0417Spark sparks[kSpell0417Sparks];
  int32_t cursor;     // the next index to try
  int32_t liveCount;  // sparks drawn in the last step
  int32_t count;
  TaskNode* task;
};

extern Spell0417SparkPool SparkPool;

// All sparks free, the cursor at 0, and the spark task appended (phase 0).
void Spell0417SparkPoolInit();
// The first free spark from the cursor on (wrapping), set up with no colour
// or size fade, white head and tail, size end 1 and live; the cursor moves
// past it. Null when all are live (the cursor stays).
Spell0417Spark* Spell0417SparkAlloc();
// One step of every live spark (phase 0).
void Spell0417SparkTask(TaskNode* node);
