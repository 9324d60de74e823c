// Every member of the on-loaded-routine family played through the test host
// for several target counts: it starts, waits and ends in its frame forms, its particle programs start, its sounds play
// and its hits land on the frames its timeline fixes (counted from the frame
// of its set-up), every target gets its hits, the scene tint runs its
// frames, the command lists run to their ends, the end is reported after the
// 3-frame countdown and nothing is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

// Compared with BattleHit's second word after a cast to a signed 32-bit value. One such call
// stands for a hit on all targets, so HitsPerTarget can't be used to count one hit per character
// for the members that use it.
constexpr int32_t kAllTargets = -5;
// Negative because 0 is a real trigger: 115, 117 and 474 hit on the first step of an instance,
// written as hit = 0.
constexpr int kNoHit = -1;
// Asks CheckRun to work out the release from the lifetime the run recorded. A real release frame
// is never negative, so the two can't be confused.
constexpr int kByLifetime = -2;

// One particle instance the run has to show. Times are delays after the first frame, so delay 0
// means a first step on frame 1 and delay 15 on frame 16. The builders name the fields, and C++
// wants such names in declaration order, so a new field has to go where the existing initializers
// still compile.
struct ExpStrike {
  int program;
  int delay;           // first step in frame 1 + delay
  Vec3 scale;
  Vec3 base;
  // Compared as a plain number within 1e-5, with no allowance for full turns. A builder that adds
  // an angle has to pass the sum through WrapAngle first.
  float facing = 0.0f;
  // CheckRun compares the z part of the offset and leaves its x and y unchecked.
  float offset_z = 0.0f;
  // Counted from the instance's own first step, not from set-up: delay 15 and hit 20 give a first
  // step on frame 16 and a BattleHit on frame 36.
  int hit = kNoHit;    // BattleHit on the step with this frame counter
  int32_t hit_target = 0;
  // The order in this list doesn't matter, since CheckRun gathers the sounds in a multiset; {1, 0}
  // and {0, 1} expect the same calls.
  std::vector<int> sounds = {};  // kind-6 items placed on its first step
  int release = kByLifetime;     // frame of its release when the effect releases it itself
};

// The scene tint as two runs of ColorFactorsSet calls. With in_frames 8, back_delay 70 and
// back_frames 16, calls are expected on frames 1 to 8 and again on 71 to 86, with none between
// them.
struct Tint {
  // Has to be at least 1, because CheckRun reads the end of the in-fade at index in_frames - 1.
  int in_frames;
  float level;
  int component;  // raised component of the in-fade's end and the back fade's start, -1 none
  float raised;
  int back_frames;
  int back_delay;
};

// What a builder promises about one run. Empty lists are promises too: with no strikes, tint,
// sounds_played or placed entries, CheckRun fails on a call of that kind, apart from the end
// routine's colour call. Only calls goes unread when followed is empty.
struct Expectation {
  // Matched index by index with run.strikes, whose order need not follow the first steps: effect
  // 381 lists the instance with delay 120 before the one with delay 0.
  std::vector<ExpStrike> strikes;
  std::vector<Tint> tint;        // at most one
  // A lower bound only. The later of this frame and the one after the last release decides the
  // end, so 0 leaves it to the releases alone.
  int watch_min = 0;             // the end watch holds at least until this frame (fade, list)
  // Both sides are sorted before the comparison, so the order of calls within one frame isn't
  // checked, but a repeated call counts twice.
  std::vector<std::pair<int, std::string>> calls;  // further calls: frame and Name[args]
  // A name listed here without an entry in calls demands that the routine is not called at all, as
  // with CharacterFade in 381. A builder that fills calls but leaves this empty checks nothing.
  std::vector<std::string> followed;               // routines whose calls must be exactly `calls`
  // Unlike the placed sounds, these are compared in call order.
  std::vector<std::pair<int, int>> sounds_played;  // SoundPlay: frame and item
  std::vector<std::pair<int, int>> placed;         // SoundPlayAt not carried by an instance: frame and item
};


Vec3 S(float s) { return Vec3{s, s, s}; }
// The sign of dy is taken as it stands: Up(p, 40) gives y + 40 and Up(p, -35) gives y - 35, so the
// name doesn't tell the direction.
Vec3 Up(Vec3 v, float dy) { return Vec3{v.x, v.y + dy, v.z}; }
// Joins the x and z of one place with a height taken from another, such as a character's position
// with the y of one of its points.
Vec3 WithY(Vec3 v, float y) { return Vec3{v.x, y, v.z}; }

using Builder = std::function<Expectation(host::World&, int n)>;

// One strike per target at 15-frame spacing, as most members place them.
template <class F>
std::vector<ExpStrike> PerTarget(const host::World& w, int n, F&& make) {
  // make receives the list itself and may append several entries for one target, as 115 and 117
  // do. It also sets the delay, so the 15-frame spacing is written in each builder. n must not
  // exceed the number of targets in the world.
  std::vector<ExpStrike> out;
  for (int i = 0; i < n; ++i) make(out, i, w.battle.targets[i]);
  return out;
}

// One row of the table: a member, its frame forms, the target counts to play and the function that
// derives the expectation for each count.
struct MemberCase {
  int number;
  Forms forms;
  // The length matters as well as the values: MemberPlay counts one hit per target for rows with
  // exactly four counts, except number 10. Adding a fourth count to a member that hits all targets
  // with one call would make that check fail.
  std::vector<int> target_counts;
  // Gets the world by reference and runs before Play, so kinds, heights or lists set here reach
  // both the effect and the expected values.
  Builder build;  // may change the world before the run
};


