// Particle-program instances: the initialiser and creator forms, the
// manager set-up, release, the pool, and the per-frame update with its
// live, kill and pause bits, matrix modes, lock rule and sound cue lists.
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "fxlib/standard_frame.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// Base of the particle tests: each starts with a new host and the fake programs, whose lifetimes
// are 3, 5 and endless for programs 0, 1 and 2. Many of the expected call counts below follow from
// those three numbers.
class PppTest : public FxTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it creates the host on which the fakes are installed.
    FxTest::SetUp();
    UseFakePrograms();
  }
  // Static because the runtime takes plain function pointers, which cannot capture a fixture. It
  // outlives a single test, so a test that reads it has to clear it first.
  static inline std::vector<std::string> log;
  static void OnFrame(PppInstance* p) { log.push_back("frame@" + std::to_string(p->frame)); }
  static void OnUpdate(PppInstance* p) { log.push_back("update@" + std::to_string(p->frame)); }

 public:
  // Public so that the table rows outside the class can take its address. It passes delay 3 and
  // frame 0, the values the "effect initialiser" row expects.
  static void CustomInit(PppInstance* p, PppInstanceRoutine cb) { PppInstanceInitForm(p, 3, 0, cb); }
};

// The rows of the initialiser and creator tables: what each form leaves in
// delay, callbackFrame and frameCallback, and which program it starts.
struct FormCase {
  const char* what;
  PppInstance* (*create)(PppInstance*);
  int32_t delay, frame;
  bool callback;
  uint32_t program;
};
// GoogleTest finds this by its name and argument type, and prints the row's label on failure
// instead of the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.what; }

// Does nothing: the tests that use it only check whether the pointer was stored.
void Cb(PppInstance*) {}
class Forms : public PppTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(Forms, LeaveTheirRowsValues) {
  const FormCase& c = GetParam();
  PppInstance inst;
  // Filling the record with 0xcc makes a field that the creator fails to write show up as garbage,
  // where a zeroed record would hide the omission.
  std::memset(&inst, 0xcc, sizeof inst);
  PppInstance* r = c.create(&inst);
  EXPECT_EQ(r, &inst);
  EXPECT_EQ(inst.delay, c.delay);
  EXPECT_EQ(inst.callbackFrame, c.frame);
  EXPECT_EQ(inst.frameCallback != nullptr, c.callback);
  EXPECT_EQ(inst.flags, kPppLive);
  EXPECT_EQ(inst.updateCallback, nullptr);
  EXPECT_EQ(inst.stepParam, 0);
  EXPECT_EQ(inst.callbackTable, nullptr);
  EXPECT_EQ(inst.soundCues, nullptr);
  EXPECT_EQ(inst.frame, 0);
  EXPECT_EQ(inst.userWord, 0);
  EXPECT_EQ(inst.matrixMode, 0);
  EXPECT_EQ(inst.translation.w, 1.0f);
  EXPECT_EQ(inst.offset.w, 1.0f);
  EXPECT_EQ(inst.color.x, 1.0f);
  EXPECT_EQ(inst.angles.x, 0.0f);
  // Creation: position (0, 0, 0, 1), rotation 0, scale in all four.
  EXPECT_EQ(inst.position.w, 1.0f);
  EXPECT_EQ(inst.rotation[0], 0);
  // Each row creates with scale 2, so one expected value serves the whole table.
  EXPECT_EQ(inst.scale.w, 2.0f);
  // The reserved and host bytes are the host's.
  EXPECT_EQ(inst.levels[0], static_cast<int16_t>(0xcccc));
  // The start override filed the program index under the record's address, so this shows which
  // program address the creator passed to the host.
  EXPECT_EQ(fake_->program[reinterpret_cast<uintptr_t>(&inst)], static_cast<int>(c.program));
  EXPECT_EQ(EffectPppManager.instances.count, 1);
  auto starts = host().CallsTo("PppInstanceStart");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]->Words()[1], 0x1000u);
  EXPECT_EQ(starts[0]->Words()[3], 1u);
  EXPECT_EQ(starts[0]->Words()[4], 0u);
}

