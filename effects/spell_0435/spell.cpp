// Effect 0435: the caster plays one motion while the model attached to it is
// made the effect's only target (battle character 30): the model plays its
// own motions and flies 39 frames along a smoothed four-key path that starts
// where it stands and bends out ahead of it, turning along the path and
// fading out over its last 10 frames. One particle program plays at the
// caster, which is hidden on frame 50. The end waits for the program and the
// path, not for the command lists (the model's list never ends).
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 435, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {60};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

constexpr uint8_t kAttachmentCharacter = 30;
constexpr int32_t kPathCalls = 40;
constexpr int32_t kFadeCall = 11;  // calls left when the fade starts: the 30th move
constexpr float kPathStep = 0.1f;
constexpr int32_t kHideCountdown = 50;
constexpr int kPathKeys = 4;

constexpr Vec4 kPathOffsets[kPathKeys - 1] = {{10.0f, 0.0f, -15.0f, 1.0f}, {20.0f, 0.0f, 0.0f, 1.0f},
                                              {10.0f, 0.0f, 30.0f, 1.0f}};
constexpr CommandItem kCasterItems[] = {{152, kCmdEnd}};
constexpr CommandItem kAttachmentItems[] = {{80, kCmdWaitMotion}, {81, kCmdRepeat}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance Instance = {};
constinit PathKey Keys[kPathKeys] = {};
constinit float PathTime = 0.0f;
constinit int32_t PathCallsLeft = 0;
constinit int32_t HideCountdown = 0;
constinit int32_t Done = 0;
constinit CommandListState CasterList = {};
constinit CommandListState AttachmentList = {};

// The runtime's key curves over the path's four keys (one key every four
// floats), from the first key's component.
float Spell0435CurveSample(const float* first, float t) { return CurveSample(first, kPathKeys, t, 4); }
float Spell0435CurveSampleAngle(const float* first, float t) { return CurveSampleAngle(first, kPathKeys, t, 4); }

void Spell0435InstanceInit(PppInstance* p, PppInstanceRoutine timed) { PppInstanceInitForm(p, 10, 0, timed); }

void Spell0435PathTask(TaskNode* node) {
  const int32_t c = PathCallsLeft;
  PathCallsLeft = c - 1;
  if (c == 1) {
    Done = 1;
    TaskFree(node);
    return;
  }
  if (c == kFadeCall) TargetFadeTo(0.0f);
  PathTime += kPathStep;
  const float x = Spell0435CurveSample(&Keys[0].x, PathTime);
  const float z = Spell0435CurveSample(&Keys[0].z, PathTime);
  const float a = Spell0435CurveSampleAngle(&Keys[0].angle, PathTime);
  Host::ActorSetYaw(BattleContextActorObject(0), WrapAngleOnce(kThreeHalfPi - a));
  const Vec4 at = {x, Keys[0].y, z, 1.0f};
  TargetMoveTo(&at);
}

void Spell0435PathSetup() {
  void* attachment = BattleContextActorObject(0);
  Vec4 p;
  ActorPlace(attachment, &p);
  const float f = InstanceFacing(attachment);
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateY(&turn, &turn, f);
  Keys[0] = PathKey{p.x, p.y, p.z, f};
  for (int k = 1; k < kPathKeys; ++k) {
    Vec4 v;
    Host::VecTransform(&v, &turn, &kPathOffsets[k - 1]);
    Keys[k].x = p.x + v.x;
    Keys[k].y = p.y + v.y;
    Keys[k].z = p.z + v.z;
    Keys[k].angle = DirectionFacing(Keys[k].x - Keys[k - 1].x, Keys[k].z - Keys[k - 1].z);
  }
  AttachmentList.list = kAttachmentItems;
  AttachmentList.position = kCasterPosition;
  AttachmentList.character = Battle.caster;
  AttachmentList.object = attachment;
  AttachmentList.cursor = -1;
  AttachmentList.ended = 0;
  AttachmentList.wait = 1;
  AttachmentList.pollCount = 0;
  AttachmentList.mode = kCmdActorSet1;
  PathCallsLeft = kPathCalls;
  PathTime = 0.0f;
  TaskStart(&Spell0435PathTask, 0, 1);
}

void Spell0435EndWatch(TaskNode* node) {
  if (HideCountdown > 0) {
    HideCountdown -= 1;
    if (HideCountdown == 0) {
      if (Battle.altActorMode != 0 || Battle.caster >= 32)
        Host::ActorSetHidden(Battle.casterObject, 1);
      else
        Host::CharacterSetVisible(Battle.caster, 0);
    }
  }
  CommandListStep(&CasterList);
  CommandListStep(&AttachmentList);
  if (PppUpdateAll() != 1 || Done != 1) return;
  if (CasterList.mode == kCmdCharacter) Host::CharacterSetState(Battle.caster, 2);
  if (AttachmentList.mode == kCmdCharacter) Host::CharacterSetState(AttachmentList.character, 0);
  CasterList.ended = 1;
  AttachmentList.ended = 1;
  OnLoadedCountdown(node);
}

void Spell0435OnLoaded() {
  // The attachment becomes the only target.
  Battle.actorObjects[kAttachmentCharacter] = Host::CharacterGetAttachment(Battle.caster, 0);
  Battle.targetIndices[0] = kAttachmentCharacter;
  for (int i = 1; i < 4; ++i) Battle.targetIndices[i] = 0;
  Battle.targetCount = 1;
  OnLoadedBindPrograms(Work);

  Vec4 c;
  ActorPlace(Battle.casterObject, &c);
  c.y -= 0.5f;
  PppInstanceCreateCustom(&Instance, 0.8f, &Spell0435InstanceInit, nullptr);
  InstancePlace(&Instance, c, InstanceFacing(Battle.casterObject));

  Spell0435PathSetup();
  HideCountdown = kHideCountdown;
  Done = 0;
  Host::SoundPlay(Host::ResourceGetItem(&Package, 6, 0), 64, 256);
  CommandListStartActor(kCasterPosition, &CasterList, kCasterItems);
  TaskStart(&Spell0435EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0435OnLoaded);