// Pads to four digits, so 10 becomes spell_0010. The result serves as plugin name and as the start
// of the test name, where googletest takes only letters, digits and underscores.
std::string Name(int number) {
  char b[16];
  std::snprintf(b, sizeof b, "spell_%04d", number);
  return b;
}

// The tolerance is absolute and also serves for scales, where 1e-4 still tells 0.025 from 0.032.
void ExpectNear(Vec3 got, Vec3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << what << " x";
  EXPECT_NEAR(got.y, want.y, 1e-4) << what << " y";
  EXPECT_NEAR(got.z, want.z, 1e-4) << what << " z";
}

// Compares one finished run with its expectation. The ASSERT checks leave only this function, not
// the test that called it, so the caller has to look at the status again before it goes on. The
// world must be the one the builder changed, since the caster is read from it.
void CheckRun(const PlayRun& run, const Expectation& e, const host::World& w, const std::string& label) {
  ASSERT_EQ(run.result.status, host::kEnded) << label << ": " << run.result.message;
  ASSERT_GE(run.loaded, 0) << label;

  // The instances, in start order.
  ASSERT_EQ(run.strikes.size(), e.strikes.size()) << label;
  // Multisets, because hits and sounds of overlapping instances mix in time while the strikes are
  // walked one by one. Duplicates still count, so two equal hits on one frame need two entries.
  std::multiset<std::pair<int, int32_t>> want_hits;
  std::multiset<std::pair<int, int>> want_sounds;
  for (size_t k = 0; k < e.strikes.size(); ++k) {
    const ExpStrike& x = e.strikes[k];
    const Strike& s = run.strikes[k];
    const std::string at = label + " instance " + std::to_string(k);
    EXPECT_EQ(s.program, x.program) << at;
    EXPECT_EQ(s.first_step, 1 + x.delay) << at;
    ExpectNear(s.scale, x.scale, at + " scale");
    ExpectNear(s.base, x.base, at + " base");
    EXPECT_NEAR(s.facing, x.facing, 1e-5) << at << " facing";
    EXPECT_NEAR(s.offset.z, x.offset_z, 1e-5) << at << " offset";
    // The first step counts as part of the lifetime: a program of 10 steps that starts on frame 16
    // is released on frame 25. When the effect cuts it short, the frame is given in the table
    // instead.
    if (x.release == kByLifetime) {
      EXPECT_EQ(s.release, s.first_step + s.lifetime - 1) << at << " runs its program to its end";
    } else {
      EXPECT_EQ(s.release, x.release) << at;
    }
    // For an instance without an expected hit neither timed nor trigger is looked at, so it may
    // still carry a callback for something else, such as the fade-out of 381.
    if (x.hit != kNoHit) {
      EXPECT_TRUE(s.timed) << at;
      EXPECT_EQ(s.trigger, x.hit) << at;
      // Built from the recorded first step, not the expected one. A late start is then reported
      // once above and doesn't also upset the comparison of the hits.
      want_hits.insert({s.first_step + x.hit, x.hit_target});
    }
    for (int item : x.sounds) want_sounds.insert({s.first_step, item});
  }
  // Held sounds that follow a character come through SoundPlayAt too, so they must join the
  // instances' sounds before the totals are compared.
  for (const auto& p : e.placed) want_sounds.insert(p);

  // Hits: on the trigger frame, on the strike's target.
  std::multiset<std::pair<int, int32_t>> hits;
  // Walks all the BattleHit calls of the run, so a hit that no instance announced fails the
  // comparison as an extra entry.
  for (const HostCall* c : run.Of("BattleHit")) {
    EXPECT_EQ(static_cast<int32_t>(c->words[0]), w.battle.caster) << label << " " << c->Text();
    EXPECT_EQ(c->words[2], 0u) << label << " " << c->Text();
    hits.insert({c->frame, static_cast<int32_t>(c->words[1])});
  }
  EXPECT_EQ(hits, want_hits) << label;

  // Placed sounds on the first step of their instance (or the follow task).
  std::multiset<std::pair<int, int>> sounds;
  for (const HostCall* c : run.Of("SoundPlayAt")) sounds.insert({c->frame, c->item});
  EXPECT_EQ(sounds, want_sounds) << label;
  std::vector<std::pair<int, int>> played;
  for (const HostCall* c : run.Of("SoundPlay")) {
    played.push_back({c->frame, c->item});
    EXPECT_EQ(c->words[1], 64u) << label << " " << c->Text();
    EXPECT_EQ(c->words[2], 256u) << label << " " << c->Text();
  }
  EXPECT_EQ(played, e.sounds_played) << label;

  // The tint: the in-fade from frame 1, the back fade after its delay. The
  // last call is the end routine's, which gives the saved factors back.
  std::vector<const HostCall*> factors = run.Of("ColorFactorsSet");
  // Has to stop the check here, since pop_back on an empty vector is undefined.
  ASSERT_FALSE(factors.empty()) << label;
  factors.pop_back();
  std::vector<int> fade_frames, want_fade;
  std::vector<std::vector<float>> values;
  for (const HostCall* c : factors) {
    fade_frames.push_back(c->frame);
    values.push_back(c->floats);
  }
  // Members without a tint leave want_fade empty. After the last call is dropped, they may then
  // make no colour call at all.
  for (const Tint& t : e.tint) {
    for (int f = 1; f <= t.in_frames; ++f) want_fade.push_back(f);
    for (int f = t.back_delay + 1; f <= t.back_delay + t.back_frames; ++f) want_fade.push_back(f);
  }
  EXPECT_EQ(fade_frames, want_fade) << label;
  // The values are read only when the frames agree. That guarantees an entry at in_frames - 1 and
  // that the last entry belongs to the back fade; otherwise the index could run past the vector.
  if (!e.tint.empty() && fade_frames == want_fade) {
    const Tint& t = e.tint[0];
    // The three colour factors share one level and the fourth stays 1. For 92 the in-fade ends at
    // {0.33, 0.33, 0.45, 1}, because component 2 is raised.
    std::vector<float> in_end = {t.level, t.level, t.level, 1.0f};
    if (t.component >= 0) in_end[t.component] = t.raised;
    const std::vector<float>& got = values[t.in_frames - 1];
    // Stops before the loop below reads four elements from a shorter list.
    ASSERT_EQ(got.size(), 4u) << label;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], in_end[i], 1e-6) << label << " tint " << i;
    // The back fade has to end on exactly neutral factors, whatever level it came from.
    for (float v : values.back()) EXPECT_NEAR(v, 1.0f, 1e-6) << label << " tint back";
  }

  // Further calls the member makes.
  if (!e.followed.empty()) {
    // Collects the calls whose names are followed. Naming a routine twice in followed would
    // collect its calls twice, and the comparison would fail.
    std::vector<std::pair<int, std::string>> got;
    for (const HostCall& c : run.calls)
      for (const std::string& f : e.followed)
        if (c.name == f) got.push_back({c.frame, c.Text()});
    std::vector<std::pair<int, std::string>> want = e.calls;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << label;
  }

  // The end: the watch holds once nothing is live (and its own conditions
  // hold), counts 3 frames down and reports on every frame until the end
  // routine.
  int watch = run.LastRelease() + 1;
  // With a last release on frame 80 and watch_min 86, the watch holds on 86, not 81, and the first
  // end report is due on 90.
  if (e.watch_min > watch) watch = e.watch_min;
  EXPECT_EQ(run.EndReport(), watch + 4) << label;
  EXPECT_EQ(run.result.finished_reports, 3) << label;
}

