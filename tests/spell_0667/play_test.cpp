// Effect 0667 played through the test host: the states in their order and on
// their frames (counted from the first frame the programs are bound), the
// sounds, the instances, the camera held on one-key shots, the hits of state
// 21 and the final hit, the screen flashes, the restore of the final state,
// nothing left behind; a short opening motion, a pause, a host whose scene
// mode holds back the hits, 32 targets, a partner-less caster, the slots'
// placing and scale, a ribbon's taper and freeing, and the bolt pool's
// restart index; and the shared object's trace against the DLL's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "effects/spell_0667/spell.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace {

constexpr int kCaster = 20;    // on side B: partners 21 and 22
constexpr int kRelated = 23;
constexpr int kFirstTarget = 30;

host::World WorldOf(int targets, int opening = 90) {
  host::World w;
  w.battle.caster = kCaster;
  w.battle.list9 = {0, 1};
  w.battle.targets.clear();
  for (int i = 0; i < targets; ++i) w.battle.targets.push_back(kFirstTarget + i);
  w.characters.related[kCaster] = kRelated;
  w.characters.motion_frames_by_motion[192] = opening;
  w.characters.motion_frames_by_motion[200] = 100;
  return w;
}

// The frames on which each state is entered, from the first bound frame F0
// and the opening motion's length L; `pause` frames [from, from + n) hold
// every state after the one they fall in.
struct Timeline {
  int f0 = 0;
  std::map<int, int> entry;
  Timeline(int first_bound, int opening, int pause_frames = 0) : f0(first_bound) {
    entry[0] = f0;
    entry[1] = f0 + opening;
    // Instance 2 starts at countdown 25 and is stepped once a frame; state 1
    // ends once 105 of its 150 steps are behind it.
    entry[3] = f0 + (opening - 25) + 105 + 1;
    const int lengths[][2] = {{3, 320}, {6, 105}, {8, 265}, {9, 190}, {13, 60},
                              {16, 304}, {21, 205}, {23, 90}, {24, 160}};
    const int next[] = {6, 8, 9, 13, 16, 21, 23, 24, 100};
    for (int i = 0; i < 9; ++i)
      entry[next[i]] = entry[lengths[i][0]] + lengths[i][1] + (i == 0 ? pause_frames : 0);
  }
  int At(int state, int c = 0) const { return entry.at(state) + c; }
};

struct PlayRun {
  fxtest::Played p;
  PlayRun(host::World w, bool dll = false, std::function<void(host::HostCore&)> setup = nullptr,
      std::function<void(host::HostCore&, int)> before = nullptr)
      : p(fxtest::PlayPlugin({.plugin = "spell_0667",
                              .dll = dll,
                              .world = std::move(w),
                              .setup = std::move(setup),
                              .before_frame = std::move(before),
                              .max_frames = 3000})) {}
  host::HostCore& H() const { return p.H(); }
  std::vector<const host::Event*> Calls(const char* r) const { return H().CallsTo(r); }
  int FirstBound() const {
    const auto inits = Calls("PppManagerInit");
    return inits.empty() ? -1 : inits.front()->frame;
  }
  // Frames of the sound played with item k of kind 6.
  std::vector<int> SoundFrames(int k) const {
    uint32_t item = 0;
    int n = 0;
    for (const host::Event* e : Calls("ResourceGetItem"))
      if (e->Int("kind") == 6 && n++ == k) item = e->result.lo;
    std::vector<int> out;
    for (const host::Event* e : Calls("SoundPlay"))
      if (e->Word(0) == item) out.push_back(e->frame);
    return out;
  }
  // Package C's loaded ranges: frame, first, last.
  std::vector<std::vector<int>> RangesOfC() const {
    const uint32_t c = Calls("ResourcePackagePrepare")[2]->Word(0);
    std::vector<std::vector<int>> out;
    for (const host::Event* e : Calls("ResourceLoadRange"))
      if (e->Word(0) == c) out.push_back({e->frame, e->Int("first"), e->Int("last")});
    return out;
  }
  std::vector<std::pair<int, int>> Hits() const {
    std::vector<std::pair<int, int>> out;
    for (const host::Event* e : Calls("BattleHit")) out.push_back({e->frame, e->Int("target")});
    return out;
  }
};

void ExpectClean(const PlayRun& r, const std::string& what) {
  ASSERT_EQ(r.p.result.status, host::kEnded) << what << ": " << r.p.result.message;
  for (const std::string& f : r.p.result.failures) ADD_FAILURE() << what << ": " << f;
  EXPECT_EQ(r.p.result.instances_started, r.p.result.instances_released) << what;
}

