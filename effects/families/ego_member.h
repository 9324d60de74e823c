// What the members of the Ego effect families share: the particle-program
// lists they bind, their row (effect number, package counts, program sets,
// work size, load gate) and the skeleton built from it: the resource package
// and program table, the info block and the one-list overlay table; and the
// small steps the family programs have in common.
//
// A member's package holds as many kind-2 as kind-3 items, some kind-6
// items and its program sets (kind 8), each described with the names of the
// program list given, so that whichever set the start binds names only
// programs the table carries (the list and the programs every table carries):
//
//   constexpr ego_member::Row kRow = {.number = 412, .pairs = 2, .sounds = 1, .programs = 1};
//   EGO_MEMBER_PARTS(kRow, ego_member::kShapePrograms);
//
// gives `Resources.table` (the table to bind), `Resources.package` and
// `InfoBlock`; EGO_MEMBER_OVERLAY(kRow, start) then defines the overlay table
// (EGO_MEMBER_SCENE_OVERLAY(kRow, &Main, &MainProgram) that of a member
// holding the scene while it runs).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ego/ego.h"
#include "ego/ego_chr.h"
#include "ego/ego_tgts.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace ego_member {

// --- The program lists the members bind.
inline constexpr auto kShapePrograms =
    MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppColMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                 ppp::pppRandFV, ppp::pppSMatrix, ppp::pppDrawMatrix, ppp::pppDrawShape);
inline constexpr auto kTail3Programs =
    MakePppTable(ppp::pppAngAccele, ppp::pppColAccele, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
                 ppp::pppColor, ppp::pppRandHCV, ppp::pppSMatrix, ppp::pppKeDMat, ppp::pppDrawShape,
                 ppp::pppKeShpTail3);
inline constexpr auto kTail2Programs =
    MakePppTable(ppp::pppSclAccele, ppp::pppSclMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
                 ppp::pppRandUpFV, ppp::pppSRandFV, ppp::pppParMatrix, ppp::pppDrawMatrixFront, ppp::pppKeShpTail2);
inline constexpr auto kModelPrograms =
    MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
                 ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl2);

// --- The member's row.
struct Row {
  int number;                                  // the effect's number, in its info block
  uint16_t pairs;                              // kind-2 items, and as many kind-3 items
  uint16_t sounds;                             // kind-6 items
  uint32_t programs;                           // programs of each program set
  uint32_t sets = 1;                           // program sets, all alike
  int32_t programSetItem = 0;                  // the set the start binds
  int32_t workSize = 0x100000;                 // its own work buffer, where the family gives it one
  EgoGateForm gate = EgoGateForm::StateWait;   // overlay word 3
};

constexpr PackageComposition Items(const Row& r) {
  return PackageCounts({{2, r.pairs}, {3, r.pairs}, {6, r.sounds}});
}

inline constexpr uint32_t kMaxSets = 4;

// The same plan for each of `count` program sets.
struct PlanList {
  program_set::Plan plan[kMaxSets];
  uint32_t count;
};

void TooManyProgramSets();

template <size_t N>
constexpr PlanList SamePlans(const PppTableImage<N>& table, uint32_t programs, uint32_t count) {
  if (count == 0 || count > kMaxSets) TooManyProgramSets();
  PlanList l{};
  for (uint32_t i = 0; i < count; ++i) l.plan[i] = program_set::PlanOf(table, programs);
  l.count = count;
  return l;
}

template <size_t N, uint32_t PackageBytes>
struct alignas(16) Resources {
  PppTableImage<N> table;
  ResourcePackageImage<PackageBytes> package;
};

// The start form of a member whose main task runs from the standard start.
constexpr EgoStartForm StartForm(void* package, PppEntry* table, EgoTask* mainTask, EgoTaskProgram mainProgram,
                                 uint8_t* workBuffer, int32_t workSize, int32_t programSetItem) {
  EgoStartForm f{};
  f.package = package;
  f.table = table;
  f.mainTask = mainTask;
  f.mainProgram = mainProgram;
  f.workBuffer = workBuffer;
  f.workSize = workSize;
  f.programSetItem = programSetItem;
  return f;
}

constexpr EgoStartForm SingleStartForm(void* package, PppEntry* table, EgoTask* mainTask, EgoTaskProgram mainProgram,
                                       uint8_t* workBuffer, uint32_t workSize, int32_t clearProgramWords) {
  EgoStartForm f = StartForm(package, table, mainTask, mainProgram, workBuffer, static_cast<int32_t>(workSize), 0);
  f.clearProgramWords = clearProgramWords;
  return f;
}

