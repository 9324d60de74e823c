// Effect 0655: the caster plays one motion while a bolt flies from one of
// its bones to the centre of the targets along an arc, shedding sprites; a
// program at the centre hits all targets when the bolt arrives. When the
// bolt leaves and which bone it leaves from depend on the caster.
//
// Frames counted from the set-up, n the caster's launch delay: the bolt out
// on n (on 1 for casters without a delay), released on n + 19, the hit on
// n + 20.
#include "effects/families/on_loaded/on_loaded.h"
#include "fxlib/sprite_ring.h"
#include "fxlib/sprites.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 655, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {30, 40};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 1}, {3, 2}, {6, 2}}));

constexpr int32_t kRecords = 128;
constexpr int32_t kScratchSize = 0x20000;
constexpr int32_t kFlightFrames = 19;  // from the launch to the bolt's last position

// Per caster index (0 to 6; any other caster takes row 0).
struct CasterRow {
  int32_t launchDelay;
  int32_t bone;
};
constexpr CasterRow kCasterRows[] = {{44, 43}, {0, 17}, {0, 81}, {0, 55}, {30, 77}, {0, 89}, {25, 47}};
constexpr int32_t kCasterRowCount = sizeof(kCasterRows) / sizeof(kCasterRows[0]);

constexpr CommandItem kCasterItems[] = {{139, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kBoltCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kHitCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

struct BoltRecord {
  Vec4 end;    // the targets' centre
  Vec4 start;  // the caster's bone, read at the launch
  float t;
  int32_t delay;
  int32_t bone;
};

constinit OnLoadedWork<kPppWorkSize> Work = {};
alignas(16) constinit uint8_t Scratch[kScratchSize] = {};
constinit PppInstance BoltInstance = {};
constinit PppInstance Hit = {};
constinit SoundCueRecord BoltCues = {};
constinit SoundCueRecord HitCues = {};
constinit BoltRecord Bolt = {};
constinit SpriteRingRecord RingRecords[kRecords] = {};

const CasterRow& RowOf(int32_t caster) {
  return kCasterRows[caster >= 0 && caster < kCasterRowCount ? caster : 0];
}

void Spell0655BoltTask(TaskNode* node) {
  // A caster without a delay launches on the first frame.
  if (Bolt.delay > 0) Bolt.delay -= 1;
  if (Bolt.delay > 0) return;
  if (Bolt.delay == 0) {
    Host::ActorGetBonePosition(Battle.casterObject, Bolt.bone, nullptr, &Bolt.start);
    Bolt.start.w = 1.0f;
    Bolt.delay = -1;
  }
  if (ArcFlightStep(&BoltInstance, &Bolt.end, &Bolt.start, &Bolt.t) == 1) {
    PppInstanceDrop(&EffectPppManager, &BoltInstance);
    TaskFree(node);
    return;
  }
  for (int k = 0; k < 4; ++k) {
    SpriteRingRecord* s = SpriteRingAlloc();
    if (s == nullptr) return;
    s->anim = SpriteAnimState{PppManagerSpriteItem(0), 1, -1, kSpriteTimerStep};
    Host::VecCopy(&s->position, &BoltInstance.translation);
    s->position.x += Host::RandomFloatScaled(1.0f);
    s->position.y += Host::RandomFloatScaled(1.0f);
    s->position.z += Host::RandomFloatScaled(1.0f);
    for (float& v : s->velocity) v = (Host::RandomFloat() - 1.5f) * 0.5f;
    s->spin = 0.0f;
    s->scale = 0.01f;
    s->lifetime = 24;
    s->colorFrames = 24;
    s->colorTo[3] = 0;
  }
}

void Spell0655EndWatchTask(TaskNode* node) {
  const int list = CommandListStepGlobal();
  if (PppUpdateAll() == 1 && list == 1) {
    OnLoadedCountdown(node);
    SpriteRingRelease();
  }
}

void Spell0655OnLoaded() {
  EffectSpriteWorkBuffer = Scratch;
  OnLoadedBindPrograms(Work);
  const CasterRow& row = RowOf(Battle.caster);
  const int32_t n = row.launchDelay;
  const float facing = InstanceFacing(Battle.casterObject);
  Vec4 c;
  ActorPlace(Battle.casterObject, &c);
  // The bolt's program starts on its launch frame (at once without a delay).
  StrikeCreate(&BoltInstance, 0.12f, 0, n > 0 ? n - 1 : 0, 0, nullptr);
  InstancePlace(&BoltInstance, c, facing);
  InstanceCues(&BoltInstance, &BoltCues, kBoltCues);
  Vec4 g;
  BattleTargetsCentre(&g);
  StrikeCreate(&Hit, 0.9f, 1, n + kFlightFrames, 0, &HitEventAll);
  InstancePlace(&Hit, g, facing);
  InstanceCues(&Hit, &HitCues, kHitCues);
  Bolt = BoltRecord{g, Vec4{}, 0.0f, n, row.bone};
  CommandListBind(kCasterItems);
  SpriteDrawParamsResetStart();
  TaskStart(&Spell0655BoltTask, 0, 0);
  SpriteRingInit(RingRecords, kRecords);
  TaskStart(&Spell0655EndWatchTask, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0655OnLoaded);
