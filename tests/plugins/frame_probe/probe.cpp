// A plug-in made of the frame alone, for the frame's tests.
//
// As an effect it is small and whole: the start takes a work area and hands
// its package over; the draw routine waits until the resources are loaded,
// plays a sound 10 frames later and reports the end on every later frame;
// the end routine frees the work area (except with no targets: see ProbeEnd).
//
// Its extra overlay words serve the tests: word 8 calls every pinned host
// routine once in offset order, word 9 answers queries about the frame's
// globals, word 10 is a forwarder called directly, word 11 binds its
// particle-program table.
// The maths header before the C library's: a plug-in's calls into the C
// runtime must reach it whichever order its headers come in.
#include "frame/fmath.h"
// clang-format off
#include <math.h>
#include <stddef.h>
#include <stdlib.h>
// clang-format on

#include <utility>

#include "frame/forwarders.h"
#include "frame/frame.h"
#include "frame/info_block.h"
#include "frame/lifecycle.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"
#include "frame/service_arrays.h"

namespace {

constexpr PackageComposition kPackage = PackageCounts({{6, 2}, {8, 1}});
RESOURCE_PACKAGE(Package, kPackage);

constexpr InfoBlockDesc kInfo{.number = {'9', '9', '9', '9'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

PPP_TABLE(Programs, ppp::pppDummyFunc, ppp::pppAccele, ppp::pppVtMime, ppp::pppSMatrix, ppp::pppKeTh,
          ppp::pppDrawShape, ppp::pppKeAcmCic, ppp::pppKeAcmCicEx);
PPP_TABLE(ProgramsVtMimeSetup, ppp::pppVtMimeSetupTwice);

struct ProbeState {
  EffectHandle handle;
  void* work;
  int loaded;       // 0 loading, 1 load requested, 2 loaded
  int frames_loaded;
  int32_t targets;
};
constinit ProbeState State = {};

constexpr int kGroup = 1;

int ProbeStart(EffectHandle handle) {
  State = ProbeState{};
  State.handle = handle;
  Host::EffectGetCasterId(handle);
  int32_t count = 0;
  Host::EffectGetTargets(handle, &count);
  State.targets = count;
  State.work = Host::WorkAreaAlloc(0x1000, 16);
  PackageHandOver(&Package, kGroup);
  return 0;
}

int ProbeDraw() {
  if (State.loaded == 0) {
    if (Host::ResourceGroupBusy(kGroup) != 0) return 0;
    Host::EffectLoadRequest(State.handle, 0);
    State.loaded = 1;
  }
  if (State.loaded == 1) {
    if (Host::EffectLoadState(State.handle) < 1) return 0;
    State.loaded = 2;
  }
  ++State.frames_loaded;
  // The volume goes through the C runtime (atan2 of 0 over a positive count is 0).
  if (State.frames_loaded == 10)
    Host::SoundPlay(Host::ResourceGetItem(&Package, 6, 0),
                    64 + static_cast<int>(FAtan2(0.0f, static_cast<float>(State.frames_loaded))), 256);
  if (State.frames_loaded >= 20) Host::EffectReportFinished(State.handle);
  return 0;
}

// With no targets the probe keeps its work area, so that the host's end
// checks have a leak to find.
int ProbeEnd() {
  if (State.targets == 0) return 0;
  Host::WorkAreaFree(State.work);
  State.work = nullptr;
  return 0;
}

// Scratch that every pointer argument of the call-everything pass points at.
alignas(16) uint8_t Scratch[4096];

template <char C>
auto ArgFor() {
  if constexpr (C == 'i') {
    return int32_t{0};
  } else if constexpr (C == 'f') {
    return 0.0f;
  } else if constexpr (C == 'k') {
    return uint64_t{0};
  } else {
    return static_cast<void*>(Scratch);
  }
}

int ProbeCallEverything() {
#define HOST_ROUTINE(off, name, ret, sig, reach, ...)                                           \
  {                                                                                 \
    static constexpr char s[] = sig;                                                \
    if constexpr (s[0] != '?') {                                                    \
      [&]<size_t... I>(std::index_sequence<I...>) {                                 \
        Host::name(ArgFor<s[I]>()...);                                              \
      }(std::make_index_sequence<sizeof(s) - 1>());                                 \
    }                                                                               \
  }
#define HOST_DATA(off, name)
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA
  return 0;
}

// Answers the tests' questions about the frame's globals.
int ProbeQuery(int what) {
  switch (what) {
    case 0: return HostPacketId;
    case 1: return *LockFlag;
    case 2: return static_cast<int>(reinterpret_cast<uintptr_t>(ServiceArrayA));
    case 3: return static_cast<int>(reinterpret_cast<uintptr_t>(ServiceArrayB));
    case 4: return static_cast<int>(reinterpret_cast<uintptr_t>(&HostFwd_EffectStartHook));
    case 5: return static_cast<int>(reinterpret_cast<uintptr_t>(&HostFwdLean_EffectStartHook));
    case 6: return static_cast<int>(reinterpret_cast<uintptr_t>(&InfoBlock));
    case 7: return static_cast<int>(reinterpret_cast<uintptr_t>(&Package));
    case 8: return static_cast<int>(reinterpret_cast<uintptr_t>(SineTable));
    case 9: return *FrameStep;
    case 10: return static_cast<int>(reinterpret_cast<uintptr_t>(Programs.Entries()));
    case 11: return static_cast<int>(reinterpret_cast<uintptr_t>(ProgramsVtMimeSetup.Entries()));
    default:
      if (what >= 100 && what < 116) return static_cast<int>(HostBlock[what - 100]);
      return -1;
  }
}

}  // namespace

// Binds the probe's table to program set 0 of its package.
int ProbeBind() {
  PppTableBind(Host::ResourceGetItem(&Package, 8, 0), Programs.Entries(), 0);
  return 0;
}

// The probe's table has the standard 16 words; word 9 takes an argument.
struct ProbeOverlayTable {
  OverlayStart StartRoutine;
  OverlayRoutine EndRoutine, Slot2Routine, CalcRoutine, DrawRoutine, Slot5Routine, Slot6Routine;
  const void* InfoBlock;
  OverlayRoutine Word8;
  int (*Word9)(int);
  OverlayRoutine Word10to15[6];
};
static_assert(sizeof(ProbeOverlayTable) == sizeof(EffectOverlayTable));

extern "C" {
constinit ProbeOverlayTable EffectOverlay = {
    &ProbeStart,     &ProbeEnd,       &StubReturnZero, &StubReturnZero,
    &ProbeDraw,      &StubReturnZero, &StubReturnZero, &InfoBlock,
    &ProbeCallEverything, &ProbeQuery,
    {&HostFwd_EffectStartHook, &ProbeBind, &StubEmpty, &StubEmpty, &StubEmpty, &StubReturnOne},
};
}
