/*
 * Links the effect runtime into a test program as if it were a loaded effect, and scripts the host
 * it talks to. Bind must come first: it builds a fresh host and puts the runtime's globals back to
 * a known start. The fakes for programs, sprites, the primitive cache and the camera are overrides
 * installed on that host, so another Bind drops them and they must be installed again. Misuse in
 * the program fake is recorded as a host finding, while the sprite cache checks fail the test at
 * once. Tests then read the results from the host's event log or from the lists kept in the
 * fixture.
 */
#include "tests/common/fx_fixture.h"

#include <cstring>
#include <set>

#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"
#include "fxlib/camera_track.h"
#include "fxlib/command_list.h"
#include "fxlib/fade_wait.h"
#include "fxlib/frame_driven.h"
#include "fxlib/particle_pool.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/sprite_ring.h"
#include "fxlib/sprites.h"
#include "fxlib/standard_frame.h"
#include "fxlib/timed_table.h"
#include "host/host.h"

namespace {
constexpr PackageComposition kComposition = PackageCounts({{6, 4}, {8, 1}});
RESOURCE_PACKAGE(TestPackage, kComposition);
PPP_TABLE(TestPrograms, ppp::pppDummyFunc, ppp::pppAccele);

void OnLoaded() { ++fxtest::on_loaded_calls; }
}  // namespace

// The runtime's view of the test program as an effect.
extern "C" {
// Writable, because Bind sets the calc and draw slots again for each host; constinit has it filled
// before any dynamic initializer runs.
constinit EffectOverlayTable EffectOverlay = {
    &StandardStart, &StandardEnd, &StubReturnZero, &StubReturnZero, &StartupWait, &StubReturnZero,
    &StubReturnZero, nullptr, {}};
}
constinit EffectDescription ThisEffect = {&TestPackage, TestPrograms.entry, &OnLoaded, 0};

