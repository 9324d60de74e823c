// 0641's panel of nine lamps: run by the host's render pass while it holds
// signal 9, each lamp following its own signal (0 to 8), signal 10 darkening
// them all, signal 11 running the sparks, 12 or 13 ending the effect.
// Frames here are host frames: the pass runs in every frame.
#include "tests/families/timed_table/members_fixture.h"

namespace timed {
namespace {

constexpr const char* kPanel = "spell_0641";
constexpr int kLamps = 9;

struct Step {
  int frame;
  const void* record;
  int alpha;
};

// Every PppInstanceStep with the record's opacity at the call.
void RecordSteps(host::HostCore& h, std::shared_ptr<std::vector<Step>> into) {
  host::HostCore* host = &h;
  h.Observe<host::Routine::PppInstanceStep>([host, into](const host::args::PppInstanceStep& a) {
    const auto* record = fxtest::Ptr<const PppHostInstance>(a.instance);
    into->push_back({host->frame(), record, record->levels[3]});
  });
}

// Signal 9 from frame 10, the end (signal 12 unless given) at `end`, and
// the given signals.
host::World PanelWorld(int targets, int end, std::map<int, std::map<int, int32_t>> more, int end_signal = 12) {
  host::World w = WorldWithTargets(targets);
  w.signals.schedule = std::move(more);
  if (!w.signals.schedule.count(9)) w.signals.schedule[9] = {{10, 1}};
  w.signals.schedule[end_signal] = {{end, 1}};
  return w;
}

struct Panel {
  Played p;
  std::shared_ptr<std::vector<Step>> steps;
  std::vector<Started> started;
  const void* Lamp(int k) const { return started.at(k).record; }
  const void* Flash(int k) const { return started.at(kLamps + k).record; }
  std::vector<std::pair<int, int>> StepsOf(const void* record) const {
    std::vector<std::pair<int, int>> out;
    for (const Step& s : *steps)
      if (s.record == record) out.push_back({s.frame, s.alpha});
    return out;
  }
};

Panel PlayPanel(host::World w, bool lock_held = false) {
  Panel r;
  r.steps = std::make_shared<std::vector<Step>>();
  auto steps = r.steps;
  r.p = Play(kPanel, {.world = std::move(w), .models = [steps, lock_held](host::HostCore& h) {
                        RecordSteps(h, steps);
                        if (lock_held) h.data().lock_flag = 1;
                      }});
  r.started = StartedInstances(r.p);
  for (Started& s : r.started) s.frame += r.p.loaded;
  return r;
}

// Lamp 4 is lit from 20 to 39: its level falls by 1/8 per pass from 40 and
// it goes dark in 47; its flash starts program 0 again in 40 (countdown 23),
// releasing the flash the row started, and is drawn in 23 passes.
TEST(Panel, ALampThatGoesDarkFadesAndThrowsItsFlash) {
  for (int n : kTargetCounts) {
    Panel r = PlayPanel(PanelWorld(n, 100, {{4, {{20, 1}, {40, 0}}}}));
    ExpectCleanEnd(r.p);
    ASSERT_EQ(r.started.size(), 2u * kLamps + 1) << n;
    for (int k = 0; k < kLamps; ++k) {
      EXPECT_EQ(r.started[k].frame, 10);
      EXPECT_EQ(r.started[k].program, 1);
      EXPECT_EQ(r.started[kLamps + k].program, 0);
    }
    std::vector<std::pair<int, int>> lamp;
    for (int f = 20; f < 40; ++f) lamp.push_back({f, 4096});
    for (int f = 40; f < 47; ++f) lamp.push_back({f, 4096 - 512 * (f - 39)});
    EXPECT_EQ(r.StepsOf(r.Lamp(4)), lamp);
    for (int k : {0, 3, 8}) EXPECT_TRUE(r.StepsOf(r.Lamp(k)).empty()) << k;

    const Started& again = r.started.back();
    EXPECT_EQ(again.record, r.Flash(4));
    EXPECT_EQ(again.frame, 40);
    EXPECT_EQ(again.program, 0);
    EXPECT_EQ(r.started[kLamps + 4].released, 40) << "the row's flash instance is released before the restart";
    const auto flash = r.StepsOf(r.Flash(4));
    ASSERT_EQ(flash.size(), 23u);
    EXPECT_EQ(flash.front().first, 40);
    EXPECT_EQ(flash.back().first, 62);
    // Signal 12 flushes both tables; held for three frames, the pass is
    // removed once.
    EXPECT_EQ(r.p.H().FramesOf("RenderPassRemove"), (std::vector<int>{100}));
    EXPECT_EQ(again.released, 100);
  }
}

// Signal 10 darkens a lit lamp with a fade and no flash; once the fade is
// over the lamp, still signalled, lights again.
TEST(Panel, Signal10DarkensWithoutAFlash) {
  Panel r = PlayPanel(PanelWorld(3, 100, {{2, {{20, 1}}}, {10, {{60, 1}, {61, 0}}}}));
  ExpectCleanEnd(r.p);
  EXPECT_EQ(r.started.size(), 2u * kLamps) << "no flash started again";
  std::vector<std::pair<int, int>> lamp;
  for (int f = 20; f < 60; ++f) lamp.push_back({f, 4096});
  for (int f = 60; f < 67; ++f) lamp.push_back({f, 4096 - 512 * (f - 59)});
  for (int f = 68; f < 100; ++f) lamp.push_back({f, 4096});
  EXPECT_EQ(r.StepsOf(r.Lamp(2)), lamp);
  for (int k = 0; k < kLamps; ++k) EXPECT_TRUE(r.StepsOf(r.Flash(k)).empty()) << k;
}

// Signal 13 ends the panel only: table A's records are released then, table
// B's sparks stop, and the end routine gives their cached sprites back.
TEST(Panel, Signal13FlushesTheLampsOnly) {
  Panel r = PlayPanel(PanelWorld(8, 80, {{0, {{20, 1}}}, {11, {{10, 1}}}}, 13));
  ExpectCleanEnd(r.p);
  for (const Started& s : r.started) EXPECT_EQ(s.released, 80);
  EXPECT_EQ(r.p.H().FramesOf("DrawFlush").back(), 79);
  const int end = r.p.H().Get<host::Lifecycle>().end_called_frame;
  EXPECT_GT(end, 80);
  EXPECT_EQ(r.p.H().FramesOf("PrimCacheRelease").back(), end);
  EXPECT_EQ(r.p.H().FramesOf("RenderPassRemove"), (std::vector<int>{80}));
}

// Without signal 9 the pass does nothing: no view reset, no program, no
// slot change; the flush of table A then releases nothing.
TEST(Panel, NothingChangesWithoutSignal9) {
  std::map<int, std::map<int, int32_t>> lamps = {{11, {{10, 1}}}, {9, {}}};
  for (int k = 0; k < kLamps; ++k) lamps[k] = {{20, 1}, {40, 0}};
  Panel r = PlayPanel(PanelWorld(1, 80, lamps));
  ExpectCleanEnd(r.p);
  EXPECT_EQ(r.p.H().CountCalls("ViewReset"), 0);
  EXPECT_TRUE(r.started.empty());
  EXPECT_EQ(r.p.H().FramesOf("DrawFlush").front(), 10) << "the sparks run meanwhile";
}

// The scene paused over the start: the table's counter stays on its start
// frame, and each record still starts its program once and gives it back.
TEST(Panel, APausedSceneStartsEachProgramOnce) {
  host::World w = PanelWorld(3, 100, {{4, {{20, 1}, {40, 0}}}});
  w.scene.paused = {{1, 30}};
  Panel r = PlayPanel(std::move(w));
  ExpectCleanEnd(r.p);
  ASSERT_EQ(r.started.size(), 2u * kLamps + 1);
  for (int k = 0; k < 2 * kLamps; ++k) EXPECT_EQ(r.started[k].frame, 10) << k;
  EXPECT_EQ(r.started.back().record, r.Flash(4));
}

// The flash step gives the lock int back as it found it.
TEST(Panel, FlashesKeepTheLockAsTheyFoundIt) {
  Panel r = PlayPanel(PanelWorld(3, 100, {{4, {{20, 1}, {40, 0}}}}), true);
  ExpectCleanEnd(r.p);
  EXPECT_EQ(r.StepsOf(r.Flash(4)).size(), 23u);
  EXPECT_EQ(r.p.H().data().lock_flag, 1);
}

// Without a schedule the host plays the panel by the effect's own default
// (from the first signal test: signal 9 from 10, lamps lit and dropped,
// signal 10, sparks, the end by signal 12 at 220).
TEST(Panel, TheDefaultScheduleShowsThePanelAndEndsIt) {
  Panel r = PlayPanel(WorldWithTargets(3));
  ExpectCleanEnd(r.p);
  const int first = r.p.H().FramesOf("EffectSignalTest").front();
  ASSERT_GE(r.started.size(), 2u * kLamps);
  EXPECT_EQ(r.started[0].frame, first + 10);
  EXPECT_GT(r.started.size(), 2u * kLamps) << "lamps that went dark threw flashes";
  EXPECT_FALSE(r.StepsOf(r.Lamp(8)).empty());
  EXPECT_EQ(r.p.result.end_frame, first + 220);
}

TEST(Panel, BothBuildsTraceTheSame) {
  const auto world = [] { return PanelWorld(3, 120, {{4, {{20, 1}, {40, 0}}}, {11, {{15, 1}}}, {10, {{90, 1}}}}); };
  const host::TraceTape so = Play(kPanel, {.world = world()}).Tape();
  Played dll = Play(kPanel, {.world = world(), .dll = true});
  ExpectCleanEnd(dll);
  EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape()));
}

}  // namespace
}  // namespace timed
