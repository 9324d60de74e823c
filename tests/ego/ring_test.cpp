// Rings, vector stacks, frame-sequence players and the anchored burst.
#include <cstring>
#include <map>

#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

// A cache keyed by the players' addresses (the host's own cache makes its
// keys itself), counting what each key received.
struct LocalCache {
  // Reading a missing key in these maps inserts a zero, so tests can ask for the count of a key
  // the host saw nothing of and get 0.
  std::map<uint64_t, int> builds, updates, draws, releases;
  std::map<uint64_t, bool> present;
  // The lock flag as it stood inside each release call, in call order; reading it after the call
  // would miss a lock that has already been dropped.
  std::vector<int32_t> release_locks;
  void Install(host::HostCore& h) {
    using R = host::Routine;
    // An unseen key is inserted as false and reported absent, so the player builds its primitive
    // first. The build marks the key present, and a release marks it absent again, which makes a
    // later find ask for a new build.
    h.Override<R::PrimCacheFind>([this](const host::args::PrimCacheFind& a) { return present[a.key] ? 1 : 0; });
    h.Override<R::PrimCacheBuildSprite>([this](const host::args::PrimCacheBuildSprite& a) {
      ++builds[a.key];
      present[a.key] = true;
    });
    h.Override<R::PrimCacheUpdateSprite>([this](const host::args::PrimCacheUpdateSprite& a) { ++updates[a.key]; });
    h.Override<R::PrimCacheDraw>([this](const host::args::PrimCacheDraw& a) { ++draws[a.key]; });
    h.Override<R::PrimCacheRelease>([this, &h](const host::args::PrimCacheRelease& a) {
      ++releases[a.key];
      present[a.key] = false;
      release_locks.push_back(h.data().lock_flag);
    });
  }
};

// A frame table of `frames` frames of the given duration; the images' blend byte is 0x44.
struct FrameTable {
  // 16 header bytes, then 128 entries of 8 bytes, then 16 bytes of image data at offset 1040. The
  // constructor doesn't check `frames`, so more than 128 would write over the image and beyond the
  // array.
  alignas(4) uint8_t bytes[16 + 8 * 128 + 16] = {};  // up to 128 frames
  // The frame count goes to offset 6. An entry starts with the image's offset from the table start
  // and has the duration 2 bytes in; all entries share one image.
  FrameTable(int16_t frames, int16_t duration) {
    std::memcpy(bytes + 6, &frames, 2);
    const int16_t image = static_cast<int16_t>(16 + 8 * 128);
    for (int i = 0; i < frames; ++i) {
      std::memcpy(bytes + 16 + 8 * i, &image, 2);
      std::memcpy(bytes + 16 + 8 * i + 2, &duration, 2);
    }
    // The offset counts from image + 4, so the blend byte is at 1040 + 4 + 4 = 1048, inside the
    // 1056 bytes.
    const uint32_t blend_at = 4;  // the blend byte lies at image + 4 + 4
    std::memcpy(bytes + image + 4, &blend_at, 4);
    bytes[image + 8] = 0x44;
  }
};

class RingTest : public EgoSceneTest {};