// The short creators take scale, program and delay in that order. CreateWithCallback is given 99
// as its frame argument, yet its row expects callbackFrame 0: that form ignores the argument,
// while PppInstanceCreateForm stores the 9 and the 20 it is given.
INSTANTIATE_TEST_SUITE_P(
    Rows, Forms,
    ::testing::Values(
        FormCase{.what = "Create", .create = [](PppInstance* p) { return PppInstanceCreate(p, 2.0f, 1, 7); },
                 .delay = 7, .frame = 0, .callback = false, .program = 1},
        FormCase{.what = "CreateWithCallback",
                 .create = [](PppInstance* p) { return PppInstanceCreateWithCallback(p, 2.0f, 2, 4, 99, &Cb); },
                 .delay = 4, .frame = 0, .callback = true, .program = 2},
        FormCase{.what = "CreateImmediate",
                 .create = [](PppInstance* p) { return PppInstanceCreateImmediate(p, 2.0f, 1); },
                 .delay = 0, .frame = 0, .callback = false, .program = 1},
        FormCase{.what = "delay and frame arguments",
                 .create = [](PppInstance* p) { return PppInstanceCreateForm(p, 2.0f, 1, 5, 9, &HitEventTarget); },
                 .delay = 5, .frame = 9, .callback = true, .program = 1},
        FormCase{.what = "program 0, frame 20",
                 .create = [](PppInstance* p) { return PppInstanceCreateForm(p, 2.0f, 0, 6, 20, &HitEventTarget); },
                 .delay = 6, .frame = 20, .callback = true, .program = 0},
        FormCase{.what = "program 0, delay 10",
                 .create = [](PppInstance* p) { return PppInstanceCreateForm(p, 2.0f, 0, 10, 0, nullptr); },
                 .delay = 10, .frame = 0, .callback = false, .program = 0},
        FormCase{.what = "effect initialiser",
                 .create = [](PppInstance* p) { return PppInstanceCreateCustom(p, 2.0f, &PppTest::CustomInit,
                                                                               &HitEventAll); },
                 .delay = 3, .frame = 0, .callback = true, .program = 0}));

TEST_F(PppTest, InitialisersLeaveTheHostPartAlone) {
  PppInstance inst;
  std::memset(&inst, 0xab, sizeof inst);
  // The frame argument 12345 is ignored here too, as the check for callbackFrame 0 below shows.
  PppInstanceInitWithCallback(&inst, 2, 12345, &Cb);
  EXPECT_EQ(inst.hostState.word0, 0xababababu);
  EXPECT_EQ(inst.rotation[1], static_cast<int32_t>(0xabababab));
  // The matrix and the scale keep the bytes they held.
  uint8_t matrix_bytes[sizeof inst.matrix];
  // Compared as bytes, since the point is that the storage was not touched, whatever float values
  // the pattern happens to form.
  std::memcpy(matrix_bytes, &inst.matrix, sizeof matrix_bytes);
  EXPECT_EQ(std::vector<uint8_t>(std::begin(matrix_bytes), std::end(matrix_bytes)),
            std::vector<uint8_t>(sizeof matrix_bytes, 0xab));
  uint8_t scale_bytes[16];
  std::memcpy(scale_bytes, &inst.scale, 16);
  EXPECT_EQ(scale_bytes[0], 0xab);
  EXPECT_EQ(inst.callbackFrame, 0);
  EXPECT_EQ(inst.frameCallback, &Cb);
  PppInstanceReset(&inst);
  EXPECT_EQ(inst.delay, 0);
  EXPECT_EQ(inst.frameCallback, nullptr);
  EXPECT_EQ(host().Events().size(), 0u) << "initialisers make no host call";
}

