/*
 * Provides the effect that the in-process tests run as, and the fixture that connects the runtime
 * to a test host. Bind builds a host from a world and resets the runtime globals it lists, which
 * would otherwise carry values from one test to the next. UseFakePrograms then replaces the host's
 * particle routines with scripted ones whose bookkeeping is shared with the test. It must run
 * after Bind, because the overrides belong to the host that Bind replaces.
 */
#include "tests/fxlib/fx_fixture.h"

#include <set>

#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"
#include "fxlib/camera_track.h"
#include "fxlib/command_list.h"
#include "fxlib/fade_wait.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/standard_frame.h"
#include "host/host.h"

namespace {
constexpr PackageComposition kComposition = PackageCounts({{6, 4}, {8, 1}});
RESOURCE_PACKAGE(TestPackage, kComposition);
PPP_TABLE(TestPrograms, ppp::pppDummyFunc, ppp::pppAccele);

void OnLoaded() { ++fxtest::on_loaded_calls; }
}  // namespace

// The runtime's view of the test program as an effect.
extern "C" {
constinit EffectOverlayTable EffectOverlay = {
    &StandardStart, &StandardEnd, &StubReturnZero, &StubReturnZero, &StartupWait, &StubReturnZero,
    &StubReturnZero, nullptr, {}};
}
constinit EffectDescription ThisEffect = {&TestPackage, TestPrograms.entry, &OnLoaded, 0};

namespace fxtest {

// TestPackage has internal linkage, so other test sources reach it through this pointer.
void* const kPackage = &TestPackage;
int on_loaded_calls = 0;

void FxTest::Bind(host::World world) {
  // Destroys the old host before the new one is built; plain assignment would construct the new
  // one first.
  host_.reset();
  host_ = std::make_unique<host::HostCore>(std::move(world));
  InitMagicPRX(host_->Table());
  TaskPoolInit();
  TrackedRingClear();
  Battle = BattleContext{};
  EffectPppManager = PppManager{};
  PppStepBuffer = 0;
  GlobalScript = ScriptContext{};
  GlobalCommandList = CommandListState{};
  FadeWait = FadeWaitState{10, 3, 0, -1, 0};
  Follow = FollowRecord{};
  CameraTracks = CameraTrackSet{};
  ScreenZoomCentre = Vec4{};
  ScriptCasterListStart = &CommandListStartCaster;
  SavedRenderState = RenderStateBlock{};
  ScreenShake = ScreenOffset{};
  EffectDoneFlag = 0;
  LoadRequested = 0;
  CurrentEffectHandle = host_->world().effect.handle;
  // Tests can run the effect far enough to change these slots, so they return to their idle and
  // startup routines.
  EffectOverlay.CalcRoutine = &StubReturnZero;
  EffectOverlay.DrawRoutine = &StartupWait;
  on_loaded_calls = 0;
  // The fakes went with the old host's overrides, so a test that binds again must call
  // UseFakePrograms again to get them.
  fake_.reset();
  mark_ = 0;
}

void FxTest::UseFakePrograms() {
  fake_ = std::make_shared<FakePrograms>();
  auto f = fake_;
  // Made-up addresses 0x10 apart: program 2 is 0x7020, and the start override recovers (0x7020 -
  // 0x7000) / 0x10 = 2.
  for (size_t k = 0; k < f->lifetimes.size(); ++k) f->programs.push_back(0x7000 + static_cast<uint32_t>(k) * 0x10);
  static uint8_t program_set[0x40] = {};
  EffectPppManager.programSet = program_set;
  host::HostCore* h = host_.get();
  using R = host::Routine;
  h->Override<R::HandleResolve>([f](const auto&) { return f->programs.data(); });
  h->Override<R::PppInstanceStart>([h, f](const host::args::PppInstanceStart& a) {
    if (h->data().lock_flag != 1) h->Finding("PppInstanceStart without the lock");
    if (h->data().current_ppp_manager != &EffectPppManager) h->Finding("PppInstanceStart without the manager current");
    const uint32_t record = host::Addr(a.instance);
    f->program[record] = static_cast<int>((host::Addr(a.program) - 0x7000) / 0x10);
    f->steps[record] = 0;
    // A record may be started again at the same address, so its earlier release must not count
    // against it.
    f->released.erase(record);
  });
  h->Override<R::PppInstanceStep>([h, f](const host::args::PppInstanceStep& a) {
    if (h->data().lock_flag != 1) h->Finding("PppInstanceStep without the lock");
    const uint32_t record = host::Addr(a.instance);
    if (f->released.count(record)) h->Finding("PppInstanceStep of a released instance");
    // With a lifetime of 3, steps 1 and 2 answer 0 and step 3 answers 1; a lifetime of 0 answers 0
    // for good.
    const int n = ++f->steps[record];
    const int life = f->lifetimes[f->program[record]];
    return life != 0 && n >= life ? 1 : 0;
  });
  h->Override<R::PppInstanceRelease>([h, f](const host::args::PppInstanceRelease& a) {
    if (!f->released.insert(host::Addr(a.instance)).second) h->Finding("PppInstanceRelease twice");
  });
}

std::vector<std::string> FxTest::Args(const char* routine) const {
  std::vector<std::string> out;
  for (const host::Event* e : host_->CallsTo(routine)) out.push_back(e->Json());
  return out;
}

std::vector<std::string> FxTest::CallsSinceMark() const {
  std::vector<std::string> out;
  const auto& ev = host_->Events();
  for (size_t i = mark_; i < ev.size(); ++i)
    if (ev[i].kind == host::Event::HostCall) out.push_back(std::string(host::Routines()[ev[i].routine].name));
  return out;
}

}  // namespace fxtest
