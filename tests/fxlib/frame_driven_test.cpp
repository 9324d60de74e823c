// The frame-driven frame: its start-up waits, the two draw forms, the end
// routines and the static-table start.
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/program_set.h"
#include "fxlib/effect.h"
#include "fxlib/frame_driven.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "host/host.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// Drives the frame-driven frame against a simulated host, one host frame at a time, and compares
// both the returned codes and the host calls made on the way. The startup waits poll the host
// until they set FrameLoaded; the draw tests set that flag themselves, and the signal draw does
// nothing before it is set. Both draw forms take a constexpr form that holds the addresses of
// globals defined here, so the tests see the draw's effects through those globals as well as
// through the host's event list. The end routines and the static-table start are checked the same
// way.
class FrameDrivenTest : public FxTest {
 protected:
  // Answers of ResourceGroupBusy(0x2000) and EffectLoadState, one per call
  // (the last one repeats).
  void Script(std::vector<int> busy, std::vector<int> load) {
    busy_ = std::move(busy);
    load_ = std::move(load);
    host().Override<host::Routine::ResourceGroupBusy>([this](const host::args::ResourceGroupBusy& a) {
      EXPECT_EQ(a.group, kFrameResourceGroup);
      return Next(busy_);
    });
    host().Override<host::Routine::EffectLoadState>([this](const host::args::EffectLoadState& a) {
      EXPECT_EQ(a.handle, host().world().effect.handle);
      return Next(load_);
    });
  }
  // The list must not be empty, since the front is read before the size is checked. With {1, 0}
  // successive calls return 1, 0, 0 and so on, so a wait may poll longer than the list without
  // running out of answers.
  static int Next(std::vector<int>& v) {
    int r = v.front();
    if (v.size() > 1) v.erase(v.begin());
    return r;
  }
  std::vector<int> busy_, load_;
};

// What one call of a wait must return, and the exact host calls in order; an extra or missing poll
// fails the frame even when the result is right.
struct WaitFrame {
  int result;
  std::vector<std::string> calls;
};

// The first two waits ask for the scene first, so the paused frame 1 uses up no scripted answer.
// Frame 2 then gets busy 1; frame 3 gets busy 0, sends the request and reads load state 0; frame 4
// reads load state 2 and returns 2. After that neither answer is asked for again. The wait without
// the scene check goes through the same stages one frame earlier.
TEST_F(FrameDrivenTest, StartupWaitLatches) {
  struct Case {
    const char* name;
    int (*wait)();
    std::vector<WaitFrame> frames;
  };
  const std::vector<std::string> scene = {"SceneIsRunning"};
  const Case cases[] = {
      {.name = "FrameStartupWait",
       .wait = &FrameStartupWait,
       .frames = {{0, scene},
                  {1, {"SceneIsRunning", "ResourceGroupBusy"}},
                  {1, {"SceneIsRunning", "ResourceGroupBusy", "EffectLoadRequest", "EffectLoadState"}},
                  {2, {"SceneIsRunning", "EffectLoadState"}},
                  {1, scene},
                  {0, scene}}},
      {.name = "FrameStartupWaitAlt",
       .wait = &FrameStartupWaitAlt,
       .frames = {{0, scene},
                  {1, {"SceneIsRunning", "ResourceGroupBusy"}},
                  {1, {"SceneIsRunning", "ResourceGroupBusy", "EffectLoadRequest", "EffectLoadState"}},
                  {2, {"SceneIsRunning", "EffectLoadState"}},
                  {1, scene},
                  {0, scene}}},
      {.name = "FrameStartupWaitNoScene: the latches advance in the pause",
       .wait = &FrameStartupWaitNoScene,
       .frames = {{1, {"ResourceGroupBusy"}},
                  {1, {"ResourceGroupBusy", "EffectLoadRequest", "EffectLoadState"}},
                  {2, {"EffectLoadState"}},
                  {1, {}},
                  {1, {}},
                  {1, {}}}},
  };
  for (const Case& c : cases) {
    // Each case needs the latches clear again: the previous case ended with FrameLoaded set, and a
    // wait that starts loaded would skip the polls expected here.
    Bind(host::World{});
    // One pause falls before the first latch and one after the load, so a wait that asks for the
    // scene must return 0 in both.
    host().world().scene.paused = {{1, 1}, {6, 6}};
    Script({1, 0}, {0, 2});
    for (size_t f = 0; f < c.frames.size(); ++f) {
      host().SetFrame(static_cast<int>(f) + 1);
      Mark();
      EXPECT_EQ(c.wait(), c.frames[f].result) << c.name << ", frame " << f + 1;
      EXPECT_EQ(CallsSinceMark(), c.frames[f].calls) << c.name << ", frame " << f + 1;
    }
    EXPECT_EQ(FrameLoaded, 1);
    // Six frames may send the request only once, and its second word is 1 for the Alt wait alone.
    const auto request = host().CallsTo("EffectLoadRequest");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0]->Words()[1], c.wait == &FrameStartupWaitAlt ? 1u : 0u) << c.name;
  }
}