namespace fxtest {

// TestPackage has internal linkage, so this pointer is how other files get its address.
void* const kPackage = &TestPackage;
int on_loaded_calls = 0;

// The old host is destroyed before the next is built, so the two never exist together. The globals
// outlive a test, so a runtime global that carries state between frames needs a line here, or one
// test's leftovers reach the next.
void FxTest::Bind(host::World world) {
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
  // Unlike its neighbours this state does not start zeroed, so an empty initializer would give
  // tests a different start.
  FadeWait = FadeWaitState{10, 3, 0, -1, 0};
  Follow = FollowRecord{};
  CameraTracks = CameraTrackSet{};
  ScreenZoomCentre = Vec4{};
  ScriptCasterListStart = &CommandListStartCaster;
  SavedRenderState = RenderStateBlock{};
  ScreenShake = ScreenOffset{};
  EffectDoneFlag = 0;
  LoadRequested = 0;
  PppWorkBuffer = nullptr;
  EffectParticlePool = ParticlePool{};
  std::memset(ParticleModelCache, 0, sizeof ParticleModelCache);
  EffectSpriteRing = SpriteRing{};
  EffectBounceRing = BounceRing{};
  EffectSpriteParams = SpriteDrawParams{};
  EffectSpriteWorkBuffer = nullptr;
  GlobalTimedCallbacks = TimedCallbackState{};
  FrameGroupPassed = 0;
  FrameLoaded = 0;
  FrameWorkArea = nullptr;
  FrameDrawCount = 0;
  CurrentEffectHandle = host_->world().effect.handle;
  EffectOverlay.CalcRoutine = &StubReturnZero;
  EffectOverlay.DrawRoutine = &StartupWait;
  on_loaded_calls = 0;
  fake_.reset();
  drawn_.clear();
  present_.clear();
  releases_.clear();
  resources_.clear();
  mark_ = 0;
}

// Programs are plain numbers: index k becomes 0x7000 + k * 0x10, so 0x7020 maps back to index 2
// when an instance starts. The number list is sized here from the lifetimes, though each lifetime
// is read at step time. The overrides share ownership of the state through f.
void FxTest::UseFakePrograms() {
  fake_ = std::make_shared<FakePrograms>();
  auto f = fake_;
  for (size_t k = 0; k < f->lifetimes.size(); ++k) f->programs.push_back(0x7000 + static_cast<uint32_t>(k) * 0x10);
  // Static because the manager keeps the pointer after this function returns.
  static uint8_t program_set[0x40] = {};
  EffectPppManager.programSet = program_set;
  host::HostCore* h = host_.get();
  using R = host::Routine;
  h->Override<R::HandleResolve>([f](const auto&) { return f->programs.data(); });
  h->Override<R::PppInstanceStart>([h, f](const host::args::PppInstanceStart& a) {
    if (h->data().lock_flag != 1) h->Finding("PppInstanceStart without the lock");
    if (h->data().current_ppp_manager != host::Addr(&EffectPppManager))
      h->Finding("PppInstanceStart without the manager current");
    const uint32_t record = host::Addr(a.instance);
    f->program[record] = static_cast<int>((a.program - 0x7000) / 0x10);
    f->steps[record] = 0;
    // A record may be reused after its release, so a start makes it live again.
    f->released.erase(record);
  });
  h->Override<R::PppInstanceStep>([h, f](const host::args::PppInstanceStep& a) {
    if (h->data().lock_flag != 1) h->Finding("PppInstanceStep without the lock");
    const uint32_t record = a.instance;
    if (f->released.count(record)) h->Finding("PppInstanceStep of a released instance");
    const int n = ++f->steps[record];
    const int life = f->lifetimes[f->program[record]];
    // A lifetime of 3 returns 0, 0, then 1 from the third step on; a lifetime of 0 never finishes.
    return life != 0 && n >= life ? 1 : 0;
  });
  h->Override<R::PppInstanceRelease>([h, f](const host::args::PppInstanceRelease& a) {
    if (!f->released.insert(a.instance).second) h->Finding("PppInstanceRelease twice");
  });
}

// Handles count from 1, so sprite k sits at index k + 1 and slot 0 stays unused; sprites past
// kSpriteHandles are ignored. All frames of a sprite share the image at 0x80, so the 8-byte
// entries must end before it.
void FxTest::UseSprites(const std::vector<FakeSprite>& sprites) {
  resources_.assign(kSpriteHandles + 1, std::vector<uint8_t>(256, 0));
  for (size_t k = 0; k < sprites.size() && k < kSpriteHandles; ++k) {
    std::vector<uint8_t>& r = resources_[k + 1];
    const FakeSprite& s = sprites[k];
    const uint16_t count = static_cast<uint16_t>(s.durations.size());
    std::memcpy(&r[6], &count, 2);
    for (size_t i = 0; i < s.durations.size(); ++i) {
      SpriteFrameEntry e{};
      e.imageOffset = 0x80;
      e.duration = s.durations[i];
      // Only the last frame carries the loop flag, and only for a looping sprite.
      e.flags = (s.loop && i + 1 == s.durations.size()) ? kSpriteFrameLoop : 0;
      std::memcpy(&r[kSpriteFirstEntry + 8 * i], &e, sizeof e);
    }
    const uint32_t blend_at = 8;
    std::memcpy(&r[0x80 + kSpriteImageBlendWord], &blend_at, 4);
    // This byte lies at 0x80 + 8 + 4 = 0x8C and differs per sprite: 0x41 for the first, 0x42 for
    // the second.
    r[0x80 + blend_at + 4] = static_cast<uint8_t>(0x40 + k + 1);
  }
  host_->Override<host::Routine::HandleResolve>([this](const host::args::HandleResolve& a) -> uint8_t* {
    if (a.handle < 1 || a.handle > kSpriteHandles) return nullptr;
    return resources_[a.handle].data();
  });
}

// present_ models the cache: a build adds the key, a release removes it, and find answers from it.
void FxTest::CaptureSprites() {
  using R = host::Routine;
  host::HostCore* h = host_.get();
  h->Override<R::PrimCacheFind>([this](const host::args::PrimCacheFind& a) { return present_.count(a.key) ? 1 : 0; });
  auto record = [this, h](uint64_t key, uint32_t params, int32_t frame, int32_t bits, bool built) {
    DrawnSprite d;
    d.frame = h->frame();
    d.key = key;
    d.built = built;
    d.frameIndex = frame;
    d.bits = built ? bits : 0;
    d.lock = h->data().lock_flag;
    // The colour and matrices are copied during the call, so later changes to the caller's
    // parameters do not alter the record.
    const auto* p = Ptr<const SpriteDrawParams>(params);
    std::memcpy(d.color.data(), p->color, 4);
    if (p->matrix != nullptr) d.matrix = *p->matrix;
    d.depth = p->depthMatrix != nullptr;
    if (d.depth) d.depthMatrix = *p->depthMatrix;
    drawn_.push_back(d);
  };
  h->Override<R::PrimCacheBuildSprite>([this, record](const host::args::PrimCacheBuildSprite& a) {
    if (present_.count(a.key)) ADD_FAILURE() << "a present sprite was built again";
    present_.insert(a.key);
    record(a.key, a.params, a.frame, a.bits, true);
  });
  h->Override<R::PrimCacheUpdateSprite>([this, record](const host::args::PrimCacheUpdateSprite& a) {
    if (!present_.count(a.key)) ADD_FAILURE() << "an absent sprite was updated";
    record(a.key, a.params, a.frame, 0, false);
  });
  h->Override<R::PrimCacheDraw>([this, h](const host::args::PrimCacheDraw& a) {
    if (!present_.count(a.key)) ADD_FAILURE() << "an absent sprite was drawn";
    if (h->data().lock_flag != 1) ADD_FAILURE() << "PrimCacheDraw without the lock";
  });
  h->Override<R::PrimCacheRelease>([this, h](const host::args::PrimCacheRelease& a) {
    if (h->data().lock_flag != 1) ADD_FAILURE() << "PrimCacheRelease without the lock";
    present_.erase(a.key);
    ++releases_[a.key];
  });
}

void FxTest::IdentityCamera() {
  auto identity = [](const host::GuestFloats<16, true, true>& m) { m.Store(host::kIdentityMatrix); };
  host_->Override<host::Routine::CameraGetViewMatrix>(
      [identity](const host::args::CameraGetViewMatrix& a) { identity(a.out); });
  host_->Override<host::Routine::CameraGetProjectionMatrix>(
      [identity](const host::args::CameraGetProjectionMatrix& a) { identity(a.out); });
}

// Covers the whole log of this host, regardless of the mark.
std::vector<std::string> FxTest::Args(const char* routine) const {
  std::vector<std::string> out;
  for (const host::Event* e : host_->CallsTo(routine)) out.push_back(e->Json());
  return out;
}

// mark_ is an index into the event log; events other than host calls are skipped.
std::vector<std::string> FxTest::CallsSinceMark() const {
  std::vector<std::string> out;
  const auto& ev = host_->Events();
  for (size_t i = mark_; i < ev.size(); ++i)
    if (ev[i].kind == host::Event::HostCall) out.push_back(std::string(host::Routines()[ev[i].routine].name));
  return out;
}

int FxTest::CallsSinceMark(const char* routine) const {
  int n = 0;
  for (const std::string& s : CallsSinceMark())
    if (s == routine) ++n;
  return n;
}

void RunPhase0() { TaskRunPhase(0); }

}  // namespace fxtest