// The hits of state 21 for n targets: five each, target 0 first, then n - 1,
// n - 2, ..., on frames between c = 55 and c = 204.
void ExpectStateHits(const PlayRun& r, const Timeline& t, int n, const std::string& what) {
  std::vector<int> targets;
  for (auto [frame, target] : r.Hits()) {
    if (frame > t.At(21, 204)) continue;
    EXPECT_GE(frame, t.At(21, 55)) << what;
    targets.push_back(target);
  }
  std::vector<int> want;
  for (int h = 5 * n; h > 0; --h) want.push_back(kFirstTarget + h % n);
  EXPECT_EQ(targets, want) << what;
}

class Playthrough : public ::testing::TestWithParam<int> {};

TEST_P(Playthrough, StatesSoundsInstancesHitsAndRestore) {
  const int n = GetParam();
  PlayRun r(WorldOf(n));
  ASSERT_NE(r.p.plugin, nullptr);
  ExpectClean(r, "run");
  const Timeline t(r.FirstBound(), 90);

  // The states, by what each entry does: the item installs of states 0, 8,
  // 21 and 24, package C's ranges, the hook removed once on entering 100,
  // and the end reported from then on.
  std::vector<int> installs;
  for (const host::Event* e : r.Calls("ResourceItemInstall")) installs.push_back(e->frame);
  EXPECT_EQ(installs, (std::vector<int>{t.At(0), t.At(8, 105), t.At(21), t.At(24)}));
  EXPECT_EQ(r.RangesOfC(), (std::vector<std::vector<int>>{{t.At(3), 0, 3},
                                                          {t.At(6), 5, 9},
                                                          {t.At(8, 225), 10, 14},
                                                          {t.At(13), 15, 15},
                                                          {t.At(16, 150), 20, 24},
                                                          {t.At(21), 30, 32},
                                                          {t.At(23), 35, 36}}));
  EXPECT_EQ(r.H().FramesOf("DrawHookRemove"), (std::vector<int>{t.At(100)}));
  EXPECT_EQ(r.p.result.end_frame, t.At(100));

  // Sounds 0 to 8 on their states' frames.
  const std::vector<int> sounds = {t.f0 + 28, t.At(3), t.At(6), t.At(8, 85), t.At(9),
                                   t.At(9, 131), t.At(16), t.At(21), t.At(24)};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r.SoundFrames(k), std::vector<int>{sounds[k]}) << "sound " << k;
  EXPECT_EQ(r.p.result.sounds, 9);

  // Instances by program, as the states start them.
  const host::HostCore& h = r.H();
  EXPECT_EQ(fxtest::ProgramStarts(h, 10), std::vector<int>{t.f0 + 28});
  EXPECT_EQ(fxtest::ProgramStarts(h, 12), std::vector<int>{t.f0 + 65});
  EXPECT_EQ(fxtest::ProgramReleases(h, 12), std::vector<int>{t.At(3)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 0), std::vector<int>{t.At(3)});
  for (int p : {9, 6, 17}) EXPECT_EQ(fxtest::ProgramStarts(h, p), std::vector<int>{t.At(3, 89)}) << p;
  EXPECT_EQ(fxtest::ProgramStarts(h, 16), std::vector<int>{t.At(3, 109)});
  EXPECT_EQ(fxtest::ProgramReleases(h, 16), std::vector<int>{t.At(3, 277)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 2), std::vector<int>{t.At(3, 214)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 13), std::vector<int>{t.At(8, 125)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 18), std::vector<int>(3, t.At(8, 165)));
  EXPECT_EQ(fxtest::ProgramStarts(h, 5), std::vector<int>{t.At(9)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 7), std::vector<int>{t.At(9, 20)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 4), std::vector<int>{t.At(9, 131)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 3), std::vector<int>(3, t.At(9, 151)));
  EXPECT_EQ(fxtest::ProgramStarts(h, 21), (std::vector<int>{t.At(13), t.At(21)}));
  EXPECT_EQ(fxtest::ProgramStarts(h, 20), std::vector<int>(3, t.At(16, 20)));
  EXPECT_EQ(fxtest::ProgramStarts(h, 15), std::vector<int>{t.At(16, 184)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 14), std::vector<int>{t.At(16, 274)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 8), std::vector<int>{t.At(21, 15)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 23), std::vector<int>{t.At(21, 15)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 1), std::vector<int>{t.At(21, 55)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 11), std::vector<int>{t.At(24, 57)});
  EXPECT_EQ(fxtest::ProgramStarts(h, 19), std::vector<int>{t.At(24, 124)});
  // Each record started again while it held an instance gave that one back
  // first: instances 4 to 6 at state 8, 9 in state 9, 11 at state 16.
  EXPECT_EQ(fxtest::ProgramReleases(h, 9), std::vector<int>(1, t.At(8, 165)));
  EXPECT_EQ(fxtest::ProgramReleases(h, 13), std::vector<int>{t.At(9, 20)});
  EXPECT_EQ(fxtest::ProgramReleases(h, 4), std::vector<int>{t.At(16, 274)});

  // The hits: 5 x n in state 21, then one on all targets at frame 30 of 23.
  ExpectStateHits(r, t, n, std::to_string(n) + " targets");
  const auto hits = r.Hits();
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.back(), (std::pair<int, int>{t.At(23, 30), -5}));
  EXPECT_EQ(hits.size(), static_cast<size_t>(5 * n + 1));

  // The flashes of state 16 (grey, from c = 20 and c = 274) and their
  // alphas: k = 4 gives 128, k = 5 gives 119, k = 18 gives 8; none from 19.
  std::map<int, float> grey;
  for (const host::FadeRect& f : h.Get<host::Cameras>().fade_rects)
    if (f.frame >= t.At(16) && f.frame < t.At(21)) grey[f.frame] = f.color[3];
  std::map<int, float> want;
  for (int k = 1; k < 19; ++k) {
    const float a = static_cast<float>(k <= 4 ? k * 128 / 4 : (19 - k) * 128 / 15) / 128.0f;
    want[t.At(16, 19 + k)] = a;
    want[t.At(16, 273 + k)] = a;
  }
  EXPECT_EQ(grey, want);
  EXPECT_EQ(grey[t.At(16, 23)], 1.0f);
  EXPECT_EQ(grey[t.At(16, 24)], 119.0f / 128.0f);
  EXPECT_EQ(grey[t.At(16, 37)], 8.0f / 128.0f);

  // The camera held on one-key shots: S4's last shot from shot frame 131
  // (centre (0, -400, 0), no turn) and S8 over the targets' centre, keys
  // turned a quarter about y: (x, y, z) -> (-z, y, x).
  const host::CameraRecord& cam = h.Get<host::Cameras>().Battle();
  for (int f = t.At(9, 131); f < t.At(13); ++f) {
    const host::CameraPose p = cam.At(f);
    EXPECT_NEAR(p.eye[0], -113.185f, 1e-3) << f;
    EXPECT_NEAR(p.eye[1], -585.94f - 400.0f, 1e-3) << f;
    EXPECT_NEAR(p.eye[2], 112.326f, 1e-3) << f;
    EXPECT_NEAR(p.look[1], -1510.138f - 400.0f, 1e-3) << f;
    EXPECT_FLOAT_EQ(p.projection, 1444.0f);
    EXPECT_FLOAT_EQ(p.roll, -0.248825f);
  }
  const float cx = (10.0f * kFirstTarget + 10.0f * (kFirstTarget + n - 1)) / 2.0f, cz = 20.0f;
  for (int f = t.At(23); f < t.At(24); ++f) {
    const host::CameraPose p = cam.At(f);
    EXPECT_NEAR(p.eye[0], cx - kS8Eye[2], 1e-3) << f;
    EXPECT_NEAR(p.eye[1], kS8Eye[1], 1e-3) << f;
    EXPECT_NEAR(p.eye[2], cz + kS8Eye[0], 1e-3) << f;
    EXPECT_NEAR(p.look[0], cx - kS8Target[2], 1e-3) << f;
    EXPECT_NEAR(p.look[1], kS8Target[1], 1e-3) << f;
    EXPECT_FLOAT_EQ(p.projection, 754.0f);
  }

  // The restore: scene flags and ambient colour back, every party member
  // and target where and as it stood, levels at 0, nothing attached.
  const host::World& w = h.world();
  EXPECT_EQ(w.scene.flags & 0x15u, 0x15u);
  EXPECT_EQ(std::vector<int32_t>(w.scene.ambient_color, w.scene.ambient_color + 4),
            (std::vector<int32_t>{128, 128, 128, 128}));
  std::vector<int> restored = {kCaster, kCaster + 1, kCaster + 2};
  for (int i = 0; i < n; ++i) restored.push_back(kFirstTarget + i);
  for (int c : restored) {
    const host::Place p = w.characters.PositionOf(c);
    EXPECT_EQ(p.x, 10.0f * c) << c;
    EXPECT_EQ(p.y, 0.0f) << c;
    EXPECT_EQ(p.z, 20.0f) << c;
    ASSERT_TRUE(w.characters.facings.count(c)) << c;
    EXPECT_EQ(w.characters.facings.at(c), 0.0f) << c;
  }
  const auto& ch = h.Get<host::Characters>();
  EXPECT_TRUE(ch.attached.empty());
  for (const auto& [actor, level] : ch.levels) EXPECT_EQ(level, 0) << actor;
  // The record byte of the effect's character index cleared in state 23.
  ASSERT_FALSE(r.Calls("CharacterGetRecord").empty());
  EXPECT_EQ(r.Calls("CharacterGetRecord").front()->frame, t.At(23, 30));

  // The end routine gives back the cached keys: the centre block's last.
  const auto releases = r.Calls("PrimCacheRelease");
  ASSERT_FALSE(releases.empty());
  EXPECT_EQ(releases.back()->frame, r.p.result.frames);
  EXPECT_TRUE(h.Get<host::PrimCache>().present.empty());
}

