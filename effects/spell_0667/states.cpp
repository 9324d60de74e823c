// Effect 0667's calculation routine: the load wait, the one-time binding of
// the programs, one state of the machine (0, 1, 3, 6, 8, 9, 13, 16, 21, 23,
// 24, 100 in this order) and the common tail, which runs in paused frames
// too. The camera's shot sequences S0 to S9 live here.
//
// Frame c of a state is the frame whose counter reads c when the state's
// per-frame part runs. Every state but 1 has an entry flag: its entry runs
// on its first call, paused or not; its per-frame part only in running
// frames.
#include "effects/spell_0667/spell.h"
#include "ego/ego_vec.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/ppp_table.h"
#include "frame/wrappers.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"

namespace {

// ---------------------------------------------------------------------------
// Shot sequences (keys in channel 0's reference frame).

constexpr float kFar[3] = {0.0f, -60.0f, -260.0f};
constexpr float kNear[3] = {0.0f, -20.0f, 0.0f};

constexpr float kS0Shot0Eye[6] = {30.0f, -30.0f, -60.0f, 22.02f, -23.31f, -33.244f};
constexpr float kS0Shot0Target[6] = {0.0f, -10.0f, 0.0f, 0.276f, -6.586f, -0.207f};
constexpr float kS0Shot2Eye[6] = {10.814f, -2.659f, -47.959f, -8.0f, -12.0f, -60.0f};
constexpr float kS0Shot2Target[6] = {1.874f, -37.919f, 9.252f, 0.0f, -30.0f, 0.0f};
constexpr float kS0Shot3Eye[6] = {-8.0f, -12.0f, -60.0f, -20.0f, -40.0f, -90.0f};
constexpr float kS0Shot3Target[6] = {0.0f, -30.0f, 0.0f, 0.0f, -45.0f, 0.0f};
constexpr float kS0Shot4Eye[3] = {-20.0f, -40.0f, -90.0f};
constexpr float kS0Shot4Target[3] = {0.0f, -45.0f, 0.0f};

constexpr float kS1Shot0Eye[6] = {0.0f, -160.0f, -330.0f, 0.0f, -120.0f, -250.0f};
constexpr float kS1Shot0Target[6] = {0.0f, -380.0f, 0.0f, 0.0f, -60.0f, 0.0f};
constexpr float kS1Shot1Eye[3] = {0.0f, -120.0f, -250.0f};
constexpr float kS1Shot1Target[3] = {0.0f, -60.0f, 0.0f};

constexpr float kS2Shot0Eye[3] = {0.0f, -420.0f, -160.0f};
constexpr float kS2Shot0Target[3] = {0.0f, -395.0f, 0.0f};
constexpr float kS2Shot1Eye[6] = {0.0f, -420.0f, -160.0f, 40.0f, -500.0f, -120.0f};
constexpr float kS2Shot1Target[6] = {0.0f, -395.0f, 0.0f, 0.0f, -390.0f, 0.0f};

constexpr float kS3Shot0Eye[3] = {0.0f, -330.0f, -220.0f};
constexpr float kS3Shot0Target[3] = {0.0f, -320.0f, 0.0f};
constexpr float kS3Shot1Eye[3] = {60.0f, -500.0f, -200.0f};
constexpr float kS3Shot1Target[3] = {0.0f, -480.0f, 0.0f};
constexpr float kS3Shot2Eye[3] = {0.0f, -700.0f, -240.0f};
constexpr float kS3Shot2Target[3] = {0.0f, -600.0f, 0.0f};

constexpr float kS4Shot0Eye[3] = {66.603f, -66.042f, 53.448f};
constexpr float kS4Shot0Target[3] = {9.929f, -868.638f, 38.841f};
constexpr float kS4Shot1Eye[3] = {66.603f, -66.042f, 53.448f};
constexpr float kS4Shot1Target[3] = {9.929f, -868.638f, 38.841f};
constexpr float kS4Shot2Eye[6] = {66.603f, -66.042f, 53.448f, 112.326f, -585.94f, 113.185f};
constexpr float kS4Shot2Target[6] = {9.929f, -868.638f, 38.841f, 9.929f, -1510.138f, 38.841f};
constexpr float kS4Shot3Eye[3] = {112.326f, -585.94f, 113.185f};
constexpr float kS4Shot3Target[3] = {9.929f, -1510.138f, 38.841f};

constexpr float kS5Eye[12] = {0.0f, -1400.0f, -300.0f, 0.0f, -1100.0f, -280.0f,
                              0.0f, -800.0f,  -260.0f, 0.0f, -500.0f,  -240.0f};
constexpr float kS5Target[3] = {0.0f, -80.0f, 0.0f};

constexpr float kS6Shot0Eye[24] = {-402.017f, -281.799f, -54.989f, -380.0f, -220.0f, 40.0f,   -340.0f, -160.0f,
                                   140.0f,    -300.0f,   -90.0f,   240.0f,  -260.0f, 0.0f,    340.0f,  -210.0f,
                                   120.0f,    440.0f,    -160.0f,  280.0f,  550.0f,  -114.5f, 451.38f, 654.889f};
constexpr float kS6Shot0Target[21] = {0.0f, 15.9f, 0.0f,  0.0f, 15.9f, 0.0f,  0.0f, 15.9f, 0.0f,  0.0f, 15.9f,
                                      0.0f, 0.0f,  15.9f, 0.0f, 0.0f,  15.9f, 0.0f, 0.0f,  82.0f, 16.5f};
constexpr float kS6Shot1Eye[3] = {-114.5f, 451.38f, 654.889f};
constexpr float kS6Shot1Target[3] = {0.0f, 82.0f, 16.5f};

constexpr float kS7Eye[3] = {0.0f, -80.0f, -420.0f};
constexpr float kS7Target[3] = {0.0f, -100.0f, 0.0f};

constexpr float kS9Shot0Eye[3] = {20.0f, -40.0f, -90.0f};
constexpr float kS9Shot0Target[3] = {0.0f, -25.0f, 0.0f};
constexpr float kS9Shot1Eye[3] = {-30.0f, -35.0f, -80.0f};
constexpr float kS9Shot1Target[3] = {0.0f, -25.0f, 0.0f};
constexpr float kS9Shot2Eye[3] = {0.0f, -30.0f, -70.0f};
constexpr float kS9Shot2Target[3] = {0.0f, -20.0f, 0.0f};
constexpr float kS9Shot3Eye[6] = {0.0f, -30.0f, -70.0f, 0.0f, -60.0f, -150.0f};
constexpr float kS9Shot3Target[6] = {0.0f, -20.0f, 0.0f, 0.0f, -30.0f, 0.0f};
constexpr float kS9Shot4Eye[3] = {0.0f, -60.0f, -150.0f};
constexpr float kS9Shot4Target[3] = {0.0f, -30.0f, 0.0f};

constexpr float kS4Weights[5] = {0.0f, 0.2f, 0.5f, 1.0f, 1.9999f};
constexpr float kS9Weights[5] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};