// --- the signal-driven draw ---

std::vector<std::string> g_ran;
// The 9 differs from the 1 expected of the draw, which shows that this result is not passed on to
// the draw's caller.
int EffectFrame() {
  g_ran.push_back("frame");
  return 9;
}
void EffectFinish() { g_ran.push_back("finish"); }
uint32_t g_from = 0x1234, g_to = 0;
// Form A names a source and a destination word to copy; form B leaves both null, and its draw must
// run without a copy.
constexpr FrameSignalForm kFormA = {&EffectFrame, &EffectFinish, &g_from, &g_to};
constexpr FrameSignalForm kFormB = {&EffectFrame, &EffectFinish, nullptr, nullptr};

TEST_F(FrameDrivenTest, SignalDrawForms) {
  struct Case {
    int signal0, signal1;
    std::vector<std::string> ran;
    bool reported;
  };
  const Case cases[] = {
      {.signal0 = 0, .signal1 = 0, .ran = {}, .reported = false},
      {.signal0 = 1, .signal1 = 0, .ran = {"frame"}, .reported = false},
      {.signal0 = 0, .signal1 = 1, .ran = {"finish"}, .reported = true},
      {.signal0 = 1, .signal1 = 1, .ran = {"frame", "finish"}, .reported = true},
  };
  static int32_t step_record;
  for (const Case& c : cases) {
    Bind(host::World{});
    // Signal 0 asks for the frame routine and signal 1 for the finish; with both raised in frame 1
    // the frame routine has to run first.
    host().world().signals.schedule = {{0, {{1, c.signal0}}}, {1, {{1, c.signal1}}}};
    host().SetFrame(1);
    g_ran.clear();
    PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(&step_record));
    EXPECT_EQ(FrameSignalDraw<kFormB>(), 0) << "nothing before the load";
    // The load check comes before any host access, so a draw that is not loaded leaves no event at
    // all.
    EXPECT_TRUE(host().Events().empty());
    FrameLoaded = 1;
    EXPECT_EQ(FrameSignalDraw<kFormB>(), 1);
    EXPECT_EQ(g_ran, c.ran);
    EXPECT_EQ(host().CountCalls("EffectReportFinished"), c.reported ? 1 : 0);
    EXPECT_EQ(FrameDrawCount, c.reported ? 0 : 1) << "the end report does not advance the count";
    EXPECT_EQ(host().data().current_ppp_manager, host::Addr(&EffectPppManager));
    EXPECT_EQ(host().data().ppp_step_state, PppStepBuffer);
    EXPECT_EQ(host().CallsTo("CameraGetProjectionMatrix")[0]->Words()[0], reinterpret_cast<uintptr_t>(ProjectionMatrix));
    EXPECT_EQ(host().CallsTo("CameraGetViewMatrix")[0]->Words()[0], reinterpret_cast<uintptr_t>(ViewMatrix));
  }
  // FrameLoaded is still 1 from the last case, so form A draws without further setup; clearing the
  // destination makes the copied word visible.
  g_to = 0;
  FrameSignalDraw<kFormA>();
  EXPECT_EQ(g_to, 0x1234u) << "form A copies its word before the frame's work";
}

// --- the table-driven draw ---

int Tick(void*) { return 1; }
TimedCallbackState g_table_state;
// The form holds the address of this variable, so the item is read at draw time. The position is
// passed on as an address, not as four floats.
void* g_sound_item = reinterpret_cast<void*>(0x5000);
const Vec4 g_sound_at = {1, 2, 3, 1};
constexpr FrameTableForm kTableForm = {&g_table_state, &g_sound_item, &g_sound_at};

TEST_F(FrameDrivenTest, TableDrawPausesPlaysAndEnds) {
  // Tick answers 1 on each call, so the end on host frame 10 comes from the row's length of 8
  // table frames.
  static const TimedCallbackRow rows[] = {{0, 8, nullptr, &Tick, nullptr, nullptr}};
  TimedCallbackSetup(&g_table_state, rows, 1);
  host().world().scene.paused = {{3, 4}};
  FrameLoaded = 1;
  std::vector<int> pause, counts;
  for (int f = 1; f <= 12; ++f) {
    host().SetFrame(f);
    EXPECT_EQ(FrameTableDraw<kTableForm>(), 1);
    pause.push_back(host().data().host_pause);
    counts.push_back(FrameDrawCount);
  }
  EXPECT_EQ(pause, (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Table frames 0 to 7 run on host frames 1 to 10 (two paused); the row ends
  // on host frame 10, which reports the end and leaves the count.
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}));
  const auto reports = host().CallsTo("EffectReportFinished");
  // The first report is on host frame 10; the finished table reports again on frames 11 and 12,
  // which makes three.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0]->frame, 10);
  const auto sounds = host().CallsTo("SoundPlayAt");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]->frame, 7) << "table frame 5 is reached after the step of host frame 7";
  EXPECT_EQ(sounds[0]->Words()[0], 0x5000u);
  EXPECT_EQ(sounds[0]->Words()[1], reinterpret_cast<uintptr_t>(&g_sound_at));
  EXPECT_EQ(static_cast<int32_t>(sounds[0]->Words()[2]), 256);
}