INSTANTIATE_TEST_SUITE_P(Targets, Playthrough, ::testing::Values(1, 3, 8));

// An opening motion of 30 frames: the countdown never reads 62, so sound 0
// and instance 1 never start; instance 2 starts at countdown 25 all the same.
TEST(ShortOpening, NoSoundZeroAndNoInstanceOne) {
  PlayRun r(WorldOf(3, 30));
  ASSERT_NE(r.p.plugin, nullptr);
  ExpectClean(r, "short opening");
  const Timeline t(r.FirstBound(), 30);
  EXPECT_TRUE(r.SoundFrames(0).empty());
  EXPECT_TRUE(fxtest::ProgramStarts(r.H(), 10).empty());
  EXPECT_EQ(fxtest::ProgramStarts(r.H(), 12), std::vector<int>{t.f0 + 5});
  EXPECT_EQ(r.SoundFrames(1), std::vector<int>{t.At(3)});
  EXPECT_EQ(r.p.result.end_frame, t.At(100));
}

// An opening motion of no length: the countdown starts at 1 (it would
// never reach 0 from 0), instance 2 never starts, and the effect plays on
// to its end.
TEST(ShortOpening, AMotionOfNoLengthStillEnds) {
  PlayRun r(WorldOf(3, 0));
  ASSERT_NE(r.p.plugin, nullptr);
  ExpectClean(r, "opening of length 0");
  EXPECT_TRUE(fxtest::ProgramStarts(r.H(), 12).empty());
  EXPECT_EQ(r.SoundFrames(8).size(), 1u);
}

