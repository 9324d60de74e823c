// Effect 0707: a ring of small programs around the caster's bone 6. The
// caster hides two parts of its model and runs motions 200, 201 and 202;
// from frame 5, every 8 frames, a program starts at a random place on a
// cylinder around the bone's x axis and travels with the bone. When motion
// 202 has run out, part 0 is shown again, every record is released and the
// end is reported.
#include "effects/families/self_contained/self_contained.h"
#include "effects/families/timed_table/timed_resources.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_update.h"

namespace {

constexpr InfoBlockDesc kInfo = InfoBlockOf(707);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

TIMED_RESOURCES(Resources, PackageCounts({{6, 1}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppMatrixXYZ, ppp::pppDrawShape),
                1, nullptr);

constexpr int32_t kRecords = 16;
constexpr int32_t kFirstSpawn = 5;
constexpr int32_t kSpawnEvery = 8;
constexpr int32_t kSpawnWindow = 300;
constexpr int32_t kMotionRise = 200, kMotionHold = 201, kMotionFall = 202;
constexpr int32_t kHoldFrames = 90;

constinit CasterSlot Slot = {};
constinit int32_t Counter = 0;
constinit bool Reported = false;  // the end has been reported: no record starts after it
constinit PppHostInstance Records[kRecords] = {};
constinit uint8_t Held[kRecords] = {};
constexpr SoloHeldRecords kRing = {Records, Held, kRecords};

void Spell0707RecordCreate(PppHostInstance* record, Vec4 p, float ry, float s) {
  PppSoloCreate(record, 0, p.x, p.y, p.z, 0.0f, ry, 0.0f, s, s, s);
}

void RingSpawn() {
  const int32_t i = SoloFreeRecord(kRing);
  if (i < 0) return;
  const float r1 = Host::RandomFloat(), r2 = Host::RandomFloat(), r3 = Host::RandomFloat(), r4 = Host::RandomFloat();
  const float distance = (r1 - 1.0f) * 1000.0f + 5000.0f;
  const float a = (r2 - 1.0f) * kSoloTurn;
  const Mat4* m = static_cast<const Mat4*>(Host::MatFromAngleY(-static_cast<int32_t>(a)));
  const Vec4 out = {distance, 0.0f, 0.0f, 1.0f};
  Vec4 v;
  Host::VecTransform(&v, m, &out);
  const float h = (r3 - 1.0f) * 25000.0f;
  const float s = (r4 - 1.0f) * 0.075f + 0.15f;
  // The random length along the bone's x axis, the ring in y and z.
  Spell0707RecordCreate(&Records[i], Vec4{h, v.x, v.z, 1.0f}, a, s);
  Held[i] = 1;
}

int Spell0707Start(EffectHandle handle) {
  SoloKeepCaster(handle);
  Slot = CasterSlot{};
  CasterSlotFill(&Slot, SoloCaster);
  Counter = 0;
  Reported = false;
  for (PppHostInstance& r : Records) r.hostState.active = 0;
  for (uint8_t& h : Held) h = 0;
  SelfContainedResources(&Resources.package);
  SoloProgramsBind(Resources.table.entry, SoloManagerBuffer, kSoloManagerSize);
  return 0;
}

int Spell0707Calc() {
  if (!SoloLoadWait(0)) return 0;
  if (!SoloPauseFlagSet()) return 0;
  void* actor = SlotActor(Slot);
  if (Counter == 0) {
    if (Slot.slot.character != kSoloNoCharacter) {
      Slot.slot.frame = 0;
      Slot.slot.motion = kMotionRise;
      Slot.slot.result = Host::CharacterStartMotion(Slot.slot.character, kMotionRise);
    }
    // Without a caster there is no actor whose parts could be hidden.
    if (actor != nullptr) {
      Host::ActorSetPartVisible(actor, 0, 0);
      Host::ActorSetPartVisible(actor, 3, 0);
    }
  }
  SlotChain(&Slot, kMotionRise, -1, kMotionHold);
  SlotChain(&Slot, kMotionHold, kHoldFrames, kMotionFall);
  const int32_t k = Counter - kFirstSpawn;
  if (k >= 0 && k < kSpawnWindow && k % kSpawnEvery == 0 && !Reported) {
    RingSpawn();
    if (k == 0) Host::SoundPlay(SoloSounds[0], 64, 256);
  }
  if (SoloUnpaused()) ++Slot.slot.frame;
  return 0;
}

int Spell0707Draw() {
  if (!SoloLoaded()) return 0;
  SoloDrawPreamble(SoloStepBuffer);
  void* actor = SlotActor(Slot);
  if (actor != nullptr) {
    SoloBoneCarriedStep(actor, Records, kRecords);
  } else {
    for (PppHostInstance& r : Records) PppSoloStep(&r);
  }
  if (Slot.slot.motion == kMotionFall && Slot.slot.frame == Slot.slot.result) {
    if (actor != nullptr) {
      Host::ActorSetPartVisible(actor, 0, 1);
      Host::ActorSetPartVisible(actor, 3, 0);
    }
    Host::CharacterSetState(SoloCaster, 0);
    // The effect has no end routine: every record it started is given back
    // on the frame it reports.
    SoloReleaseHeld(kRing);
    Reported = true;
    Host::EffectReportFinished(SoloHandle);
  }
  if (SoloUnpaused()) ++Counter;
  return 0;
}

}  // namespace

constinit EffectDescription ThisEffect = {&Resources.package, Resources.table.entry, nullptr, kSoloManagerSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(kSoloGroupNoEnd,
                                      {.start = &Spell0707Start, .calc = &Spell0707Calc, .draw = &Spell0707Draw},
                                      &InfoBlock));
