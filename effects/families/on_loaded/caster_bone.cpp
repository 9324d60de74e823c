// The caster-and-bone pair of programs placed at set-up.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"

namespace {
constexpr int32_t kPairDelay = 70;
constexpr int32_t kPairHitFrame = 130;
}  // namespace

// Places instance a at the caster and gives instance b only the caster's facing here; b's
// translation is not set, and form.follow becomes its update callback.
void CasterAndBoneStart(const CasterBoneForm& form, CasterBonePair* pair) {
  Vec4 c;
  const float f = CasterPlace(&c);
  PppInstanceCreateForm(&pair->a, form.scaleA, 0, kPairDelay, kPairHitFrame, &HitEventAll);
  // Adding a quarter turn can carry the facing past the range, hence the wrap.
  InstancePlace(&pair->a, Vec4{c.x, c.y + form.liftA, c.z, 1.0f}, WrapAngleOnce(f + kHalfPi));
  pair->a.offset = form.offsetA;
  InstanceCues(&pair->a, &pair->cuesA, kHeldSoundCues[0]);
  PppInstanceCreate(&pair->b, form.scaleB, 1, 0);
  pair->b.angles.y = f;
  pair->b.updateCallback = form.follow;
  InstanceCues(&pair->b, &pair->cuesB, kHeldSoundCues[1]);
  Host::SceneFlagsSet(4);
}
