// Effect 0638: the one part of its scene table started after 20 frames; the
// script ends 80 frames later and the end follows once the part has ended.
#include "effects/families/part_table/part_table.h"
#include "frame/fmath.h"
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

// Builds a small package at compile time and runs one part from it by script. Loading hands the
// work buffers and the script's first command to the shared part scene; the script then calls the
// native start, which fills a record from the part table.
constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
// One entry for the one program. At 90 it exceeds the 80 frames the script waits after the start,
// so the part outlives the script.
constexpr uint16_t kLifetimes[] = {90};
constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, 1, kLifetimes)};
// The program set is added to the plain counts first, because the package's size and contents are
// both worked out from this result.
constexpr PackageComposition kItems = program_set::WithProgramSets(PackageCounts({{2, 1}, {3, 1}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '3', '8'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Sizes the part table and the records alike, and bounds the register check, so one index serves
// both arrays.
constexpr int kParts = 1;
constexpr PartTableEntry kPartTable[kParts] = {{{210, -276, 911, 1}, 0.5f, -kHalfPi, 0}};

alignas(16) constinit uint8_t PppWork[kPppWorkSize] = {};
alignas(16) constinit uint8_t StepBuffer[0x10000] = {};
alignas(16) constinit uint8_t SpriteBuffer[0x1000] = {};
constinit PppInstance Records[kParts] = {};

// Register 0 names the part; a value outside the table starts nothing.
int Spell0638PartStart(ScriptContext* c) {
  const int32_t a = c->registers[0];
  if (a >= 0 && a < kParts) PartStartImmediate(&Records[a], kPartTable[a]);
  return 0;
}

// Register 0 must be set before the native call, which reads it to pick the part. The script ends
// at frame 20 + 80 = 100.
SCRIPT(Timeline, script::Wait(20), script::SetRegister(0, 0), script::Native(&Spell0638PartStart),
       script::Wait(80), script::End());

void Spell0638OnLoaded() { PartSceneOnLoaded(PppWork, StepBuffer, SpriteBuffer, Timeline.First()); }

}  // namespace

// The work size given here is the one PppWork is declared with, and the two must stay equal.
constinit EffectDescription ThisEffect = {&Package, Programs.entry, &Spell0638OnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &StandardStartPlain, .end = &StandardEnd, .draw = &StartupWait},
                                      &InfoBlock));