TEST_F(PppTest, CreatorCallsInOrderWithTheManagerCurrentAndTheLock) {
  PppInstance inst{};
  Mark();
  PppInstanceCreate(&inst, 1.0f, 0, 0);
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"HandleResolve", "PppInstanceStart"}));
  // The fake start routine files a finding if the lock is not 1 or another manager is current, so
  // an empty list proves both held during the call. Indexing the first finding is harmless when
  // there is none, because GoogleTest evaluates the message only on failure.
  EXPECT_TRUE(host().Findings().empty()) << host().Findings()[0];
  EXPECT_EQ(host().data().lock_flag, 0) << "the lock is given back after the start";
}

TEST_F(PppTest, FullRingStartsNothing) {
  // Takes every tracked entry without linking it to the manager, so the creator finds none left
  // while the manager's own count is still 0. The creator must then give up before the host start,
  // leaving the live bit off.
  for (int i = 0; i < kTrackedRingSize; ++i) TrackedEntryAlloc()->object = this;
  PppInstance inst{};
  PppInstanceCreate(&inst, 1.0f, 0, 0);
  EXPECT_EQ(host().CountCalls("PppInstanceStart"), 0);
  EXPECT_EQ(inst.flags & kPppLive, 0);
  EXPECT_EQ(EffectPppManager.instances.count, 0);
}

TEST_F(PppTest, ManagerSetupBindsUnderTheLockAndEmptiesTheList) {
  // The lock can only be observed while the call is running, so the checks sit inside the
  // override; after the set-up it is already back to 0.
  host().Override<host::Routine::ProgramSetBind>([this](const host::args::ProgramSetBind& a) {
    EXPECT_EQ(host().data().lock_flag, 1);
    EXPECT_EQ(a.programSet, host::Addr(EffectPppManager.programSet));
    EXPECT_EQ(host::Addr(a.table), host::Addr(ThisEffect.pppTable));
    EXPECT_EQ(a.flag, 0);
  });
  // A stale count that the set-up has to clear; starting from 0 would prove nothing.
  EffectPppManager.instances.count = 5;
  static uint8_t buffer[16];
  Mark();
  PppManagerSetup(buffer);
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"ProgramSetBind", "PppManagerInit"}));
  auto init = host().CallsTo("PppManagerInit");
  EXPECT_EQ(init[0]->Words()[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&EffectPppManager)));
  EXPECT_EQ(init[0]->Words()[2], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)));
  EXPECT_EQ(init[0]->Words()[3], 0x40000u);
  EXPECT_EQ(EffectPppManager.instances.count, 0);
  EXPECT_EQ(host().data().lock_flag, 0);
}

TEST_F(PppTest, ReleaseAllAndDrop) {
  PppInstance a{}, b{}, c{};
  PppInstanceCreate(&a, 1, 0, 0);
  PppInstanceCreate(&b, 1, 0, 0);
  PppInstanceCreate(&c, 1, 0, 0);
  // The first drop unlists b and releases it; the second finds nothing to do. Release-all then
  // handles a and c, which gives 1 + 2 = 3 releases in total.
  EXPECT_EQ(PppInstanceDrop(&EffectPppManager, &b), 1);
  EXPECT_EQ(PppInstanceDrop(&EffectPppManager, &b), 0) << "not listed any more: nothing is called";
  EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 1);
  b.flags = kPppKill;  // whatever the flags, release-all releases what is listed
  EXPECT_EQ(PppReleaseAll(), 2);
  EXPECT_EQ(EffectPppManager.instances.count, 0);
  EXPECT_EQ(a.flags & kPppLive, 0);
  EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 3);
  EXPECT_TRUE(host().Findings().empty());
}

