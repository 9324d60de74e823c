// Effect 0070's start, end and frame routines: two task lists and four
// roots; the update routine (word 3) steps the camera side, a render pass
// the start registers with the host steps the main program and draws.
#include "effects/families/ego_member.h"
#include "effects/spell_0070/spell_0070.h"
#include "frame/host_table.h"

namespace {

// The package: 11 items each of kinds 2 and 3, one of kind 5, six sounds,
// one program set of 11 programs and one frame table (kind 9).
constexpr auto kPrograms = ego_member::kTail3Programs;
constexpr uint32_t kProgramCount = 11;
// Program 7's particles wait 114 frames before they fly and are stopped for
// a while after: it runs long enough for the flight.
constexpr uint16_t kLifetimes[kProgramCount] = {0, 0, 0, 0, 0, 0, 0, 400, 0, 0, 0};
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
constexpr PackageComposition kItems =
    program_set::WithProgramSets(PackageCounts({{2, 11}, {3, 11}, {5, 1}, {6, 6}, {9, 1}}), kSets, 1);
constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);
constexpr InfoBlockDesc kInfo = InfoBlockOf(70);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr int32_t kWorkSize = 0x100000;
// The particle nodes' cursor starts past the room the callback's cursor
// keeps (87 records of 240 bytes).
constexpr int32_t kCallbackRoom = kSpell0070Records * 240;
constinit EgoWorkBuffer<kWorkSize> Work = {};
constinit uint8_t* NodeCursorBase = nullptr;
constinit void* RenderPass = nullptr;

void PlaceCursors() {
  NodeCursorBase = ParticleCursorBase + kCallbackRoom;
  Host::RenderPassEnable(1);
}

// The cursors of this frame's particles and the callback's first record.
void FrameCursors() {
  ParticleCursor = NodeCursorBase;
  Spell0070ParticleIndex = 0;
  Spell0070CallbackCursor = ParticleCursorBase;
}

void RemovePass() { Host::RenderPassRemove(static_cast<int32_t>(reinterpret_cast<uintptr_t>(RenderPass))); }

constexpr EgoSplitForm kSplit = {.gate = EgoGateForm::StateWait,
                                 .flags = kEgoDrawRootMatrixFirst,
                                 .beforeFirstList = &FrameCursors,
                                 .beforeReport = &RemovePass};

void Spell0070DrawPass() { EgoDrawRoutineWith(kSplit); }
int Spell0070UpdateRoutine() { return EgoUpdateRoutineWith(kSplit); }

void Spawn(EgoTaskList* list, EgoTask* item, EgoTaskProgram program, int32_t* step, int32_t first) {
  EgoTaskInsert(list, item, program, item);
  *step = first;
}

int Spell0070Start(EffectHandle handle) {
  EgoStartForm f{};
  f.package = &Package;
  f.table = Programs.entry;
  f.workBuffer = Work.work;
  f.workSize = kWorkSize;
  f.loadLast = 9;
  f.soundBankItem = 5;
  f.afterCursor = &PlaceCursors;
  EgoStartResources(handle, f);
  EgoTaskListInit(&EgoSecondTaskList);
  EgoRootInit(&CameraRoot, 1);
  EgoRootInit(&BackgroundRoot, 0);
  Spell0070Package = &Package;
  Spell0070CallbacksReset();
  Host::CharacterSetEffectFlag(EgoCasterId, 1);
  Host::CharacterSetVisible(EgoCasterId, 0);
  Spell0070MainTask& m = Spell0070Main;
  Spawn(&EgoSecondTaskList, &m, &Spell0070MainProgram, &m.step, 0);
  Spell0070CameraTask& c = Spell0070Camera;
  Spawn(&EgoFirstTaskList, &c, &Spell0070CameraProgram, &c.step, 150);
  Host::ActorSetLevel(Host::CharacterGetActor(EgoCasterId), 255);
  RenderPass = Host::RenderPassAdd(reinterpret_cast<void*>(&Spell0070DrawPass), 0, 0, 0);
  return 0;
}

int Spell0070End() {
  Host::ActorSetLevel(Host::CharacterGetActor(EgoCasterId), 0);
  Host::RenderPassEnable(0);
  return 0;
}

}  // namespace

constinit void* Spell0070Package = nullptr;

int32_t Spell0070FirstTarget() { return static_cast<int32_t>(EgoTargetIds[0]); }

void Spell0070EvaluateNow(EgoMat* node) {
  EgoEvalContext c = {node, 0, EgoFrameStamp, {0, 0}};
  EgoStdMatEvaluate(&c);
}

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G12,
                                      {.start = &Spell0070Start, .end = &Spell0070End,
                                       .calc = &Spell0070UpdateRoutine},
                                      &InfoBlock));
