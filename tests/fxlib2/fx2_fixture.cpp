/*
 * Gives effect tests a fresh host and a clean set of runtime globals, then lets them see what the
 * effect asked the host to do. Bind has to run first, because the other helpers reach through the
 * host it creates and it empties the records they fill. UseSprites and CaptureSprites then replace
 * host routines with handlers that serve made-up sprite data and log sprite traffic into the
 * fixture. The query helpers read the host's event log afterwards.
 */
#include "tests/fxlib2/fx2_fixture.h"

#include <cstring>

#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"
#include "fxlib/effect.h"
#include "fxlib/frame_driven.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/sprite_ring.h"
#include "fxlib/sprites.h"
#include "fxlib/standard_frame.h"
#include "fxlib/task_pool.h"
#include "fxlib/timed_table.h"
#include "fxlib/tracked_list.h"
#include "host/host.h"

namespace {
constexpr PackageComposition kComposition = PackageCounts({{6, 2}, {8, 1}});
RESOURCE_PACKAGE(TestPackage, kComposition);
PPP_TABLE(TestPrograms, ppp::pppDummyFunc, ppp::pppAccele);
}  // namespace

// The runtime's view of the test program as an effect.
extern "C" {
constinit EffectOverlayTable EffectOverlay = {
    &StandardStart, &StandardEnd, &StubReturnZero, &StubReturnZero, &StartupWait, &StubReturnZero,
    &StubReturnZero, nullptr, {}};
}
constinit EffectDescription ThisEffect = {&TestPackage, TestPrograms.entry, nullptr, 0};

namespace fx2 {

void RunPhase0() { TaskRunPhase(0); }

// The runtime's state lives in globals that outlast a test, so each is put back by hand here; one
// left out would carry values from one test into the next. The old host is destroyed before its
// successor is built, and the new host's table is installed before the pool is initialised.
void Fx2Test::Bind(host::World world) {
  host_.reset();
  host_ = std::make_unique<host::HostCore>(std::move(world));
  InitMagicPRX(host_->Table());
  TaskPoolInit();
  TrackedRingClear();
  EffectPppManager = PppManager{};
  PppStepBuffer = 0;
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
  LoadRequested = 0;
  CurrentEffectHandle = host_->world().effect.handle;
  drawn_.clear();
  present_.clear();
  releases_.clear();
  resources_.clear();
  mark_ = 0;
}

void Fx2Test::TearDown() { host_.reset(); }

void Fx2Test::UseSprites(const std::vector<FakeSprite>& sprites) {
  // Handles count from 1, so slot 0 is filler and sprite k lives at index k + 1. Handles with no
  // sprite described still resolve, to a zeroed buffer; sprites beyond kSpriteHandles are ignored.
  resources_.assign(kSpriteHandles + 1, std::vector<uint8_t>(256, 0));
  for (size_t k = 0; k < sprites.size() && k < kSpriteHandles; ++k) {
    std::vector<uint8_t>& r = resources_[k + 1];
    const FakeSprite& s = sprites[k];
    const uint16_t count = static_cast<uint16_t>(s.durations.size());
    std::memcpy(&r[6], &count, 2);
    // Entries lie 8 bytes apart and all point at one image at 0x80, so the list must end before
    // that offset or the image writes below would overlap it.
    for (size_t i = 0; i < s.durations.size(); ++i) {
      SpriteFrameEntry e{};
      e.imageOffset = 0x80;
      e.duration = s.durations[i];
      // Only the last entry can carry the loop flag: with three durations and loop set, that is
      // entry 2.
      e.flags = (s.loop && i + 1 == s.durations.size()) ? kSpriteFrameLoop : 0;
      std::memcpy(&r[kSpriteFirstEntry + 8 * i], &e, sizeof e);
    }
    // The offset is relative to the image, so the marker byte lands at 0x80 + 8 + 4 = 0x8c. It
    // differs per sprite, 0x41 for the first and 0x42 for the second, which tells them apart.
    const uint32_t blend_at = 8;
    std::memcpy(&r[0x80 + kSpriteImageBlendWord], &blend_at, 4);
    r[0x80 + blend_at + 4] = static_cast<uint8_t>(0x40 + k + 1);
  }
  host_->Override<host::Routine::HandleResolve>([this](const host::args::HandleResolve& a) -> uint8_t* {
    if (a.handle < 1 || a.handle > kSpriteHandles) return nullptr;
    return resources_[a.handle].data();
  });
}

void Fx2Test::CaptureSprites() {
  using R = host::Routine;
  host::HostCore* h = host_.get();
  h->Override<R::PrimCacheFind>([this](const host::args::PrimCacheFind& a) { return present_.count(a.key) ? 1 : 0; });
  // Copies the colour and matrices by value, so a record stays valid after the caller changes or
  // frees its parameters. An update has no bits argument and is logged with 0.
  auto record = [this, h](uint64_t key, const void* params, int32_t frame, int32_t bits, bool built) {
    DrawnSprite d;
    d.frame = h->frame();
    d.key = key;
    d.built = built;
    d.frameIndex = frame;
    d.bits = built ? bits : 0;
    d.lock = h->data().lock_flag;
    const auto* p = static_cast<const SpriteDrawParams*>(params);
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
    // Counts every release, including one for a key that was not present.
    ++releases_[a.key];
  });
}

void Fx2Test::IdentityCamera() {
  auto identity = [](float* m) {
    // In a 16-float matrix, indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  };
  host_->Override<host::Routine::CameraGetViewMatrix>(
      [identity](const host::args::CameraGetViewMatrix& a) { identity(a.out); });
  host_->Override<host::Routine::CameraGetProjectionMatrix>(
      [identity](const host::args::CameraGetProjectionMatrix& a) { identity(a.out); });
}

std::vector<std::string> Fx2Test::Args(const char* routine) const {
  std::vector<std::string> out;
  for (const host::Event* e : host_->CallsTo(routine)) out.push_back(e->Json());
  return out;
}

std::vector<std::string> Fx2Test::CallsSinceMark() const {
  std::vector<std::string> out;
  const auto& ev = host_->Events();
  // mark_ is an index into the event log; Bind sets it to 0, so until it is moved every host call
  // counts.
  for (size_t i = mark_; i < ev.size(); ++i)
    if (ev[i].kind == host::Event::HostCall) out.push_back(std::string(host::Routines()[ev[i].routine].name));
  return out;
}

int Fx2Test::CallsSinceMark(const char* routine) const {
  int n = 0;
  for (const std::string& s : CallsSinceMark())
    if (s == routine) ++n;
  return n;
}

}  // namespace fx2
