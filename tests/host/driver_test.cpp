// The driver calls through an overlay table only when the table and the
// routines it calls lie in the plug-in's image.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/overlay.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace {

EffectOverlayTable g_outside = {};
void* OutsideTable(int flag) { return flag == 0 ? &g_outside : nullptr; }
int HostSideRoutine() { return 0; }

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
    EXPECT_EQ(r.message, "the overlay table's calc routine does not lie in the plug-in's image");
    EXPECT_EQ(h.CountCalls(host::Routine::EffectGetCasterId), 0);  // the start routine was not called
  }
  table->CalcRoutine = calc;
  g_outside = *table;
  plugin->get_table = &OutsideTable;
  {
    host::HostCore h;
    const host::PlayResult r = host::Play(*plugin, h);
    EXPECT_EQ(r.status, host::kCannotLoad);
    EXPECT_EQ(r.message, "the overlay table does not lie in the plug-in's image");
  }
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

}  // namespace