TEST_F(PppTest, PoolTakesFreeOrEndedRecordsFromTheCursor) {
  static PooledPppInstance records[3];
  // The records are static, so they are cleared in case the test is repeated in the same process.
  for (auto& r : records) r = PooledPppInstance{};
  // Three records with the cursor at 1, so the first search begins at the middle record instead of
  // the start of the array.
  PppPool pool{records, 3, 1};
  EXPECT_EQ(PppPoolAllocFrom(&pool), &records[1]);
  EXPECT_EQ(records[1].used, 1);
  EXPECT_EQ(pool.cursor, 2);
  records[2].used = 1;
  records[2].instance.flags = kPppLive;
  EXPECT_EQ(PppPoolAllocFrom(&pool), &records[0]) << "live records are skipped, the search wraps";
  records[1].instance.flags = 0;  // used, but its program ended
  // Record 0 is also used but not live, so it would qualify as well. Getting record 1 shows that
  // the cursor had moved past the record handed out last, so records are taken in rotation.
  EXPECT_EQ(PppPoolAllocFrom(&pool), &records[1]);
  records[0].instance.flags = kPppLive;
  records[1].instance.flags = kPppLive;
  // With all three records live, a full round finds nothing and the cursor must stay where it was.
  pool.cursor = 2;
  EXPECT_EQ(PppPoolAllocFrom(&pool), nullptr);
  EXPECT_EQ(pool.cursor, 2);
  PppPool empty{records, 0, 0};
  EXPECT_EQ(PppPoolAllocFrom(&empty), nullptr);
}

// --- the update ---

TEST_F(PppTest, EmptyListIsDoneAndAFinishingInstanceCountsOnceMore) {
  // The result is 1 only when the call found no instance to count, which is how a caller learns
  // that the particles are over. An instance released during a call still counts in it, so a
  // program of 3 steps gives 0, 0, 0 and then 1.
  EXPECT_EQ(PppUpdateAll(), 1);
  PppInstance a{};
  PppInstanceCreate(&a, 1, 0, 0);  // program 0 runs 3 steps
  EXPECT_EQ(PppUpdateAll(), 0);
  EXPECT_EQ(PppUpdateAll(), 0);
  EXPECT_EQ(PppUpdateAll(), 0) << "released in this call, still counted";
  EXPECT_EQ(a.flags & kPppLive, 0);
  EXPECT_EQ(PppUpdateAll(), 1);
  EXPECT_EQ(host().CountCalls("PppInstanceStep"), 3);
  EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 1);
}

TEST_F(PppTest, DelayAndCallbacks) {
  log.clear();
  PppInstance a{};
  // Program 2 never ends, so the delay alone decides how many steps are made. Calls 1 to 3 use up
  // the delay; calls 4 and 5 step at frames 0 and 1, leaving frame at 2. The log also fixes the
  // order: the update callback runs before the frame callback, and both see the frame number
  // before it advances.
  PppInstanceCreateWithCallback(&a, 1, 2, 3, 0, &OnFrame);
  a.updateCallback = &OnUpdate;
  for (int i = 0; i < 5; ++i) PppUpdateAll();
  // Delay 3: stepped first on the fourth call, where frame 0 = callbackFrame.
  EXPECT_EQ(log, (std::vector<std::string>{"update@0", "frame@0", "update@1"}));
  EXPECT_EQ(host().CountCalls("PppInstanceStep"), 2);
  EXPECT_EQ(a.frame, 2);
}