// --- end routines ---

void* g_extra_actor = reinterpret_cast<void*>(0x6000);
PppInstance g_static_instance;

TEST_F(FrameDrivenTest, EndRoutines) {
  FrameWorkArea = Host::WorkAreaAlloc(0x100, 16);
  EXPECT_EQ(WorkAreaFreeEnd(), 1);
  EXPECT_EQ(host().CallsTo("WorkAreaFree")[0]->Words()[0], reinterpret_cast<uintptr_t>(FrameWorkArea));

  // The routine leaves the freed address in FrameWorkArea, as the check above relies on, so the
  // next end routine needs a new area.
  FrameWorkArea = Host::WorkAreaAlloc(0x100, 16);
  Mark();
  EXPECT_EQ(ExtraActorEnd<&g_extra_actor>(), 1);
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"ActorRestore", "ExtraResourceReleasePart", "WorkAreaFree"}));
  EXPECT_EQ(host().CallsTo("ActorRestore")[0]->Words()[0], 0x6000u);
  EXPECT_EQ(Args("ExtraResourceReleasePart")[0], "[12309,1]");

  // The manager is checked inside the release call because it has to be current at that moment,
  // not merely after the routine returns.
  host().Override<host::Routine::PppInstanceRelease>([this](const host::args::PppInstanceRelease& a) {
    EXPECT_EQ(a.instance, host::Addr(&g_static_instance));
    EXPECT_EQ(host().data().current_ppp_manager, host::Addr(&EffectPppManager));
  });
  // This end returns 0, where the two above return 1.
  EXPECT_EQ(StaticInstanceEnd<&g_static_instance>(), 0);
  EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 1);
  EXPECT_TRUE(host().Findings().empty()) << host().Findings()[0];
}

// --- the static-table start ---

alignas(16) uint8_t g_manager_buffer[kFrameManagerBufferSize];
uint8_t g_step_record[64];
int Once(void*) { return 0; }
const TimedCallbackRow kOneRow[] = {{0, kTimedUntilDone, nullptr, &Once, nullptr, nullptr}};
// The pointers are used as template arguments, so the buffer, the step record and the rows need
// static storage.
constexpr FrameTableStartForm kStartForm = {g_manager_buffer, g_step_record, kOneRow};

TEST_F(FrameDrivenTest, TableStartBindsAndSetsUpTheTable) {
  *LockFlag = 0;
  // Cleared first so that the handle found afterwards must have been stored by the start.
  CurrentEffectHandle = 0;
  EXPECT_EQ(FrameTableStart<kStartForm>(host().world().effect.handle), 1);
  EXPECT_EQ(CurrentEffectHandle, host().world().effect.handle);
  EXPECT_EQ(CallsSinceMark(),
            (std::vector<std::string>{"ResourcePackagePrepare", "ResourceLoadRange", "ResourceGetItem", "ProgramSetBind",
                                      "PppManagerInit", "HandleResolve", "HandleResolve", "HandleResolve"}));
  EXPECT_EQ(host().CallsTo("ResourceLoadRange")[0]->Words()[3], static_cast<uint32_t>(kFrameResourceGroup));
  // The event keeps the lock value seen during the call: the lock is held while the program set is
  // bound and is back to 0 when the start returns.
  EXPECT_EQ(host().CallsTo("ProgramSetBind")[0]->lock, 1);
  EXPECT_EQ(*LockFlag, 0);
  const auto init = host().CallsTo("PppManagerInit");
  EXPECT_EQ(init[0]->Words()[2], reinterpret_cast<uintptr_t>(g_manager_buffer));
  EXPECT_EQ(static_cast<int32_t>(init[0]->Words()[3]), kFrameManagerBufferSize);
  ASSERT_NE(EffectPppManager.programSet, nullptr);
  const auto* set = static_cast<const ProgramSetHead*>(EffectPppManager.programSet);
  // The three HandleResolve calls above fill manager words 8 to 10, in the order of the set's
  // handles.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(EffectPppManager.hostWords[8 + i],
              reinterpret_cast<uintptr_t>(host().Resolve(set->managerHandles[i])))
        << "manager word " << 8 + i;
  EXPECT_EQ(PppWorkBuffer, g_manager_buffer);
  EXPECT_EQ(PppStepBuffer, static_cast<int32_t>(reinterpret_cast<uintptr_t>(g_step_record)));
  EXPECT_EQ(GlobalTimedCallbacks.rows, kOneRow);
  EXPECT_EQ(GlobalTimedCallbacks.rowCount, 1);
  // One row gives one live slot; the next slot must stay inactive.
  EXPECT_EQ(GlobalTimedCallbacks.liveCount, 1);
  EXPECT_EQ(GlobalTimedCallbacks.slots[0].active, 1);
  EXPECT_EQ(GlobalTimedCallbacks.slots[1].active, 0);
  EXPECT_TRUE(host().Findings().empty()) << host().Findings()[0];
}

}  // namespace
}  // namespace fxtest
