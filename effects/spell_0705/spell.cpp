// Effect 0705: a line and a ground burst. The caster runs motions 192 to
// 196 while twelve programs appear one by one along a line carried by its
// bone 6; the screen colour factors are pulled down and back; at motion
// 193's frame 88 a program starts between the caster's bones 17 and 20, and
// once it has run 60 frames a second one starts there; 80 frames later
// sixteen small programs burst on the ground around the targets' centre,
// with a flash and a scaled screen-copy pass, and the hit lands on all
// targets. When the sixteen have finished every record is released and the
// end is reported.
#include "effects/families/self_contained/self_contained.h"
#include "effects/families/timed_table/timed_resources.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_update.h"

namespace {

constexpr InfoBlockDesc kInfo = InfoBlockOf(705);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Program 2 (the first bone-pair program) outlives the 60 frames after which
// the second one starts.
constexpr uint16_t kLifetimes[4] = {0, 0, 90, 0};
TIMED_RESOURCES(Resources, PackageCounts({{6, 2}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppMatrixXYZ, ppp::pppDrawShape),
                4, kLifetimes);

constexpr int32_t kLines = 12, kGround = 16;
constexpr int32_t kLineFirst = 15, kLineEvery = 7, kLineWindow = 88;
constexpr int32_t kSecondAt = 0x3c000;  // 60 frames of program progress
constexpr int32_t kBurstAt = 80, kBurstWindow = 32, kHitAfterBurst = 30;
constexpr uint32_t kSceneFlag = 4;

// The line in the bone-6 space, in spawn order.
constexpr float kLine[kLines][3] = {
    {23950, -4000, 0},     {20610, -4000, -2030}, {20610, -4000, 2030}, {18570, -4000, 0},
    {15630, -4000, -2010}, {15630, -4000, 2010},  {12720, -4000, 0},    {10000, -4000, -1920},
    {10000, -4000, 1920},  {7130, -4000, 0},      {5230, -4000, -2100}, {5230, -4000, 2100},
};

constinit CasterSlotPlaced Slot = {};
constinit Vec4 TargetCentre = {};
constinit int32_t CounterA = 0, CounterB = -1, LineCount = 0, GroundCount = 0;
constinit int32_t SecondStarted = 0;

// The records: the line, D, E, the ground; each held from its start until released.
constexpr int32_t kD = kLines, kE = kLines + 1, kFirstGround = kLines + 2;
constexpr int32_t kRecords = kLines + 2 + kGround;
constinit PppHostInstance Records[kRecords] = {};
constinit uint8_t Held[kRecords] = {};
constexpr SoloHeldRecords kAll = {Records, Held, kRecords};

void* Actor() { return SlotActor(Slot.base); }
int32_t Facing() { return Slot.base.facing[0]; }

// The mean of the targets' places (height: their ground); the caster's
// place when the host names no target.
void TargetCentreTake() {
  int32_t count = 0;
  const uint8_t* targets = static_cast<const uint8_t*>(Host::EffectGetTargets(SoloHandle, &count));
  if (targets == nullptr || count <= 0) {
    TargetCentre = Slot.position;
    TargetCentre.w = 1.0f;
    return;
  }
  float x = 0.0f, y = 0.0f, z = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    Vec4 p = {};
    Host::CharacterGetPosition(targets[i], &p);
    x += p.x;
    z += p.z;
    y += Host::CharacterGetHeight(targets[i]);
  }
  const float n = static_cast<float>(count);
  TargetCentre = Vec4{x / n, y / n, z / n, 1.0f};
}

void Spell0705ColorRamp(float r, float g, float b, float a) {
  const int32_t t = CounterA;
  float k = 0.0f;
  if (t >= 1 && t <= 60) k = static_cast<float>(t) / 60.0f;
  else if (t >= 61 && t <= 270) k = 1.0f;
  else if (t >= 271 && t <= 329) k = 1.0f - static_cast<float>(t - 270) / 60.0f;
  const Vec4 f = {1.0f - r * k, 1.0f - g * k, 1.0f - b * k, 1.0f - a * k};
  Host::ColorFactorsSet(&f);
}

void Spell0705FlashRect(int32_t i) {
  if (i >= 31) return;
  const int32_t alpha = i == 1 ? 128 : (31 - i) * 128 / 30;
  Host::ScreenFadeRect(1.9921875f, 1.9921875f, 1.9921875f, static_cast<float>(alpha) / 128.0f,
                       Host::PrimBlendBits(0x44));
}

void Spell0705ScreenPass() {
  const int32_t b = CounterB;
  float k = 0.0f;
  if (b >= 1 && b <= 100) k = 1.0f;
  else if (b >= 101 && b <= 119) k = 1.0f - static_cast<float>(b - 100) / 20.0f;
  const int32_t a = static_cast<int32_t>(k * 96.0f);
  if (a <= 0) return;
  Host::ScreenPassBegin(0);
  Host::ScreenPassSetColor(1.0f, 1.0f, 1.0f, static_cast<float>(a) / 128.0f);
  Host::ScreenPassSetScale(1.0078125f, 1.0096154f);
  Host::ScreenPassSetOffset(0.5f, 0.5f, 0.0f, 0.0f);
}

void Create(int32_t i, int32_t program, Vec4 p, float rx, float ry, float s) {
  PppSoloCreate(&Records[i], program, p.x, p.y, p.z, rx, ry, 0.0f, s, s, s);
  Held[i] = 1;
}

void MotionChain() {
  CasterSlot& s = Slot.base;
  switch (s.slot.motion) {
    case 192:
      SlotChain(&s, 192, -1, 193);
      break;
    case 193:
      if (s.slot.frame == 88) {
        Create(kD, 2, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, static_cast<float>(-16384 - Facing()), 0.3f);
        ActorSlotStartMotion(&s.slot, 194);
      }
      break;
    case 194:
      SlotChain(&s, 194, -1, 195);
      break;
    case 195:
      SlotChain(&s, 195, 44, 196);
      break;
    case 196:
      if (s.slot.frame == s.slot.result) Host::CharacterSetState(s.slot.character, 0);
      break;
    default:
      break;
  }
}

void LineSpawn() {
  const int32_t k = CounterA - kLineFirst;
  if (k < 0 || k >= kLineWindow || k % kLineEvery != 0 || LineCount >= kLines) return;
  PppHostInstance& r = Records[LineCount];
  SoloStart(&r, 3);
  r.hostState.active = 1;
  r.position = Vec4{kLine[LineCount][0], kLine[LineCount][1], kLine[LineCount][2], 1.0f};
  r.rotation[0] = 0;
  r.rotation[1] = -16384 - Facing();
  r.rotation[2] = 0;
  r.rotation[3] = 1;
  r.scale = Vec4{0.4f, 0.4f, 0.4f, 1.0f};
  Held[LineCount] = 1;
  ++LineCount;
}

Vec4 Turned(const Mat4& m, float x) {
  const Vec4 in = {x, 0.0f, 0.0f, 1.0f};
  Vec4 out;
  Host::VecTransform(&out, &m, &in);
  return out;
}

void BonePair(const Mat4& m) {
  Vec4 mid = Slot.position;
  if (void* actor = Actor()) {
    Vec4 a = {}, b = {};
    Host::ActorGetBonePosition(actor, 17, nullptr, &a);
    Host::ActorGetBonePosition(actor, 20, nullptr, &b);
    mid = Vec4{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, (a.w + b.w) * 0.5f};
  }
  PppHostInstance& d = Records[kD];
  if (d.hostState.active != 0) {
    const Vec4 v = Turned(m, 20.0f);
    d.position = Vec4{v.x + mid.x, mid.y + 5.0f, v.z + mid.z, 1.0f};
    // The second program starts once the first has run 60 frames (the
    // host's progress may step past the exact value).
    if (SecondStarted == 0 && d.hostState.progress >= kSecondAt) {
      PppHostInstance& e = Records[kE];
      SoloStart(&e, 1);
      e.position = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
      e.hostState.active = 1;
      e.rotation[0] = -3640;
      e.rotation[1] = -16384 - Facing();
      e.rotation[2] = 0;
      e.rotation[3] = 1;
      e.scale = Vec4{0.3f, 0.3f, 0.3f, 1.0f};
      Held[kE] = 1;
      SecondStarted = 1;
      CounterB = 0;
    }
  }
  PppHostInstance& e = Records[kE];
  if (e.hostState.active != 0) {
    const Vec4 v = Turned(m, 15.0f);
    e.position = Vec4{v.x + mid.x, mid.y + 5.0f, v.z + mid.z, 1.0f};
  }
}

void GroundBurst(const Mat4& m) {
  if (CounterB < 0 || GroundCount >= kGround) return;
  const int32_t k = CounterB - kBurstAt;
  if (k == 0) Host::SoundPlay(SoloSounds[1], 64, 256);
  if (k >= 0 && k < kBurstWindow && k % 2 == 0) {
    const float r1 = Host::RandomFloat(), r2 = Host::RandomFloat(), r3 = Host::RandomFloat(), r4 = Host::RandomFloat();
    const Vec4 in = {((r1 - 1.0f) - 0.5f) * 50.0f, 0.0f, ((r2 - 1.0f) - 0.5f) * 100.0f, 1.0f};
    Vec4 v;
    Host::VecTransform(&v, &m, &in);
    const float s = (r4 - 1.0f) * 0.1f + 0.25f;
    Create(kFirstGround + GroundCount, 0,
           Vec4{v.x + TargetCentre.x, v.y + TargetCentre.y - 1.0f, v.z + TargetCentre.z, 1.0f}, 0.0f,
           (r3 - 1.0f) * kSoloTurn, s);
    ++GroundCount;
  }
  if (k == kHitAfterBurst) Host::BattleHit(SoloHandle, -5, 0);
  ++CounterB;
}

int Spell0705Start(EffectHandle handle) {
  SoloKeepCaster(handle);
  Slot = CasterSlotPlaced{};
  CasterSlotFill(&Slot.base, SoloCaster);
  if (SoloCaster != kSoloNoCharacter) Host::CharacterGetPosition(SoloCaster, &Slot.position);
  Slot.position.w = 1.0f;
  TargetCentreTake();
  CounterA = 0;
  GroundCount = 0;
  CounterB = -1;
  LineCount = 0;
  SecondStarted = 0;
  for (int32_t i = 0; i < kRecords; ++i) {
    Records[i].hostState.active = 0;
    Held[i] = 0;
  }
  SelfContainedResourcesTwoSounds(&Resources.package);
  SoloProgramsBind(Resources.table.entry, SoloManagerBuffer, kSoloManagerSize);
  Host::SceneFlagsSet(kSceneFlag);
  return 0;
}

int Spell0705Calc() {
  if (!SoloLoadWait(0)) return 0;
  if (!SoloPauseFlagSet()) return 0;
  if (CounterA == 0) {
    Host::SoundPlay(SoloSounds[0], 64, 256);
    if (Slot.base.slot.character != kSoloNoCharacter) {
      Slot.base.slot.frame = 0;
      Slot.base.slot.motion = 192;
      Slot.base.slot.result = Host::CharacterStartMotion(Slot.base.slot.character, 192);
    }
  }
  MotionChain();
  LineSpawn();
  const Mat4 m = *static_cast<const Mat4*>(Host::MatFromAngleY(-Facing()));
  BonePair(m);
  GroundBurst(m);
  if (SoloUnpaused()) ++Slot.base.slot.frame;
  return 0;
}

int Spell0705Draw() {
  if (!SoloLoaded()) return 0;
  SoloDrawPreamble(SoloStepBuffer);
  Spell0705ColorRamp(0.66f, 0.66f, 0.66f, 0.66f);
  if (CounterB - kBurstAt > 0) Spell0705FlashRect(CounterB - kBurstAt);
  PppSoloStep(&Records[kD]);
  PppSoloStep(&Records[kE]);
  bool done = true;
  for (int32_t i = 0; i < kGround; ++i) {
    PppSoloStep(&Records[kFirstGround + i]);
    if (Records[kFirstGround + i].hostState.active != 0) done = false;
  }
  if (void* actor = Actor()) {
    SoloBoneCarriedStep(actor, Records, kLines);
  } else {
    for (int32_t i = 0; i < kLines; ++i) PppSoloStep(&Records[i]);
  }
  if (GroundCount != 0 && done) {
    Host::CharacterSetState(SoloCaster, 0);
    Host::SceneFlagsClear(kSceneFlag);
    // Released once: the records still held (all that were started).
    SoloReleaseHeld(kAll);
    Host::EffectReportFinished(SoloHandle);
  }
  Spell0705ScreenPass();
  if (SoloUnpaused()) ++CounterA;
  return 0;
}

}  // namespace

constinit EffectDescription ThisEffect = {&Resources.package, Resources.table.entry, nullptr, kSoloManagerSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(kSoloGroupNoEnd,
                                      {.start = &Spell0705Start, .calc = &Spell0705Calc, .draw = &Spell0705Draw},
                                      &InfoBlock));