// The glow fade: the levels follow the user word down from 60 to 0, and the
// callback clears itself on the frame that reaches 0.
TEST_F(PppTest, GlowFadeCountdownFadesTheLevelsOutAndStops) {
  // The level (4.12, 4096 = 1.0) after the call that leaves `left` frames:
  // the sixtieths of 4096 cut down to a whole number.
  const std::map<int, int16_t> kLevels = {{59, 4027}, {45, 3072}, {30, 2048}, {15, 1024}, {1, 68}, {0, 0}};
  // The record is never created or listed; the countdown is called directly and needs only the
  // user word, the levels and its own pointer. For example, 59 frames left gives 4096 * 59 / 60 =
  // 4027.7, stored as 4027, and 1 left gives 68.3, stored as 68.
  PppInstance a{};
  a.userWord = 60;
  a.updateCallback = &GlowFadeCountdown;
  // Starts at full level, so the very first call already has to lower it.
  int16_t previous = 4096;
  for (int left = 59; left >= 0; --left) {
    GlowFadeCountdown(&a);
    EXPECT_EQ(a.userWord, left);
    for (int16_t l : a.levels) {
      EXPECT_EQ(l, a.levels[0]) << left;
      EXPECT_LT(l, previous) << left;
    }
    if (const auto it = kLevels.find(left); it != kLevels.end()) {
      for (int16_t l : a.levels) EXPECT_EQ(l, it->second) << left;
    }
    previous = a.levels[0];
    // The pointer must survive until the count reaches 0; clearing it sooner would stop the fade
    // with the glow still partly lit.
    EXPECT_EQ(a.updateCallback == nullptr, left == 0) << left;
  }
}

TEST_F(PppTest, PausedCountsForeverAndKillReleasesWithoutAStep) {
  PppInstance a{}, b{};
  PppInstanceCreate(&a, 1, 2, 0);  // never ends
  // A paused instance still counts as present, so the update keeps answering 0 while neither steps
  // nor frames advance.
  a.flags |= kPppPaused;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PppUpdateAll(), 0);
  EXPECT_EQ(host().CountCalls("PppInstanceStep"), 0);
  EXPECT_EQ(a.frame, 0);
  a.flags &= ~kPppPaused;
  // Kill is handled before any step: the next update releases the record and still counts it, and
  // only the one after that answers 1.
  a.flags |= kPppKill;
  EXPECT_EQ(PppUpdateAll(), 0);
  EXPECT_EQ(a.flags, 0) << "kill and live bits cleared";
  EXPECT_EQ(host().CountCalls("PppInstanceStep"), 0);
  EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 1);
  EXPECT_EQ(PppUpdateAll(), 1);
  (void)b;
}

TEST_F(PppTest, LockIsOneAroundEachStepAndZeroAfter) {
  std::vector<int32_t> seen;
  // Replaces the fake step, and by answering 0 keeps both instances running. It captures locals by
  // reference, so it may only be called while this test body runs.
  host().Override<host::Routine::PppInstanceStep>([&](const auto&) {
    seen.push_back(host().data().lock_flag);
    return 0;
  });
  PppInstance a{}, b{};
  PppInstanceCreate(&a, 1, 2, 0);
  PppInstanceCreate(&b, 1, 2, 0);
  // Starting from 1 and ending at 0 shows that the update sets the lock to 0 afterwards and does
  // not restore the earlier value.
  host().data().lock_flag = 1;  // whatever it was before
  PppUpdateAll();
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(host().data().lock_flag, 0);
}

TEST_F(PppTest, StepStateColourAndParameterGoToTheHost) {
  // The update copies these values into the host's data for the step to read. The colours are
  // exact binary fractions, so they can be compared with plain equality.
  PppStepBuffer = 0x5150;
  PppInstance a{};
  PppInstanceCreate(&a, 1, 2, 0);
  a.stepParam = 77;
  a.color = Vec4{0.5f, 0.25f, 0.125f, 1.0f};
  PppUpdateAll();
  EXPECT_EQ(host().data().ppp_step_state, 0x5150);
  EXPECT_EQ(host().data().ppp_step_param, 77);
  EXPECT_EQ(host().data().ppp_draw_color[1], 0.25f);
  EXPECT_EQ(host().data().current_ppp_manager, host::Addr(&EffectPppManager));
}

