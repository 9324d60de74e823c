// Effect 0163: a column of programs over the first target: one falls from
// far above into it, three rings appear one above the other, and the hit on
// all targets comes with a short screen shake, a grey flash and a dimmed
// scene. A large target gets no ground burst and no glow.
//
// Frames counted from the set-up: the fall on 1 to 16, the rings from 11,
// 13 and 15, the hit on 17, the scene colour back on 56 to 71.
#include "effects/families/on_loaded/on_loaded.h"
#include "fxlib/fades.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 163, .start = OnLoadedStart::C, .loadFlag = 1, .soundEnd = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {60, 20, 30, 30, 30};
ON_LOADED_RESOURCES(kPrograms, 5, kLifetimes, PackageCounts({{2, 1}, {3, 5}, {6, 2}, {9, 1}}));

constexpr int32_t kPointOfKind = 17;     // where a target of kind 4236 is struck
constexpr int32_t kKindByPoint = 4236;
constexpr float kFallHeight = 164.0f;    // the falling program starts this far above
constexpr float kFallStep = 9.375f;      // 150 units over its first 16 frames
constexpr int32_t kRings = 3;

constexpr SoundCueItem kHitCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kFollowCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance Fall = {};
constinit PppInstance Burst = {};
constinit PppInstance Ground = {};
constinit PppInstance Glow = {};
constinit PppInstance Rings[kRings] = {};
constinit SoundCueRecord BurstCues = {};
constinit ScreenShakeRecord Shake = {};
constinit SceneTint Tint = {};
constinit RgbaFadeTaskRecord Flash = {};
constinit int32_t InstallCountdown = 0;

void Spell0163RiseCallback(PppInstance* p) {
  const int32_t c = p->frame;
  if (c < 16)
    p->translation.y += kFallStep;
  else if (c < 18)
    p->translation.y += (static_cast<float>(c) / 18.0f) * 2.0f;
  else
    p->updateCallback = nullptr;
}

void Spell0163EndWatchTask(TaskNode* node) {
  if (InstallCountdown > 0 && --InstallCountdown == 0)
    Host::ResourceItemInstall(7, 0, Host::ResourceGetItem(&Package, 9, 0));
  if (PppUpdateAll() == 1) OnLoadedCountdown(node);
}

PppInstance* Column(PppInstance* p, int32_t program, float scale, int32_t delay, const Vec4& at, float lift,
                    float facing, PppInstanceRoutine timed = nullptr) {
  StrikeCreate(p, scale, program, delay, 0, timed);
  InstancePlace(p, Vec4{at.x, at.y - lift, at.z, 1.0f}, facing);
  return p;
}

void Spell0163OnLoaded() {
  OnLoadedBindPrograms(Work);
  // Without a target the column stands at the origin.
  void* target = BattleContextActorObject(0);
  const float facing = target != nullptr ? InstanceFacing(target) : 0.0f;
  Vec4 at = {0.0f, 0.0f, 0.0f, 1.0f};
  if (target != nullptr) {
    if (Host::CharacterGetKind(BattleContextActorIndex(0)) == kKindByPoint)
      ActorPoint(target, kPointOfKind, &at);
    else
      ActorPlace(target, &at);
  }
  Column(&Fall, 1, 0.08f, 0, at, kFallHeight, facing)->updateCallback = &Spell0163RiseCallback;
  InstanceCues(Column(&Burst, 0, 0.06f, 16, at, 14.0f, facing, &HitEventAll), &BurstCues, kHitCues);
  if (ActorKindTest() == 0) {
    Column(&Ground, 3, 0.06f, 16, at, 0.5f, facing);
    Column(&Glow, 4, 0.08f, 14, at, 14.0f, facing);
  }
  for (int k = 0; k < kRings; ++k)
    Column(&Rings[k], 2, 0.08f, 10 + 2 * k, at, kFallHeight - 75.0f - 18.75f * static_cast<float>(k + 1), facing);
  InstallCountdown = 14;

  ScreenShakeStartCurve(&Shake,
                        {{1.0f, 1.0f, 0.0f}, {4.0f, 4.0f, 0.0f}, 0.0833333f, 12, kShakeRandomX | kShakeRandomY, 16});

  SceneTintStart(&Tint, 8, 0.5f, 16, 55);
  Host::SceneFlagsSet(4);
  Flash.fade = RgbaFadeRecord{{128, 128, 128, 96}, {128, 128, 128, 0}, 16, 32, 32, 0, 0x48, {}};
  TaskStart(&RgbaFadeTask, RgbaFadeData(&Flash.fade), 1);

  Follow.targetPosition = 0;
  FollowTaskStart(kFollowCues);
  TaskStart(&Spell0163EndWatchTask, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0163OnLoaded);