TEST_F(RingTest, ReserveWrapsAndReadsOldestFirst) {
  alignas(16) uint8_t store[64 * 16];
  EgoRing r = {};
  EgoRingSetup(&r, store, 64, 16);
  // Reads the capacity together with the field behind it as one little-endian word: 0x40 = 64
  // elements in the low half, 0x10 = 16 bytes per element in the high half.
  uint32_t word;
  std::memcpy(&word, &r.capacity, 4);
  EXPECT_EQ(word, 0x100040u);
  EgoRingRequest q = {&r, 1, 0, 0, nullptr, nullptr};
  EgoRingReserve(&q);
  EXPECT_EQ(r.writeIndex, 1);
  EXPECT_EQ(r.fillCount, 1);
  EXPECT_EQ(r.oldestIndex, 0);
  EXPECT_EQ(r.firstReadLength, 1);
  // Reservations 2 to 64 fill the ring: the write index wraps from 63 to 0, while the fill count
  // tells this full ring from an empty one.
  for (int i = 2; i <= 64; ++i) EgoRingReserve(&q);
  EXPECT_EQ(r.writeIndex, 0);
  EXPECT_EQ(r.fillCount, 64);
  // Takes slot 0 again, so the oldest element is now slot 1. Reading oldest first needs two runs:
  // slots 1 to 63, then slot 0.
  EgoRingReserve(&q);  // the 65th
  EXPECT_EQ(q.first, store);
  EXPECT_EQ(r.writeIndex, 1);
  EXPECT_EQ(r.oldestIndex, 1);
  EXPECT_EQ(r.firstRead, store + 16);
  EXPECT_EQ(r.firstReadLength, 63);
  EXPECT_EQ(r.secondRead, store);
  EXPECT_EQ(r.secondReadLength, 1);

  alignas(16) uint8_t small[8 * 16];
  EgoRing s = {};
  EgoRingSetup(&s, small, 8, 16);
  // Slots 0 to 5 count as used. Four more elements take slots 6 and 7, then 0 and 1, so the
  // request comes back in two parts of 2. The fill count 6 + 4 is capped at 8.
  s.writeIndex = 6;
  s.fillCount = 6;
  EgoRingRequest w = {&s, 4, 0, 0, nullptr, nullptr};
  EgoRingReserve(&w);
  EXPECT_EQ(w.first, small + 6 * 16);
  EXPECT_EQ(w.firstLength, 2);
  EXPECT_EQ(w.second, small);
  EXPECT_EQ(w.secondLength, 2);
  EXPECT_EQ(s.writeIndex, 2);
  EXPECT_EQ(s.fillCount, 8);
  EXPECT_EQ(s.oldestIndex, 0) << "not moved in the call that fills the ring";

  const EgoRing before = s;
  // The lengths start at 5 so that the 0 checked below must have been written by the refused call.
  EgoRingRequest big = {&s, 9, 5, 5, nullptr, nullptr};
  EgoRingReserve(&big);
  EXPECT_EQ(big.firstLength, 0);
  EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0) << "more than the capacity changes nothing";
}

TEST_F(RingTest, VecStackRecordsOncePerPass) {
  EgoVec in;
  EgoVecInit(&in, &SceneRoot);
  static EgoVecStk stk;
  stk = EgoVecStk{};
  // 1024 bytes hold 64 vectors of 16 bytes, which gives the fill count expected below.
  alignas(16) static uint8_t buffer[1024];
  EgoVecStkInit(&stk, buffer, &in);
  EXPECT_EQ(stk.parent, &SceneRoot);
  for (int f = 1; f <= 70; ++f) {
    in.value = Vec4{static_cast<float>(f), 0.0f, 0.0f, 1.0f};
    Frame();
    // Carries the stamp the frame has just used, so it must record nothing. If it did, 140 entries
    // would be written and the oldest of the last 64 would be 39 instead of 7.
    EgoPull(&stk, EgoFrameStamp);  // a second pull in the same pass
  }
  EXPECT_EQ(stk.fillCount, 64);
  EXPECT_EQ(reinterpret_cast<Vec4*>(stk.firstRead)->x, 7.0f) << "the oldest of the last 64";
  // The newest entry ends the second run when the ring has wrapped, otherwise the first. After 70
  // records the runs are 58 and 6 long.
  const Vec4* newest = stk.secondReadLength ? reinterpret_cast<Vec4*>(stk.secondRead) + stk.secondReadLength - 1
                                            : reinterpret_cast<Vec4*>(stk.firstRead) + stk.firstReadLength - 1;
  EXPECT_EQ(newest->x, 70.0f);

  static EgoDttTail tail;
  tail = EgoDttTail{};
  EgoDttTailInit(&tail, &stk);
  tail.size = 4;
  host().ClearEvents();
  Frame();
  EXPECT_EQ(tail.parent, &ScreenRoot);
  EXPECT_EQ(host().CountCalls("DisplayGetBufferState"), 0) << "the tail submits nothing";
}