// Matrix modes: the world matrix the host receives (MatCopy into WorldMatrix).
TEST_F(PppTest, MatrixModeRowsIgnoresRowThreeAndScalesRows) {
  PppInstance a{};
  PppInstanceCreate(&a, 1, 2, 0);
  a.matrixMode = kPppMatrixRows;
  // Fills the matrix with 1 to 16, so each output element can be traced to its source.
  for (int i = 0; i < 16; ++i) a.matrix.m[i] = static_cast<float>(i + 1);
  a.scale = Vec4{2.0f, 3.0f, 4.0f, 1.0f};
  a.translation = Vec4{10, 20, 30, 1};
  a.offset = Vec4{0, 0, 0, 1};
  PppUpdateAll();
  const float* w = host().data().world;
  // Each row's first three elements are scaled and the fourth is kept: row 1 is (5, 6, 7) * 3 =
  // 15, 18, 21, then 8. The source's last row, 13 to 16, must not appear in the result. The loop
  // stops at 12 because row 3 is checked on its own below.
  const float expect[16] = {2, 4, 6, 4, 15, 18, 21, 8, 36, 40, 44, 12, 0, 0, 0, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(w[i], expect[i]) << i;
  // Row 3: translation plus the offset turned by the unscaled rows (offset 0 here, w of the offset 1
  // contributes row 3 = (0, 0, 0, 1)).
  EXPECT_EQ(w[12], 10.0f);
  EXPECT_EQ(w[13], 20.0f);
  EXPECT_EQ(w[14], 30.0f);
  EXPECT_EQ(w[15], 1.0f);
}

TEST_F(PppTest, MatrixModeAnglesTurnsTheOffsetZThenXThenY) {
  PppInstance a{};
  PppInstanceCreate(&a, 1, 2, 0);
  // Only y turns here, so the offset (1, 0, 0) becomes (0, 0, 1) or (0, 0, -1), depending on the
  // sense of rotation. The check on z therefore takes the absolute value. Adding the translation
  // leaves x at 5.
  a.angles = Vec4{0.0f, 1.5707964f, 0.0f, 0.0f};  // a quarter turn about y
  a.offset = Vec4{1.0f, 0.0f, 0.0f, 1.0f};
  a.translation = Vec4{5.0f, 0.0f, 0.0f, 1.0f};
  PppUpdateAll();
  EXPECT_EQ(Args("MatRotateZ").size(), 1u);
  EXPECT_EQ(Args("MatRotateX").size(), 1u);
  EXPECT_EQ(Args("MatRotateY").size(), 1u);
  const float* w = host().data().world;
  // The offset (1, 0, 0) turned a quarter turn about y lies on the z axis.
  EXPECT_NEAR(w[12], 5.0f, 1e-5f);
  EXPECT_NEAR(w[13], 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(w[14]), 1.0f, 1e-5f);
  // The instance position receives the same translation through MatSetTranslation.
  auto set = host().CallsTo("MatSetTranslation");
  ASSERT_EQ(set.size(), 1u);
  // The first argument is the destination, so the translation lands in the instance's own position
  // as well as in the world matrix.
  EXPECT_EQ(set[0]->Words()[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&a.position)));
}

// Mode 1 hands the identity and the instance's angles to the host's
// MatRotateAngles: the world matrix carries the same turn as mode 0's three
// rotations, with the offset turned and the rows scaled alike.
TEST_F(PppTest, MatrixModeHostAnglesTurnsAsModeZero) {
  // Indexed by the mode itself, so the test depends on the two mode constants being 0 and 1.
  float world[2][16];
  for (uint8_t mode : {kPppMatrixAngles, kPppMatrixHostAngles}) {
    PppInstance a{};
    PppInstanceCreate(&a, 1, 2, 0);
    a.matrixMode = mode;
    a.angles = Vec4{0.4f, -1.1f, 2.3f, 0.0f};
    a.offset = Vec4{1.0f, 2.0f, 3.0f, 1.0f};
    a.translation = Vec4{5.0f, 6.0f, 7.0f, 1.0f};
    a.scale = Vec4{2.0f, 3.0f, 4.0f, 1.0f};
    PppUpdateAll();
    std::memcpy(world[mode], host().data().world, sizeof world[mode]);
    // Program 2 never ends, so the record is still listed here. It must be dropped before it goes
    // out of scope, or the manager would keep a pointer to a dead record and step it on the next
    // pass.
    PppInstanceDrop(&EffectPppManager, &a);
  }
  const auto calls = host().CallsTo("MatRotateAngles");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->Floats("in"), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(calls[0]->Floats("angles"), (std::vector<float>{0.4f, -1.1f, 2.3f, 0.0f}));
  // Exact equality is intended: both modes have to arrive at the same floats, not merely close
  // ones.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(world[1][i], world[0][i]) << i;
  // Not the identity: the turn is there.
  EXPECT_NE(world[1][0], 2.0f);
}

