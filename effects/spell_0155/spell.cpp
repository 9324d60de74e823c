// Effect 0155: its package and particle-program table, its start and end
// routines and its overlay table.
#include "effects/spell_0155/spell0155.h"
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
// Programs 0 to 9: 1 where a target lands; 2, 4, 5 and 7 end by themselves,
// the others are stopped or restarted by the main program.
constexpr uint32_t kProgramCount = 10;
constexpr uint16_t kLifetimes[kProgramCount] = {300, 40, 150, 400, 120, 400, 300, 60, 300, 300};
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
// Kind 5: the install item; 6: the six sounds.
constexpr PackageComposition kItems =
    program_set::WithProgramSets(PackageCounts({{2, 4}, {3, 4}, {5, 1}, {6, 6}}), kSets, 1);

constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);
constexpr InfoBlockDesc kInfo = InfoBlockOf(155);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);
constinit EgoWorkBuffer<0x100000> Work = {};

constexpr EgoSplitForm kSplit = {.flags = kEgoDrawRootMatrixFirst};

int Spell0155Start(EffectHandle handle) {
  Host::EffectFrameBegin();
  CurveStart(handle, {&Package, Programs.entry, Work.work, &Spell0155MainProgram, &Spell0155CameraProgram, 100});
  Host::HostFlagsSet(Host::HostFlagsGet() & ~4);
  return 0;
}

int Spell0155End() {
  CurveEnd();
  Host::HostFlagsSet(Host::HostFlagsGet() | 4);
  return 0;
}

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,
                                      {.start = &Spell0155Start, .end = &Spell0155End, .calc = &EgoUpdateRoutine<>,
                                       .draw = &EgoDrawRoutine<kSplit>},
                                      &InfoBlock));