TEST_F(RingTest, FrameSequencePlayersLoopOrStop) {
  LocalCache cache;
  cache.Install(host());
  const FrameTable table(3, 512);
  for (bool loop : {true, false}) {
    uint16_t player[2] = {0, 0};
    SpriteDrawParams d = {};
    std::vector<int> frames, results;
    for (int call = 1; call <= 9; ++call) {
      // Noted before the call, so the list shows the frame a call starts from. Duration 512 lasts
      // two calls, and three frames take six; call 7 starts again at 0.
      frames.push_back(player[0]);
      results.push_back(loop ? FrameSequencePlay(player, table.bytes, &d) : FrameSequencePlayOnce(player, table.bytes, &d));
    }
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(player));
    if (loop) {
      EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 2, 2, 0, 0, 1}));
      EXPECT_EQ(results, std::vector<int>(9, 1));
      EXPECT_EQ(cache.builds[key], 1) << "built once, then updated and drawn";
      EXPECT_EQ(cache.draws[key], 8);
    } else {
      // Six calls play the three frames; calls 7 to 9 return 0, and each releases the key again,
      // hence three releases.
      EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0, 0}));
      EXPECT_EQ(cache.releases[key], 3);
    }
  }
  for (int32_t lock : cache.release_locks) EXPECT_EQ(lock, 1);
  // The first build belongs to the looping player, which runs first. Shifts bind tighter than |,
  // so the expected word is 0x14401.
  const host::Event* build = host().CallsTo("PrimCacheBuildSprite").front();
  EXPECT_EQ(build->Words()[5], 0x10000u | 0x44u << 8 | 1u) << "blend bits of 0x44 with the mode bits";
  EXPECT_EQ(build->lock, 1);
}

TEST_F(RingTest, AnchoredBurstFadesItsElementsAndLeavesWhenNothingIsLeft) {
  struct Case {
    int32_t random;  // every RandomInt: burst size and selector
    int count_per_burst;
    int draws_per_element;
    int leaves_at;
  };
  // A burst has 16 elements plus the random value. The node leaves 16 frames after the number of
  // draws one element gets: 32 + 16 = 48 and 16 + 16 = 32.
  for (const Case& k : {Case{.random = 0, .count_per_burst = 16, .draws_per_element = 32, .leaves_at = 48},
                        Case{.random = 1, .count_per_burst = 17, .draws_per_element = 16, .leaves_at = 32}}) {
    Bind(host::World{});
    Scene();
    LocalCache cache;
    cache.Install(host());
    host().Override<host::Routine::RandomInt>([&k](const host::args::RandomInt&) { return k.random; });
    static EgoAncBld z;
    z = EgoAncBld{};
    const Vec4 origin = {0.0f, -50.0f, 0.0f, 1.0f}, dir = {0.0f, 0.0f, 1.0f, 0.0f};
    EgoAncBldCreateWith(&z, &origin, &dir);
    const FrameTable table(100, 2560);
    z.tables[0] = z.tables[1] = table.bytes;
    // Stays -1 if the node is still linked after 80 frames, so a burst that doesn't end fails the
    // check instead of looping on.
    int left = -1;
    for (int n = 1; n <= 80 && left < 0; ++n) {
      Frame();
      if (z.parent == nullptr) left = n;
    }
    EXPECT_EQ(left, k.leaves_at);
    EXPECT_EQ(z.fillCount, 15 * k.count_per_burst) << "15 bursts";
    int max_draws = 0;
    // An element's first draw is counted as a build and the later ones as updates, so the sum is
    // its number of draws.
    for (auto& [key, n] : cache.builds) max_draws = std::max(max_draws, n + cache.updates[key]);
    EXPECT_EQ(max_draws, k.draws_per_element);
    // The release gives back every stored element's primitive under the lock.
    EXPECT_EQ(static_cast<int>(cache.releases.size()), 15 * k.count_per_burst);
    for (int32_t lock : cache.release_locks) EXPECT_EQ(lock, 1);
    EXPECT_EQ(*LockFlag, 0);
  }
}

}  // namespace
}  // namespace egotest