constexpr CameraShot Linear(const float* eye, int32_t eyeKeys, const float* target, int32_t targetKeys, float fov,
                            float roll, int32_t end) {
  return CameraShot{eye, eyeKeys, target, targetKeys, nullptr, fov, fov, roll, roll, end};
}

constexpr CameraShot kS0[5] = {
    Linear(kS0Shot0Eye, 2, kS0Shot0Target, 2, 1024.0f, 0.0f, 16),
    Linear(kS0Shot1Eye, 2, kS0Shot1Target, 2, 1024.0f, 0.0f, 40),
    Linear(kS0Shot2Eye, 2, kS0Shot2Target, 2, 1024.0f, 0.0f, 60),
    Linear(kS0Shot3Eye, 2, kS0Shot3Target, 2, 1024.0f, 0.0f, 100),
    Linear(kS0Shot4Eye, 1, kS0Shot4Target, 1, 1024.0f, 0.0f, 1000),
};
constexpr CameraShot kS1[2] = {
    Linear(kS1Shot0Eye, 2, kS1Shot0Target, 2, 629.5234375f, -0.242784f, 75),
    Linear(kS1Shot1Eye, 1, kS1Shot1Target, 1, 629.5234375f, -0.242784f, 321),
};
constexpr CameraShot kS2[2] = {
    Linear(kS2Shot0Eye, 1, kS2Shot0Target, 1, 1024.0f, 0.0f, 45),
    CameraShot{kS2Shot1Eye, 2, kS2Shot1Target, 2, nullptr, 344.0f, 720.4751f, -0.034907f, -0.034907f, 106},
};
constexpr CameraShot kS3[3] = {
    Linear(kS3Shot0Eye, 1, kS3Shot0Target, 1, 844.0f, 0.0f, 85),
    Linear(kS3Shot1Eye, 1, kS3Shot1Target, 1, 844.0f, 0.0f, 155),
    Linear(kS3Shot2Eye, 1, kS3Shot2Target, 1, 864.0f, -0.143117f, 1000),
};
constexpr CameraShot kS4[4] = {
    Linear(kS4Shot0Eye, 1, kS4Shot0Target, 1, 1094.0f, -0.253945f, 70),
    Linear(kS4Shot1Eye, 1, kS4Shot1Target, 1, 1214.0f, -0.252316f, 82),
    CameraShot{kS4Shot2Eye, 2, kS4Shot2Target, 2, kS4Weights, 1214.0f, 1444.0f, -0.252316f, -0.248825f, 131},
    Linear(kS4Shot3Eye, 1, kS4Shot3Target, 1, 1444.0f, -0.248825f, 1000),
};
constexpr CameraShot kS5[1] = {Linear(kS5Eye, 4, kS5Target, 1, 1024.0f, 0.0f, 61)};
constexpr CameraShot kS6[2] = {
    Linear(kS6Shot0Eye, 8, kS6Shot0Target, 7, 1024.0f, 0.0f, 280),
    Linear(kS6Shot1Eye, 1, kS6Shot1Target, 1, 1024.0f, 0.0f, 305),
};
constexpr CameraShot kS7[1] = {Linear(kS7Eye, 1, kS7Target, 1, 1174.0f, -0.031418f, 1000)};
constexpr CameraShot kS8[1] = {Linear(kS8Eye, 1, kS8Target, 1, 754.0f, 0.0f, 1000)};
constexpr CameraShot kS9[5] = {
    Linear(kS9Shot0Eye, 1, kS9Shot0Target, 1, 714.0f, -0.245217f, 52),
    Linear(kS9Shot1Eye, 1, kS9Shot1Target, 1, 714.0f, -0.245217f, 88),
    Linear(kS9Shot2Eye, 1, kS9Shot2Target, 1, 714.0f, 0.027928f, 109),
    CameraShot{kS9Shot3Eye, 2, kS9Shot3Target, 2, kS9Weights, 714.0f, 994.0f, 0.027928f, 0.027928f, 145},
    Linear(kS9Shot4Eye, 1, kS9Shot4Target, 1, 994.0f, 0.027928f, 161),
};

