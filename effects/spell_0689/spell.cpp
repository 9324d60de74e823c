// Effect 0689: one part of the scene table started on the first frame; it
// fades out through its countdown and ends itself, while the 260-frame
// script runs on.
#include "effects/families/part_table/part_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"

namespace {

// Program 14, the part's glow, runs until its countdown ends it.
constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                        ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr int kProgramCount = 15;
constexpr uint16_t N = program_set::kNeverEnds;
constexpr uint16_t kLifetimes[kProgramCount] = {60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, N};
constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
constexpr PackageComposition kItems = program_set::WithProgramSets(PackageCounts({{2, 1}, {3, 1}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '8', '9'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// The table's second entry is kept as the data holds it; nothing starts it.
constexpr PartTableEntry kPartTable[2] = {{{817, -47, -112, 1}, 2.0f, 0.0f, 14}, {{870, -47, -104, 1}, 1.8f, 0.0f, 14}};
constexpr int32_t kFadeCounter = 164;

alignas(16) constinit uint8_t PppWork[kPppWorkSize] = {};
alignas(16) constinit uint8_t StepBuffer[0x10000] = {};
alignas(16) constinit uint8_t SpriteBuffer[0x1000] = {};
constinit PppInstance Records[3] = {};

int Spell0689PartStart(ScriptContext*) {
  PppInstance* p = PartStartImmediate(&Records[0], kPartTable[0]);
  p->updateCallback = &PartSceneFadeStep;
  p->userWord = kFadeCounter;
  return 0;
}

SCRIPT(Timeline, script::Native(&Spell0689PartStart), script::Wait(260), script::End());

void Spell0689OnLoaded() { PartSceneOnLoaded(PppWork, StepBuffer, SpriteBuffer, Timeline.First()); }

}  // namespace

constinit EffectDescription ThisEffect = {&Package, Programs.entry, &Spell0689OnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &StandardStartPlain, .end = &StandardEnd, .draw = &StartupWait},
                                      &InfoBlock));
