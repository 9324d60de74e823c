// Effect 0577's static objects that its programs share, and the small steps
// they have in common.
#include "effects/spell_0577/spell0577.h"

constinit EgoChr Spell0577Caster = {};
constinit EgoShake Spell0577Shake = {};
constinit EgdBlur2 Spell0577Blur = {};
constinit Vec4 CameraLookAtCopy = {};
constinit Vec4 Spell0577FocusPoint = {};
constinit void* Spell0577FirstPackage = nullptr;
constinit void* Spell0577SecondPackage = nullptr;

void Spell0577StartShake(const ShakeStart& s) {
  EgoShake& n = Spell0577Shake;
  n.baseX = s.baseX;
  n.ampX = s.ampX;
  n.baseY = s.baseY;
  n.ampY = s.ampY;
  n.framesLeft = s.frames;
  n.totalFrames = s.frames;
  n.scaleStart = s.scaleStart;
  n.scaleSpan = s.scaleSpan;
  n.flags |= kEgoShakeRunning;
}

void Spell0577RemoveAndFree(EgoNdPart* node) {
  if ((node->flags & kEgoPartReleased) == 0) EgoNdPartRemove(node);
  EgoNdPartFree(node);
}
