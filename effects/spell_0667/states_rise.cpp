// Effect 0667's rise states: 6, the party carried up on bursts of sprites;
// 8, each member's rise on its arc; 9, instance 9 carried from partner B up
// a curve to the top, and the three pillars from the top down.
#include "effects/spell_0667/states.h"
#include "frame/host_table.h"

namespace states {
namespace {

constexpr float kTop = -2954.70947265625f;
// Points of each pillar run from kTop down: 1600 below it, then 4000 below it (-2954.7 + 4000 =
// 1045.3). The first point is also where the pillar's instance starts, and the whole row is the
// path of its ribbon.
constexpr Vec4 kPillarPoints[3][3] = {
    {{100.0f, kTop, 0.0f, 1.0f}, {150.0f, -1354.70947265625f, 0.0f, 1.0f}, {150.0f, 1045.29052734375f, 0.0f, 1.0f}},
    {{-70.0f, kTop, 70.0f, 1.0f},
     {-105.0f, -1354.70947265625f, 105.0f, 1.0f},
     {-105.0f, 1045.29052734375f, 105.0f, 1.0f}},
    {{-70.0f, kTop, -70.0f, 1.0f},
     {-105.0f, -1354.70947265625f, -105.0f, 1.0f},
     {-105.0f, 1045.29052734375f, -105.0f, 1.0f}},
};

// The rider's curve of state 9: its points, the host's coefficients, the
// frames it has run and whether it is set up.
constinit Vec4 CurvePoints[3] = {};
constinit float CurveCoefficients[16] = {};
constinit int32_t CurveFrame = 0;
// Chooses what drives instance 9 in State9: 0 keeps it on partner B's bone, 1 moves it along the
// curve.
constinit int32_t CurveReady = 0;

void State6Homes() {
  Caster().home = Vec4{0.0f, -390.0f, 0.0f, 1.0f};
  PartnerB().home = Vec4{15.0f, -405.0f, 0.0f, 1.0f};
  PartnerC().home = Vec4{-15.0f, -400.0f, 0.0f, 1.0f};
}

}  // namespace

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
  // Returning before the counter is read freezes sounds, bursts and Advance together, so they stay
  // in step after a pause.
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
    // The arcs below are timed by slotTimer, so it has to start from 0 here.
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
    // turn + bend equals span in the three rows (50 + 44 = 94, 20 + 30 = 50). That makes a reach
    // 16384 and b reach 32768 on the same frame; keep the sum when changing a row.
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
      // b is 0 here and also 0 in the next branch at t == turn, so the height does not jump when
      // the motion changes. The test is for equality: a timer already past turn would leave the
      // member in its first motion.
      if (t == r.turn) StartMotion(s, r.second);
      Spell0667SpriteBurst(&s, BurstTables[i], 0.06f);
      a = t * 16384 / r.span;
      arc = true;
    } else if (s.motion.motion == r.second) {
      if (s.motion.frame >= s.motion.result) {
        // No height is written from here on, so the member stays at the last height of its arc.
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
    // Smaller y is higher. At t = 0 the sine is 0 and the cosine 1, so y starts at -275 - 40 =
    // -315. On a circle of 65536 units the end gives sine 1 and cosine -1, so y = -550.
    if (arc) s.home.y = -275.0f - 275.0f * Spell0667Sin(a) - 20.0f * (Spell0667Cos(b) + 1.0f);
  }
  // Raised after the loop, so the first unpaused frame is drawn with t = 0.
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
    // These statics outlive the state. A CurveReady left at 1 would send the rider along the
    // previous run's curve at once.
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
    // CurveReady limits the set-up to one run, and the character test guards the bone lookup.
    if (m.frame >= 23 && CurveReady == 0 && b.motion.character != kNoCharacter) {
      Vec4 p0;
      Host::ActorGetBonePosition(ActorOf(b), 123, nullptr, &p0);
      // The middle point is halfway in height between the bone and kTop, with x and z drawn in to
      // 0.7. A bone at (10, -600, 20) gives (7, -1777.35, 14).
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
      // Point 0 of the curve is taken from this same bone, which joins the ride on the hand to the
      // flight.
      if (b.motion.character != kNoCharacter) Host::ActorGetBonePosition(ActorOf(b), 123, nullptr, &rider.position);
    } else if (CurveFrame > 50) {
      Spell0667InstanceRelease(9);
    } else {
      // CurveFrame 0 to 50 gives 51 positions with t from 0 to 1, for example 25 / 50 = 0.5. The
      // call after that releases the instance.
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

}  // namespace states
