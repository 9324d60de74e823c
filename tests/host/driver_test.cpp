// The driver calls through an overlay table only when the table lies in the
// plug-in's image and the routines it calls in the image's code (or are the
// host's own entries, which it calls as its own code).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/overlay.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace {

EffectOverlayTable g_outside = {};
void* OutsideTable(int flag) { return flag == 0 ? &g_outside : nullptr; }
int HostSideRoutine() { return 0; }

// A routine word may be one of the host's own entries, which a plug-in may
// hand over as any other routine: the driver calls it as the host's own
// code, each frame.
TEST(Driver, AnOverlayWordThatIsAHostEntryIsCalledAsTheHostsOwn) {
  std::unique_ptr<host::Plugin> plugin = fxtest::OpenPlugin("frame_probe", false);
  ASSERT_NE(plugin, nullptr);
  auto* table = static_cast<EffectOverlayTable*>(plugin->get_table(0));
  ASSERT_NE(table, nullptr);
  const OverlayRoutine calc = table->CalcRoutine;
  host::HostCore h;
  table->CalcRoutine = reinterpret_cast<OverlayRoutine>(h.EntryOf(host::Routine::RandomInt));
  const host::PlayResult r = host::Play(*plugin, h, {.max_frames = 4});
  table->CalcRoutine = calc;
  EXPECT_EQ(r.status, host::kNotEnded) << r.message;
  EXPECT_EQ(h.FramesOf(host::Routine::RandomInt), (std::vector<int>{1, 2, 3, 4}));
}

TEST(Driver, RefusesAnOverlayTableOrRoutineOutsideTheImage) {
  std::unique_ptr<host::Plugin> plugin = fxtest::OpenPlugin("frame_probe", false);
  ASSERT_NE(plugin, nullptr);
  auto* table = static_cast<EffectOverlayTable*>(plugin->get_table(0));
  ASSERT_NE(table, nullptr);
  {
    host::HostCore h;
    const host::PlayResult r = host::Play(*plugin, h);
    EXPECT_EQ(r.status, host::kEnded) << r.message;
  }
  const OverlayRoutine calc = table->CalcRoutine;
  table->CalcRoutine = &HostSideRoutine;
  {
    host::HostCore h;
    const host::PlayResult r = host::Play(*plugin, h);
    EXPECT_EQ(r.status, host::kCannotLoad);
    EXPECT_EQ(r.message, "the overlay table's calc routine does not lie in the plug-in's code");
    EXPECT_EQ(h.CountCalls(host::Routine::EffectGetCasterId), 0);  // the start routine was not called
  }
  // A routine word pointing into the image's data is refused as well.
  const host::AddressRange* data = nullptr;
  for (const host::AddressRange& s : plugin->sections)
    if ((s.access & host::Access::kWrite) && !(s.access & host::Access::kCall)) data = &s;
  ASSERT_NE(data, nullptr);
  table->CalcRoutine = reinterpret_cast<OverlayRoutine>(data->begin);
  {
    host::HostCore h;
    const host::PlayResult r = host::Play(*plugin, h);
    EXPECT_EQ(r.status, host::kCannotLoad);
    EXPECT_EQ(r.message, "the overlay table's calc routine does not lie in the plug-in's code");
  }
  table->CalcRoutine = calc;
  g_outside = *table;
  const host::Plugin::GetTableFn get_table = plugin->get_table;
  plugin->get_table = &OutsideTable;
  // An export outside the image is not called.
  {
    host::HostCore h;
    const host::PlayResult r = host::Play(*plugin, h);
    EXPECT_EQ(r.status, host::kCannotLoad);
    EXPECT_THAT(r.message, ::testing::MatchesRegex("the export GetEffectOverlayTable is 0x[0-9a-f]{8}, which lies in "
                                                   "no code"));
    EXPECT_EQ(h.CountCalls(host::Routine::EffectGetCasterId), 0);
  }
  // Nor is a table outside the image played: here the export's code counts
  // as the plug-in's (its bytes are granted as a section of the image), and
  // the table it answers lies outside.
  const auto sections = plugin->sections;
  const uintptr_t code = reinterpret_cast<uintptr_t>(&OutsideTable);
  plugin->sections.push_back({code, code + 1, host::Access::kRead | host::Access::kCall});
  {
    host::HostCore h;
    const host::PlayResult r = host::Play(*plugin, h);
    EXPECT_EQ(r.status, host::kCannotLoad);
    EXPECT_EQ(r.message, "the overlay table does not lie in the plug-in's image");
  }
  plugin->sections = sections;
  plugin->get_table = get_table;
}