// A host whose character record is null: state 23 writes nothing through it
// and still deals its hit on all targets.
TEST(Record, ANullRecordIsNotWritten) {
  PlayRun r(WorldOf(3), false, [](host::HostCore& h) {
    h.Override<host::Routine::CharacterGetRecord>([](const host::args::CharacterGetRecord&) -> void* {
      return nullptr;
    });
  });
  ASSERT_NE(r.p.plugin, nullptr);
  ExpectClean(r, "null record");
  EXPECT_EQ(r.Calls("CharacterGetRecord").size(), 1u);
  EXPECT_EQ(r.Hits().back().second, -5);
}

// A host that ends the effect in its middle: the end routine gives the draw
// hook back, once.
TEST(HostEnd, TheEndRoutineRemovesTheDrawHook) {
  fxtest::Played p = fxtest::PlayPlugin({.plugin = "spell_0667", .world = WorldOf(3), .host_ends_at = 200});
  ASSERT_NE(p.plugin, nullptr);
  ASSERT_EQ(p.H().CallsTo("DrawHookAdd").size(), 1u);
  EXPECT_EQ(p.H().CallsTo("DrawHookRemove").size(), 1u);
  for (const std::string& f : p.result.failures) EXPECT_EQ(f.find("draw hook"), std::string::npos) << f;
}