// ---------------------------------------------------------------------------
// Fixed tables.

constexpr int32_t kPartyPrograms[3] = {9, 6, 17};
constexpr uint32_t kPillarColours[3] = {Colour(0x20, 0x20, 0x40, 0x80), Colour(0x40, 0x20, 0x20, 0x80),
                                        Colour(0x40, 0x40, 0x20, 0x80)};
constexpr uint32_t kPillarColourStep = Colour(0, 0, 0, 4);
constexpr float kTop = -2954.70947265625f;
constexpr Vec4 kPillarPoints[3][3] = {
    {{100.0f, kTop, 0.0f, 1.0f}, {150.0f, -1354.70947265625f, 0.0f, 1.0f}, {150.0f, 1045.29052734375f, 0.0f, 1.0f}},
    {{-70.0f, kTop, 70.0f, 1.0f},
     {-105.0f, -1354.70947265625f, 105.0f, 1.0f},
     {-105.0f, 1045.29052734375f, 105.0f, 1.0f}},
    {{-70.0f, kTop, -70.0f, 1.0f},
     {-105.0f, -1354.70947265625f, -105.0f, 1.0f},
     {-105.0f, 1045.29052734375f, -105.0f, 1.0f}},
};
// Point 3 of each descent record is set to its party member's home.
constinit Vec4 DescentPoints[3][4] = {
    {{100.0f, -3848.0f, 0.0f, 1.0f},
     {150.0f, -3048.0f, 0.0f, 1.0f},
     {150.0f, -2548.0f, 0.0f, 1.0f},
     {150.0f, -2048.0f, 0.0f, 1.0f}},
    {{-70.0f, -3848.0f, 70.0f, 1.0f},
     {-105.0f, -3048.0f, 105.0f, 1.0f},
     {-105.0f, -2548.0f, 105.0f, 1.0f},
     {-105.0f, -2048.0f, 105.0f, 1.0f}},
    {{-70.0f, -3848.0f, -70.0f, 1.0f},
     {-105.0f, -3048.0f, -105.0f, 1.0f},
     {-105.0f, -2548.0f, -105.0f, 1.0f},
     {-105.0f, -2048.0f, -105.0f, 1.0f}},
};
constinit Vec4 SpokePoints[3][3] = {};

// ---------------------------------------------------------------------------
// State of the machine beyond the counters.

constinit int32_t GroupPassed = 0;
constinit int32_t LoadAsked = 0;
constinit Vec4 CurvePoints[3] = {};
constinit float CurveCoefficients[16] = {};
constinit int32_t CurveFrame = 0;
constinit int32_t CurveReady = 0;
constinit Mat4 FrameMatrices[3] = {};
constinit Vec4 BeamDirections[3] = {};

Spell0667Slot& Caster() { return PartySlots[0]; }
Spell0667Slot& PartnerB() { return PartySlots[1]; }
Spell0667Slot& PartnerC() { return PartySlots[2]; }
void* ActorOf(const Spell0667Slot& s) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(s.motion.effectWord)));
}
int32_t StartMotion(Spell0667Slot& s, int32_t motion) { return ActorSlotStartMotion(&s.motion, motion); }
bool Paused() { return *HostPauseFlag != 0; }
CameraPath& Channel0() { return CameraPaths.channels[0]; }
void ShakeOff() { Channel0().shakeOn = 0; }
void Shots(int k) { CameraShotSequenceStart(Spell0667Sequences[k], kSpell0667ShotCounts[k]); }
float Fw(const Spell0667Slot& s) { return static_cast<float>(s.facingWork); }
void Burst(int i, float lift) {
  Spell0667SpriteBurst(&PartySlots[i], BurstTables[i], 0.06f);
  PartySlots[i].home.y -= lift;
}
void SpritesReset() {
  Spell0667SpritesRelease();
  Spell0667SpritesClear();
}
void RibbonsReset() {
  Spell0667RibbonsRelease();
  Spell0667RibbonsClear();
}
void SceneFlagsRestore() {
  Host::SceneFlagsSet(1);
  Host::SceneFlagsSet(4);
  Host::SceneFlagsSet(0x10);
  Host::AmbientColorSet(SavedAmbient);
}
uint32_t Grey(int32_t v) { return Colour(v, v, v, v); }

