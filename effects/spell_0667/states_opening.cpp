// Effect 0667's opening states: 0, the caster's opening motion at home with
// the first shots and instances; 1, the wait for the opening instance; 3,
// the scene taken dark with the party on a circle, the targets spinning
// inside it, and the party's rise out of it.
#include "effects/spell_0667/states.h"
#include "frame/host_table.h"
#include "frame/wrappers.h"

namespace states {
namespace {

constexpr int32_t kPartyPrograms[3] = {9, 6, 17};

float Fw(const Spell0667Slot& s) { return static_cast<float>(s.facingWork); }

// The scene taken dark; the party placed on a circle about the centre and
// the targets on a small one inside it, all shown, their motions started.
void CircleEnter() {
  Spell0667Slot& caster = Caster();
  Spell0667InstanceRelease(2);
  Host::ResourceLoadRange(PackageC, 0, 3, 0x100);
  Centre.x = Centre.y = Centre.z = 0.0f;
  Spell0667CameraReference(0);
  Shots(1);
  Host::ActorSetLevel(ActorOf(caster), 0);
  Host::SceneFlagsClear(1);
  Host::SceneFlagsClear(4);
  Host::SceneFlagsClear(0x10);
  Spell0667AmbientSave();
  static constinit const int32_t kDark[4] = {0, 0, 0, 0};
  Host::AmbientColorSet(kDark);
  Spell0667DrawParamSet();
  for (Spell0667Slot& s : PartySlots) Spell0667SlotSetVisible(&s, 1);
  Spell0667TargetsSetVisible(1);
  StartMotion(caster, 194);
  StartMotion(PartnerB(), 192);
  StartMotion(PartnerC(), 192);
  Spell0667SlotsPlaceOnCircle(PartySlots, 3, 100.0f, 0, 0x8000);
  Spell0667SlotsPlaceOnCircle(TargetSlots, TargetCount, 25.0f, 0, 0);
  Spell0667InstanceStart(3, 0, Centre.x, -410.0f, Centre.z, 0.0f, 5461.0f, 0.0f, 0.051f);
}

// Each member's own instance at its side, a quarter of its height up.
void SideInstancesStart() {
  for (int i = 0; i < 3; ++i) {
    Spell0667Slot& s = PartySlots[i];
    const Mat4* m = static_cast<const Mat4*>(Host::MatFromAngleY(-s.facingWork));
    const Vec4 side = {2.0f * s.bodyWidth, 0.0f, 0.0f, 1.0f};
    Vec4 v;
    Host::VecTransform(&v, m, &side);
    Spell0667InstanceStart(4 + i, kPartyPrograms[i], s.home.x + v.x, s.home.y - s.bodyHeight / 4.0f, s.home.z + v.z,
                           0.0f, static_cast<float>(-0x4000 - s.facingWork), 0.0f, 0.5f);
  }
}

// The rise, from frame 260: each member's first rise motion, then its next
// once the first ends; its sprites burst and it lifts from the frame it
// leaves the ground.
void PartyRise(int32_t c) {
  if (c == 260) {
    StartMotion(Caster(), 195);
    StartMotion(PartnerB(), 193);
    StartMotion(PartnerC(), 193);
  }
  struct Rise {
    int32_t first, next, from;
    float lift;
  };
  constexpr Rise kRises[3] = {{195, 196, 23, 1.5f}, {193, 194, 20, 5.0f}, {193, 194, 28, 5.0f}};
  for (int i = 0; i < 3; ++i) {
    ActorSlot& m = PartySlots[i].motion;
    const Rise& r = kRises[i];
    if (m.motion == r.first && m.frame == m.result) StartMotion(PartySlots[i], r.next);
    if ((m.motion == r.first && m.frame >= r.from) || m.motion == r.next) Burst(i, r.lift);
  }
}

}  // namespace

void State0() {
  Spell0667Slot& caster = Caster();
  if (Enter()) {
    Spell0667ItemInstall(0);
    Spell0667TargetsSetVisible(0);
    Spell0667TargetsEffectBegin();
    Spell0667SlotSetVisible(&PartnerB(), 0);
    Spell0667SlotSetVisible(&PartnerC(), 0);
    Spell0667SlotSetVisible(&RelatedSlot, 0);
    Spell0667OthersHide();
    Spell0667SlotsAttach(PartySlots, 3);
    Spell0667SlotsAttach(TargetSlots, TargetCount);
    // A motion of no length would never count down.
    const int32_t length = StartMotion(caster, 192);
    Counter() = static_cast<int16_t>(length < 1 ? 1 : length);
    caster.home = Centre;
    Spell0667CameraReference(caster.facingWork);
    Shots(0);
  }
  if (Paused()) return;
  const int32_t n = Counter();
  if (CameraPaths.shotIndex == 2 && CameraPaths.shotLocalFrame == 0) Spell0667DrawParamSet();
  if (n == 62) {
    Spell0667SoundPlay(0);
    Spell0667InstanceStart(1, 10, Centre.x, Centre.y, Centre.z, 0.0f, Fw(caster), 0.0f, 0.2f);
  }
  if (n == 25) {
    Host::ActorGetBonePosition(ActorOf(caster), 5, nullptr, &Centre);
    Centre.y = FrameCharacterHeight(caster.motion.character) - 0.1f;
    Spell0667InstanceStart(2, 12, Centre.x, Centre.y, Centre.z, 0.0f, Fw(caster), 0.0f, 0.09f);
    Host::ActorSetLevel(ActorOf(caster), 1);
  }
  if (n >= 6 && n <= 21) {
    const float s = static_cast<float>(n - 6) / 15.0f;
    CameraPathShakeSet(&Channel0(), s, s);
  } else {
    ShakeOff();
  }
  Counter() = static_cast<int16_t>(n - 1);
  if (Counter() == 0) {
    Counter() = static_cast<int16_t>(StartMotion(caster, 193));
    State = 1;
  }
}

void State1() {
  const PppHostState& s = Instances[2].hostState;
  if (s.progress >= s.length - 0x2d000) State = 3;
}

void State3() {
  if (Enter()) CircleEnter();
  if (Paused()) return;
  int32_t c = Counter();
  float ramp = c <= 205 ? 1.0f : c < 265 ? static_cast<float>(265 - c) / 60.0f : 0.0f;
  if (c == 0) Spell0667SoundPlay(1);
  float g = 0.0f;
  Host::ScenePairGet(&ramp, &g);
  Advance(320);
  c = Counter();
  if (c == 90) SideInstancesStart();
  if (c == 110) Spell0667InstanceStart(7, 16, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f);
  if (c == 215) Spell0667InstanceStart(8, 2, 0.0f, 0.0f, 0.0f, 0.0f, -5461.0f, 0.0f, 0.5f);
  if (c == 278) Spell0667InstanceRelease(7);
  if (c >= 260) PartyRise(c);
  if (c >= 205) {
    Instances[7].scale.x = Instances[7].scale.y = Instances[7].scale.z = g * 0.5f;
  }
  Spell0667SlotsPlaceOnCircle(TargetSlots, TargetCount, 25.0f * (g * 0.5f + 0.5f), c * 256, 0);
  for (int32_t i = 0; i < TargetCount; ++i)
    TargetSlots[i].scaleWork = TargetSlots[i].scaleBase * (g / 3.0f + 1.0f / 3.0f);
  if (c >= 320) State = 6;
}

}  // namespace states