// The start form of a member that holds the scene while it runs: SceneNotifyB
// once its main task is in, and (EgoStandardEnd) SceneNotifyA at its end.
constexpr EgoStartForm SceneStartForm(void* package, PppEntry* table, EgoTask* mainTask, EgoTaskProgram mainProgram,
                                      uint8_t* workBuffer, int32_t workSize, int32_t programSetItem) {
  EgoStartForm f = StartForm(package, table, mainTask, mainProgram, workBuffer, workSize, programSetItem);
  f.sceneNotify = true;
  return f;
}

// --- Steps the family programs share.

// The start of a family whose own start routine sets up its nodes after it:
// the standard start's resources, with the sound bank of kind-6 item 1 when
// the member has one.
inline void StartResources(EffectHandle handle, void* package, PppEntry* table, uint8_t* workBuffer,
                           int32_t workSize, int32_t programSetItem, bool soundBank) {
  EgoStartForm f = StartForm(package, table, nullptr, nullptr, workBuffer, workSize, programSetItem);
  f.soundBankItem = soundBank ? 1 : -1;
  EgoStartResources(handle, f);
}

// The targets of the action as the families visit them. The host names up
// to 32; the runtime's group holds the first eight (built exactly as the
// group's own set-up builds it) and the records beside it the rest.
inline constexpr int32_t kTargets = 32;

struct Targets {
  EgoTgts group;
  EgoChr more[kTargets - kEgoGroupRecords];
  int32_t count;  // every target named, at most kTargets

  EgoChr& Record(int32_t i) { return i < kEgoGroupRecords ? group.records[i] : more[i - kEgoGroupRecords]; }
  // Whether a record of the group is the character's.
  bool Holds(int32_t character) {
    for (int32_t i = 0; i < count; ++i)
      if (Record(i).character == character) return true;
    return false;
  }
};

// The group's set-up (class EgoTgts, linked under `parent`, the targets of
// `source`) with a record for every target the host names, up to kTargets:
// one EffectGetTargets call, then each record in the host's order.
inline void TargetsInit(Targets* t, EgoNodeHeader* parent, int32_t source, int32_t parameter, uint8_t flags) {
  EgoTgts& g = t->group;
  g.cls = &EgoTgtsClass;
  EgoNodeLink(&g, parent);
  g.parameter = parameter;
  g.flags = flags;
  g.source = source;
  int32_t count = 0;
  g.list = static_cast<const uint8_t*>(Host::EffectGetTargets(source, &count));
  t->count = g.list == nullptr || count < 0 ? 0 : (count > kTargets ? kTargets : count);
  g.count = t->count > kEgoGroupRecords ? kEgoGroupRecords : t->count;
  for (int32_t i = 0; i < t->count; ++i) {
    EgoChr& r = t->Record(i);
    r.cls = &EgoChrClass;
    EgoChrInit({&r, parent, static_cast<int32_t>(g.list[i]), 0});
  }
}

// A flat region box about a point: a frame at a tenth of the point (w 1.0)
// turned by `turn`, evaluated at once; its world matrix, transposed, places
// the box from (-half, 0, -half) to (half, 0, half); region flags 0x3800.
inline void RegionBoxAt(EgoVec* position, EgoStdMat* frame, const Vec4* point, EgoIVec* turn, float half) {
  EgoVecInit(position, &SceneRoot);
  Host::VecScale(&position->value, point, 0.1f);
  position->value.w = 1.0f;
  EgoStdMatInit({frame, &SceneRoot, &EgoRootMatrix, position, turn, EgoRootMatrix.scale});
  EgoEvalContext c = {frame, 0, EgoFrameStamp, {0, 0}};
  EgoStdMatEvaluate(&c);
  Mat4 m;
  Host::MatCopy(&m, &frame->world);
  Host::MatTranspose(&m, &m);
  const Vec4 low = {-half, 0.0f, -half, 1.0f};
  const Vec4 high = {half, 0.0f, half, 1.0f};
  Host::RegionBoxUpdate(1, &m, &low, &high, 0);
  Host::RegionSetFlags(0x3800);
}

// The same target for every colour and background factor of the scene.
inline void SetBackgroundTargets(float v) {
  EgoBgVal& n = EgoBgValStatic;
  n.colourTarget.x = n.colourTarget.y = n.colourTarget.z = v;
  n.backgroundTarget = Vec4{v, v, v, v};
}

}  // namespace ego_member