// Twenty paused frames in state 3 hold every later state by twenty frames;
// the entry of state 6 and the tail run in paused frames too, the counters
// and motion counters do not.
TEST(Pause, PausedFramesHoldTheStates) {
  int f0 = -1;
  {
    PlayRun plain(WorldOf(3));
    ASSERT_NE(plain.p.plugin, nullptr);
    f0 = plain.FirstBound();
  }
  const Timeline t0(f0, 90);
  host::World w = WorldOf(3);
  const int from = t0.At(3, 100);
  w.scene.paused = {{from, from + 19}};
  PlayRun r(w);
  ExpectClean(r, "paused");
  const Timeline t(r.FirstBound(), 90, 20);
  EXPECT_EQ(r.SoundFrames(2), std::vector<int>{t.At(6)});
  EXPECT_EQ(r.SoundFrames(8), std::vector<int>{t.At(24)});
  ExpectStateHits(r, t, 3, "paused");
  EXPECT_EQ(r.p.result.end_frame, t.At(100));
  // The camera is written in the paused frames.
  std::set<int> written;
  for (const host::Event* e : r.Calls("CameraSetPoint")) written.insert(e->frame);
  for (int f = from; f <= from + 19; ++f) EXPECT_TRUE(written.count(f)) << f;
}

// Hits under the scene mode and with many targets.
TEST(Hits, SceneModeHoldsThemAndThirtyTwoTargetsTakeFiveEach) {
  {
    int f0 = -1;
    {
      PlayRun plain(WorldOf(3));
      f0 = plain.FirstBound();
    }
    const Timeline t(f0, 90);
    host::World w = WorldOf(3);
    w.scene.mode_one = {{t.At(21), t.At(23) - 1}};
    PlayRun r(w);
    ExpectClean(r, "scene mode 1");
    EXPECT_EQ(r.Hits(), (std::vector<std::pair<int, int>>{{t.At(23, 30), -5}}));
  }
  PlayRun r(WorldOf(32));
  ExpectClean(r, "32 targets");
  const Timeline t(r.FirstBound(), 90);
  ExpectStateHits(r, t, 32, "32 targets");
}

// A caster on side A at index 0 has no partners: their slots name no
// character and nothing is asked of their actors.
TEST(Partners, ACasterWithoutPartnersPlaysClean) {
  host::World w = fxtest::WorldWithTargets(3);
  PlayRun r(w);
  ASSERT_NE(r.p.plugin, nullptr);
  ExpectClean(r, "no partners");
  for (const host::Event* e : r.Calls("CharacterGetActor")) EXPECT_GE(e->Int("character"), 0);
}

// The slots, read from the matrices attached to the targets: their scale
// from the body size (20: 0.001, 50: 0.0005 of the actor's 1000); one target
// placed on the circle of state 3 stands at its centre.
TEST(Slots, ScaleFromBodySize) {
  host::World w = WorldOf(2);
  w.characters.body_heights[kFirstTarget] = 20.0f;
  w.characters.body_heights[kFirstTarget + 1] = 50.0f;
  std::map<int, std::vector<float>> rows;
  PlayRun r(w, false, nullptr, [&rows](host::HostCore& h, int frame) {
    if (!rows.empty()) return;
    const auto& attached = h.Get<host::Characters>().attached;
    for (int c : {kFirstTarget, kFirstTarget + 1}) {
      auto it = attached.find("actor:" + std::to_string(c));
      if (it == attached.end()) return;
    }
    for (int c : {kFirstTarget, kFirstTarget + 1}) {
      const auto* m = reinterpret_cast<const float*>(
          static_cast<uintptr_t>(attached.at("actor:" + std::to_string(c))));
      rows[c] = std::vector<float>(m, m + 16);
    }
    (void)frame;
  });
  ExpectClean(r, "slots");
  ASSERT_EQ(rows.size(), 2u);
  auto length = [](const std::vector<float>& m) { return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]); };
  EXPECT_NEAR(length(rows[kFirstTarget]), 1.0f, 1e-5);
  EXPECT_NEAR(length(rows[kFirstTarget + 1]), 0.5f, 1e-5);

}

