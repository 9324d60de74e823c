// The frame's exports, copied globals and host-table calls, on the frame test
// plug-in in both builds.
#include <cstring>
#include <map>

#include "probe_fixture.h"

namespace fxtest {
namespace {

// Runs the probe plug-in against a simulated host and checks what it exports, what it copies at
// init, and which host routines its calls reach. Each test gets a new plug-in and host from the
// fixture, calls init itself where needed, and then drives the plug-in through its table or
// through host::Play. The evidence is the host's event list, its trap list and the answers of
// query.
class FrameTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    plugin_ = OpenProbe(GetParam());
    ASSERT_NE(plugin_, nullptr);
    // Needs the loaded plug-in's ranges, hence the fatal check before it.
    host_.SetImageRanges(plugin_->ranges, plugin_->sections);
  }
  host::World World() {
    host::World w;
    w.template_object.packet_id = 41;
    // Sixteen different values, 0x1000 to 0x100f, so a word copied to the wrong index is noticed.
    for (int i = 0; i < 16; ++i) w.template_object.host_block[i] = 0x1000 + i;
    return w;
  }
  std::unique_ptr<host::Plugin> plugin_;
  // World() runs while the fixture is still being constructed; that works because it touches no
  // member.
  host::HostCore host_{World()};
};

TEST_P(FrameTest, OverlayTableAddressIsFixedAndOtherFlagsGiveNull) {
  // The address is taken before init and compared after it, so init must not move or rebuild the
  // table.
  void* before = plugin_->get_table(0);  // before InitMagicPRX
  ASSERT_NE(before, nullptr);
  plugin_->init(host_.Table());
  EXPECT_EQ(plugin_->get_table(0), before);
  EXPECT_EQ(plugin_->get_table(0), before);
  for (int flag : {1, -1, 2, 0x7fffffff}) EXPECT_EQ(plugin_->get_table(flag), nullptr) << flag;
}

TEST_P(FrameTest, CopiedDataWordsDoNotFollowTheHostButAddressedOnesDo) {
  plugin_->init(host_.Table());
  ProbeTable* t = TableOf(*plugin_);
  // These writes come after init. The packet id must still read 41, not 99, while the lock and
  // frame step must show the new values.
  host_.data().packet_id = 99;
  for (auto& w : host_.data().host_block) w = 0xdead;
  host_.data().lock_flag = 1;
  host_.data().frame_step = 3;
  EXPECT_EQ(t->query(kPacketId), 41);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t->query(kHostBlock0 + i), 0x1000 + i) << i;
  EXPECT_EQ(t->query(kLock), 1);
  EXPECT_EQ(t->query(kFrameStep), 3);
  // query returns int, so an address with the top bit set comes back negative; both sides are
  // compared as unsigned 32-bit values.
  EXPECT_EQ(static_cast<uint32_t>(t->query(kSineTable)),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host_.data().sine)));
  host_.data().lock_flag = 0;
}

TEST_P(FrameTest, EveryNamedRoutineIsReachedAtItsOwnOffsetOnly) {
  plugin_->init(host_.Table());
  TableOf(*plugin_)->call_everything();
  std::map<int, int> calls;
  // Starting at -1 lets routine 0 count as in order. The comparison is strict, so a repeated
  // routine also breaks the order.
  int last = -1;
  bool in_order = true;
  for (const host::Event& e : host_.Events()) {
    if (e.kind != host::Event::HostCall) continue;
    ++calls[e.routine];
    in_order = in_order && e.routine > last;
    last = e.routine;
  }
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(host_.Traps().empty());
  const auto& routines = host::Routines();
  int pinned = 0;
  for (size_t i = 0; i < routines.size(); ++i) {
    // A signature of "?" leaves the routine out of the count and word checks, though its calls
    // still take part in the order check above.
    if (routines[i].sig == "?") continue;
    ++pinned;
    EXPECT_EQ(calls[static_cast<int>(i)], 1) << routines[i].name;
    const auto evs = host_.CallsTo(routines[i].name);
    if (!evs.empty()) { EXPECT_EQ(static_cast<int>(evs[0]->Words().size()), host::SigWords(routines[i].sig)); }
  }
  // Keeps the loop from passing with few or no routines checked.
  EXPECT_GT(pinned, 500);
}

