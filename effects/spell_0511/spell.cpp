// Effect 0511: resources, set-up, the two scripts, the frame tasks and the
// clean-up.
#include "effects/spell_0511/spell.h"

#include "effects/families/breaking_model/breaking_model.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script_writer.h"
#include "fxlib/sprites.h"

namespace {

// ---------------------------------------------------------------------------
// Resources: the main package (the program set, 22 items each of kinds 2 and
// 3, one kind-9 item drawn as a sprite) and the cue package (four items each
// of kinds 2 and 3, four sounds and a cue item).

constexpr int kPrograms = 14;
// The same table feeds the entry table handed over in ThisEffect and the program set built into
// the main package, so a change in its order or content reaches both.
constexpr auto kTable = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                     ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppAngle,
                                     ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ, ppp::pppDrawMatrix,
                                     ppp::pppDrawMdl);
// The programs a later native releases (5 to 8, 10, 11) run until then.
constexpr uint16_t N = program_set::kNeverEnds;
// The index is the program number. Program 11, for example, starts at frame 176 and is dropped at
// 442, while program 12 starts at 50 and runs out by itself after 300 frames. A program marked N
// needs a matching Drop in a native.
constexpr uint16_t kLifetimes[kPrograms] = {60, 60, 60, 60, 200, N, N, N, N, 300, N, N, 300, 120};
constinit auto Programs = FULL_PPP_TABLE(kTable);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kTable, kPrograms, kLifetimes)};
constexpr PackageComposition kMainItems =
    program_set::WithProgramSets(PackageCounts({{2, 22}, {3, 22}, {9, 1}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kMainItems)> MainPackage =
    program_set::BuildPackage<PackageSize(kMainItems)>(kMainItems, kSets, 1);

constexpr PackageComposition kCueItems = PackageCounts({{2, 4}, {3, 4}, {6, 4}, {9, 1}});
RESOURCE_PACKAGE(CuePackage, kCueItems);

constexpr InfoBlockDesc kInfo{.number = {'0', '5', '1', '1'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

alignas(16) constinit uint8_t PppWork[kPppWorkSize] = {};
// The timeline task points PppStepBuffer back at the start of this buffer on every frame, so
// nothing in it can be counted on to last into the next one.
alignas(16) constinit uint8_t DrawBuffer[0x100000] = {};
alignas(16) constinit uint8_t PacketBuffer[0x30000] = {};
constinit ParticleRecord Particles[512] = {};
// The record is static and keeps its contents after the effect ends, so Spell0511SceneSetup has to
// reset timelineEnded itself.
constinit Spell0511WorkArea WorkAreaRecord = {};
constinit ScriptContext MainScript = {};
constinit ScriptContext CameraScript = {};

constexpr int32_t kAdjustedScene = 0x18b0046;

Spell0511WorkArea& W() { return *Area; }

// ---------------------------------------------------------------------------
// Set-up, the frame tasks and the clean-up.

void Spell0511SceneSetup() {
  Spell0511WorkArea& w = W();
  void* first = BattleContextActorObject(0);
  Host::ActorGetPosition(first, &w.gather.x, &w.gather.y, &w.gather.z);
  w.gather.w = 1.0f;
  w.facing = InstanceFacing(first);
  // The first four actors all start on the gathering point with the same facing. The order in the
  // loop matters: rotation and position are stored first, the matrix is then built from the
  // rotation, and the translation is set last.
  for (int a = 0; a < 4; ++a) {
    w.actors[a].rotation = Vec4{0.0f, w.facing, 0.0f, 0.0f};
    w.actors[a].position = w.gather;
    ActorMatrixSaveAt(kSpell0511Positions[a], &w.matrices[a]);
    Spell0511ActorFrame(a);
    MatTranslationSet(&w.matrices[a], w.gather);
  }
  // Despite the name, these three are hidden: the caster (-1) and the two characters after it. The
  // timeline shows them again one at a time from frame 907.
  const int shown[3] = {-1, 1, 2};
  for (int position : shown) Host::CharacterSetEffectFlag(BattleContextActorIndex(position), 1);
  for (int position : shown) PositionSetVisible(position, 0);
  w.timelineEnded = 0;
  // The timeline task steps all four lists on every frame, including those the script has not yet
  // given any commands, so they begin marked as ended.
  for (CommandListState& s : ActorLists) s.ended = 1;
}

// This runs once, from the timeline task, on the frame the main script ends. The extra actors are
// restored before the resources they were created from are released.
void Spell0511Cleanup() {
  for (int k = 0; k < kSpell0511Extras; ++k) Host::ActorRestore(BattleContextActorObject(3 + k));
  for (int32_t id : kSpell0511ExtraIds) {
    Host::ExtraResourceReleasePart(id, 1);
    Host::ExtraResourceRelease(id, 0);
  }
  Host::SceneFlagsSet(1);
  // The count is the length the ribbon was given in Spell0511TrailStart, not spriteCount, which
  // the trail task has shortened since.
  TrailRibbonRelease(&W().trail, 320);
  ParticlePoolRestoreModels();
  // The four characters go back to the host's own matrices.
  for (int a = 0; a < 4; ++a) ActorMatrixSaveAt(kSpell0511Positions[a], nullptr);
}

// One run is one frame of the effect. The scripts go first because their natives and hooks move
// actors and rebuild matrices; the translations, the command lists and the camera then work from
// the results.
void Spell0511TimelineTask(TaskNode* node) {
  SpriteDrawParamsReset(node);
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(DrawBuffer));
  // The main script alone decides when the effect ends. The camera script reaches its end at frame
  // 1153, 120 frames earlier, and its result is ignored.
  const int ended = ScriptVmRun(&MainScript);
  ScriptVmRun(&CameraScript);
  if (ended != 0) {
    // The flag is what Spell0511EndWatchTask watches, and it is raised only here. Returning
    // straight after the clean-up keeps the rest of the frame from touching actors that have just
    // been given back.
    W().timelineEnded = 1;
    Spell0511Cleanup();
    TaskFree(node);
    return;
  }
  // Spell0511ActorFrame sets scale and rotation and leaves the position to this loop. A native
  // therefore only has to change actors[a].position, as the walk does, and the matrix follows in
  // the same frame.
  for (int a = 0; a < kSpell0511Actors; ++a) MatTranslationSet(&W().matrices[a], W().actors[a].position);
  for (CommandListState& s : ActorLists) CommandListStep(&s);
  CameraTrackStep();
}

// Started once Area is set.
void Spell0511EndWatchTask(TaskNode*) { StandardEndWatchFor(W().timelineEnded); }

// ---------------------------------------------------------------------------
// The command lists and the two scripts.

constexpr CommandItem kC1[] = {{-3, 0}, {176, -2}, {177, -4}};
constexpr CommandItem kC2[] = {{-3, 0}, {178, 40}, {179, -2}, {180, -4}};
constexpr CommandItem kC4[] = {{181, -2}, {182, 30}, {183, -4}};
constexpr CommandItem kC8[] = {{-3, 0}, {189, -4}};
constexpr CommandItem kC9[] = {{190, -2}, {198, -2}, {199, -4}};
// kC10 goes to the caster and the two characters after it at frame 1153, ten frames before they
// start to walk.
constexpr CommandItem kC10[] = {{178, -4}};

constexpr uint32_t kSoundLevel = script::Halves(64, 256);
constexpr int32_t kCaster = 0xffff;

// Camera keys, in the first target's frame.
constinit float Eye0[] = {-0.0949f, -12.0f, -6.2564f, -0.5546f, -7.2735f, -49.433f};
constinit float Target0[] = {0.0f, -16.0f, 1.0f, 0.0f, -12.0f, 3.0f};
constinit float Fov1024[1] = {1024.0f};
// The first eye and target keys here repeat the last ones of Eye0 and Target0, so the camera goes
// on from where it rested without a jump. The keys of 1153 continue those of 1058 in the same way;
// change such pairs together.
constinit float Eye146[] = {-0.5546f, -7.2735f, -49.433f, -1.5936f, -118.0461f, -139.9095f};
constinit float Target146[] = {0.0f, -12.0f, 3.0f, 0.0f, -10.0f, -10.0f};
constinit float Orbit191[] = {0.350214f, 2.673914f, 179.6763f, -0.013824f, 2.360726f, 141.3484f};
constinit float Target191[] = {-27.0f, -10.0f, -10.0f, 36.0f, -25.0f, -10.0f};
constinit float Fov894[1] = {894.0f};
constinit float Orbit442[] = {1.460946f, -2.528489f, 104.6776f, 1.274396f, 2.662842f, 111.9274f};
constinit float Target442[] = {0.0f, -15.0f, 0.0f};
constinit float Eye522[] = {-41.91792f, -13.54255f, -34.35888f, -42.72204f, -12.94255f, -34.10114f};
constinit float Target522[] = {-2.0f, -14.5f, 0.0f, -2.0f, -6.0f, 0.0f};
constinit float Roll522[1] = {-0.261798f};
constinit float Eye652[] = {-0.479501f, -36.94255f, -33.22594f, -1.175494f, -52.94255f, -51.35134f};
constinit float Target652[] = {0.0f, -9.0f, 0.0f};
// This clears the roll left by Roll522 at frame 652, and again at 897 the one that Roll802 ends
// on.
constinit float RollZero[1] = {0.0f};
constinit float Eye742[] = {3.669432f, -15.20922f, -9.637648f, 8.762362f, -33.94255f, -18.53496f};
constinit float Target742[] = {0.0f, -14.0f, -1.0f, 0.0f, -9.0f, 3.0f};
constinit float Orbit802[] = {0.820518f, 2.755161f,  34.09786f, 0.323396f, -1.086456f,
                              67.76663f, -0.247684f, 0.668556f, 37.04462f};
constinit float Target802[] = {0.0f, -9.0f, 3.0f, 0.0f, -6.655629f, 1.133776f, 0.0f, -11.05158f, -0.757477f};
constinit float Roll802[] = {0.0f, 0.0f, -0.261798f};
constinit float Eye897[] = {-8.87703f, -21.44553f, 2.785584f};
constinit float Target897[] = {-1.0f, -4.841049f, 14.04371f};
constinit float Orbit907[] = {-0.156538f, 0.971224f, 17.4081f, -0.209707f, 2.436195f, 14.68718f};
constinit float Target907[] = {1.0f, -12.65642f, 16.0f, 1.0f, -17.0f, 16.0f};
constinit float Eye947[] = {0.190631f, -15.94252f, -12.23371f};
constinit float Target947[] = {-15.0f, -4.0f, -2.0f};
constinit float Eye957[] = {-7.182487f, -3.942516f, -24.91071f, -9.026006f, -12.94252f, -16.29343f};
constinit float Target957[] = {-16.0f, -7.0f, -1.0f, -16.0f, -14.0f, -1.0f};
constinit float Eye997[] = {10.3545f, -12.94252f, -19.1831f};
constinit float Target997[] = {16.0f, -2.0f, -1.0f};
constinit float Orbit1007[] = {-0.276408f, -0.468539f, 18.53224f, 0.210927f, -2.970161f, 14.05436f};
constinit float Target1007[] = {16.0f, -7.0f, -2.0f, 16.0f, -8.0f, -2.0f};
constinit float Eye1058[] = {-0.243673f, -15.94252f, -5.670864f, -1.882162f, -30.94252f, -49.2869f};
constinit float Target1058[] = {1.0f, -9.0f, 17.0f, 0.0f, -12.0f, 2.0f};
constinit float Eye1153[] = {-1.882162f, -30.94252f, -49.2869f, 42.87614f, -0.942516f, -68.89169f};
constinit float Target1153[] = {0.0f, -12.0f, 2.0f, 0.0f, -14.0f, -18.0f};

using namespace script;

// The numbers are frames since the start, each the sum of the waits before it: 50 and 96 give 146.
// The camera script counts the same frames separately, so a changed wait here needs the same
// change there. A hook runs until ClearHook, or here for the walk until the end. From 897 each
// turn shows an extra for 10 frames and then swaps in a character at the same place: position 4
// gives way to 1, 3 to the caster and 5 to 2.
SCRIPT(Timeline,
       // 0
       Native(&Spell0511ExtraLoad), script::GroupSetVisible(0), ActorSetVisible(kCaster, 0), ActorSetVisible(1, 0),
       ActorSetVisible(2, 0), Native(&Spell0511OpeningBright), CommandListActor(0, &ActorLists[0], kC1), Wait(50),
       // 50
       Native(&Spell0511OrbStart), Wait(96),
       // 146
       SetHook(&Spell0511OrbGrowStep), Wait(24),
       // 170
       Native(&Spell0511FlashLong), Wait(6),
       // 176
       Native(&Spell0511SkyProgramStart), Wait(15),
       // 191
       ClearHook(), RenderMode(0), ActorSetVisible(0, 0), Native(&Spell0511DescendStart), Wait(230),
       // 421
       Native(&Spell0511FlashShort), Wait(21),
       // 442
       RenderMode(1), ActorSetVisible(0, 1), CommandListActor(0, &ActorLists[0], kC2),
       Native(&Spell0511GroundProgramStart), PackageLoad(&CuePackage, Halves(0, 3)), Wait(80),
       // 522
       Native(&Spell0511RingProgramStart), Wait(100),
       // 622
       HostPoll(), Native(&Spell0511TrioStart), Wait(30),
       // 652
       Native(&Spell0511ExtrasCreate), SetRegister(0, 20), SetHook(&Spell0511ExtrasGrowStep),
       CommandListCaster(3, &ActorLists[1], kC1), CommandListCaster(4, &ActorLists[2], kC1),
       CommandListCaster(5, &ActorLists[3], kC1), Native(&Spell0511TrioProgramsStart), Wait(20),
       // 672
       ClearHook(), Wait(70),
       // 742
       CommandListActor(0, &ActorLists[0], kC4), Wait(30),
       // 772
       Native(&Spell0511TargetPointProgramStart), Wait(30),
       // 802
       Native(&Spell0511TrailStart), Wait(95),
       // 897
       ActorSetVisible(3, 0), ActorSetVisible(5, 0), ActorSetVisible(0, 0), Native(&Spell0511TurnA), Wait(10),
       // 907
       ActorSetVisible(4, 0), ActorSetVisible(1, 1), CommandListActor(1, &ActorLists[2], kC1), Wait(40),
       // 947
       ActorSetVisible(1, 0), ActorSetVisible(3, 1), Native(&Spell0511TurnB), Wait(10),
       // 957
       ActorSetVisible(3, 0), ActorSetVisible(kCaster, 1), CommandListActor(kCaster, &ActorLists[1], kC1), Wait(40),
       // 997
       ActorSetVisible(kCaster, 0), ActorSetVisible(5, 1), Native(&Spell0511TurnC), Wait(10),
       // 1007
       ActorSetVisible(5, 0), ActorSetVisible(2, 1), CommandListActor(2, &ActorLists[3], kC1), Wait(51),
       // 1058
       ActorSetVisible(0, 1), ActorSetVisible(1, 1), ActorSetVisible(kCaster, 1),
       CommandListActor(0, &ActorLists[0], kC8), Native(&Spell0511FinaleStart), Wait(60),
       // 1118
       CommandListActor(0, &ActorLists[0], kC9), Wait(35),
       // 1153
       CommandListActor(kCaster, &ActorLists[1], kC10), CommandListActor(1, &ActorLists[2], kC10),
       CommandListActor(2, &ActorLists[3], kC10), Wait(10),
       // 1163
       Native(&Spell0511WalkStart), SetHook(&Spell0511WalkStep), Wait(110),
       // 1273
       End());

// The cuts match the timeline's. At 897, 947 and 997 a single key over one frame jumps to an
// actor, and ten frames later a two-key move of 30 frames begins as the character replaces the
// extra. After the last move starts at 1153 the script ends, while the timeline goes on to 1273.
SCRIPT(Camera,
       // 0
       CameraSetEye(Eye0), CameraSetTarget(Target0), CameraSetFov(Fov1024), CameraSelect(0), Cue(0, &CuePackage, 0),
       SoundPlay(0, &CuePackage, kSoundLevel), SetHostValue(30), CameraPath(0, Eye0, 2, 60),
       CameraPath(1, Target0, 2, 60), Wait(146),
       // 146
       CameraPath(0, Eye146, 2, 40), CameraPath(1, Target146, 2, 40), Wait(45),
       // 191
       Cue(0, &CuePackage, 1), CameraOrbit(0, Orbit191, 2, 150), CameraPath(1, Target191, 2, 150), CameraSetFov(Fov894),
       Wait(230),
       // 421
       SoundPlay(1, &CuePackage, kSoundLevel), Wait(21),
       // 442
       HostChannel(0, 0x10000), HostChannel(1, 0x20000), CameraOrbit(0, Orbit442, 2, 80),
       CameraPath(1, Target442, 1, 80), CameraSetFov(Fov1024), Wait(80),
       // 522
       CameraPath(0, Eye522, 2, 80), CameraPath(1, Target522, 2, 80), CameraSetRoll(Roll522), Wait(130),
       // 652
       CameraPath(0, Eye652, 2, 60), CameraPath(1, Target652, 1, 1), CameraSetRoll(RollZero), Wait(90),
       // 742
       Cue(0, &CuePackage, 2), SoundPlay(2, &CuePackage, kSoundLevel), CameraPath(0, Eye742, 2, 30),
       CameraPath(1, Target742, 2, 30), Wait(60),
       // 802
       CameraOrbit(0, Orbit802, 3, 40), CameraPath(1, Target802, 3, 40), CameraRollCurve(Roll802, 3, 40), Wait(95),
       // 897
       Cue(0, &CuePackage, 3), SoundPlay(3, &CuePackage, kSoundLevel), SetHostValue(0), CameraPath(0, Eye897, 1, 1),
       CameraPath(1, Target897, 1, 1), CameraRollCurve(RollZero, 1, 1), Wait(10),
       // 907
       CameraOrbit(0, Orbit907, 2, 30), CameraPath(1, Target907, 2, 30), Wait(40),
       // 947
       CameraPath(0, Eye947, 1, 1), CameraPath(1, Target947, 1, 1), Wait(10),
       // 957
       CameraPath(0, Eye957, 2, 30), CameraPath(1, Target957, 2, 30), Wait(40),
       // 997
       CameraPath(0, Eye997, 1, 1), CameraPath(1, Target997, 1, 1), Wait(10),
       // 1007
       CameraOrbit(0, Orbit1007, 2, 30), CameraPath(1, Target1007, 2, 30), Wait(51),
       // 1058
       HostChannel(0, 0x8000), HostChannel(1, 0x10000), CameraPath(0, Eye1058, 2, 30), CameraPath(1, Target1058, 2, 30),
       Wait(60), Wait(35),
       // 1153
       CameraPath(0, Eye1153, 2, 30), CameraPath(1, Target1153, 2, 30), End());

// The order matters here. The battle tables come first, then the buffers and Area, then the scene
// set-up that depends on them. The camera track follows, as it needs the facing and gathering
// point, and the scripts and tasks start after that.
void Spell0511OnLoaded() {
  Host::ResourcePackagePrepare(&CuePackage);
  // Positions 1 and 2 name the two characters after the caster. Without a
  // target the caster stands in for the first one, so that every actor the
  // effect draws is a character of the host's.
  if (Battle.targetCount <= 0) {
    Battle.targetIndices[0] = static_cast<uint8_t>(Battle.caster);
    Battle.actorObjects[Battle.caster] = Battle.casterObject;
  }
  // Positions 1 and 2 are overwritten even when the battle has targets there. With a caster of 0
  // they become characters 1 and 2. The bound check keeps the object from being written past the
  // end of the actor table.
  for (int k = 1; k <= 2; ++k) {
    const int character = Battle.caster + k;
    Battle.targetIndices[k] = static_cast<uint8_t>(character);
    if (character < kActorTableSize) Battle.actorObjects[character] = Host::CharacterGetActor(character);
  }
  // The count is fixed at 3 whatever it was before, and Spell0511ExtrasCreate later adds the
  // extras after these three positions.
  Battle.targetCount = 3;
  EffectSpriteWorkBuffer = PacketBuffer;
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(DrawBuffer));
  Area = &WorkAreaRecord;
  // The program set is item 0 of kind 8 in the main package, and the manager is given it before
  // its set-up runs.
  EffectPppManager.programSet = Host::ResourceGetItem(&MainPackage, 8, 0);
  PppManagerSetup(PppWork);
  Spell0511SceneSetup();
  CameraTrackResetAt(W().facing, W().gather);
  ScriptStart(&MainScript, Timeline.First());
  ScriptStart(&CameraScript, Camera.First());
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0511TimelineTask, 0, 1);
  ParticlePoolInit(Particles, 512);
  TaskStart(&Spell0511EndWatchTask, 0, 2);
  // The offsets are zero except in this one scene. Natives first read them at frame 522, so
  // setting them after the tasks are started is early enough.
  const bool adjusted = Host::BattleGetSceneId() == kAdjustedScene;
  AdjustA = adjusted ? -0.9f : 0.0f;
  AdjustB = adjusted ? 0.9f : 0.0f;
}

}  // namespace

