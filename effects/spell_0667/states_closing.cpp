// Effect 0667's closing states: 21, the strike on the targets and their
// hits; 23, the targets back where they stood, the sparks and the final
// hit; 24, the party's return beside the caster; 100, everything put back
// and the end reported.
#include "effects/spell_0667/states.h"
#include "ego/ego_vec.h"
#include "frame/host_table.h"

namespace states {
namespace {

// The scene flags and ambient colour state 3 took away, given back.
void SceneFlagsRestore() {
  Host::SceneFlagsSet(1);
  Host::SceneFlagsSet(4);
  Host::SceneFlagsSet(0x10);
  Host::AmbientColorSet(SavedAmbient);
}

// The hits of state 21: one per frame at most up to 30 targets, more when
// 150 frames could not hold five for each.
int32_t HitsPerFrame() {
  return (kSpell0667Hits * TargetCount + 149) / 150 > 1 ? (kSpell0667Hits * TargetCount + 149) / 150 : 1;
}

// The scene given back and the targets to the places they stood, shown and
// at their own scale and facing; the camera on the middle of them.
void TargetsBack() {
  RibbonsReset();
  SpritesReset();
  Spell0667DrawParamReset();
  Host::ResourceLoadRange(PackageC, 35, 36, 0x100);
  constexpr int kReleased[4] = {3, 8, 11, 15};
  for (int k : kReleased) Spell0667InstanceRelease(k);
  SceneFlagsRestore();
  Centre.x = Centre.y = Centre.z = 0.0f;
  Spell0667TargetsEffectEnd();
  float minX = 1e17f, maxX = -1e17f, minZ = 1e17f, maxZ = -1e17f;
  for (int32_t i = 0; i < TargetCount; ++i) {
    Spell0667Slot& s = TargetSlots[i];
    minX = s.position.x < minX ? s.position.x : minX;
    maxX = s.position.x > maxX ? s.position.x : maxX;
    minZ = s.position.z < minZ ? s.position.z : minZ;
    maxZ = s.position.z > maxZ ? s.position.z : maxZ;
    s.home = s.position;
    Vec4 scale;
    Host::CharacterGetScale(s.motion.character, &scale);
    s.scaleWork = Host::ActorGetScale(ActorOf(s)) * scale.y * 0.001f;
    s.facingWork = s.facing;
    if (s.motion.character != kNoCharacter) Host::CharacterSetVisible(s.motion.character, 1);
    Host::ActorAttachMatrix(ActorOf(s), nullptr);
  }
  const int32_t first = TargetCount > 0 ? TargetSlots[0].motion.character : kNoCharacter;
  Centre = Vec4{(minX + maxX) / 2.0f, Host::CharacterGetHeight(first), (minZ + maxZ) / 2.0f, 1.0f};
  Spell0667CameraReference(TargetCount > 0 ? TargetSlots[0].facingWork : 0);
  Shots(8);
}

// Up to 16 new sparks drifting in camera space, as many as the pool holds.
void SparksStart() {
  for (int n = 0; n < 16; ++n) {
    Spell0667SpriteRecord* r = Spell0667SpriteAlloc();
    if (r == nullptr) break;
    r->mode = 1;
    r->callback = &Spell0667SpriteDrift;
    r->frameTable = SparkTable;
    r->colour = Colour(0x80, 0x80, 0x80, 0x20);
    r->frameTimer = 0;
    r->frameIndex = 0;
    r->size = 0.005f;
    r->growth = 0.001f;
    r->growthChange = -0.0002f;
    r->position.x = (Unit() - 0.5f) * 8.0f;
    r->position.y = (Unit() - 0.5f) * 8.0f;
    r->position.z = (Unit() + 1.0f) * 10.0f;
    r->position.w = 1.0f;
    r->velocity[0] = (Unit() - 0.5f) * 0.1f;
    r->velocity[1] = (Unit() - 0.3f) * 0.02f;
    r->velocity[2] = (Unit() - 0.5f) * 0.1f;
    r->acceleration[0] = (Unit() - 0.5f) * 0.01f;
    r->acceleration[1] = Unit() * 0.002f;
    r->acceleration[2] = (Unit() - 0.5f) * 0.01f;
  }
}

}  // namespace

void State21() {
  if (Enter()) {
    Host::ResourceLoadRange(PackageC, 30, 32, 0x100);
    RibbonsReset();
    Centre = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    Spell0667CameraReference(0);
    Spell0667InstanceRelease(11);
    Spell0667InstanceRelease(15);
    Spell0667InstanceRelease(10);
    Shots(7);
    Spell0667InstanceStart(8, 21, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f);
    Spell0667TargetsSetVisible(1);
    Spell0667SlotsPlaceOnCircle(TargetSlots, TargetCount, 10.0f, 0, 0);
  }
  if (Paused()) return;
  const int32_t c = Counter();
  if (c == 0) {
    Spell0667SoundPlay(7);
    Spell0667ItemInstall(2);
    const Vec4 points[2] = {Vec4{Centre.x, Centre.y - 2000.0f, Centre.z, Centre.w}, Centre};
    Spell0667RibbonCreate(&Ribbons[0], points, 2, 15, 0, 0, BeamBlock, 5.6f, -0.4f, 0.08f,
                          Colour(0xa0, 0x8c, 0x80, 0x40), Colour(0, 0, 0, 2), 4);
  }
  if (c >= 15 && c <= 29) {
    const float s = (1.0f - static_cast<float>(c - 15) / 15.0f) * 5.0f;
    CameraPathShakeSet(&Channel0(), s, s);
  } else if (c >= 55) {
    const float s = static_cast<float>(1 - c / 150);
    CameraPathShakeSet(&Channel0(), s, s);
    if (Host::SceneGetMode() != 1) {
      if (HitTimer == 0 && HitsLeft > 0 && TargetCount > 0) {
        const int32_t gap =
            static_cast<int32_t>(((RandomFloatGet() - 1.0f) * 10.0f + 20.0f) / static_cast<float>(TargetCount));
        // A gap of 0 would pass the timer by and end the hits.
        HitTimer = static_cast<int16_t>(gap < 1 ? 1 : gap);
        for (int32_t k = HitsPerFrame(); k > 0 && HitsLeft > 0; --k) {
          Spell0667Hit(TargetSlots[HitsLeft % TargetCount].motion.character);
          HitsLeft = static_cast<int16_t>(HitsLeft - 1);
        }
      }
      HitTimer = static_cast<int16_t>(HitTimer - 1);
    }
  } else {
    ShakeOff();
  }
  if (c == 15) {
    Spell0667InstanceStart(18, 8, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f);
    Spell0667InstanceStart(11, 23, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f);
  }
  if (c == 55) Spell0667InstanceStart(15, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f);
  if (c == 61) {
    Spell0667InstanceRelease(8);
    Spell0667TargetsSetVisible(0);
  }
  if (Advance(205)) State = 23;
}

void State23() {
  if (Enter()) TargetsBack();
  if (Paused()) return;
  const int32_t c = Counter();
  if (c < 60) SparksStart();
  if (c == 30) {
    const int32_t index = static_cast<int32_t>(Spell0667Handle & 0xff);
    if (Host::CharacterExists(index) != 0) {
      // A host without the record answers null: nothing to write then.
      if (auto* record = static_cast<uint8_t*>(Host::CharacterGetRecord(index))) record[0x614] = 0;
    }
    Spell0667Hit(-5);
  }
  if (Advance(90)) State = 24;
}

void State24() {
  Spell0667Slot& caster = Caster();
  if (Enter()) {
    Spell0667TargetsSetVisible(0);
    Centre = SavedCentre;
    PartnerB().facingWork = PartnerC().facingWork = caster.facingWork;
    for (Spell0667Slot& s : PartySlots) s.home = Centre;
    const Vec4 offset = {9.5f, 0.0f, 10.5f, 1.0f};
    const Vec4 v = Transformed(*static_cast<const Mat4*>(Host::MatFromAngleY(0x4000 - caster.facingWork)), offset);
    PartnerB().home.x += v.x;
    PartnerB().home.z += v.z;
    Spell0667SlotSetVisible(&PartnerB(), 1);
    StartMotion(PartnerB(), 200);
    Spell0667CameraReference(caster.facingWork);
    Shots(9);
  }
  if (Paused()) return;
  const int32_t c = Counter();
  if (c == 0) {
    Spell0667SoundPlay(8);
    Spell0667ItemInstall(3);
  }
  if (c == 40) {
    Spell0667SlotSetVisible(&caster, 1);
    StartMotion(caster, 200);
  }
  if (caster.motion.motion == 200) {
    if (caster.motion.frame == 17) {
      const Vec4& h = caster.home;
      Spell0667InstanceStart(16, 11, h.x, h.y - 0.1f, h.z, 0.0f, 0.0f, 0.0f, 0.17f);
      ShakeTimer = 0;
    } else if (caster.motion.frame == caster.motion.result) {
      StartMotion(caster, 201);
    }
  }
  if (PartnerB().motion.motion == 200 && PartnerB().motion.frame == PartnerB().motion.result)
    StartMotion(PartnerB(), 201);
  Spell0667Slot& cc = PartnerC();
  if (c == 40) {
    Spell0667SlotSetVisible(&cc, 1);
    StartMotion(cc, 200);
  }
  if (cc.motion.motion == 200) {
    if (cc.motion.frame == 84 && cc.motion.character != kNoCharacter) {
      Vec4 a, b;
      Host::ActorGetBonePosition(ActorOf(cc), 28, nullptr, &a);
      Host::ActorGetBonePosition(ActorOf(cc), 17, nullptr, &b);
      Spell0667InstanceStart(17, 19, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 0.0f, 0.0f, 0.0f,
                             0.1f);
    } else if (cc.motion.frame == cc.motion.result) {
      StartMotion(cc, 201);
    }
  }
  if (ShakeTimer < 15) {
    const float s = 1.0f - static_cast<float>(ShakeTimer) / 15.0f;
    CameraPathShakeSet(&Channel0(), s, s);
    ShakeTimer = static_cast<int16_t>(ShakeTimer + 1);
  } else {
    ShakeOff();
  }
  if (Advance(160)) State = kSpell0667Final;
}

void State100() {
  if (Paused()) return;
  // The hook is removed once; the host would flag a second removal.
  if (DrawHookHandle != -1) {
    Host::DrawHookRemove(DrawHookHandle);
    DrawHookHandle = -1;
  }
  SceneFlagsRestore();
  Spell0667SlotsRestore(PartySlots, 3);
  Spell0667SlotsRestore(TargetSlots, TargetCount);
  Host::ActorSetLevel(ActorOf(Caster()), 0);
  Spell0667TargetsLevelReset();
  // What is still held is given back before the end is reported.
  Spell0667InstancesReleaseAll();
  Host::EffectReportFinished(Spell0667Handle);
}

}  // namespace states