// ---------------------------------------------------------------------------
// The members.

const std::vector<MemberCase>& Members() {
  // MemberRun keeps pointers into this vector, so it must live as long as the tests and never
  // grow. A constant local static does both, and it is built on first use, whichever code asks for
  // it first.
  static const std::vector<MemberCase> members = {
      // Script members.
      {.number = 383, .forms = {.start = 'B', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3, 8},
       .build = [](host::World&, int) {
         Expectation e;
         // A single instance at the origin. The rest stays at its defaults, so no hit, no sound
         // and no tint may turn up in the run.
         e.strikes = {{.program = 0, .delay = 0, .scale = S(1.0f), .base = Vec3{0, 0, 0}}};
         return e;
       }},
      {.number = 479, .forms = {.start = 'B', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3, 8},
       .build = [](host::World&, int) {
         Expectation e;
         const Vec3 at{0.0f, 0.0f, -190.0f};
         // The effect releases each of the first three itself on the frame the next one starts:
         // delay 15 means a first step on 16, which is also the release of the one before. The
         // last runs out its own lifetime.
         e.strikes = {{.program = 0, .delay = 0, .scale = S(0.03f), .base = at, .facing = kPi, .release = 16},
                      {.program = 0, .delay = 15, .scale = S(0.03f), .base = at, .facing = kPi, .release = 56},
                      {.program = 0, .delay = 55, .scale = S(0.03f), .base = at, .facing = kPi, .release = 72},
                      {.program = 0, .delay = 71, .scale = S(0.03f), .base = at, .facing = kPi}};
         return e;
       }},
      // Fixed-character members.
      {.number = 476, .forms = {.start = 'B', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3},
       .build = [](host::World& w, int) {
         Expectation e;
         // Character 20 is fixed by the effect, not taken from the targets, so the target count
         // changes nothing in this expectation.
         const Vec3 p = Position(w, 20);
         const float f = Facing(w, 20);
         e.strikes = {{.program = 2, .delay = 0, .scale = S(0.4f), .base = p, .facing = f, .offset_z = -14.0f},
                      {.program = 0, .delay = 30, .scale = S(0.4f), .base = p, .facing = f},
                      {.program = 3, .delay = 150, .scale = S(1.5f), .base = Up(p, 40.0f), .facing = f},
                      {.program = 1, .delay = 300, .scale = S(0.6f), .base = p, .facing = f}};
         // The back fade covers frames 451 to 480, while the instance with delay 300 starts on 301
         // and outlasts it. No entry for the fade is therefore needed in watch_min.
         e.tint = {{.in_frames = 60, .level = 0.5f, .component = -1, .raised = 0.0f, .back_frames = 30,
                    .back_delay = 450}};
         e.watch_min = 31;  // the list: motion A (30 frames) from frame 1, then B
         e.sounds_played = {{0, 0}};
         e.followed = {"ActorCopyBegin", "ActorCopyUpdate", "ActorCopySetOffsets", "ActorCopyEnd", "ActorHide",
                       "ActorStartMotion", "SceneFlagsSet"};
         // Frame 0 is the set-up itself, before any instance steps. The copy's end further down is
         // due on 501: the last program starts on 301, takes 200 steps, is released on 500, and
         // the watch holds one frame later.
         e.calls = {{0, "ActorCopyBegin[\"alt:20\"]"}, {0, "ActorCopyUpdate[\"alt:20\",\"img\"]"},
                    {0, "ActorHide[\"alt:20\"]"}, {0, "SceneFlagsSet[4]"},
                    {1, "ActorStartMotion[\"alt:20\"," + std::to_string(0x108A101A) + "]"},
                    {31, "ActorStartMotion[\"alt:20\"," + std::to_string(0x108A101B) + "]"}};
         // c counts down as frame counts up, giving 120 calls on frames 1 to 120 with k running
         // from 1 to 120.
         for (int c = 119, frame = 1; c >= 0; --c, ++frame) {
           const int k = 120 - c;
           // Integer division rounds towards zero, and the order of multiplying first matters. For
           // k = 1 the offsets are 6, 0 and 0; for k = 2 they are 12, -1 and 0; the last call
           // reaches 768, -96 and -52. Dividing before multiplying would leave zeros until the
           // last frame.
           e.calls.push_back({frame, "ActorCopySetOffsets[\"alt:20\",\"img\"," + std::to_string(k * 768 / 120) + "," +
                                         std::to_string((c - 120) * 96 / 120) + "," +
                                         std::to_string((c - 120) * 52 / 120) + ",0]"});
         }
         // The watch's own frame: the last instance gone and the list ended.
         e.calls.push_back({300 + 200 + 1, "ActorCopyEnd[\"alt:20\"]"});
         return e;
       }},
      {.number = 381, .forms = {.start = 'B', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3},
       .build = [](host::World& w, int) {
         Expectation e;
         const Vec3 p = Position(w, 20);
         const float f = Facing(w, 20);
         // The first entry starts on frame 121, so its callback 110 frames later falls on 231, the
         // frame of the fades and the hide in calls.
         e.strikes = {{.program = 1, .delay = 120, .scale = S(0.35f), .base = WithY(p, HeightY(w, 20) - 10.0f),
                       .facing = f},
                      {.program = 0, .delay = 0, .scale = S(0.15f), .base = Up(p, -1.0f), .facing = f}};
         e.tint = {{.in_frames = 90, .level = 0.5f, .component = 0, .raised = 0.75f, .back_frames = 32,
                    .back_delay = 280}};
         e.watch_min = 31;
         e.sounds_played = {{0, 0}};
         e.followed = {"ActorFadeTo", "CharacterFade", "ActorHide", "ActorStartMotion"};
         // Instance A's timed callback, 110 frames into its run.
         e.calls = {{231, "ActorFadeTo[\"alt:20\",0,45]"}, {231, "ActorFadeTo[\"alt:21\",0,45]"},
                    {231, "ActorHide[\"alt:20\"]"},
                    {1, "ActorStartMotion[\"alt:20\"," + std::to_string(0x107E101A) + "]"},
                    {31, "ActorStartMotion[\"alt:20\"," + std::to_string(0x107E101B) + "]"},
                    {1, "ActorStartMotion[\"alt:21\"," + std::to_string(0x107F101A) + "]"},
                    {31, "ActorStartMotion[\"alt:21\"," + std::to_string(0x107F101B) + "]"}};
         return e;
       }},
      {.number = 318, .forms = {.start = 'B', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3},
       .build = [](host::World& w, int) {
         Expectation e;
         const Vec3 p = Position(w, 20);
         // Program 0 first steps on frame 153, the frame of the fade and hide below. The
         // ActorSetHidden call expected on 193 fits a life of 40 steps: released on 192, watched
         // one frame later.
         e.strikes = {{.program = 0, .delay = 152, .scale = S(1.5f), .base = p},
                      {.program = 1, .delay = 0, .scale = S(0.3f), .base = WithY(p, Point(w, 20, 6).y - 5.0f)}};
         e.strikes[0].hit = kNoHit;
         e.watch_min = 31;
         // SoundPlayAt is followed here to check its full text. The same call must also stand in
         // placed, because the sound comparison looks at all placed sounds on its own.
         e.followed = {"ActorFadeTo", "CharacterFade", "ActorHide", "ActorSetHidden", "CharacterSetVisible",
                       "ActorStartMotion", "SoundPlayAt"};
         e.placed = {{1, 0}};
         e.calls = {{153, "ActorFadeTo[\"alt:20\",0,20]"}, {153, "ActorHide[\"alt:20\"]"},
                    {1, "ActorStartMotion[\"alt:20\"," + std::to_string(0x106E101A) + "]"},
                    {31, "ActorStartMotion[\"alt:20\"," + std::to_string(0x106E101B) + "]"},
                    // The held sound follows the caster from the first frame.
                    {1, "SoundPlayAt[\"img\",[" + std::to_string(static_cast<int>(p.x)) + "," +
                            std::to_string(static_cast<int>(p.y)) + "," + std::to_string(static_cast<int>(p.z)) +
                            ",1],256]"}};
         // The watch hides the caster on the frame it holds.
         e.calls.push_back({152 + 40 + 1, "ActorSetHidden[\"alt:20\",1]"});
         return e;
       }},
      // Launch-point strike members.
      {.number = 92, .forms = {.start = 'C', .load_flag = 1, .sound_end = true}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int n) {
         // Three targets serve as the case of a large first target, which takes program 2 alone
         // instead of the pair of programs 1 and 0.
         if (n == 3) w.characters.large_characters = {1};
         Expectation e;
         const Vec3 p = Point(w, 1, 17);
         const float f = Facing(w, 0);
         if (n == 3) {
           e.strikes = {{.program = 2, .delay = 0, .scale = S(0.3f), .base = p, .facing = f, .hit = 18,
                         .hit_target = kAllTargets, .sounds = {1, 0}}};
         } else {
           // The place comes from the first target but the facing from the caster. The second
           // instance starts 20 frames later at three quarters of the size, 0.4 against 0.3, and
           // carries neither hit nor sound.
           e.strikes = {{.program = 1, .delay = 0, .scale = S(0.4f), .base = p, .facing = f, .hit = 18,
                         .hit_target = kAllTargets, .sounds = {1, 0}},
                        {.program = 0, .delay = 20, .scale = S(0.3f), .base = WithY(p, HeightY(w, 1) - 0.5f),
                         .facing = f}};
         }
         e.tint = {{.in_frames = 8, .level = 0.33f, .component = 2, .raised = 0.45f, .back_frames = 16,
                    .back_delay = 70}};
         // The back fade ends on frame 86, and the effect may not report its end before that, even
         // if its instances are gone.
         e.watch_min = 70 + 16;
         return e;
       }},
      {.number = 85, .forms = {.start = 'C', .load_flag = 1, .sound_end = true}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int) {
         Expectation e;
         e.strikes = {{.program = 0, .delay = 0, .scale = S(0.2f), .base = Point(w, 1, 17), .facing = Facing(w, 0),
                       .hit = 20, .hit_target = kAllTargets, .sounds = {1, 0}}};
         e.tint = {{.in_frames = 8, .level = 0.5f, .component = -1, .raised = 0.0f, .back_frames = 16,
                    .back_delay = 40}};
         e.watch_min = 40 + 16;
         return e;
       }},
      {.number = 104, .forms = {.start = 'C', .load_flag = 1, .sound_end = true}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int n) {
         // One target of a kind outside both lists, one taking the caster's
         // height, one of the launch-point kinds.
         if (n == 3) w.characters.kinds[1] = 4440;
         if (n == 8) w.characters.kinds[1] = 4233;
         Expectation e;
         // The steps build on each other: point 17 gives x and z, then y is replaced by the
         // target's height, and for three targets by the caster's. Only with eight does the
         // point's own y stay. The 0.5 comes off last, in all cases.
         Vec3 base = Point(w, 1, 17);
         if (n != 8) base.y = HeightY(w, 1);
         if (n == 3) base.y = HeightY(w, 0);
         base.y -= 0.5f;
         e.strikes = {{.program = 0, .delay = 0, .scale = S(0.4f), .base = base, .hit = 30, .hit_target = kAllTargets,
                       .sounds = {1, 0}}};
         e.tint = {{.in_frames = 8, .level = 0.33f, .component = 0, .raised = 0.45f, .back_frames = 16,
                    .back_delay = 69}};
         return e;
       }},
      {.number = 117, .forms = {.start = 'C', .load_flag = 1, .sound_end = true}, .target_counts = {1, 3, 8, 32},
       .build = [](host::World& w, int n) {
         Expectation e;
         // Each target gets two instances, entered together although their steps overlap: the
         // second of target 0 starts on frame 23, after the first of target 1 on frame 16. Only
         // the second one hits, on its first step.
         e.strikes = PerTarget(w, n, [&](std::vector<ExpStrike>& out, int i, int t) {
           const Vec3 p = Point(w, t, 17);
           const float y = Position(w, t).y;
           out.push_back({.program = 1, .delay = 15 * i, .scale = Vec3{0.025f, 0.05f, 0.025f},
                          .base = WithY(p, y - 90.0f),
                          .sounds = n == 1 ? std::vector<int>{0, 1} : std::vector<int>{0}});
           out.push_back({.program = 0, .delay = 15 * i + 22, .scale = S(0.032f), .base = WithY(p, y - 6.0f), .hit = 0,
                          .hit_target = t});
         });
         // The delay grows with the target count, so the scene stays tinted while strikes are
         // still starting. With three targets it is 76, and the back fade covers frames 77 to 92.
         e.tint = {{.in_frames = 8, .level = 0.33f, .component = -1, .raised = 0.0f, .back_frames = 16,
                    .back_delay = 15 * n + 31}};
         return e;
       }},
      {.number = 102, .forms = {.start = 'O', .load_flag = 1, .sound_end = true}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int n) {
         if (n == 3) w.characters.kinds[0] = 4213;  // the caster's kind picks the second cue list
         if (n == 8) w.characters.kinds[1] = 4236;  // the first target's kind picks its launch point
         Expectation e;
         // The mean of the target positions. Its y is summed but then replaced by a height, and
         // with eight targets the whole mean gives way to the launch point of the first target.
         Vec3 c{0, 0, 0};
         for (int t : w.battle.targets) {
           const Vec3 p = Position(w, t);
           c.x += p.x, c.y += p.y, c.z += p.z;
         }
         c.x /= static_cast<float>(n), c.y /= static_cast<float>(n), c.z /= static_cast<float>(n);
         const Vec3 p = n == 8 ? Point(w, 1, 17) : WithY(c, HeightY(w, 1) - 40.0f);
         const std::vector<int> cues = n == 3 ? std::vector<int>{2, 1} : std::vector<int>{2, 0};
         e.strikes = {{.program = 0, .delay = 0, .scale = S(0.27f), .base = p, .hit = 30, .hit_target = kAllTargets,
                       .sounds = cues},
                      {.program = 1, .delay = 0, .scale = S(0.27f), .base = p}};
         // A level above 1 raises the factors instead of lowering them, so this in-fade ends at
         // 1.5 and the back fade comes down to 1.
         e.tint = {{.in_frames = 8, .level = 1.5f, .component = -1, .raised = 0.0f, .back_frames = 16,
                    .back_delay = 80}};
         return e;
       }},
      {.number = 121, .forms = {.start = 'A', .load_flag = 1, .sound_end = false}, .target_counts = {1, 3, 8, 32},
       .build = [](host::World& w, int n) {
         Expectation e;
         e.strikes = PerTarget(w, n, [&](std::vector<ExpStrike>& out, int i, int t) {
           out.push_back({.program = 0, .delay = 15 * i, .scale = S(0.2f), .base = Point(w, t, 17), .hit = 20,
                          .hit_target = t, .sounds = {0}});
         });
         e.tint = {{.in_frames = 8, .level = 0.5f, .component = -1, .raised = 0.0f, .back_frames = 16,
                    .back_delay = 15 * n + 9}};
         return e;
       }},
      // Per-target strike members.
      {.number = 112, .forms = {.start = 'A', .load_flag = 1, .sound_end = false}, .target_counts = {1, 3, 8, 32},
       .build = [](host::World& w, int n) {
         Expectation e;
         e.strikes = PerTarget(w, n, [&](std::vector<ExpStrike>& out, int i, int t) {
           out.push_back({.program = 0, .delay = 15 * i, .scale = S(0.25f), .base = Point(w, t, 17), .hit = 18,
                          .hit_target = t, .sounds = {0}});
         });
         // The last strike starts on 15n - 14 and hits 18 frames later, on 15n + 4, so the back
         // fade begins 14 frames after the last hit.
         e.tint = {{.in_frames = 8, .level = 0.33f, .component = -1, .raised = 0.0f, .back_frames = 16,
                    .back_delay = 15 * n + 17}};
         return e;
       }},
      {.number = 127, .forms = {.start = 'C', .load_flag = 1, .sound_end = true}, .target_counts = {1, 3, 8, 32},
       .build = [](host::World& w, int n) {
         // Heights whose ratio to 17 is raised to 1 and lowered to 3.
         if (n >= 3) w.characters.base_heights[1] = 8.5f, w.characters.base_heights[2] = 68.0f;
         Expectation e;
         e.strikes = PerTarget(w, n, [&](std::vector<ExpStrike>& out, int i, int t) {
           auto it = w.characters.base_heights.find(t);
           // A character without an entry counts as 40 high, giving 40 / 17, about 2.35, which the
           // limits leave alone. The entries set above give 8.5 / 17 = 0.5, raised to 1, and 68 /
           // 17 = 4, cut to 3, so the scales are 0.14 and 0.42.
           float ratio = (it != w.characters.base_heights.end() ? it->second : 40.0f) / 17.0f;
           ratio = std::min(3.0f, std::max(1.0f, ratio));
           out.push_back({.program = 0, .delay = 15 * i, .scale = S(0.14f * ratio), .base = Up(Point(w, t, 17), 10.0f),
                          .hit = 20, .hit_target = t,
                          .sounds = n == 1 ? std::vector<int>{0, 1} : std::vector<int>{0}});
         });
         e.tint = {{.in_frames = 8, .level = 0.5f, .component = -1, .raised = 0.0f, .back_frames = 16,
                    .back_delay = 15 * n + 14}};
         return e;
       }},
      {.number = 229, .forms = {.start = 'A', .load_flag = 1, .sound_end = false}, .target_counts = {1, 3, 8, 32},
       .build = [](host::World& w, int n) {
         Expectation e;
         e.strikes = PerTarget(w, n, [&](std::vector<ExpStrike>& out, int i, int t) {
           out.push_back({.program = 0, .delay = 15 * i, .scale = S(0.17f), .base = Point(w, t, 17), .hit = 20,
                          .hit_target = t, .sounds = {0}});
         });
         return e;
       }},
      {.number = 571, .forms = {.start = 'A', .load_flag = 1, .sound_end = false}, .target_counts = {1, 3, 8, 32},
       .build = [](host::World& w, int n) {
         Expectation e;
         e.strikes = PerTarget(w, n, [&](std::vector<ExpStrike>& out, int i, int t) {
           out.push_back({.program = 0, .delay = 15 * i, .scale = S(0.22f), .base = Up(Position(w, t), -35.0f),
                          .facing = Facing(w, t), .offset_z = -25.0f, .hit = 20, .hit_target = t, .sounds = {0}});
         });
         return e;
       }},
      {.number = 572, .forms = {.start = 'A', .load_flag = 1, .sound_end = false}, .target_counts = {1, 3, 8, 32},
       .build = [](host::World& w, int n) {
         // Cast from the other side: every strike installs the item on its first step.
         if (n != 1) w.battle.list9 = {99};
         Expectation e;
         e.strikes = PerTarget(w, n, [&](std::vector<ExpStrike>& out, int i, int t) {
           out.push_back({.program = 0, .delay = 15 * i, .scale = S(0.1f), .base = Up(Position(w, t), -13.0f),
                          .facing = Facing(w, t), .offset_z = -6.0f, .hit = 20, .hit_target = t, .sounds = {0}});
           // The lambda writes to e.calls while its result goes to e.strikes, so the two don't
           // disturb each other.
           if (n != 1) e.calls.push_back({1 + 15 * i, "ResourceItemInstall[7,0,\"item:9.0\"]"});
         });
         // Set for a single target too, where calls stays empty: an install in that case is an
         // error.
         e.followed = {"ResourceItemInstall"};
         return e;
       }},
      {.number = 233, .forms = {.start = 'A', .load_flag = 1, .sound_end = false}, .target_counts = {1, 3, 8, 32},
       .build = [](host::World& w, int n) {
         Expectation e;
         e.strikes = PerTarget(w, n, [&](std::vector<ExpStrike>& out, int i, int t) {
           // Works out to the y of point 6 less 17, while x and z come from the target's position.
           const float y = Point(w, t, 6).y - 0.5f * 40.0f + 3.0f;
           out.push_back({.program = 0, .delay = 15 * i, .scale = S(0.15f), .base = WithY(Position(w, t), y),
                          .hit = 20, .hit_target = t, .sounds = {0}});
         });
         return e;
       }},
      {.number = 10, .forms = {.start = 'A', .load_flag = 1, .sound_end = false}, .target_counts = {1, 3, 8, 32},
       .build = [](host::World& w, int n) {
         // The list in its own order, with a character that is no target
         // (struck on the first target).
         w.battle.character_list.clear();
         for (int i = n; i >= 1; --i) w.battle.character_list.push_back(i);
         // With three targets the list becomes 3, 37, 1. Target 1 is then struck twice and target
         // 2 not at all, which is why MemberPlay leaves this member out of its count of one hit
         // per target.
         if (n >= 3) w.battle.character_list[1] = 37;
         Expectation e;
         for (size_t k = 0; k < w.battle.character_list.size(); ++k) {
           const int c = w.battle.character_list[k];
           // Targets are numbered 1 to n, and 37 exceeds the largest count played, 32, so it
           // always falls back to target 1.
           const int t = c <= n ? c : 1;
           e.strikes.push_back({.program = 0, .delay = 15 * static_cast<int>(k), .scale = S(0.12f),
                                .base = Up(Point(w, t, 17), -3.0f), .facing = Facing(w, t),
                                .hit = 20, .hit_target = t, .sounds = {0}});
         }
         return e;
       }},
      {.number = 115, .forms = {.start = 'A', .load_flag = 1, .sound_end = false}, .target_counts = {1, 3, 8, 32},
       .build = [](host::World& w, int n) {
         Expectation e;
         // The pair of 117 without its tint: program 1 places the sound, and program 0 hits 22
         // frames later on its first step, so target 0 is hit on frame 23.
         e.strikes = PerTarget(w, n, [&](std::vector<ExpStrike>& out, int i, int t) {
           const Vec3 p = Point(w, t, 17);
           const float y = Position(w, t).y;
           out.push_back({.program = 1, .delay = 15 * i, .scale = Vec3{0.025f, 0.05f, 0.025f},
                          .base = WithY(p, y - 90.0f), .sounds = {0}});
           out.push_back({.program = 0, .delay = 15 * i + 22, .scale = S(0.025f), .base = WithY(p, y - 6.0f), .hit = 0,
                          .hit_target = t});
         });
         return e;
       }},
      // Caster command-list members.
      {.number = 474, .forms = {.start = 'A', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int n) {
         // The caster's table index picks its motion.
         const int index = n == 1 ? 0 : n == 3 ? 2 : 3;
         // The indices 0, 2 and 3 lead to motions 178, 194 and 202, each index moving the motion
         // on by 8.
         w.characters.table_indices[0] = index;
         Expectation e;
         const Vec3 c = Position(w, 0);
         e.strikes = {{.program = 0, .delay = 0, .scale = S(0.8f), .base = Up(c, -20.0f), .facing = Facing(w, 0),
                       .offset_z = -150.0f, .sounds = {1}},
                      {.program = 1, .delay = 60, .scale = S(0.12f), .base = WithY(Position(w, 1), Point(w, 1, 6).y),
                       .facing = Facing(w, 1), .hit = 0, .hit_target = kAllTargets, .sounds = {0}}};
         e.tint = {{.in_frames = 30, .level = 0.5f, .component = -1, .raised = 0.0f, .back_frames = 30,
                    .back_delay = 80}};
         e.watch_min = 80 + 30;
         e.followed = {"CharacterStartMotion", "SceneFlagsSet"};
         e.calls = {{0, "SceneFlagsSet[4]"}, {1, "CharacterStartMotion[0," + std::to_string(178 + 8 * index) + "]"}};
         return e;
       }},
      {.number = 274, .forms = {.start = 'A', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int) {
         Expectation e;
         const Vec3 c = Position(w, 0);
         const float f = Facing(w, 0);
         // A is snapped to bone 14 with the offset (300, 400, 0) on its first step.
         e.strikes = {{.program = 1, .delay = 22, .scale = S(0.2f), .base = Vec3{c.x + 300.0f, c.y - 14.0f + 400.0f, c.z},
                       .facing = f, .sounds = {0}},
                      {.program = 0, .delay = 38, .scale = S(0.2f), .base = WithY(Position(w, 1), Point(w, 1, 6).y),
                       .facing = WrapAngle(f + kPi), .hit = 0, .hit_target = kAllTargets, .sounds = {1}}};
         // Motion 186 to its end, one frame, then motion 188 to its end.
         e.watch_min = 62;
         e.followed = {"CharacterStartMotion"};
         // The 30-frame motion 186 runs from frame 1 to 31, where 187 takes over for one frame.
         // Motion 188 starts on 32 and ends on 62, the value of watch_min.
         e.calls = {{1, "CharacterStartMotion[0,186]"}, {31, "CharacterStartMotion[0,187]"},
                    {32, "CharacterStartMotion[0,188]"}};
         return e;
       }},
      {.number = 551, .forms = {.start = 'A', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int) {
         Expectation e;
         const Vec3 c = Position(w, 0);
         const float f = Facing(w, 0);
         // The first entry starts on frame 71 and hits 130 frames later, on 201.
         e.strikes = {{.program = 0, .delay = 70, .scale = S(1.5f), .base = Up(c, 200.0f), .facing = f,
                       .offset_z = 200.0f, .hit = 130, .hit_target = kAllTargets, .sounds = {0}},
                      {.program = 1, .delay = 0, .scale = S(2.0f), .base = Up(c, -153.0f), .facing = f, .sounds = {1}}};
         e.followed = {"CharacterStartMotion"};
         e.calls = {{1, "CharacterStartMotion[0,178]"}, {31, "CharacterStartMotion[0,179]"},
                    {81, "CharacterStartMotion[0,180]"}};
         return e;
       }},
      {.number = 182, .forms = {.start = 'C', .load_flag = 0, .sound_end = true}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int n) {
         Expectation e;
         const Vec3 c = Position(w, 0);
         Vec3 centre{0, 0, 0};
         for (int t : w.battle.targets) {
           const Vec3 p = Position(w, t);
           centre.x += p.x / static_cast<float>(n), centre.z += p.z / static_cast<float>(n);
         }
         // The direction from caster to centre becomes a facing by subtracting it from three
         // quarters of a turn. A centre straight along x has angle 0, and 3 pi / 2 wraps to -pi /
         // 2.
         const float turn = WrapAngle(kThreeHalfPi - std::atan2(centre.z - c.z, centre.x - c.x));
         e.strikes = {{.program = 0, .delay = 20, .scale = Vec3{0.12f, 0.12f, 0.12f * 0.7f},
                       .base = Vec3{centre.x, HeightY(w, 0) - 6.0f, centre.z}, .facing = turn, .offset_z = 45.0f,
                       .hit = 0, .hit_target = kAllTargets, .sounds = {1, 0}}};
         e.watch_min = 31;
         return e;
       }},
      {.number = 248, .forms = {.start = 'A', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int) {
         Expectation e;
         const Vec3 c = Position(w, 0);
         const float f = Facing(w, 0);
         // These three carry no release, so each is expected to run its program to its end while
         // the next ones start.
         for (int delay : {10, 40, 55})
           e.strikes.push_back({.program = 0, .delay = delay, .scale = S(0.4f), .base = c, .facing = f});
         e.strikes.push_back({.program = 1, .delay = 95, .scale = S(0.5f), .base = c, .facing = f});
         // The sounds follow the caster from the first frame.
         e.placed = {{1, 0}, {1, 1}};
         // A 95-frame wait, then motion 177 to its end.
         e.watch_min = 126;
         return e;
       }},
      {.number = 314, .forms = {.start = 'A', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int) {
         Expectation e;
         const Vec3 c = Position(w, 0);
         const float f = Facing(w, 0);
         e.strikes = {{.program = 1, .delay = 0, .scale = S(0.17f), .base = Vec3{c.x, Point(w, 0, 6).y + 7.0f, c.z},
                       .facing = f, .offset_z = -70.0f, .sounds = {0}},
                      {.program = 0, .delay = 66, .scale = S(0.15f), .base = WithY(Position(w, 1), HeightY(w, 1) - 13.0f),
                       .facing = WrapAngle(f + kPi), .hit = 0, .hit_target = kAllTargets}};
         // The ring rides on bone 11 of the caster.
         const Vec3 ring[6] = {{140, -700, -1350}, {1620.0001f, 200, -2010}, {2880, 980, -1070},
                               {140, -700, 1350},  {1620.0001f, 200, 2010},  {2880, 980, 1070}};
         // The offsets are added unturned, whatever way the caster faces. Near 2880 neighbouring
         // floats lie about 0.00024 apart, more than the tolerance of ExpectNear, so a base of
         // that size has to match exactly.
         for (const Vec3& o : ring)
           e.strikes.push_back({.program = 2, .delay = 0, .scale = S(0.1f),
                                .base = Vec3{c.x + o.x, c.y - 11.0f + o.y, c.z + o.z}, .facing = f});
         e.watch_min = 31;
         return e;
       }},
      {.number = 252, .forms = {.start = 'A', .load_flag = 0, .sound_end = false}, .target_counts = {1, 3, 8},
       .build = [](host::World& w, int) {
         Expectation e;
         e.strikes = {{.program = 0, .delay = 30, .scale = S(0.25f), .base = Position(w, 0), .facing = Facing(w, 0),
                       .offset_z = -5.0f, .sounds = {0}}};
         e.watch_min = 31;
         // The fade-out on the instance's first step; the flag at the end.
         e.followed = {"CharacterFade", "ActorFadeTo", "ActorHide", "CharacterSetEffectFlag", "CharacterSetState"};
         // Frame 31 is the first step of the instance with delay 30. ActorFadeTo is followed
         // without an entry, so fading through that routine instead would fail.
         e.calls = {{31, "CharacterFade[0,0,40]"}, {31, "ActorHide[\"actor:0\"]"}, {31, "CharacterSetState[0,1]"},
                    {81, "CharacterSetEffectFlag[0,0]"}};
         return e;
       }},
  };
  return members;
}

