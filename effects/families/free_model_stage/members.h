// What the members of the free-model stage carry: the particle programs
// they bind, their two packages (the first with 13 items each of kinds 2 and
// 3 and the program set, the second with the model data, the install item
// and the sounds), their info block and work buffer; and the overlay table
// and member record of a two-list member.
//
//   FREE_MODEL_STAGE_RESOURCES(152, 10);
//   FREE_MODEL_STAGE_MEMBER(&CameraProgram, &MainProgram);
//   FREE_MODEL_STAGE_MEMBER_WITH(&CameraProgram, &MainProgram, &kStart);
#pragma once

#include "effects/families/free_model_stage/free_model_stage.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace free_model_stage {

inline constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
                 ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
                 ppp::pppColor, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSMatrix, ppp::pppMatrixXYZ,
                 ppp::pppMatrixScl, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeZCrct, ppp::pppDrawMdl3,
                 ppp::pppDrawShape, ppp::pppVertexAp, ppp::pppKeBornRnd5);

// The programs of the set, by the index the programs start them with, and
// how long each runs: 0 the shards, 1 to 6 the main particle's forms (1, 2,
// 4 and 6), the model B pair's particles (3, removed by the program) and
// spell_0042's particle at model 22 (5).
inline constexpr uint32_t kProgramCount = 7;
inline constexpr uint16_t kLifetimes[kProgramCount] = {24, 90, 90, program_set::kNeverEnds, 60, 120, 45};
inline constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
inline constexpr PackageComposition kItems =
    program_set::WithProgramSets(PackageCounts({{2, 13}, {3, 13}}), kSets, 1);
constexpr PackageComposition SoundItems(uint16_t sounds) { return PackageCounts({{4, 1}, {5, 1}, {6, sounds}}); }

}  // namespace free_model_stage

// The member's table (`Programs`), packages (`Package`, `SoundPackage`),
// info block (`InfoBlock`) and PppManager work buffer (`Work`).
#define FREE_MODEL_STAGE_RESOURCES(number, sounds)                                                                 \
  namespace {                                                                                                      \
  constinit auto Programs = FULL_PPP_TABLE(free_model_stage::kPrograms);                                           \
  constinit ResourcePackageImage<PackageSize(free_model_stage::kItems)> Package =                                  \
      program_set::BuildPackage<PackageSize(free_model_stage::kItems)>(free_model_stage::kItems,                   \
                                                                       free_model_stage::kSets, 1);                \
  RESOURCE_PACKAGE(SoundPackage, free_model_stage::SoundItems(sounds));                                            \
  constexpr InfoBlockDesc kFreeModelInfo = InfoBlockOf(number);                                                    \
  EFFECT_INFO_BLOCK(InfoBlock, kFreeModelInfo);                                                                    \
  constinit EgoWorkBuffer<kFreeModelWorkSize> Work = {};                                                           \
  }

// A two-list member's record and overlay table (after FREE_MODEL_STAGE_RESOURCES).
#define FREE_MODEL_STAGE_MEMBER(camera_program, main_program)                                                      \
  FREE_MODEL_STAGE_MEMBER_WITH(camera_program, main_program, &kFreeModelStageStart)
// The same with the member's own start form.
#define FREE_MODEL_STAGE_MEMBER_WITH(camera_program, main_program, start_form)                                     \
  extern "C" constinit const FreeModelStageMember FreeModelStageThisMember = {                                     \
      &Package, &SoundPackage, Programs.entry, Work.work, camera_program, main_program, start_form};               \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,                                                          \
                                        {.start = &FreeModelStart, .end = &FreeModelEnd,                           \
                                         .calc = &EgoUpdateRoutine<>, .draw = &EgoDrawRoutine<>},                  \
                                        &InfoBlock))
