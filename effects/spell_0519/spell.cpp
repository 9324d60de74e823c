// Effect 0519: start, the calculation routine that counts the host's
// signals and runs the phases, the draw routine that steps the slots and
// draws the screen flash and blur, and the small routines they share.
//
// A slot whose record holds an instance (started and not yet released) is
// remembered as held: a reset of the slots, a new start in the slot and the
// end release the instance it holds, and a slot switched back on must still
// hold one.
#include "effects/spell_0519/spell.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/camera_path.h"
#include "fxlib/effect.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"

namespace {

// ---------------------------------------------------------------------------
// Resources: package 1 (models and the program set, loaded whole at start)
// and package 2 (loaded in three ranges as the phases come).

constexpr int32_t kGroup = 0x100;
// Program numbers run from 0 to 13. The start table refers to programs by these numbers and the
// lifetimes are indexed by them, so the three have to change together.
constexpr int32_t kPrograms = 14;
constexpr int32_t kBufferSize = 0x80000;

constexpr auto kTable =
    MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
                 ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
                 ppp::pppColor, ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
// The glows that follow the actors (0, 4, 5, 6, 9, 10, 11, 13) run until the
// effect releases them; the bursts end by themselves.
constexpr uint16_t N = program_set::kNeverEnds;
constexpr uint16_t kLifetimes[kPrograms] = {N, 40, 50, 45, N, N, N, 30, 30, N, N, N, 60, N};
constinit auto Programs = FULL_PPP_TABLE(kTable);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kTable, kPrograms, kLifetimes)};
// Ten plain items, four of type 2 and six of type 3, with the program set added to them.
// Spell0519Step fetches that set as item 0 of type 8.
constexpr PackageComposition kPackageOneItems = program_set::WithProgramSets(PackageCounts({{2, 4}, {3, 6}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kPackageOneItems)> PackageOne =
    program_set::BuildPackage<PackageSize(kPackageOneItems)>(kPackageOneItems, kSets, 1);
// Fifty items, 20 and 30. PhaseChain loads them as 0 to 19, 20 to 39 and 40 to 49, so a change of
// the counts must be carried into those ranges.
constexpr PackageComposition kPackageTwoItems = PackageCounts({{2, 20}, {3, 30}});
RESOURCE_PACKAGE(PackageTwo, kPackageTwoItems);

// The manager's buffer, the step table published as PppStepState, and the
// room for the scene's actor list.
alignas(16) constinit uint8_t ManagerBuffer[kBufferSize] = {};
alignas(16) constinit int32_t StepTable[64] = {};
constinit void* ActorList[kSpell0519ActorRoom] = {};

// ---------------------------------------------------------------------------
// State.

constinit EffectHandle Handle = 0;
// One counter for each host signal. They start at -1, so the first advance gives 0 and a test for
// 0 means the first counted frame of that signal.
constinit PhaseCounters Counters = {};
constinit InstanceGroup GroupOne = {};
constinit InstanceGroup GroupTwo = {};
// Kept apart from the slot's active flag: an instance that has finished or been switched off is
// inactive but still held, and its release is still due.
constinit bool Held[2][kSpell0519Slots] = {};
// This flag and the next two are latches that LoadWait sets in order, one stage each. Draw reads
// Loaded too, so that nothing is drawn before the load is complete.
constinit int32_t GroupPassed = 0;
constinit int32_t LoadAsked = 0;
constinit int32_t Loaded = 0;
constinit int32_t ProgramsBound = 0;
// Filled when counter 3 reaches 0, before the dark colour is set, and written back by
// SceneFlagsRestore.
constinit int32_t SavedAmbient[4] = {};
constinit const int32_t DarkAmbient[4] = {0, 0, 0, 0};

int32_t& Count(int k) { return Counters.counter[k]; }
InstanceGroup& Group(int32_t g) { return g == 1 ? GroupOne : GroupTwo; }
// Groups are numbered 1 and 2 but the rows are 0 and 1. Any number other than 1 means the second
// group, as in Group, so the two lookups agree.
bool& HeldOf(int32_t g, int32_t s) { return Held[g == 1 ? 0 : 1][s]; }

// ---------------------------------------------------------------------------
// The instance-start table.

constexpr Spell0519StartRow kStarts[] = {
    {0, 100, 1, 0, 0, kSlotFollowBones, kNoBone, kNoBone, {0.080834f, 0.0f, -52.578140f}, {}, 0.052f},
    {0, 135, 1, 1, 1, kSlotFollowBones, kNoBone, kNoBone, {-0.903923f, 0.0f, -54.752068f}, {}, 0.04f},
    {0, 138, 1, 2, 2, kSlotFollowBones, 68, 69, {-0.999999f, -1.0f, -1.8f}, {}, 0.021f},
    {0, 290, 1, 0, 4, kSlotBoneMatrix, 32, kNoBone, {16.0f, 0.0f, 0.0f}, {}, 0.1f},
    {0, 290, 1, 1, 3, kSlotFollowBones, kNoBone, kNoBone, {-0.819166f, -17.899889f, -54.178242f}, {}, 0.031f},
    {1, 656, 1, 2, 12, kSlotFollowBones, 32, kNoBone, {0.099976f, -0.8f, 1.699999f}, {}, 0.007f},
    {1, 737, 1, 2, 13, kSlotViewSpace, kNoBone, kNoBone, {0.047946f, 2.673961f, 9.634371f}, {-9216.0f, 0.0f, 0.0f},
     0.005f},
    {3, 0, 1, 0, 5, kSlotFollowBones, kNoBone, kNoBone, {0.0f, 0.0f, 0.0f}, {}, 0.1f},
    {5, 200, 2, 0, 6, kSlotFollowBones, 42, kNoBone, {0.0f, 0.0f, 0.0f}, {}, 0.1f},
    {5, 200, 2, 1, 6, kSlotFollowBones, 46, kNoBone, {0.0f, 0.0f, 0.0f}, {}, 0.1f},
    {6, 0, 2, 2, 11, kSlotFollowBones, kNoBone, kNoBone, {0.2f, -0.4f, 6.299994f}, {}, 0.1f},
    {6, 100, 2, 3, 10, kSlotFollowBones, 34, kNoBone, {11.599957f, -13.199927f, -7.799983f}, {}, 0.135f},
    {6, 100, 2, 4, 10, kSlotFollowBones, 67, kNoBone, {-7.399993f, -7.899993f, -7.799993f}, {}, 0.199998f},
    {6, 100, 2, 5, 10, kSlotFollowBones, 30, kNoBone, {-1.2f, 8.899959f, -6.999826f}, {}, 0.135999f},
    {6, 100, 2, 6, 10, kSlotFollowBones, 63, kNoBone, {3.199997f, 19.899839f, -1.099997f}, {}, 0.211998f},
    {6, 100, 2, 7, 9, kSlotFollowBones, 30, kNoBone, {-6.899959f, -9.899934f, -9.599946f}, {0.0f, -2560.0f, 0.0f},
     0.112999f},
    {6, 100, 2, 8, 9, kSlotFollowBones, 63, kNoBone, {8.099993f, -1.299998f, -5.699972f}, {0.0f, -9216.0f, 0.0f},
     0.117f},
    {7, 0, 2, 9, 6, kSlotFollowBones, 76, kNoBone, {0.0f, 0.0f, 0.0f}, {}, 0.1f},
    {7, 0, 2, 10, 6, kSlotFollowBones, 79, kNoBone, {0.0f, 0.0f, 0.0f}, {}, 0.1f},
};

// The camera's one shot.
constexpr CameraShot kShot = {kSpell0519EyeKeys, kSpell0519ShotKeys, kSpell0519TargetKeys, kSpell0519ShotKeys,
                              nullptr, 1024.0f, 1024.0f, 0.0f, 0.0f, kSpell0519ShotEnd};

// ---------------------------------------------------------------------------
// Slots.

void ReleaseHeld(int32_t g, int32_t s) {
  Spell0519Slot& slot = Group(g).slots[s];
  if (HeldOf(g, s)) {
    // The release works on the current manager, so this effect's own has to be selected first.
    PppMakeCurrent(&EffectPppManager);
    Host::PppInstanceRelease(&slot.instance);
    HeldOf(g, s) = false;
  }
  // Cleared even when nothing was held, so the draw routine skips the slot in either case.
  slot.instance.hostState.active = 0;
}

// Fills a slot from a table row. The old instance goes first, because the create call reuses the
// same record: the row at 737 of counter 1 takes slot 2, which the row at 656 filled before it.
void StartSlot(const Spell0519StartRow& row) {
  Spell0519Slot& slot = Group(row.group).slots[row.slot];
  ReleaseHeld(row.group, row.slot);
  slot.mode = row.mode;
  slot.boneA = row.boneA;
  slot.boneB = row.boneB;
  slot.offset = Vec4{row.offset[0], row.offset[1], row.offset[2], 1.0f};
  PppSoloCreate(&slot.instance, row.program, row.offset[0], row.offset[1], row.offset[2], row.rotation[0],
                row.rotation[1], row.rotation[2], row.scale, row.scale, row.scale);
  HeldOf(row.group, row.slot) = true;
}

// Every row of the table for that counter value.
void StartRows(int counter, int32_t value) {
  // The loop does not stop at the first match, since rows may share a value: counter 6 at 100
  // starts six slots, 3 to 8.
  for (const Spell0519StartRow& row : kStarts)
    if (row.counter == counter && row.value == value) StartSlot(row);
}

void ReleaseAll() {
  for (int32_t g = 1; g <= 2; ++g)
    for (int32_t s = 0; s < kSpell0519Slots; ++s) ReleaseHeld(g, s);
}

// Moves and draws the active slots of a group. Following slots get a new position and go through
// PppSoloStep; the other two modes build the world-view matrix here and step the instance
// themselves. The camera's view matrix must have been fetched before the call.
void Spell0519GroupStep(InstanceGroup& group) {
  for (Spell0519Slot& slot : group.slots) {
    PppHostInstance& in = slot.instance;
    if (in.hostState.active == 0) continue;
    if (slot.mode == kSlotFollowBones) {
      if (slot.boneA == kNoBone) {
        // Without a bone the offset is itself the position in the scene.
        in.position = slot.offset;
      } else {
        Vec4 a = {}, b = {};
        Host::ActorGetBonePosition(group.actor, slot.boneA, nullptr, &a);
        if (slot.boneB != kNoBone) {
          Host::ActorGetBonePosition(group.actor, slot.boneB, nullptr, &b);
          // With two bones the anchor is the point halfway between them, as for the row at 138 of
          // counter 0, which names bones 68 and 69.
          a = Vec4{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, a.w};
        }
        in.position = Vec4{a.x + slot.offset.x, a.y + slot.offset.y, a.z + slot.offset.z, 1.0f};
      }
      in.position.w = 1.0f;
      PppSoloStep(&in);
      continue;
    }
    if (slot.mode == kSlotBoneMatrix) {
      const Mat4* bone = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(group.actor, slot.boneA));
      const float k = in.scale.x * 1000.0f;
      Mat4& w = *WorldMatrix;
      // The first twelve elements, the axes, take the factor and the last four, the translation,
      // do not. A scale of 0.1 gives a factor of 100.
      for (int i = 0; i < 12; ++i) w.m[i] = bone->m[i] * k;
      for (int i = 12; i < 16; ++i) w.m[i] = bone->m[i];
      Vec4 at;
      // The offset goes through the scaled matrix while it still holds the bone's translation;
      // only then is that translation replaced. The offset is therefore scaled as well: 16 along x
      // at factor 100 lies 1600 bone axis lengths from the bone.
      Host::VecTransform(&at, WorldMatrix, &slot.offset);
      MatTranslationSetW(&w, at, 1.0f);
      Host::MatMultiply(WorldViewMatrix, ViewMatrix, WorldMatrix);
    } else if (slot.mode == kSlotViewSpace) {
      in.position = slot.offset;
      in.position.w = 1.0f;
      Host::ObjectLoadWorldMatrix(&in);
      // The world matrix is used as the world-view matrix, with no view matrix applied, so the
      // instance keeps its place before the camera however the camera moves.
      Host::MatCopy(WorldViewMatrix, WorldMatrix);
    } else {
      continue;
    }
    // Both modes that reach this point have left their result in WorldViewMatrix.
    Host::MatCopy(CurrentWorldViewMatrix, WorldViewMatrix);
    PppMakeCurrent(&EffectPppManager);
    int32_t done;
    {
      HostLock lock;
      done = Host::PppInstanceStep(&in, 48);
    }
    // A finished instance is no longer stepped, but it stays held until a reset, a new start in
    // its slot or the end releases it.
    if (done != 0) in.hostState.active = 0;
  }
}

// ---------------------------------------------------------------------------
// The small routines of the phases.

void Spell0519ActorBind(InstanceGroup& group, int32_t id) {
  group.actor = Host::ActorFindById(id);
  Host::ActorGetYaw(group.actor);
}

void Spell0519SlotsReset() {
  // The instances are released before the buffer is registered again, while the manager still has
  // them.
  ReleaseAll();
  Host::BufferRegister(&EffectPppManager, ManagerBuffer, kBufferSize);
}

// Every actor of the scene's list, as far as the room holds them.
void ActorsSetHidden(int32_t hidden) {
  int32_t n = Host::ActorListGet(ActorList);
  if (n > kSpell0519ActorRoom) n = kSpell0519ActorRoom;
  for (int32_t i = 0; i < n; ++i) Host::ActorSetHidden(ActorList[i], hidden);
}
void Spell0519ActorsHide() { ActorsSetHidden(1); }
void Spell0519ActorsShow() { ActorsSetHidden(0); }

void* Spell0519CameraAcquire() { return Host::CameraAcquire(8, 0, 7); }
void Spell0519ShotAdvance() { CameraShotAdvance(); }

// Sets the three flags that the start of phase 3 cleared and puts the saved ambient colour back.
// It runs at the start of phase 4 and again at the end; the saved colour does not change in
// between, so the second run is harmless.
void SceneFlagsRestore() {
  Host::SceneFlagsSet(1);
  Host::SceneFlagsSet(4);
  Host::SceneFlagsSet(0x10);
  Host::AmbientColorSet(SavedAmbient);
}

// Gives camera channel 0 a reference matrix: a fixed turn about the y axis with v as its
// translation. The matrix is copied out of the host's result before the translation is written.
void Spell0519CameraReference(Vec4 v) {
  CameraPath& c = CameraPaths.channels[0];
  c.useMatrix = 1;
  const Mat4* turn = static_cast<const Mat4*>(Host::MatFromAngleY(kSpell0519CameraTurn));
  c.matrix = *turn;
  MatTranslationSetW(&c.matrix, v, v.w);
}

void Spell0519ScreenFlash(int32_t k) {
  if (k >= 19) return;
  // Rises over 4 counts and falls over 15, in whole numbers: k = 2 gives 64, k = 4 the full 128, k
  // = 10 gives 76 and k = 18 gives 8. From 19 on nothing is drawn.
  const int32_t alpha = k <= 4 ? k * 128 / 4 : (19 - k) * 128 / 15;
  const int32_t bits = Host::PrimBlendBits(0x48);
  Host::ScreenFadeRect(1.0f, 1.0f, 1.0f, static_cast<float>(alpha) / 128.0f, bits);
}

void Spell0519ScreenBlur(int32_t a) {
  if (a < 1) return;
  Host::ScreenPassBegin(0);
  Host::ScreenPassSetColor(1.0f, 1.0f, 1.0f, static_cast<float>(a) / 128.0f);
  Host::ScreenPassSetScale(1.0078125f, 1.009615421295166f);
  Host::ScreenPassSetOffset(0.5f, 0.5f, 0.0f, 0.0f);
}

// ---------------------------------------------------------------------------
// The calculation routine's parts.

// Until ResourceGroupBusy reports 0, then the load request once, then until
// the effect is loaded: false.
bool LoadWait() {
  if (GroupPassed == 0) {
    if (Host::ResourceGroupBusy(Handle) != 0) return false;
    GroupPassed = 1;
  }
  // Step calls this again on later frames while the load is pending, so the latch keeps the
  // request from being repeated.
  if (LoadAsked == 0) {
    LoadAsked = 1;
    Host::EffectLoadRequest(Handle, 0);
  }
  if (Loaded == 0) {
    if (Host::EffectLoadState(Handle) < 1) return false;
    Loaded = 1;
  }
  return true;
}

// The counter of the highest signal held advances; false when the host is
// paused (the frame then moves nothing but the camera).
bool CountSignal() {
  for (int k = kSpell0519Signals - 1; k >= 0; --k) {
    if (Host::EffectSignalTest(k) == 0) continue;
    if (*HostPauseFlag != 0) return false;
    // Signals 4 and 1 also advance the counter below their own, so counters 3 and 0 run on into
    // the next phase. If counter 0 stands at 199 when signal 1 comes, it goes to 200 as counter 1
    // goes to 0.
    Count(k) += 1;
    // Group two gets its actor here, well before its first rows start at 200 of this counter.
    if (k == 5 && Count(5) == 10) Spell0519ActorBind(GroupTwo, kSpell0519GroupTwoActor);
    if (k == 4) Count(3) += 1;
    if (k == 1) Count(0) += 1;
    return true;
  }
  return *HostPauseFlag == 0;
}

void InstanceStarts() {
  const int32_t c0 = Count(0);
  if (c0 == 100 || c0 == 135 || c0 == 138) {
    StartRows(0, c0);
  } else if (c0 == 290) {
    // The reset must come before the rows: it releases the earlier slots, and after them it would
    // release the two instances just started.
    Spell0519SlotsReset();
    StartRows(0, c0);
  } else if (Count(1) == 656) {
    StartRows(1, 656);
  }
  // Outside the chain above, so that no value of counter 0 can keep this row from starting.
  if (Count(1) == 737) StartRows(1, 737);
}

// Takes at most one branch a call, the first that matches, so the order of the tests is a
// priority: the switching of slot 0 by counter 1 comes before the starts of the later phases.
void PhaseChain() {
  const int32_t c1 = Count(1);
  Spell0519Slot& first = GroupOne.slots[0];
  // Slot 0 is switched without being released. After the stop at 262 it is on from 290 to 332, 420
  // to 526 and 575 to 736 of counter 1, provided it still holds an instance and that instance has
  // not ended.
  if (c1 == 262 || c1 == 333 || c1 == 527 || c1 == 737) {
    first.instance.hostState.active = 0;
  } else if (c1 == 290 || c1 == 420 || c1 == 575) {
    if (HeldOf(1, 0)) first.instance.hostState.active = 1;
  } else if (Count(2) == 0) {
    Spell0519SlotsReset();
    Host::ResourceLoadRange(&PackageTwo, 0, 19, kGroup);
  } else if (Count(2) == 30) {
    Host::ResourceLoadRange(&PackageTwo, 20, 39, kGroup);
  } else if (Count(3) == 0) {
    Spell0519ActorsHide();
    Host::SceneFlagsClear(1);
    Host::SceneFlagsClear(4);
    Host::SceneFlagsClear(0x10);
    // The colour has to be read before the dark one replaces it, or the restore would bring back
    // black.
    Host::AmbientColorGet(SavedAmbient);
    Host::AmbientColorSet(DarkAmbient);
    Spell0519SlotsReset();
    CameraPaths.camera = Spell0519CameraAcquire();
    Spell0519CameraReference(Vec4{0.0f, 0.0f, 0.0f, 1.0f});
    CameraShotSequenceStart(&kShot, 1);
    StartRows(3, 0);
  } else if (Count(4) == 0) {
    // Undoes the start of phase 3: its instances, the camera shot, the hidden actors, and the
    // flags and ambient colour.
    Spell0519SlotsReset();
    Host::SceneModeReset(0);
    CameraShotSequenceClear();
    Spell0519ActorsShow();
    SceneFlagsRestore();
  } else if (Count(5) == 0) {
    Host::ResourceLoadRange(&PackageTwo, 40, 49, kGroup);
  } else if (Count(5) == 200) {
    StartRows(5, 200);
  } else if (Count(6) == 0 || Count(6) == 100) {
    StartRows(6, Count(6));
  } else if (Count(7) == 0) {
    StartRows(7, 0);
  } else if (Count(7) == kSpell0519EndCount) {
    SceneFlagsRestore();
    ReleaseAll();
    Host::EffectReportFinished(Handle);
  }
}

// ---------------------------------------------------------------------------
// Overlay routines.

int Spell0519Start(EffectHandle handle) {
  Handle = handle;
  InstanceGroup* const groups[] = {&GroupOne, &GroupTwo};
  for (InstanceGroup* g : groups)
    for (Spell0519Slot& slot : g->slots) {
      slot.boneA = slot.boneB = kNoBone;
      slot.instance.hostState.active = 0;
    }
  for (auto& group : Held)
    for (bool& h : group) h = false;
  Spell0519ActorBind(GroupOne, kSpell0519GroupOneActor);
  Host::ResourcePackagePrepare(&PackageOne);
  // The upper bound lies far beyond the package's last item, so the range covers all of it.
  Host::ResourceLoadRange(&PackageOne, 0, 1000, kGroup);
  Host::ResourcePackagePrepare(&PackageTwo);
  CameraPathSetup();
  CameraPathSelect(0);
  Host::SceneModeReset(0);
  CameraShotSequenceClear();
  ProgramsBound = 0;
  for (int32_t& c : Counters.counter) c = -1;
  return 0;
}

// Waits for the load, binds the programs once, then counts and runs the phases. The binding has to
// wait because the program set comes out of the loaded package, and the manager is initialised
// with that set.
int Spell0519Step() {
  if (!LoadWait()) return 0;
  if (ProgramsBound == 0) {
    EffectPppManager.programSet = Host::ResourceGetItem(&PackageOne, 8, 0);
    PppTableBind(EffectPppManager.programSet, Programs.entry, 0);
    ProgramsBound = 1;
    Host::PppManagerInit(&EffectPppManager, EffectPppManager.programSet, ManagerBuffer, kBufferSize);
  }
  if (CountSignal()) {
    InstanceStarts();
    PhaseChain();
    if (CameraPaths.shot != nullptr) Spell0519ShotAdvance();
  }
  // Outside the test above: during a pause the shot does not advance, but the camera is still
  // stepped.
  if (CameraPaths.shot != nullptr) CameraPathStep();
  return 0;
}

// Also writes the pause flag that CountSignal reads in the calculation routine, so a pause seen
// here holds the counters there.
int Spell0519Draw() {
  if (Loaded == 0) return 0;
  *HostPauseFlag = Host::SceneIsRunning() == 0 ? 1 : 0;
  Host::CameraGetProjectionMatrix(ProjectionMatrix);
  Host::CameraGetViewMatrix(ViewMatrix);
  *PppStepState = static_cast<int32_t>(reinterpret_cast<uintptr_t>(StepTable));
  Spell0519GroupStep(GroupOne);
  Spell0519GroupStep(GroupTwo);
  // The flash gets counts 1 to 29 and draws for those below 19, which is 287 to 304 of counter 0.
  // The blur is not considered inside this window.
  if (Count(0) >= 286 && Count(0) <= 315) {
    if (Count(0) - 286 > 0) Spell0519ScreenFlash(Count(0) - 286);
  } else {
    // The blur begins at 160 of counter 3, climbs to 112 at 200 and falls until 239: e = 20 gives
    // 56, e = 40 gives 112 and e = 79 gives 2.
    const int32_t e = Count(3) - 160;
    if (e >= 0 && e < 40)
      Spell0519ScreenBlur(e * 112 / 40);
    else if (e >= 40 && e < 80)
      Spell0519ScreenBlur((80 - e) * 112 / 40);
  }
  return 0;
}

}  // namespace

// Names the same package, function entries and buffer size that the routines above use, so they
// have to stay in step.
constinit EffectDescription ThisEffect = {&PackageOne, Programs.entry, nullptr, kBufferSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G13,
                                      {.start = &Spell0519Start, .calc = &Spell0519Step, .draw = &Spell0519Draw},
                                      nullptr));