// The end is reported once (effects whose end is a single moment) or on every
// frame until the end routine; a report repeated and then dropped is a fault.
TEST(Driver, TheEndIsReportedOnceOrOnEveryFrameUntilTheEndRoutine) {
  struct Case {
    const char* plugin;
    int keep_reports;  // reports the host takes before it swallows the rest; -1: all
    host::PlayStatus status;
  } cases[] = {
      {"spell_0483", -1, host::kEnded},  // one report, on the frame its counter reaches its end
      {"spell_0707", -1, host::kEnded},  // one report, when its slot counter meets the motion's result
      {"spell_0005", -1, host::kEnded},  // a report on every frame
      {"spell_0005", 3, host::kEndCheckFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " keeping " + std::to_string(c.keep_reports));
    fxtest::PlayRequest rq{.plugin = c.plugin, .extra_frames = 30};
    if (c.keep_reports >= 0)
      rq.setup = [keep = c.keep_reports](host::HostCore& h) {
        h.Override<host::Routine::EffectReportFinished>(
            [&h, keep, n = 0](const host::args::EffectReportFinished&, const host::Call& call) mutable {
              return ++n <= keep ? h.RunOwnerModel(call) : host::Result::None();
            });
      };
    const fxtest::Played p = fxtest::PlayPlugin(rq);
    EXPECT_EQ(p.result.status, c.status) << p.result.message;
    if (c.status == host::kEndCheckFailed)
      EXPECT_EQ(p.result.message,
                "the end report was repeated after the first, but not on every frame until the end routine");
  }
}

// A play stopped on damaged data shows the first address finding in its
// line; every other failure, an ordinary finding before it too, is listed
// after the line, and none twice.
TEST(Driver, ThePlayStoppedOnAnAddressListsTheFailuresItsLineDoesNotShow) {
  fxtest::PlayRequest rq{.plugin = "frame_probe"};
  rq.before_frame = [](host::HostCore& h, int frame) {
    if (frame == 3) h.Finding("an ordinary finding");
    if (frame == 5) h.AddressFinding("an address finding");
    if (frame == 5) h.AddressFinding("a second address finding");
  };
  const fxtest::Played p = fxtest::PlayPlugin(rq);
  EXPECT_EQ(p.result.status, host::kStoppedOnDamage);
  EXPECT_EQ(host::ExitStatus(p.result.status), 2);
  EXPECT_EQ(p.result.message, "stopped at frame 5: an address finding");
  EXPECT_THAT(host::SummaryLine("frame_probe", p.result), ::testing::EndsWith(": " + p.result.message));
  EXPECT_EQ(host::FailuresNotInLine(p.result),
            (std::vector<std::string>{"an ordinary finding", "a second address finding"}));
}

// A failed end check shows the first failure in its line, and a play that
// did not end shows none of them.
TEST(Driver, TheLineShowsTheFirstFailedEndCheckAndNoFailureOfAPlayNotEnded) {
  fxtest::PlayRequest rq{.plugin = "frame_probe", .world = fxtest::WorldWithTargets(0)};
  rq.before_frame = [](host::HostCore& h, int frame) {
    if (frame == 3) h.Finding("an ordinary finding");
  };
  fxtest::Played failed = fxtest::PlayPlugin(rq);
  ASSERT_EQ(failed.result.status, host::kEndCheckFailed);
  ASSERT_GE(failed.result.failures.size(), 2u);
  EXPECT_EQ(failed.result.message, failed.result.failures.front());
  std::vector<std::string> rest(failed.result.failures.begin() + 1, failed.result.failures.end());
  EXPECT_EQ(host::FailuresNotInLine(failed.result), rest);
  EXPECT_THAT(rest, ::testing::Contains("an ordinary finding"));
  failed.host.reset();  // one host at a time
  failed.plugin.reset();  // and the next play loads the plug-in afresh

  rq.max_frames = 5;
  const fxtest::Played cut = fxtest::PlayPlugin(rq);
  ASSERT_EQ(cut.result.status, host::kNotEnded);
  EXPECT_EQ(host::FailuresNotInLine(cut.result), cut.result.failures);
  EXPECT_THAT(cut.result.failures, ::testing::Contains("an ordinary finding"));
}

// A play that does not end names what it still called in its last frame, in
// one bounded line (how many calls, the first few by name), and says the
// same whether it keeps every call or only their summary; the summary line's
// counts come from either.
TEST(Driver, APlayThatDoesNotEndNamesItsLastFrameCallsWhateverItKeeps) {
  std::vector<host::PlayResult> results;
  for (host::CallRecord calls : {host::CallRecord::kEvery, host::CallRecord::kSummary}) {
    fxtest::PlayRequest rq{.plugin = "spell_0307", .max_frames = 40, .calls = calls};
    fxtest::Played p = fxtest::PlayPlugin(rq);
    ASSERT_EQ(p.result.status, host::kNotEnded) << p.result.message;
    results.push_back(p.result);
  }
  EXPECT_THAT(results[0].message,
              ::testing::MatchesRegex("did not end within 40 frames; its last frame made [0-9]+ host calls: "
                                      "[A-Za-z0-9]+( x[0-9]+)?(, [A-Za-z0-9]+( x[0-9]+)?){0,3}( and [0-9]+ more)?"));
  EXPECT_EQ(results[1].message, results[0].message);
  EXPECT_EQ(host::SummaryLine("spell_0307", results[1]), host::SummaryLine("spell_0307", results[0]));
}

}  // namespace
