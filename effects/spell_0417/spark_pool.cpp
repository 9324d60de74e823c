/*
 * Steps and draws a fixed array of sparks whose slots are reused. The allocator hands out a partly
 * initialised slot, the caller fills in the rest, and the task moves, colours, sizes and draws it
 * each step until it clears the used mark. The pool must be initialised before the first
 * allocation, since that frees every slot and starts the task.
 */
#include "effects/spell_0417/spark_pool.h"

#include "frame/host_table.h"
#include "fxlib/sprites.h"

constinit Spell0417SparkPool SparkPool = {};

void Spell0417SparkPoolInit() {
  for (Spell0417Spark& s : SparkPool.sparks) s.used = 0;
  SparkPool.cursor = 0;
  SparkPool.liveCount = 0;
  SparkPool.count = kSpell0417Sparks;
  SparkPool.task = TaskStart(&Spell0417SparkTask, 0, 0);
}

Spell0417Spark* Spell0417SparkAlloc() {
  int32_t i = SparkPool.cursor;
  for (int32_t looked = 0; looked < kSpell0417Sparks; ++looked, i = (i + 1) % kSpell0417Sparks) {
    Spell0417Spark& s = SparkPool.sparks[i];
    if (s.used != 0) continue;
    SparkPool.cursor = (i + 1) % kSpell0417Sparks;
    // Only the fields below are reset; position, velocity, hold, floor, delay and the colour fade
    // total keep the slot's old values until the caller sets them.
    s.endsWithAnimation = 0;
    s.colorFadeCounter = 0;
    s.sizeFadeTotal = 0;
    for (int c = 0; c < 4; ++c) s.headColor[c] = s.tailColor[c] = 128;
    s.sizeEnd = 1.0f;
    s.used = 1;
    return &s;
  }
  return nullptr;
}

void Spell0417SparkTask(TaskNode*) {
  SpriteDrawParams& params = EffectSpriteParams;
  Mat4 view, s, t;
  Host::CameraGetViewMatrix(&view);
  params.matrix = &s;
  params.depthMatrix = &t;
  int32_t live = 0;
  for (int32_t i = 0; i < kSpell0417Sparks; ++i) {
    Spell0417Spark& k = SparkPool.sparks[i];
    if (k.used != 1) continue;
    if (k.delay > 0) {
      k.delay -= 1;
      continue;
    }
    k.velocity[0] += k.acceleration.x;
    k.velocity[1] += k.acceleration.y;
    k.velocity[2] += k.acceleration.z;
    k.position.x += k.velocity[0];
    k.position.y += k.velocity[1];
    k.position.z += k.velocity[2];

    if (k.hold > 0.0f) {
      k.hold -= 1.0f;
      for (int c = 0; c < 4; ++c) params.color[c] = k.headColor[c];
    } else {
      // Without a fade left this is the spark's last drawn step.
      if (k.colorFadeTotal <= 0) k.used = 0;
      SpriteColorRamp(&k.colorFadeTotal, &k.colorFadeCounter, k.headColor, k.tailColor, k.tailColor, params.color);
    }

    // Clamping y and zeroing its speed and acceleration makes this test fail on later steps, so
    // the fade total doubles just once, say from 8 to 16.
    if (k.position.y > k.floor) {
      k.position.y = k.floor;
      k.velocity[1] = 0.0f;
      k.acceleration.y = 0.0f;
      k.colorFadeTotal *= 2;
      k.velocity[0] *= 1.0f + Host::RandomFloatUpTo(0.5f);
      k.velocity[2] *= 1.0f + Host::RandomFloatUpTo(0.5f);
    }

    float size;
    if (k.sizeFadeTotal > 0) {
      const float f = static_cast<float>(k.sizeFadeCounter) / static_cast<float>(k.sizeFadeTotal);
      size = ((1.0f - f) * k.sizeStart + f * k.sizeEnd) * k.sizeScale;
      k.sizeFadeCounter += 1;
      // With a total of 10, counters 0 to 10 give eleven sizes, ending exactly at sizeEnd; zeroing
      // the total then selects the constant size.
      if (k.sizeFadeCounter > k.sizeFadeTotal) k.sizeFadeTotal = 0;
    } else {
      size = k.sizeEnd * k.sizeScale;
    }

    Mat4 diagonal;
    Host::MatIdentity(&diagonal);
    SpriteViewMatrix(&s, &diagonal, &view, size, k.roll, &k.position);
    Host::MatCopy(&t, &s);
    t.m[14] += k.depthOffset;

    const SpriteFrameEntry* entry = SpriteAnimStep(&k.anim);
    if (k.endsWithAnimation != 0 && k.anim.playing != 1) k.used = 0;
    SpriteDraw(&k.anim, entry, &params, i);
    // A spark freed during this step is still drawn and counted, so liveCount falls to 0 only on
    // the following step.
    live += 1;
  }
  SparkPool.liveCount = live;
}