constinit Spell0511WorkArea* Area = nullptr;
constinit CommandListState ActorLists[4] = {};
// The package itself is local to this file, so this pointer is how the trail's sparks reach its
// sprite item.
constinit void* MainPackage511 = &MainPackage;
constinit float AdjustA = 0.0f;
constinit float AdjustB = 0.0f;

// The matrix is built afresh from the actor's scale and then turned about z, x and y in that
// order. Set-up gives rotations about y only, so the other two turns currently change nothing.
// Callers that scale the result, such as the growth step, must do so after this call.
void Spell0511ActorFrame(int actor) {
  const Vec4& r = W().actors[actor].rotation;
  Mat4& m = W().matrices[actor];
  ActorScaleMatrixAt(kSpell0511Positions[actor], &m);
  Host::MatRotateZ(&m, &m, r.z);
  Host::MatRotateX(&m, &m, r.x);
  Host::MatRotateY(&m, &m, r.y);
}

// Both script pointers are null because Spell0511OnLoaded starts the timeline and camera scripts
// itself.
constinit const BreakingModelForm kBreakingModelForm = {
    .mainPackage = &MainPackage,
    .cuePackage = &CuePackage,
    .mainScript = nullptr,
    .cameraScript = nullptr,
    .regionInSetup = 0,
    .carryBones = 0,
};
// kPppWorkSize is also the size of PppWork, so the size given here and the buffer passed to
// PppManagerSetup stay equal.
constinit EffectDescription ThisEffect = {&MainPackage, Programs.entry, &Spell0511OnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &BreakingEffectStart, .end = &StandardEnd, .draw = &StartupWait},
                                      &InfoBlock));
