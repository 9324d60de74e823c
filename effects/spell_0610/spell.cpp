// Effect 0610: resources, the start with its cut-permission check, the two
// scripts, the set-up once loaded, the frame tasks and the end of the
// timeline.
#include "effects/spell_0610/spell.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/lifecycle.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/effect.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script_writer.h"
#include "fxlib/sprites.h"
#include "fxlib/standard_frame.h"

extern "C" EffectOverlayTable EffectOverlay;

namespace {

// The package: textures, models, one sound, the debris sprites (kind 9
// items 1 and 2) and the cue item (kind 9 item 3), and the program set of
// programs 0 to 7. The flash (7) and the afterglow (2) end with their
// programs; nothing runs past the script's end.
constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                        ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr int kProgramCount = 8;
constexpr uint16_t kLifetimes[kProgramCount] = {30, 30, 100, 30, 30, 30, 60, 60};
constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
constexpr PackageComposition kItems =
    program_set::WithProgramSets(PackageCounts({{2, 4}, {3, 4}, {6, 1}, {9, 4}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '1', '0'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Static buffers: the render work area handed to the host every frame, the
// sprite scratch area, the manager's work buffer, the pooled instances and
// the particles.
alignas(16) constinit uint8_t RenderWork[983040] = {};
alignas(16) constinit uint8_t SpriteScratch[131072] = {};
alignas(16) constinit uint8_t PppWork[kPppWorkSize] = {};
constinit PooledPppInstance Pooled[100] = {};
constinit ParticleRecord Particles[512] = {};

constinit Spell0610State StateRecord = {};
constinit ScriptContext ActionScript = {};
constinit ScriptContext CameraScript = {};

// The actor kinds that may not be cut.
constexpr int32_t kExemptKinds[] = {4293, 4294, 4295, 4296, 4237, 4309, 4318, -1};
// The scene whose first eye key stands 6.0 further along z.
constexpr int32_t kRaisedEyeScene = 0x1AD0001;
constexpr int32_t kCaster = 0xffff;
constexpr uint32_t kSoundLevel = script::Halves(64, 256);

Spell0610State& S() { return *State; }

// ---------------------------------------------------------------------------
// Command lists and camera keys (in camera track 0's frame: the caster's
// start position and facing).

constexpr CommandItem kCasterItems[] = {{-3, 0}, {203, -2}, {-3, 0}, {204, -4}};
constexpr CommandItem kObjectItems[] = {{-3, 0}, {180, -2}, {-3, 0}, {181, -4}};

constinit float Eye0[3] = {12.227f, -3.0f, -56.3422f};
constinit float Target0[3] = {1.0f, -22.0f, 1.0f};
constinit float Fov1024[1] = {1024.0f};
// The first eye key as stored; each play copies it into EyeKey (and moves
// the copy for its scene), so a second play in one load starts from the same
// key.
constexpr float kEyeKey[3] = {16.0429f, -6.0f, -145.6313934f};
constinit float EyeKey[3] = {16.0429f, -6.0f, -145.6313934f};
constinit float TargetKeys0[6] = {0.0f, -24.0f, -37.0f, -18.0f, -24.0f, -37.0f};
constinit float Roll0[2] = {-0.5497f, 0.5934f};
constinit float FovCurve0[2] = {604.0f, 1024.0f};
constinit float Orbit60[3] = {-0.1284f, -0.0117f, 40.4952f};
constinit float Roll60[1] = {0.2007f};
constinit float Fov60[1] = {504.0f};
constinit float Weights120[5] = {0.0f, 1.0f, 1.5f, 1.9f, 1.99999f};

using namespace script;

SCRIPT(Actions,
       // 0
       Native(&Spell0610ObjectCreate), script::GroupSetVisible(0), Native(&Spell0610SceneDim),
       ActorModelFlag(0, 0), CommandListActor(kCaster, &CasterList, kCasterItems),
       CommandListCaster(0, &ObjectList, kObjectItems), Native(&Spell0610TrailStart), SetRegister(0, 1),
       Native(&Spell0610PointCallbackOn), SetHook(&Spell0610ObjectDustHook), Native(&Spell0610FlashStart), Wait(25),
       // 25
       Native(&Spell0610PointCallbackOff), ClearHook(), Wait(10),
       // 35
       Native(&Spell0610WhiteFlash), Wait(25),
       // 60
       Native(&Spell0610DashPlace), Native(&Spell0610CutTargets), ActorSetVisible(kCaster, 0),
       ActorSetVisible(0, 0), Wait(15),
       // 75
       Native(&Spell0610AfterglowStart), BranchIf(&Spell0610SliceDisabledTest, "plain"),
       Native(&Spell0610FadeOutSliced), Wait(125),
       // 200
       End(),
       // 75, targets only struck
       Label("plain"), Native(&Spell0610FadeOutPlain), Wait(50),
       // 125
       Native(&Spell0610EarlyRestore), Wait(31),
       // 156
       End());

SCRIPT(Camera,
       // 0
       CameraSetEye(Eye0), CameraSetTarget(Target0), CameraSetFov(Fov1024), CameraSelect(0), Cue(3, &Package, 1),
       SoundPlay(0, &Package, kSoundLevel), CameraPath(0, EyeKey, 1, 1), CameraPath(1, TargetKeys0, 2, 30),
       CameraRollCurve(Roll0, 2, 30), CameraFovCurve(FovCurve0, 2, 30), Wait(60),
       // 60
       SetHostValue(60), Native(&Spell0610CameraKeysSet), CameraOrbit(0, Orbit60, 1, 1),
       CameraPath(1, Spell0610TargetKeys, 1, 1), CameraSetRoll(Roll60), CameraSetFov(Fov60), Wait(15), Wait(45),
       // 120
       BranchIf(&Spell0610SliceDisabledTest, "plain"), CameraPathEased(1, Spell0610TargetKeys, Weights120, 2, 80),
       Wait(80),
       // 200
       End(),
       // 120, targets only struck
       Label("plain"), Wait(80), End());

// ---------------------------------------------------------------------------
// Start and the cut-permission check.

// A target may not be cut when its actor's kind is exempt or the host
// reports its character busy; one such target disables the cut for all.
void Spell0610TargetCheck() {
  Host::ExtraResourceLoad(kSpell0610ObjectResource);
  Host::ExtraResourceLoadPart(kSpell0610ObjectResource, 1);
  State = &StateRecord;
  int32_t enabled = 1;
  for (int i = 0; i < Battle.targetCount && enabled == 1; ++i) {
    const auto* actor = static_cast<const uint8_t*>(BattleContextActorObject(i));
    const int32_t kind = actor != nullptr ? static_cast<int32_t>(actor[0] | actor[1] << 8) : 0;
    if (ListContains(kExemptKinds, kind) || Host::ActorIsBusy(BattleContextActorIndex(i)) != 0) enabled = 0;
  }
  S().sliceEnabled = enabled;
  Host::EffectNumberSet(0, enabled == 1 ? 0 : 1);
}

int Spell0610Start(EffectHandle handle) {
  // A play after an earlier one in the same load starts from the start-up
  // wait again: the earlier play left its phase routines in words 3 and 4.
  StandardStartBeginAgain(handle, &StartupWaitExtra);
  Spell0610TargetCheck();
  PackageHandOver(&Package, 1);
  StandardStartFinish();
  return 0;
}

// ---------------------------------------------------------------------------
// Set-up once loaded.

// The list shifted up by one: slot 0 for the object, the real targets from
// slot 1. The list has 32 entries: a 32nd real target is kept beside it.
void Spell0610ShiftTargets() {
  const int real = Battle.targetCount < kMaxTargets ? Battle.targetCount : kMaxTargets;
  for (int k = 0; k < kSpell0610Slots; ++k) {
    SlotCharacter[k] = kNoTarget;
    SlotActor[k] = nullptr;
  }
  for (int k = 0; k < real; ++k) {
    SlotCharacter[k + 1] = BattleContextActorIndex(k);
    SlotActor[k + 1] = BattleContextActorObject(k);
  }
  const int listed = real < kMaxTargets - 1 ? real : kMaxTargets - 1;
  for (int k = listed - 1; k >= 0; --k) Battle.targetList[k + 1] = Battle.targetList[k];
  Battle.targetCount = listed + 1;
}

void Spell0610SceneSetup() {
  float x, y, z;
  Host::ActorGetPosition(Battle.casterObject, &x, &y, &z);
  S().casterStart = Vec4{x, y, z, 1.0f};
  S().facing = InstanceFacing(Battle.casterObject);
  S().casterRotation = Vec4{0.0f, S().facing, 0.0f, 0.0f};
  S().casterPosition = S().casterStart;
  ActorMatrixSave(&S().casterMatrix);
  const float angles[3] = {0.0f, S().facing, 0.0f};
  ActorScaleMatrix(&S().casterMatrix, angles);
  MatTranslationSet(&S().casterMatrix, S().casterPosition);
  GroupSetVisibleExceptCaster(0);
  S().fragmentTask = nullptr;
  S().trailTask = nullptr;
  S().restoreDone = 0;
  S().done = 0;
  CasterList.ended = 1;
  ObjectList.ended = 1;
}

void Spell0610TimelineEnd() {
  // The trail follows the object's points: at a frame step above 1 it can
  // outlast the timeline, and it ends before the object is given back.
  Spell0610TrailEnd();
  void* object = BattleContextActorObject(0);
  if (object != nullptr) Host::ActorRestore(object);
  Host::ExtraResourceReleasePart(kSpell0610ObjectResource, 1);
  Host::ExtraResourceRelease(kSpell0610ObjectResource, 0);
  for (int i = 1; i <= Spell0610LastSlot(); ++i)
    if (SlotActor[i] != nullptr) Host::ActorReset(SlotActor[i]);
  Spell0610SliceSettingsRestore();
  if (S().restoreDone == 0) {
    GroupSetVisible(1);
    Spell0610CasterGiveBack();
    GroupSetVisibleExceptCaster(1);
  }
  ParticlePoolRestoreModels();
  HostExtraCount[0] = 0;
}

void Spell0610TimelineTask(TaskNode* node) {
  SpriteDrawParamsReset(node);
  const int ended = ScriptVmRun(&ActionScript);
  ScriptVmRun(&CameraScript);
  if (ended == 0) {
    MatTranslationSet(&S().casterMatrix, S().casterPosition);
    MatTranslationSet(&S().objectMatrix, S().objectPosition);
    CommandListStep(&CasterList);
    CommandListStep(&ObjectList);
    CameraTrackStep();
    return;
  }
  S().done = 1;
  Spell0610TimelineEnd();
  TaskFree(node);
}

void Spell0610EndWatchTask(TaskNode*) { StandardEndWatchFor(S().done); }

void Spell0610OnLoaded() {
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(RenderWork));
  EffectSpriteWorkBuffer = SpriteScratch;
  PppWorkBuffer = PppWork;
  State = &StateRecord;
  Spell0610ShiftTargets();
  EffectPppManager.programSet = Host::ResourceGetItem(&Package, 8, 0);
  PppManagerSetup(PppWork);
  Spell0610SceneSetup();
  for (PooledPppInstance& r : Pooled) r.used = 0;
  InstancePool = PppPool{Pooled, 100, 0};
  CameraTrackResetAt(S().facing, S().casterPosition);
  ScriptStart(&ActionScript, Actions.First());
  ScriptStart(&CameraScript, Camera.First());
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0610TimelineTask, 0, 1);
  ParticlePoolInit(Particles, 512);
  TaskStart(&Spell0610EndWatchTask, 0, 2);
  for (int k = 0; k < 3; ++k) EyeKey[k] = kEyeKey[k];
  if (Host::BattleGetSceneId() == kRaisedEyeScene) EyeKey[2] += 6.0f;
}

}  // namespace

constinit Spell0610State* State = nullptr;
constinit CommandListState CasterList = {};
constinit CommandListState ObjectList = {};
constinit int32_t SlotCharacter[kSpell0610Slots] = {};
constinit void* SlotActor[kSpell0610Slots] = {};
constinit float Spell0610TargetKeys[6] = {};
constinit void* Spell0610Package = &Package;

int Spell0610LastSlot() {
  int last = 0;
  for (int k = 1; k < kSpell0610Slots; ++k)
    if (SlotCharacter[k] != kNoTarget) last = k;
  return last;
}

bool Spell0610CharacterForm(int32_t character) { return Battle.altActorMode == 0 && character < 32; }

void Spell0610TurnY(Mat4* m, float angle) {
  Host::MatIdentity(m);
  Host::MatRotateY(m, m, angle);
}

void Spell0610CasterGiveBack() {
  if (Spell0610CharacterForm(Battle.caster)) {
    Vec4 p;
    Host::CharacterGetPosition(Battle.caster, &p);
    Host::CharacterSetPosition(Battle.caster, &p);
  }
  Host::ActorAttachMatrix(Battle.casterObject, nullptr);
  if (CasterList.ended == 0) Host::CharacterSetState(CasterList.character, 0);
  CasterList.ended = 1;
}

constinit EffectDescription ThisEffect = {&Package, Programs.entry, &Spell0610OnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &Spell0610Start, .end = &StandardEnd, .draw = &StartupWaitExtra},
                                      &InfoBlock));