// The member's table and package (`name.table`, `name.package`).
#define EGO_MEMBER_RESOURCES(name, items, table, programs, sets)                                        \
  constexpr ego_member::PlanList name##Plans = ego_member::SamePlans(table, programs, sets);            \
  constexpr PackageComposition name##Items = program_set::WithProgramSets(items, name##Plans.plan, sets); \
  constinit ego_member::Resources<FullPppTableSize(table), PackageSize(name##Items)> name = {       \
      FULL_PPP_TABLE(table), program_set::BuildPackage<PackageSize(name##Items)>(name##Items, name##Plans.plan, sets)}

// The member's `Resources` and `InfoBlock` from its row and program list.
#define EGO_MEMBER_PARTS(row, table)                                                  \
  EGO_MEMBER_RESOURCES(Resources, ego_member::Items(row), table, (row).programs, (row).sets); \
  constexpr InfoBlockDesc kEgoMemberInfo = InfoBlockOf((row).number);            \
  EFFECT_INFO_BLOCK(InfoBlock, kEgoMemberInfo)

// The member's overlay table: its start routine, the row's load gate and the
// standard frame routine.
#define EGO_MEMBER_OVERLAY(row, start_routine)                                                                 \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,                                                     \
                                        {.start = start_routine, .calc = &EgoLoadGate<(row).gate>,            \
                                         .draw = &EgoFrameRoutine<>},                                         \
                                        &InfoBlock))

// The skeleton of a one-list single on the standard start: `Resources` with
// its package of `items` and one set of `programs` programs over the shape
// list, `InfoBlock` and `Work` (its own work buffer).
#define EGO_SINGLE_RESOURCES(number, items, programs, work_size)                                  \
  EGO_MEMBER_RESOURCES(Resources, items, ego_member::kShapePrograms, programs, 1);             \
  constexpr InfoBlockDesc kEgoSingleInfo = InfoBlockOf(number);                               \
  EFFECT_INFO_BLOCK(InfoBlock, kEgoSingleInfo);                                                \
  constinit EgoWorkBuffer<work_size> Work = {}

// Its start form (after EGO_SINGLE_RESOURCES): the main task and its program,
// and the words after the step word that the start sets to 0.
#define EGO_SINGLE_FORM(task, program, clear_words) \
  ego_member::SingleStartForm(&Resources.package, Resources.table.entry, task, program, Work.work, sizeof(Work.work), clear_words)

// Its overlay table: the standard start of the form, the load gate and the
// frame routine of the forms given.
#define EGO_SINGLE_OVERLAY(start_form, gate, frame_flags)                                                      \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,                                                     \
                                        {.start = &EgoStandardStart<start_form>, .calc = &EgoLoadGate<gate>,  \
                                         .draw = &EgoFrameRoutine<frame_flags>},                              \
                                        &InfoBlock))

// The skeleton of a member whose record `record` (of `record_type`) begins
// with its package, table, work buffer and work size, and whose work buffer
// is its own: `Resources`, `InfoBlock`, `Work` (of the row's work size), the
// record with the fields given after those four, and the overlay table.
#define EGO_MEMBER_WITH_WORK(row, programs, record_type, record, start_routine, ...)               \
  namespace {                                                                                     \
  EGO_MEMBER_PARTS(row, programs);                                                                \
  constinit EgoWorkBuffer<(row).workSize> Work = {};                                              \
  }                                                                                               \
  extern "C" constinit const record_type record = {.package = &Resources.package,                 \
                                                   .table = Resources.table.entry,                \
                                                   .workBuffer = Work.work,                       \
                                                   .workSize = (row).workSize,                    \
                                                   __VA_ARGS__};                                  \
  EGO_MEMBER_OVERLAY(row, start_routine)

// The rest of the skeleton of a member that holds the scene while it runs,
// after EGO_MEMBER_PARTS: `Work` (of the row's work size), the start form of
// the main task and its program on the standard start (binding the row's
// program set), and the overlay table (group 6) with the standard end, the
// row's load gate and the frame routine.
#define EGO_MEMBER_SCENE_OVERLAY(row, main_task, main_program)                                                   \
  namespace {                                                                                                    \
  constinit EgoWorkBuffer<(row).workSize> Work = {};                                                             \
  constinit const EgoStartForm kEgoMemberSceneStart =                                                            \
      ego_member::SceneStartForm(&Resources.package, Resources.table.entry, main_task, main_program, Work.work,  \
                                 (row).workSize, (row).programSetItem);                                          \
  }                                                                                                              \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,                                                        \
                                        {.start = &EgoStandardStart<kEgoMemberSceneStart>,                       \
                                         .end = &EgoStandardEnd,                                                 \
                                         .calc = &EgoLoadGate<(row).gate>,                                       \
                                         .draw = &EgoFrameRoutine<>},                                            \
                                        &InfoBlock))