// --- sound cue lists ---

class CueTest : public PppTest {
 protected:
  // The package is prepared after the base set-up, since that creates the host; a test that binds
  // another world has to prepare it again.
  void SetUp() override {
    PppTest::SetUp();
    Host::ResourcePackagePrepare(kPackage);
  }
};

TEST_F(CueTest, PlacedSoundWaitAndEnd) {
  // The wait is loaded on the call that reaches it and counts down from the next one. Call 1 plays
  // the sound and loads 10, calls 2 to 10 bring it down to 1, and call 11 reaches 0 and reads the
  // end. Call 12 shows that stepping a finished list changes nothing.
  static const SoundCueItem items[] = {{kCuePlayAt, 2, 0, 256}, {kCueWait, 10, 0, 0}, {kCueEnd, 0, 0, 0}};
  SoundCueList list{};
  SoundCueListInit(&list, items);
  EXPECT_EQ(list.package, kPackage);
  std::vector<int> results;
  for (int call = 1; call <= 12; ++call) results.push_back(SoundCueListStep(&list));
  EXPECT_EQ(host().CountCalls("SoundPlayAt"), 1);
  // The end item is read on the eleventh call; untracked sounds let 0x4000 come at once.
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(list.flags, kCueEndReached | kCueSilent);
  EXPECT_EQ(list.cursor, 2) << "the cursor stays on the end item";
}

TEST_F(CueTest, TrackedSoundHoldsTheSilentBitUntilItEnds) {
  static const SoundCueItem items[] = {{kCuePlayTracked, 1, 0, 256}, {kCueWait, 2, 0, 0}, {kCueEnd, 0, 0, 0}};
  int answers_left = 5;
  // Counts down from 5, so the first four answers are 1 and the fifth is 0. The sound starts on
  // call 1 and is asked about on calls 2 to 6, which gives the 5 updates and the 6 calls expected
  // below.
  host().Override<host::Routine::SoundUpdateAt>([&](const auto&) { return --answers_left > 0 ? 1 : 0; });
  SoundCueList list{};
  SoundCueListInit(&list, items);
  int call = 0;
  // The limit of 20 keeps the test from hanging if the silent bit never arrives.
  while ((list.flags & kCueSilent) == 0 && call < 20) {
    SoundCueListStep(&list);
    ++call;
  }
  EXPECT_EQ(call, 6) << "the end comes on call 3, the sound stops answering on call 6";
  EXPECT_EQ(host().CountCalls("SoundUpdateAt"), 5);
  EXPECT_EQ(list.cues.count, 0);
}

TEST_F(CueTest, PlainSoundAndSkippedTypes) {
  // No item waits, so a single step runs through the whole list. Type 9 stands for a type the list
  // does not handle: it is passed over and does not stop the list.
  static const SoundCueItem items[] = {{kCuePlay, 3, 64, 256}, {kCueNothing, 0, 0, 0}, {9, 0, 0, 0}, {kCueEnd, 0, 0, 0}};
  SoundCueList list{};
  SoundCueListInit(&list, items);
  EXPECT_EQ(SoundCueListStep(&list), 1);
  auto plays = host().CallsTo("SoundPlay");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0]->Words()[1], 64u);
  EXPECT_EQ(plays[0]->Words()[2], 256u);
}