// Entry flag of the current state: true on its first call.
bool Enter() {
  Spell0667StateFlags& f = StateFlags[State];
  if (f.entered != 0) return false;
  f.entered = 1;
  return true;
}
int16_t& Counter() { return StateFlags[State].counter; }
// The counter moved on; true when it reached `end`.
bool Advance(int32_t end) {
  Counter() = static_cast<int16_t>(Counter() + 1);
  return Counter() >= end;
}

// ---------------------------------------------------------------------------
// States 0 to 9.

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
  Spell0667Slot& caster = Caster();
  if (Enter()) {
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
  if (Paused()) return;
  int32_t c = Counter();
  float ramp = c <= 205 ? 1.0f : c < 265 ? static_cast<float>(265 - c) / 60.0f : 0.0f;
  if (c == 0) Spell0667SoundPlay(1);
  float g = 0.0f;
  Host::ScenePairGet(&ramp, &g);
  ramp = g;
  Advance(320);
  c = Counter();
  if (c == 90) {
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
  if (c == 110) Spell0667InstanceStart(7, 16, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f);
  if (c == 215) Spell0667InstanceStart(8, 2, 0.0f, 0.0f, 0.0f, 0.0f, -5461.0f, 0.0f, 0.5f);
  if (c == 278) Spell0667InstanceRelease(7);
  if (c >= 260) {
    if (c == 260) {
      StartMotion(caster, 195);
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
  if (c >= 205) {
    Instances[7].scale.x = Instances[7].scale.y = Instances[7].scale.z = g * 0.5f;
  }
  Spell0667SlotsPlaceOnCircle(TargetSlots, TargetCount, 25.0f * (g * 0.5f + 0.5f), c * 256, 0);
  for (int32_t i = 0; i < TargetCount; ++i)
    TargetSlots[i].scaleWork = TargetSlots[i].scaleBase * (g / 3.0f + 1.0f / 3.0f);
  if (c >= 320) State = 6;
}

void State6Homes() {
  Caster().home = Vec4{0.0f, -390.0f, 0.0f, 1.0f};
  PartnerB().home = Vec4{15.0f, -405.0f, 0.0f, 1.0f};
  PartnerC().home = Vec4{-15.0f, -400.0f, 0.0f, 1.0f};
}

void State6() {
  if (Enter()) {
    Host::ResourceLoadRange(PackageC, 5, 9, 0x100);
    Centre.y = -400.0f;
    Spell0667CameraReference(0);
    Shots(2);
    SpritesReset();
    Spell0667TargetsSetVisible(0);
    Caster().facingWork = 0x5400;
    PartnerB().facingWork = 0x6800;
    PartnerC().facingWork = static_cast<int16_t>(0xfc00);
    State6Homes();
  }
  if (Paused()) return;
  const int32_t c = Counter();
  if (c == 0) Spell0667SoundPlay(2);
  if (c == 45) {
    SpritesReset();
    State6Homes();
    Caster().facingWork = 0x4000;
  }
  Burst(0, 1.5f);
  Burst(1, 5.0f);
  Burst(2, 5.0f);
  if (Advance(105)) State = 8;
}

void State8() {
  if (Enter()) {
    Shots(3);
    SpritesReset();
    for (Spell0667Slot& s : PartySlots) s.slotTimer = 0;
    Spell0667SlotsPlaceOnCircle(PartySlots, 3, 72.0f, 0, 0x8000);
    Caster().home.y = -275.0f;
  }
  if (Paused()) return;
  const int32_t c = Counter();
  if (c == 85) Spell0667SoundPlay(3);
  // Each member rises on its arc: motion `first` until the turn frame, then
  // `second` with the second arc, then `third`.
  struct Arc {
    int32_t first, second, third, turn, span, bend;
  };
  constexpr Arc kArcs[3] = {{196, 197, 198, 50, 94, 44}, {194, 195, 196, 20, 50, 30}, {194, 195, 196, 20, 50, 30}};
  for (int i = 0; i < 3; ++i) {
    Spell0667Slot& s = PartySlots[i];
    const Arc& r = kArcs[i];
    const int32_t t = s.slotTimer;
    bool arc = false;
    int32_t a = 0, b = 0;
    if (s.motion.motion == r.first) {
      if (t == r.turn) StartMotion(s, r.second);
      Spell0667SpriteBurst(&s, BurstTables[i], 0.06f);
      a = t * 16384 / r.span;
      arc = true;
    } else if (s.motion.motion == r.second) {
      if (s.motion.frame >= s.motion.result) {
        StartMotion(s, r.third);
      } else {
        Spell0667SpriteBurst(&s, BurstTables[i], 0.06f);
        a = t * 16384 / r.span;
        b = (t - r.turn) * 32768 / r.bend;
        arc = true;
      }
    } else if (i == 2 && s.motion.motion == 197 && s.motion.frame >= s.motion.result) {
      StartMotion(s, 198);
    }
    if (arc) s.home.y = -275.0f - 275.0f * Spell0667Sin(a) - 20.0f * (Spell0667Cos(b) + 1.0f);
  }
  for (Spell0667Slot& s : PartySlots) s.slotTimer = static_cast<int16_t>(s.slotTimer + 1);
  if (c == 105) {
    Spell0667ItemInstall(1);
    StartMotion(PartnerC(), 197);
  }
  if (c == 125) {
    const Vec4& h = PartnerC().home;
    Spell0667InstanceStart(9, 13, h.x, h.y + 8.0f, h.z, 0.0f, 0.0f, 0.0f, 0.05f);
  }
  if (c == 165)
    for (int i = 0; i < 3; ++i) {
      const Vec4& h = PartySlots[i].home;
      Spell0667InstanceStart(4 + i, 18, h.x, h.y, h.z, 0.0f, 0.0f, 0.0f, 0.084f);
    }
  if (c == 225) Host::ResourceLoadRange(PackageC, 10, 14, 0x100);
  if (Advance(265)) State = 9;
}

void State9() {
  Spell0667Slot& b = PartnerB();
  if (Enter()) {
    Spell0667InstanceRelease(8);
    Shots(4);
    Spell0667InstanceStart(10, 5, 0.0f, kTop, 0.0f, 0.0f, 0.0f, 0.0f, 0.19599799811840057f);
    StartMotion(b, 197);
    CurveFrame = 0;
    CurveReady = 0;
  }
  if (Paused()) return;
  const int32_t c = Counter();
  if (c == 0) Spell0667SoundPlay(4);
  ActorSlot& m = b.motion;
  if (m.motion == 197) {
    if (m.frame == m.result - 10)
      Spell0667InstanceStart(9, 7, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.05f);
    else if (m.frame >= m.result)
      StartMotion(b, 198);
  } else if (m.motion == 198) {
    if (m.frame >= 28) StartMotion(b, 199);
  } else if (m.motion == 199) {
    if (m.frame >= 23 && CurveReady == 0 && b.motion.character != kNoCharacter) {
      Vec4 p0;
      Host::ActorGetBonePosition(ActorOf(b), 123, nullptr, &p0);
      CurvePoints[1] = Vec4{0.7f * p0.x, 0.5f * p0.y - 1477.354736328125f, 0.7f * p0.z, 1.0f};
      CurvePoints[2] = Vec4{0.0f, kTop, 0.0f, 1.0f};
      p0.w = 1.0f;
      CurvePoints[0] = p0;
      Host::MatrixTableSetup(reinterpret_cast<Mat4*>(CurveCoefficients), CurvePoints, 3);
      CurveReady = 1;
    }
  }
  PppHostInstance& rider = Instances[9];
  if (rider.hostState.active != 0) {
    if (CurveReady == 0) {
      if (b.motion.character != kNoCharacter) Host::ActorGetBonePosition(ActorOf(b), 123, nullptr, &rider.position);
    } else if (CurveFrame > 50) {
      Spell0667InstanceRelease(9);
    } else {
      Host::MatrixTableApply(&rider.position, static_cast<float>(CurveFrame) / 50.0f, CurvePoints,
                             reinterpret_cast<const Mat4*>(CurveCoefficients), 3);
      CurveFrame += 1;
    }
    rider.position.w = 1.0f;
  }
  if (c == 131) {
    Spell0667SoundPlay(5);
    Spell0667InstanceStart(11, 4, 0.0f, kTop, 0.0f, 0.0f, 0.0f, 0.0f, 1.1f);
  }
  if (c == 151)
    for (int k = 0; k < 3; ++k) {
      const Vec4& p = kPillarPoints[k][0];
      Spell0667InstanceStart(12 + k, 3, p.x, p.y, p.z, 0.0f, 0.0f, 0.0f, 1.2f);
      Spell0667RibbonCreate(&Ribbons[k], kPillarPoints[k], 3, 76, 0, 0, PillarBlock, 2.0f, -0.2f, 0.04f,
                            kPillarColours[k], kPillarColourStep, 4);
    }
  if (Advance(190)) State = 13;
}

// ---------------------------------------------------------------------------
// States 13 to 100.

void State13() {
  if (Enter()) {
    Centre.y = -2400.0f;
    Spell0667CameraReference(0);
    Host::ResourceLoadRange(PackageC, 15, 15, 0x100);
    StartMotion(Caster(), 198);
    StartMotion(PartnerB(), 196);
    StartMotion(PartnerC(), 196);
    RibbonsReset();
    Spell0667SlotsPlaceOnCircle(PartySlots, 3, 72.0f, 0, 0x8000);
    Spell0667InstanceRelease(10);
    Shots(5);
    for (int i = 0; i < 3; ++i) {
      const Vec4& h = PartySlots[i].home;
      DescentPoints[i][3] = h;
      Instances[4 + i].position = h;
      Spell0667RibbonCreate(&Ribbons[i], DescentPoints[i], 4, 64, 0, 0, PillarBlock, 2.0f, -0.2f, 0.04f,
                            kPillarColours[i], kPillarColourStep, 2);
    }
    Spell0667InstanceStart(8, 21, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f);
  }
  if (Paused()) return;
  if (Advance(60)) State = 16;
}

// Starts an instance in the host's own form at a place, turned about y.
void PppStartAt(int k, int32_t program, const Vec4& at, int32_t turn, float scale) {
  Spell0667InstancePppStart(k, program);
  PppHostInstance& in = Instances[k];
  in.hostState.active = 1;
  in.position = Vec4{at.x, at.y, at.z, 1.0f};
  in.rotation[0] = 0, in.rotation[1] = turn, in.rotation[2] = 0, in.rotation[3] = 1;
  in.scale = Vec4{scale, scale, scale, 1.0f};
}

Vec4 Normalized(const Vec4& v) {
  Vec4 out;
  Host::VecNormalize(&out, &v);
  return out;
}

Vec4 Transformed(const Mat4& m, const Vec4& v) {
  Vec4 out;
  Host::VecTransform(&out, &m, &v);
  return out;
}

float Unit() { return Host::RandomFloat() - 1.0f; }

// One bolt of the lightning from member i to the next, or a bent ribbon for
// a big one.
void Lightning(int i, int j, int32_t c, int32_t counter, float widthScale, float lifeScale) {
  const Spell0667Slot& from = PartySlots[i];
  const Spell0667Slot& to = PartySlots[(i + 1) % 3];
  Vec4 r;
  r.x = (Unit() - 0.5f) * 2.0f;
  r.y = (Unit() - 0.5f) * 2.0f;
  r.z = Unit() + 0.2f;
  r.w = 0.0f;
  const bool big = c >= 21 && c <= 89 && counter % 32 == 0;
  if (big) {
    r.x += r.x > 0.0f ? 1.0f : -1.0f;
    r.y += r.y > 0.0f ? 1.0f : -1.0f;
  }
  r = Normalized(r);
  r = Vec4{20.0f * r.x, 20.0f * r.y, 20.0f * r.z, 1.0f};
  Vec4 q = {r.x, r.y, -r.z, 1.0f};
  Vec4 bend = {2.0f * r.x, 2.0f * r.y, 0.0f, 1.0f};
  r = Transformed(FrameMatrices[i], r);
  q = Transformed(FrameMatrices[i], q);
  if (big) bend = Transformed(FrameMatrices[i], bend);
  const Vec4 a = {from.home.x + r.x, from.home.y + r.y, from.home.z + r.z, 1.0f};
  const Vec4 b = {to.home.x + q.x, to.home.y + q.y, to.home.z + q.z, 1.0f};
  const float width = Unit() * 3.0f * widthScale;
  const int32_t life = static_cast<int32_t>(Unit() * 3.0f * lifeScale);
  if (big) {
    const Vec4 mid = {(from.home.x + to.home.x) * 0.5f + bend.x, (from.home.y + to.home.y) * 0.5f + bend.y,
                      (from.home.z + to.home.z) * 0.5f + bend.z, 1.0f};
    if (Spell0667RibbonRecord* rib = Spell0667RibbonAlloc()) {
      const Vec4 points[3] = {a, mid, b};
      Spell0667RibbonCreate(rib, points, 3, (life >> 2) + 5, 1, j == 1 ? 1 : 0, SparkTable, 0.05f, 0.0015625f, 0.0f,
                            Colour(0xa0, 0x8c, 0x80, 0x80), Colour(4, 4, 4, 4), 1);
    }
    return;
  }
  Spell0667BoltRecord* bolt = Spell0667BoltTake();
  bolt->segments = 1;
  bolt->life = life;
  bolt->timer = 0;
  bolt->colour = Colour(0x80, 0x80, 0x80, 0x40);
  bolt->endA = j == 0 ? a : b;
  bolt->endB = j == 0 ? b : a;
  bolt->sprite = Spell0667FrameShape(SparkTable);
  bolt->width = width;
}

void State16() {
  if (Enter()) {
    RibbonsReset();
    Centre.y = -1000.0f;
    Spell0667CameraReference(0);
    Spell0667SlotsPlaceOnCircle(PartySlots, 3, 112.32f, 0, 0x8000);
    Spell0667InstanceRelease(8);
    Spell0667InstanceRelease(10);
    Shots(6);
    for (int i = 0; i < 3; ++i) {
      const Vec4& h = PartySlots[i].home;
      const Vec4 d = Normalized(Vec4{h.x, 0.0f, h.z, 0.0f});
      BeamDirections[i] = d;
      SpokePoints[i][0] = Vec4{8.0f * h.x, h.y, 8.0f * h.z, 1.0f};
      SpokePoints[i][1] = Vec4{4.0f * h.x, h.y, 4.0f * h.z, 1.0f};
      SpokePoints[i][2] = Vec4{h.x + 10.0f * d.x, h.y, h.z + 10.0f * d.z, 1.0f};
      Instances[4 + i].position = h;
      Spell0667RibbonCreate(&Ribbons[i], SpokePoints[i], 3, 20, 0, 0, PillarBlock, 2.0f, -0.2f, 0.04f,
                            kPillarColours[i], kPillarColourStep, 8);
    }
    for (int k = 12; k <= 14; ++k) Spell0667InstanceRelease(k);
  }
  if (Paused()) return;
  const int32_t c = Counter();
  const int32_t l = c - 20;
  if (c == 0) Spell0667SoundPlay(6);
  if (c == 20) {
    for (int i = 0; i < 3; ++i) {
      const Vec4& h = PartySlots[i].home;
      const Vec4& d = BeamDirections[i];
      const Vec4 p = {h.x + 10.0f * d.x, h.y, h.z + 10.0f * d.z, 1.0f};
      const int32_t turn = static_cast<uint16_t>(static_cast<int32_t>(FAtan2(d.x, d.z) * 32768.0f / kPi));
      PppStartAt(12 + i, 20, p, turn, 0.5f);
      const Vec4& n = PartySlots[(i + 1) % 3].home;
      const Vec4 g = Normalized(Vec4{n.x - h.x, n.y - h.y, n.z - h.z, 0.0f});
      const Vec4 side = Normalized(Vec4{g.z, 0.0f, -g.x, 0.0f});
      Vec4 up;
      Host::VecCross(&up, &g, &side);
      up = Normalized(up);
      Mat4& f = FrameMatrices[i];
      f = Mat4{{side.x, side.y, side.z, 0.0f, up.x, up.y, up.z, 0.0f, g.x, g.y, g.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
      Spell0667BoltRecord* beam = Spell0667BoltTake();
      beam->endA = h;
      beam->endB = p;
      beam->sprite = Spell0667FrameShape(BeamBlock);
      beam->segments = 1;
      beam->life = 10;
      beam->timer = 0;
      beam->colour = 0;
      beam->width = 5.0f;
    }
    BoltRestart = 3;
  }
  if (c >= 20 && c <= 119) {
    const int32_t repeats = l == 0 ? 32 : (l >> 3) + 2;
    const float widthScale = (static_cast<float>(l) / 100.0f + 3.0f) * 0.025f;
    const float lifeScale = (60.0f - static_cast<float>(l) / 100.0f * 24.0f) * 0.25f;
    int32_t counter = c;
    for (int32_t n = 0; n < repeats; ++n)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) Lightning(i, j, c, counter++, widthScale, lifeScale);
  }
  if (c < 184 && l >= 0) {
    for (int k = 3; k < kSpell0667Bolts; ++k) {
      Spell0667BoltRecord& r = Bolts[k];
      if (r.sprite == nullptr) continue;
      r.timer += 1;
      if (r.timer >= r.life) r.sprite = nullptr;
    }
    if (l >= 15) {
      const int32_t m = l - 15;
      const int32_t period = 30 - m * 30 / 85 > 4 ? 30 - m * 30 / 85 : 4;
      const int32_t grey = m * 96 / 85 < 96 ? m * 96 / 85 : 96;
      for (int k = 0; k < 3; ++k) {
        Spell0667BoltRecord& r = Bolts[k];
        if (r.sprite == nullptr) continue;
        r.segments = (m >> 2) < 20 ? (m >> 2) : 20;
        r.timer += 1;
        if (r.timer >= period) r.timer = 0;
        r.life = period;
        r.colour = Grey(grey);
      }
    }
  }
  if (c == 150) {
    Host::ResourceLoadRange(PackageC, 20, 24, 0x100);
    for (Spell0667Slot& s : PartySlots)
      if (s.motion.character != kNoCharacter) Host::CharacterSetVisible(s.motion.character, 0);
  }
  if (c >= 150 && c <= 220) {
    const int32_t m = c - 150;
    const float radius =
        Spell0667Sin(0x4000 + static_cast<int32_t>(static_cast<float>(m) * 16384.0f / 70.0f)) * 112.32f;
    Spell0667SlotsPlaceOnCircle(PartySlots, 3, radius, 0, 0x8000);
    for (int k = 0; k < 3; ++k) {
      Bolts[k].endA = PartySlots[k].home;
      Bolts[k].endB = PartySlots[(k + 1) % 3].home;
      Instances[4 + k].position = PartySlots[k].home;
      if (m < 30)
        for (int16_t& level : Instances[4 + k].levels) level = static_cast<int16_t>(4096 - m * 4096 / 30);
    }
  }
  if (c >= 190 && c <= 249) {
    const int32_t u = 250 - c;
    for (int k = 0; k < 3; ++k) {
      Spell0667BoltRecord& r = Bolts[k];
      if (r.sprite == nullptr) continue;
      r.colour = Grey(u * 96 / 60);
      r.segments = u * 20 / 60;
      r.width = static_cast<float>(u) / 12.0f;
    }
  }
  if (c == 250) {
    Spell0667BoltsRelease();
    Spell0667BoltsClear();
    BoltCursor = 0;
    BoltRestart = 0;
  }
  if (c == 184) PppStartAt(15, 15, Vec4{0.0f, Centre.y, 0.0f, 1.0f}, 0, 0.4f);
  if (c == 194) {
    for (int k = 4; k <= 6; ++k) Spell0667InstanceRelease(k);
    RibbonsReset();
  }
  if (c == 274) {
    const Vec4 points[2] = {Centre, Vec4{Centre.x, Centre.y + 2000.0f, Centre.z, Centre.w}};
    Spell0667RibbonCreate(&Ribbons[0], points, 2, 60, 0, 0, BeamBlock, 4.0f, -0.4f, 0.08f,
                          Colour(0xa0, 0x8c, 0x80, 0x10), 0, 8);
    PppStartAt(11, 14, Vec4{0.0f, Centre.y + 100.0f, 0.0f, 1.0f}, 0, 1.0f);
  }
  if (Advance(304)) State = 21;
}

// The hits of state 21: one per frame at most up to 30 targets, more when
// 150 frames could not hold five for each.
int32_t HitsPerFrame() {
  return (kSpell0667Hits * TargetCount + 149) / 150 > 1 ? (kSpell0667Hits * TargetCount + 149) / 150 : 1;
}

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
  if (Enter()) {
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
  if (Paused()) return;
  const int32_t c = Counter();
  if (c < 60)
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

// ---------------------------------------------------------------------------
// The frame.

bool LoadWait() {
  if (GroupPassed == 0) {
    if (Host::ResourceGroupBusy(Spell0667Handle) != 0) return false;
    GroupPassed = 1;
  }
  if (LoadAsked == 0) {
    LoadAsked = 1;
    Host::EffectLoadRequest(Spell0667Handle, 0);
  }
  if (Spell0667Loaded == 0) {
    if (Host::EffectLoadState(Spell0667Handle) < 1) return false;
    Spell0667Loaded = 1;
  }
  return true;
}

void CommonTail() {
  if (!Paused()) {
    for (Spell0667RibbonRecord& r : Ribbons) r.timer = static_cast<int16_t>(r.timer + 1);
    for (Spell0667Slot& s : PartySlots) s.motion.frame += 1;
    for (int32_t i = 0; i < TargetCount; ++i) TargetSlots[i].motion.frame += 1;
    CameraShotAdvance();
  }
  Spell0667SlotsRebuild(PartySlots, 3);
  Spell0667SlotsRebuild(TargetSlots, TargetCount);
  if (CameraPaths.shot != nullptr) CameraPathStep();
}

}  // namespace

const CameraShot* const Spell0667Sequences[10] = {kS0, kS1, kS2, kS3, kS4, kS5, kS6, kS7, kS8, kS9};
constinit int32_t Spell0667Loaded = 0;

void Spell0667CameraReference(int32_t facing) {
  CameraPath& c = Channel0();
  c.useMatrix = 1;
  c.matrix = *static_cast<const Mat4*>(Host::MatFromAngleY(-facing - 0x4000));
  c.matrix.m[12] = Centre.x, c.matrix.m[13] = Centre.y, c.matrix.m[14] = Centre.z, c.matrix.m[15] = Centre.w;
}

void Spell0667StatesClear() {
  for (Spell0667StateFlags& f : StateFlags) f = Spell0667StateFlags{};
}

int SelfContainedStep() {
  if (!LoadWait()) return 0;
  *HostPauseFlag = Host::SceneIsRunning() == 0 ? 1 : 0;
  if (ProgramsBound == 0) {
    if (Host::ResourceGroupBusy2(0x100) != 0) return 0;
    EffectPppManager.programSet = Host::ResourceGetItem(PackageA, 8, 0);
    PppTableBind(EffectPppManager.programSet, ThisEffect.pppTable, 0);
    ProgramsBound = 1;
    Host::PppManagerInit(&EffectPppManager, EffectPppManager.programSet, PackageA, static_cast<int32_t>(0x13b800));
  }
  switch (State) {
    case 0:
      State0();
      break;
    case 1:
      State1();
      break;
    case 3:
      State3();
      break;
    case 6:
      State6();
      break;
    case 8:
      State8();
      break;
    case 9:
      State9();
      break;
    case 13:
      State13();
      break;
    case 16:
      State16();
      break;
    case 21:
      State21();
      break;
    case 23:
      State23();
      break;
    case 24:
      State24();
      break;
    case kSpell0667Final:
      State100();
      break;
    default:
      break;
  }
  CommonTail();
  return 0;
}
