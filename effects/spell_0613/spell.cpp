// Effect 0613: its package and particle-program table, its start, end and
// update routines and its overlay table.
#include "effects/spell_0613/spell0613.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace {

constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppSMatrix, ppp::pppDrawMatrix,
                 ppp::pppDrawMatrixFront, ppp::pppDrawShape);
// Programs 0 to 10; the effect starts 0, 3, 4, 6 and 10. Program 4 ends by
// itself, the others are stopped by the main program.
constexpr uint32_t kProgramCount = 11;
constexpr uint16_t kLifetimes[kProgramCount] = {300, 40, 150, 400, 120, 400, 300, 60, 300, 300, 400};
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
// Kind 5: the install item; 6: the six sounds.
constexpr PackageComposition kItems =
    program_set::WithProgramSets(PackageCounts({{2, 4}, {3, 4}, {5, 1}, {6, 6}}), kSets, 1);

constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);
constexpr InfoBlockDesc kInfo = InfoBlockOf(613);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);
constinit EgoWorkBuffer<0x100000> Work = {};

constexpr EgoSplitForm kSplit = {.flags = kEgoDrawRootMatrixFirst};

int Spell0613Start(EffectHandle handle) {
  CurveStart(handle, {&Package, Programs.entry, Work.work, &Spell0613MainProgram, &Spell0613CameraProgram, 410});
  return 0;
}

int Spell0613End() {
  CurveEnd();
  return 0;
}

// The load gate, the frame begun, the stamp, the first list, CameraRoot and
// BackgroundRoot.
int Spell0613Update() { return EgoUpdateRoutineWith(EgoSplitStandard); }

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,
                                      {.start = &Spell0613Start, .end = &Spell0613End, .calc = &Spell0613Update,
                                       .draw = &EgoDrawRoutine<kSplit>},
                                      &InfoBlock));
