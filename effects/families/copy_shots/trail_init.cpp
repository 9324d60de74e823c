// The sprite trail's initialiser, in a file of its own: effects that use
// only it link it without the binding the other routines read.
#include <stdlib.h>

#include "effects/families/copy_shots/copy_shots.h"

void SpriteTrailInit(SpriteTrail* t, int32_t handle) {
  t->sprite.handle = handle;
  t->sprite.playing = 1;
  t->sprite.frameIndex = -1;
  t->sprite.timer = kSpriteTimerStep;
  for (int i = 0; i < 4; ++i) {
    t->headColor[i] = 128;
    t->tailColor[i] = 0;
  }
  t->headScale = 1.0f;
  t->tailScale = 1.0f;
  t->seed = rand() & 0xffff;
  t->writeIndex = 0;
  for (uint8_t& f : t->slotFlags) f = 0;
}
