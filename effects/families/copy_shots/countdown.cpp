// The glow fade-out callback, in a file of its own: effects that use only it
// link it without the binding the other routines read.
#include "effects/families/copy_shots/copy_shots.h"

void GlowFadeCountdown(PppInstance* p) {
  p->userWord -= 1;
  const int16_t level = static_cast<int16_t>(p->userWord * 4096 / 60);
  for (int16_t& l : p->levels) l = level;
  if (p->userWord <= 0) p->updateCallback = nullptr;
}