TEST_P(FrameTest, UnusedWordsTrap) {
  plugin_->init(host_.Table());
  for (uint32_t off : {0xbf8u, 0xbfcu, 0xc00u, 0xc08u}) {
    // The offsets are in bytes and the table is indexed in words: 0xbf8 / 4 is 766. The traps
    // report the byte offset again.
    auto fn = reinterpret_cast<int (*)()>(static_cast<uintptr_t>(host_.Table()->words[off / 4]));
    fn();
  }
  EXPECT_EQ(host_.Traps(), (std::vector<uint32_t>{0xbf8, 0xbfc, 0xc00, 0xc08}));
}

TEST_P(FrameTest, ReplacedRoutineWordTakesEffectAtTheNextCall) {
  static int replaced_calls;
  // The counter is static because a lambda converted to a plain function pointer cannot capture;
  // it is reset because the test body runs once per build.
  replaced_calls = 0;
  plugin_->init(host_.Table());
  ProbeTable* t = TableOf(*plugin_);
  t->direct_forwarder();  // EffectStartHook through a forwarder
  EXPECT_EQ(host_.CountCalls("EffectStartHook"), 1);
  host_.SetWord(hostdef::EffectStartHook,
                reinterpret_cast<uintptr_t>(+[]() -> int { return ++replaced_calls; }));
  EXPECT_EQ(t->direct_forwarder(), 1);
  EXPECT_EQ(t->direct_forwarder(), 2);
  // Still 1, since the replacement records no host event.
  EXPECT_EQ(host_.CountCalls("EffectStartHook"), 1);
}

TEST_P(FrameTest, PlaysToItsEndAndFreesWhatItTook) {
  host::PlayOptions o;
  o.extra_frames = 2;
  host::PlayResult r = host::Play(*plugin_, host_, o);
  EXPECT_EQ(r.status, host::kEnded) << r.message;
  // One report at the end frame plus one for each of the 2 extra frames.
  EXPECT_EQ(r.finished_reports, 3);
  EXPECT_EQ(r.work_areas, 1);
  EXPECT_EQ(r.work_areas_freed, 1);
  // Loaded once the group is idle (2 frames) and the load state answers; the
  // sound comes on the 10th loaded frame and the end on the 20th. Its volume
  // is 64 plus the C runtime's atan2(0, 10), which is 0.
  auto sounds = host_.CallsTo("SoundPlay");
  ASSERT_EQ(sounds.size(), 1u);
  // Frames count from 0: frames 0 and 1 wait, frame 2 is the first loaded one, so the 10th is 11
  // and the 20th is 21.
  EXPECT_EQ(sounds[0]->frame, 11);
  EXPECT_EQ(sounds[0]->Int("volume"), 64);
  EXPECT_EQ(sounds[0]->Int("pitch"), 256);
  EXPECT_EQ(r.end_frame, 21);
  // The end frame 21 plus the 2 extra frames.
  EXPECT_EQ(host_.CallsTo("WorkAreaFree").back()->frame, 23);
}

TEST_P(FrameTest, ARunThatNeverLoadsStopsAtTheCapAndSaysWhatItWaitedFor) {
  // Far beyond the 50-frame cap, so the run can finish only by hitting the cap.
  host_.world().resources.load_busy_frames = 1000000;
  host::PlayOptions o;
  o.max_frames = 50;
  host::PlayResult r = host::Play(*plugin_, host_, o);
  EXPECT_EQ(r.status, host::kNotEnded);
  EXPECT_NE(r.message.find("ResourceGroupBusy"), std::string::npos) << r.message;
}

INSTANTIATE_TEST_SUITE_P(Builds, FrameTest, ::testing::Values(false, true), BuildName);

}  // namespace
}  // namespace fxtest