TEST_F(CueTest, InstanceCarriesItsCueListAlongAndStepsItAfterTheRelease) {
  static const SoundCueItem items[] = {{kCueWait, 4, 0, 0}, {kCueEnd, 0, 0, 0}};
  SoundCueList list{};
  SoundCueListInit(&list, items);
  PppInstance a{};
  PppInstanceCreate(&a, 1, 0, 0);  // 3 steps
  a.soundCues = &list;
  a.translation = Vec4{7, 8, 9, 1};
  for (int i = 0; i < 3; ++i) PppUpdateAll();
  EXPECT_EQ(list.position.x, 7.0f);
  EXPECT_EQ(list.position.z, 9.0f);
  // The first call loads 4, the second leaves 3 and the third leaves 2. Had the releasing call
  // skipped the cue list, 3 would remain.
  EXPECT_EQ(list.wait, 2) << "stepped in each of the three calls, the releasing one too";
}

TEST_F(CueTest, FollowTaskTracksTheActorAndEndsWithItsCues) {
  host::World w;
  // Character 2 is the only target, so the cue position (1, 2, 3) shows that target position 0 was
  // resolved through the target list and not used as a character index.
  w.characters.positions[2] = {1.0f, 2.0f, 3.0f};
  w.battle.targets = {2};
  // Replaces the host made by the set-up, so the package and the battle context are prepared
  // again. The fake programs are gone too, but this test starts no instance.
  Bind(w);
  Host::ResourcePackagePrepare(kPackage);
  BattleContextSetup(host().world().effect.handle);
  static const SoundCueItem items[] = {{kCuePlayAt, 0, 0, 256}, {kCueWait, 2, 0, 0}, {kCueEnd, 0, 0, 0}};
  Follow.targetPosition = 0;
  TaskNode* t = FollowTaskStart(items);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->phase, 0);
  int passes = 0;
  // Pass 1 plays the sound and loads the wait of 2, pass 2 leaves 1, and pass 3 reads the end. The
  // sound is untracked, so nothing delays the done flag beyond that.
  while ((Follow.doneFlags & kFollowDone) == 0 && passes < 10) {
    TaskRunPhase(0);
    ++passes;
  }
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(Follow.cueList.position.x, 1.0f);
  EXPECT_EQ(Follow.cueList.position.w, 1.0f);
  EXPECT_EQ(Tasks.first, nullptr) << "the task freed itself";
}

// --- the solo record ---

TEST_F(PppTest, SoloRecordStartsStepsAndStopsWithoutARelease) {
  PppSoloRecord r{};
  // The arguments are the program, then position, rotation and scale. Rotation is cut toward zero
  // when stored as an integer: -200.9 becomes -200, where rounding down would give -201.
  PppSoloCreate(&r, 0, 1, 2, 3, 100.9f, -200.9f, 300.0f, 4, 5, 6);
  EXPECT_EQ(r.hostState.active, 1);
  EXPECT_EQ(r.rotation[0], 100);
  EXPECT_EQ(r.rotation[1], -200);
  EXPECT_EQ(r.rotation[3], 1);
  EXPECT_EQ(r.position.w, 1.0f);
  EXPECT_EQ(r.scale.z, 6.0f);
  // Program 0 ends on its third step, which clears the active flag. The last two calls then do
  // nothing, so both the steps and the matrix loads stop at 3.
  for (int i = 0; i < 5; ++i) PppSoloStep(&r);
  EXPECT_EQ(host().CountCalls("PppInstanceStep"), 3);
  EXPECT_EQ(r.hostState.active, 0);
  EXPECT_EQ(host().CountCalls("PppInstanceRelease"), 0);
  EXPECT_EQ(host().CountCalls("ObjectLoadWorldMatrix"), 3);
  EXPECT_EQ(host().data().lock_flag, 0);
}

}  // namespace
}  // namespace fxtest