// Holds a pointer, not a copy of the row; it stays valid because the vector in Members is static.
struct MemberRun {
  const MemberCase* member;
  int targets;
};

// Lays the table out as one test per member and target count, so a failure names both.
std::vector<MemberRun> MemberRuns() {
  std::vector<MemberRun> runs;
  for (const MemberCase& m : Members())
    for (int n : m.target_counts) runs.push_back({&m, n});
  return runs;
}

class MemberPlay : public ::testing::TestWithParam<MemberRun> {};

TEST_P(MemberPlay, PlaysItsTimeline) {
  const MemberCase& m = *GetParam().member;
  const int n = GetParam().targets;
  Request rq;
  rq.plugin = Name(m.number);
  rq.world = BaseWorld(n);
  // Must come before Play: the builder may still change rq.world, and the effect has to see those
  // changes.
  const Expectation e = m.build(rq.world, n);
  const PlayRun run = Play(rq);
  const std::string label = rq.plugin + " with " + std::to_string(n) + " targets";
  CheckRun(run, e, rq.world, label);
  // CheckRun may have returned early on a run that didn't end, and its frame forms would then only
  // add misleading failures.
  if (run.result.status == host::kEnded) CheckForms(run, m.forms, label);
  // One hit per target from the per-target members.
  if (m.target_counts.size() == 4 && m.number != 10) {
    // A target that was never hit reads as 0 from the map, so it fails here.
    for (int t : rq.world.battle.targets) EXPECT_EQ(run.HitsPerTarget()[t], 1) << rq.plugin << " target " << t;
  }
}

// Gives names such as spell_0092_3_targets. They have to be unique, so a member number may appear
// once in the table and a count once in its row.
INSTANTIATE_TEST_SUITE_P(Members, MemberPlay, ::testing::ValuesIn(MemberRuns()), [](const auto& info) {
  return Name(info.param.member->number) + "_" + std::to_string(info.param.targets) + "_targets";
});

}  // namespace
}  // namespace onloaded
