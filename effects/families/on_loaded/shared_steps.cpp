// Steps that several on-loaded members share: the first target's move and
// fade, instances that ride on a bone of the caster, and the arc flight.
#include "effects/families/on_loaded/on_loaded.h"

namespace {
constexpr int32_t kTargetFadeFrames = 10;
constexpr float kArcHeight = 30.0f;
constexpr float kArcStep = 0.05f;
}  // namespace

void TargetMoveTo(const Vec4* at) { ActorMoveTo(0, at); }

void TargetFadeTo(float level) {
  if (BattleUsesCharacterForm(0) != 0)
    Host::CharacterFade(BattleContextActorIndex(0), level, kTargetFadeFrames);
  else
    Host::ActorFadeTo(BattleContextActorObject(0), level, kTargetFadeFrames);
}

void InstanceFollowCasterBone(PppInstance* p, int32_t bone) {
  Host::ActorGetBonePosition(Battle.casterObject, bone, nullptr, &p->translation);
  p->translation.w = 1.0f;
}

int ArcFlightStep(PppInstance* p, const Vec4* goal, const Vec4* start, float* t) {
  const float u = *t;
  Host::VecLerp(&p->translation, goal, start, u);
  p->translation.y -= 2.0f * u * (1.0f - u) * kArcHeight;
  *t = u + kArcStep;
  return *t >= 1.0f ? 1 : 0;
}
