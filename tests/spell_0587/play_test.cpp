// Effect 0587 played through the test host with 1 to 32 targets: the white
// opening fade; frame f is
// effect 0168's frame f + 110 played about the caster (the caster matrix,
// the programs, the sounds, the camera); no target moved, hidden by the
// effect or given a matrix; the trails' cached sprites released at 170, 560
// and the end; the model pass submitted from 410 until the draw task stops
// at 530 with its weights, blocks and matrices; the caster's matrix given
// back at 732; no hit report; the shared object's trace against the DLL's.
// Frames count from the timeline's first run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/prim_formats.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace {

using Matrix = std::array<float, 16>;

struct Played {
  fxtest::Played p;
  int start = -1;
  std::map<int, Matrix> caster;  // the caster matrix before each frame (relative)
  std::vector<int> Frames(const char* routine) const {
    std::vector<int> out;
    for (int f : p.H().FramesOf(routine)) out.push_back(f - start);
    return out;
  }
  std::vector<const host::Event*> Calls(const char* routine) const { return p.H().CallsTo(routine); }
};

// What a model pass handed the host: the record's bytes and the blocks and
// matrix it points to, read while the plug-in's frame still holds them.
struct Pass {
  int frame;
  ModelPassRecord record;
  std::array<float, 4> scale, point;
  std::array<float, 16> model;
  uint32_t buffer;
};

host::World WorldOf(int targets) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.particles.handle_sprite_frames = 2;  // the trail sprites draw
  return w;
}

// `caster_attach`: which of the plug-in's matrix attachments is the caster's.
Played PlayIt(const std::string& plugin, host::World w, bool dll = false,
              std::shared_ptr<std::vector<Pass>> passes = nullptr, int caster_attach = 0) {
  fxtest::PlayRequest rq{.plugin = plugin, .dll = dll, .world = std::move(w)};
  rq.extra_frames = 2;
  auto attached = std::make_shared<uint32_t>(0);
  auto attaches = std::make_shared<int>(0);
  // The caster's bones move 3 units a frame along x, so that the trails have
  // a path to lay their sprites on; the caster's matrix is followed from its
  // attachment on.
  rq.setup = [attached, attaches, caster_attach, passes](host::HostCore& h) {
    h.Override<host::Routine::ActorGetBonePosition>([&h](const host::args::ActorGetBonePosition& a) {
      a.out.Store({3.0f * static_cast<float>(h.frame()), -static_cast<float>(a.bone), 0.0f, 1.0f});
    });
    h.Observe<host::Routine::ActorAttachMatrix>(
        [attached, attaches, caster_attach](const host::args::ActorAttachMatrix& a) {
          if ((*attaches)++ == caster_attach) *attached = a.matrix.address();
        });
    if (passes != nullptr)
      h.Observe<host::Routine::DrawRecordSubmit>([passes, &h](const host::args::DrawRecordSubmit& a) {
        Pass p{};
        p.frame = h.frame();
        // The host checks the record for the 80 bytes of its reach
        // (@ModelReplayRecord), which hold every field read here; the
        // 12 bytes past them stay 0.
        a.record.CopyOut(0, &p.record, std::min(sizeof p.record, a.record.size()));
        std::memcpy(p.scale.data(), p.record.scaleBlock, 16);
        std::memcpy(p.point.data(), p.record.pointBlock, 16);
        std::memcpy(p.model.data(), p.record.model, 64);
        p.buffer = a.drawWord;
        passes->push_back(p);
      });
  };
  auto matrices = std::make_shared<std::map<int, Matrix>>();
  rq.before_frame = [attached, matrices](host::HostCore&, int f) {
    if (*attached == 0) return;
    Matrix m;
    std::memcpy(m.data(), reinterpret_cast<const void*>(static_cast<uintptr_t>(*attached)), sizeof m);
    (*matrices)[f] = m;
  };
  Played r{fxtest::PlayPlugin(rq)};
  for (const host::Event* e : r.p.H().CallsTo("PppManagerInit")) {
    r.start = e->frame + 1;
    break;
  }
  for (const auto& [f, m] : *matrices) r.caster[f - r.start] = m;
  return r;
}

std::vector<int> Shifted(std::vector<int> v, int by) {
  std::vector<int> out;
  for (int f : v)
    if (f >= by) out.push_back(f - by);
  return out;
}

std::vector<int> Relative(std::vector<int> v, int start) {
  for (int& f : v)
    if (f >= 0) f -= start;
  return v;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, PlaysAboutTheCasterAndGivesItsMatrixBack) {
  auto passes = std::make_shared<std::vector<Pass>>();
  const Played r = PlayIt("spell_0587", WorldOf(GetParam()), false, passes);
  ASSERT_EQ(r.p.result.status, host::kEnded) << r.p.result.message;
  ASSERT_GE(r.start, 0);
  const host::HostCore& h = r.p.H();
  const int s = r.start;

  // Only the caster's matrix is taken and attached, and given back at 732.
  const auto attach = r.Calls("ActorAttachMatrix");
  ASSERT_EQ(attach.size(), 2u);
  uint32_t caster_actor = 0;
  for (const host::Event* e : r.Calls("CharacterGetActor"))
    if (e->Int(0) == 0) caster_actor = e->RetWord();
  for (const host::Event* e : attach) EXPECT_EQ(e->Word(0), caster_actor);
  EXPECT_EQ(attach[1]->Word(1), 0u);
  EXPECT_EQ(attach[1]->frame - s, 732);
  EXPECT_EQ(r.Calls("ActorGetMatrix").size(), 1u);

  // No target is moved or hidden by the effect: the only hide of a target is
  // the script's hide of the other group at 0, and the caster is hidden at
  // set-up, shown at 0, hidden at 260 and shown at 370.
  for (int t = 1; t <= GetParam(); ++t) {
    for (const host::Event* e : r.Calls("CharacterSetVisible"))
      if (e->Int("character") == t) EXPECT_EQ(e->frame - s, 0) << t;
    for (const char* move : {"CharacterSetPosition", "CharacterPlaceAt"})
      for (const host::Event* e : r.Calls(move)) EXPECT_NE(e->Int(0), t) << move;
  }
  std::vector<std::pair<int, int>> shown;
  for (const host::Event* e : r.Calls("CharacterSetVisible"))
    if (e->Int("character") == 0) shown.push_back({e->frame - s, e->Int("visible")});
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{-1, 0}, {0, 0}, {0, 1}, {260, 0}, {370, 1}}));

  // The white screen fades out over the first 40 frames.
  const auto fade = r.Calls("ScreenFadeRect");
  ASSERT_EQ(fade.size(), 40u);
  for (size_t i = 0; i < fade.size(); ++i) {
    EXPECT_EQ(fade[i]->frame - s, static_cast<int>(i));
    for (const char* c : {"r", "g", "b"}) EXPECT_EQ(fade[i]->Float(c), 1.0f);
    // Alpha 128 down to 0 in whole steps, 128 being opaque.
    EXPECT_EQ(fade[i]->Float("a"), static_cast<float>(128 * (39 - static_cast<int>(i)) / 40) / 128.0f) << i;
  }

  // The trails' cached sprites (4 trails of 150) go back at 170, 560 and 732.
  const std::vector<int> released = r.Frames("PrimCacheRelease");
  EXPECT_EQ(released.size(), 3u * 4u * 150u);
  for (int f : {170, 560, 732}) EXPECT_EQ(std::count(released.begin(), released.end(), f), 600) << f;

  // The model: recorded at set-up into the pass's buffer, drawn again every
  // frame from 410 until the draw task stops at 530.
  const auto recorded = r.Calls("DrawRecordModel");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]->Int("mode"), 2);
  ASSERT_EQ(passes->size(), 120u);
  for (size_t i = 0; i < passes->size(); ++i) {
    const Pass& p = (*passes)[i];
    const int f = p.frame - s;
    EXPECT_EQ(f, 410 + static_cast<int>(i));
    EXPECT_EQ(p.buffer, recorded[0]->Word(0));
    EXPECT_EQ(p.record.size, 92u);
    EXPECT_EQ(p.record.mode, 0x8044);
    EXPECT_EQ(p.record.colour, 0x80808080u);
    EXPECT_EQ(p.record.zero3[0] | p.record.zero3[5] | p.record.zero1[0] | p.record.zero2, 0u);
    // The draw counter runs from 100 down to 0: 99 on the first pass.
    const int n = std::max(0, 99 - static_cast<int>(i));
    EXPECT_EQ(p.record.weights[0], (100 - n) * 64 / 100) << f;
    EXPECT_EQ(p.record.weights[1], (n + 100) * 64 / 100) << f;
    // The point block: 30 to 40 units beside the caster, 100 below it to 100
    // above over each 40 frames (from 410), radius 20; the scale block
    // (s, s, s, 1) growing from 0 with s below 2.
    const float* m = p.model.data();
    const float dx = p.point[0] - m[12], dz = p.point[2] - m[14];
    const float d = std::sqrt(dx * dx + dz * dz);
    EXPECT_GE(d, 30.0f - 1e-3f) << f;
    EXPECT_LE(d, 40.0f + 1e-3f) << f;
    const int k = (f - 410) % 40;
    EXPECT_NEAR(p.point[1] - m[13], 100.0f - 200.0f * static_cast<float>(k) / 40.0f, 1e-2f) << f;
    EXPECT_EQ(p.point[3], 20.0f);
    EXPECT_EQ(p.scale[0], p.scale[1]);
    EXPECT_EQ(p.scale[0], p.scale[2]);
    EXPECT_EQ(p.scale[3], 1.0f);
    EXPECT_GE(p.scale[0], 0.0f);
    EXPECT_LT(p.scale[0], 2.0f);
    if (k == 0) EXPECT_EQ(p.scale[0], 0.0f) << f;
  }
  // With the counter at 0 the weights stand at 64 and 64 until the stop.
  EXPECT_EQ(passes->back().record.weights[0], 64);
  EXPECT_EQ(passes->back().record.weights[1], 64);
  EXPECT_EQ(r.Frames("DrawFlush").size(), 120u);

  // The strike at 530 on the caster's own place; the end after the last
  // instance; no hit report of any kind.
  EXPECT_EQ(Relative(fxtest::ProgramStarts(h, 2), s), std::vector<int>{530});
  EXPECT_EQ(Relative(fxtest::ProgramStarts(h, 0), s), std::vector<int>{530});
  const std::vector<int> finished = r.Frames("EffectReportFinished");
  ASSERT_FALSE(finished.empty());
  EXPECT_GT(finished.front(), 732);
  EXPECT_EQ(finished.front(), fxtest::LastRelease(h) - s + 1);
  for (const char* hit : {"BattleHit", "TargetHit", "CharacterPlayHitReaction", "HitListGet", "HitListGetForShot"})
    EXPECT_TRUE(r.Calls(hit).empty()) << hit;
  const host::SceneWorld& scene = h.world().scene;
  EXPECT_EQ(scene.flag_c, 1);
  EXPECT_EQ(scene.flag_d, 1);
  EXPECT_EQ(r.Frames("SceneSetFlagC"), (std::vector<int>{-1, 732}));
  EXPECT_TRUE(r.Calls("SceneNotifyA").empty());
  EXPECT_TRUE(r.Calls("SceneNotifyB").empty());
  EXPECT_EQ(h.Get<host::Characters>().activations.at(0), 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// What the comparison reads of a play (one test host may be live at a time).
struct Timeline {
  int start = -1;
  std::map<int, Matrix> caster;
  std::vector<std::vector<int>> starts, releases;
  std::vector<int> sounds, flags;
  std::map<int, host::CameraPose> camera;
};

Timeline TimelineOf(const std::string& plugin, int caster_attach) {
  const Played r = PlayIt(plugin, WorldOf(1), false, nullptr, caster_attach);
  EXPECT_EQ(r.p.result.status, host::kEnded) << r.p.result.message;
  Timeline t;
  t.start = r.start;
  t.caster = r.caster;
  for (int k = 0; k < 8; ++k) {
    t.starts.push_back(Relative(fxtest::ProgramStarts(r.p.H(), k), r.start));
    t.releases.push_back(Relative(fxtest::ProgramReleases(r.p.H(), k), r.start));
  }
  t.sounds = r.Frames("SoundPlay");
  t.flags = r.Frames("HostFlagsSet");
  const host::Cameras& c = r.p.H().Get<host::Cameras>();
  for (int f = 0; f < 850; ++f) t.camera[f] = c.At(r.start + f);
  return t;
}

// Frame f of this effect is frame f + 110 of effect 0168, played about the
// caster's place instead of the first target's: the caster matrix, the
// programs' starts and releases, the sounds and the camera (but for the
// rise and climb, whose eye keys differ, and the random shake of the
// spin-up) match.
TEST(Spell0587, FollowsTheLongEffectFromItsGlide) {
  const Timeline mine = TimelineOf("spell_0587", 0);
  const Timeline full = TimelineOf("spell_0168", 1);
  const host::Place caster = host::World{}.characters.PositionOf(0);
  const host::Place target = host::World{}.characters.PositionOf(1);
  const float mine_base[3] = {caster.x, caster.y, caster.z}, full_base[3] = {target.x, target.y, target.z};

  for (int f = 1; f <= 732; ++f) {
    const auto a = mine.caster.find(f), b = full.caster.find(f + 110);
    ASSERT_TRUE(a != mine.caster.end() && b != full.caster.end()) << f;
    for (int i = 0; i < 12; ++i) ASSERT_NEAR(a->second[i], b->second[i], 1e-3f) << f << " " << i;
    // The glide jitters by up to 0.1 in x and z with the host's random values.
    for (int i = 0; i < 3; ++i)
      ASSERT_NEAR(a->second[12 + i] - mine_base[i], b->second[12 + i] - full_base[i], 0.25f) << f << " " << i;
  }

  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(mine.starts[k], Shifted(full.starts[k], 110)) << k;
    EXPECT_EQ(mine.releases[k], Shifted(full.releases[k], 110)) << k;
  }
  EXPECT_EQ(mine.sounds, Shifted(full.sounds, 110));
  EXPECT_EQ(mine.flags, Shifted(full.flags, 110));

  for (int f = 1; f < 732; ++f) {
    if ((f >= 90 && f < 160) || (f >= 410 && f <= 530)) continue;
    const host::CameraPose& a = mine.camera.at(f);
    const host::CameraPose& b = full.camera.at(f + 110);
    for (int i = 0; i < 3; ++i) {
      ASSERT_NEAR(a.eye[i] - mine_base[i], b.eye[i] - full_base[i], 0.5f) << f << " " << i;
      ASSERT_NEAR(a.look[i] - mine_base[i], b.look[i] - full_base[i], 0.5f) << f << " " << i;
    }
    ASSERT_NEAR(a.roll, b.roll, 1e-3f) << f;
    ASSERT_NEAR(a.projection, b.projection, 1e-2f) << f;
  }
}

// Two plays in one load both play to the end from the start-up wait, with
// the stored camera keys (the last orbit ends 99.92 from the look-at point)
// and one attachment and detachment of the caster's matrix each.
TEST(Spell0587, PlaysTwiceInOneLoad) {
  auto plugin = fxtest::OpenPlugin("spell_0587", false);
  host::HostCore h(WorldOf(1));
  for (int play = 0; play < 2; ++play) {
    host::Lifecycle& life = h.Get<host::Lifecycle>();
    life.load_request_frame = life.first_finished_frame = life.end_called_frame = -1;
    life.finished_reports = 0;
    h.Get<host::Resources>().group_busy_until.clear();
    const size_t first = h.Events().size();
    const host::PlayResult res = host::Play(*plugin, h, host::PlayOptions{});
    ASSERT_EQ(res.status, host::kEnded) << play << ": " << res.message;
    int start = -1, attaches = 0, detaches = 0;
    for (size_t i = first; i < h.Events().size(); ++i) {
      const host::Event& e = h.Events()[i];
      if (e.kind != host::Event::HostCall) continue;
      if (e.Name() == "PppManagerInit" && start < 0) start = e.frame + 1;
      if (e.Name() == "ActorAttachMatrix") ++(e.Word(1) != 0 ? attaches : detaches);
    }
    ASSERT_GE(start, 0) << play;
    EXPECT_EQ(attaches, 1) << play;
    EXPECT_EQ(detaches, 1) << play;
    const host::CameraPose c = h.Get<host::Cameras>().At(start + 725);
    float d = 0.0f;
    for (int i = 0; i < 3; ++i) d += (c.eye[i] - c.look[i]) * (c.eye[i] - c.look[i]);
    EXPECT_NEAR(std::sqrt(d), 99.92f, 1e-2) << play;
  }
}

// A caster outside the battle characters is hidden and faded as an actor.
TEST(Spell0587, ActorCasterUsesTheActorForms) {
  host::World w = WorldOf(2);
  w.battle.caster = 40;
  const Played r = PlayIt("spell_0587", w);
  ASSERT_EQ(r.p.result.status, host::kEnded) << r.p.result.message;
  EXPECT_TRUE(r.Calls("CharacterFade").empty());
  std::vector<std::pair<int, float>> fades;
  for (const host::Event* e : r.Calls("ActorFadeTo")) fades.push_back({e->frame - r.start, e->Float("alpha")});
  EXPECT_EQ(fades, (std::vector<std::pair<int, float>>{{260, 0.0f}, {370, 1.0f}, {732, 1.0f}}));
  // Hidden at set-up; the script's showings and hidings of the caster.
  EXPECT_EQ(r.Frames("ActorSetHidden"), (std::vector<int>{-1, 0, 260, 370}));
}

TEST(Spell0587, SameTraceFromBothBuilds) {
  const host::TraceTape so = PlayIt("spell_0587", WorldOf(3)).p.CloseWithTape();
  const host::TraceTape dll = PlayIt("spell_0587", WorldOf(3), true).p.CloseWithTape();
  EXPECT_TRUE(fxtest::SameTrace(so, dll));
}

}  // namespace