TEST(Slots, OneTargetOnTheCircleStandsAtItsCentre) {
  std::vector<float> centre;
  int state3 = -1;
  PlayRun one(WorldOf(1), false, nullptr, [&](host::HostCore& h, int frame) {
    if (state3 < 0) {
      for (const host::Event* e : h.CallsTo("ResourceLoadRange"))
        if (e->Int("first") == 0 && e->Int("last") == 3) state3 = e->frame;
    }
    if (state3 >= 0 && frame == state3 + 11) {
      const auto* m = reinterpret_cast<const float*>(
          static_cast<uintptr_t>(h.Get<host::Characters>().attached.at("actor:" + std::to_string(kFirstTarget))));
      centre.assign(m + 12, m + 16);
    }
  });
  ExpectClean(one, "one target");
  ASSERT_EQ(centre.size(), 4u);
  EXPECT_EQ(centre, (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
}

// Ribbons and bolts as the draw hook hands them to the host.
TEST(Pools, RibbonTaperFreeingAndTheBoltRestartIndex) {
  struct Written {
    int frame;
    uint64_t key;
    float width;
  };
  std::vector<Written> elements;
  PlayRun r(WorldOf(3), false, [&elements](host::HostCore& h) {
    h.Observe<host::Routine::PrimCacheWriteElement>([&elements, &h](const host::args::PrimCacheWriteElement& a) {
      float w;
      std::memcpy(&w, fxtest::Ptr<const uint8_t>(a.element) + 16, 4);
      elements.push_back({h.frame(), a.key, w});
    });
  });
  ExpectClean(r, "pools");
  const Timeline t(r.FirstBound(), 90);
  auto lists_at = [&r](int frame) {
    std::vector<uint64_t> keys;
    for (const host::Event* e : r.Calls("PrimCacheBuildList"))
      if (e->frame == frame) keys.push_back(e->Key(0));
    return keys;
  };

  // Pillar ribbon 0 (4 elements a step over 76 frames) on its 20th frame:
  // 64 elements, the width 2.0 stepping by -0.2, -0.16, -0.12, -0.08,
  // -0.04 to 1.4 and staying there.
  const auto pillars = lists_at(t.At(9, 151));
  ASSERT_EQ(pillars.size(), 3u);
  std::vector<float> widths;
  for (const Written& e : elements)
    if (e.frame == t.At(9, 170) && e.key == pillars[0]) widths.push_back(e.width);
  ASSERT_EQ(widths.size(), 64u);
  const float steps[] = {2.0f, 1.8f, 1.64f, 1.52f, 1.44f};
  for (size_t i = 0; i < widths.size(); ++i)
    EXPECT_NEAR(widths[i], i < 20 ? steps[i / 4] : 1.4f, 1e-5) << "element " << i;

  // Spoke ribbon 0 of state 16 (20 frames, 8 elements a step): its last
  // element is written on frame 50, its block drawn once more on frame 51
  // (the record then frees itself) and not again.
  const auto spokes = lists_at(t.At(16));
  ASSERT_EQ(spokes.size(), 3u);
  int last_written = -1, last_drawn = -1;
  for (const Written& e : elements)
    if (e.key == spokes[0] && e.frame < t.At(16, 194)) last_written = std::max(last_written, e.frame);
  for (const host::Event* e : r.Calls("PrimCacheDrawBlock"))
    if (e->Key(0) == spokes[0] && e->frame < t.At(16, 194)) last_drawn = std::max(last_drawn, e->frame);
  EXPECT_EQ(last_written, t.At(16, 50));
  EXPECT_EQ(last_drawn, t.At(16, 51));

  // The beams (bolt records 0 to 2, the first three bolts built) keep their
  // shape while the lightning wraps the pool past them.
  std::vector<const host::Event*> beams;
  for (const host::Event* e : r.Calls("PrimCacheBuildShapeAlt"))
    if (e->frame == t.At(16, 20) && beams.size() < 3) beams.push_back(e);
  ASSERT_EQ(beams.size(), 3u);
  const uint32_t beam_shape = beams[0]->Word(1);
  std::set<uint64_t> beam_keys;
  for (const host::Event* e : beams) beam_keys.insert(e->Key(0));
  std::set<uint64_t> bolt_keys;
  int shapes = 0;
  for (const char* routine : {"PrimCacheBuildShapeAlt", "PrimCacheUpdateShape"})
    for (const host::Event* e : r.Calls(routine)) {
      if (e->frame < t.At(16, 20) || e->frame >= t.At(16, 250)) continue;
      const uint32_t shape = e->Word(1);
      if (beam_keys.count(e->Key(0))) {
        EXPECT_EQ(shape, beam_shape) << "frame " << e->frame;
      }
      if (shape != beam_shape) bolt_keys.insert(e->Key(0));
      ++shapes;
    }
  EXPECT_GT(shapes, 512);
  EXPECT_EQ(bolt_keys.size(), static_cast<size_t>(kSpell0667Bolts - 3));
}

TEST(SameTrace, SharedObjectAndDll) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    PlayRun r(WorldOf(3), dll == 1);
    ASSERT_NE(r.p.plugin, nullptr);
    EXPECT_EQ(r.p.result.status, host::kEnded) << r.p.result.message;
    traces[dll] = r.p.CloseWithTape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace
