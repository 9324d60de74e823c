// A small frame-driven effect with a timed-callback table, for the frame's
// playthrough tests.
//
// Word 3 is the start-up wait, word 4 steps the table, word 1 frees the work
// area. The table: a sound on its first frame; from frame 3 a particle
// program that lives as long as it runs; from frame 8 a four-frame row that
// plays a sound when it ends. The draw routine itself plays a placed sound
// at table frame 5 and reports the end once every row has ended.
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"
#include "frame/wrappers.h"
#include "fxlib/effect.h"
#include "fxlib/frame_driven.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/timed_table.h"

namespace {

PPP_TABLE(Programs, ppp::pppDummyFunc, ppp::pppAccele, ppp::pppMove);
constexpr PackageComposition kPackage = PackageCounts({{6, 3}, {8, 1}});
RESOURCE_PACKAGE(Package, kPackage);

constexpr InfoBlockDesc kInfo{.number = {'9', '9', '9', '7'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr int32_t kWorkAreaSize = 0x2000;
constexpr int32_t kManagerBufferSize = 0x40000;

alignas(16) constinit uint8_t ManagerBuffer[kManagerBufferSize] = {};
constinit int32_t StepRecord[16] = {};
constinit PppInstance Instance = {};
constinit void* SoundItem = nullptr;
constinit Vec4 SoundPosition = {0.0f, -20.0f, 40.0f, 1.0f};
constinit TimedCallbackState Table = {};

void* Sound(int32_t index) { return Host::ResourceGetItem(&Package, 6, index); }

int OpeningSound(void*) {
  Host::SoundPlay(Sound(1), 64, 256);
  return 0;
}

int ProgramStart(void* record) {
  PppInstance* p = static_cast<PppInstance*>(record);
  void* const* programs = PppProgramList(&EffectPppManager);
  PppStart(p, 0x1000, programs[0], 1);
  return 0;
}

int Hold(void*) { return 1; }

int ClosingSound(void*) {
  Host::SoundPlay(Sound(2), 64, 256);
  return 0;
}

constexpr TimedCallbackRow kRows[] = {
    {0, 1, &OpeningSound, nullptr, nullptr, nullptr},
    {3, kTimedUntilDone, &ProgramStart, &TimedRowInstanceStep, &TimedRowInstanceRelease, &Instance},
    {8, 4, nullptr, &Hold, &ClosingSound, nullptr},
};

int ProbeStart(EffectHandle handle) {
  CurrentEffectHandle = handle;
  FrameWorkArea = Host::WorkAreaAlloc(kWorkAreaSize, 16);
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(StepRecord));
  Host::ResourcePackagePrepare(&Package);
  Host::ResourceLoadRange(&Package, 0, 1000, kFrameResourceGroup);
  EffectPppManager.programSet =
      PppBindProgramSet(&Package, 0, Programs.Entries(), &EffectPppManager, ManagerBuffer, kManagerBufferSize);
  SoundItem = Sound(0);
  TimedCallbackSetup(&Table, kRows, sizeof kRows / sizeof kRows[0]);
  return 0;
}

constexpr FrameTableForm kTableForm = {&Table, &SoundItem, &SoundPosition};

}  // namespace

constinit EffectDescription ThisEffect = {&Package, Programs.entry, nullptr, kManagerBufferSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G7,
                                      {.start = &ProbeStart,
                                       .end = &WorkAreaFreeEnd,
                                       .calc = &FrameStartupWait,
                                       .draw = &FrameTableDraw<kTableForm>},
                                      &InfoBlock));
