// Effect 0577's own routines in process: the three edits of loaded particle
// programs on a program set the host lays out, the background class with its
// colour fade, the model's spin slow-down and the debris counter.
#include <cstring>

#include "effects/spell_0577/spell0577.h"
#include "host/domains/particles/particles.h"
#include "tests/common/ego_fixture.h"

namespace {

using egotest::EgoSceneTest;

// --- The program edits.
constexpr uint32_t kMarkD = 0x3580, kMarkB = 0x3700, kHalve = 0x34c0, kHalveShift = 0x3cc0;

// No entries flag is set here, so the command carries a single marker, and Marker reads it with k
// left out.
host::ProgramCommand Mark(uint32_t type, uint8_t marker) { return {.type = type, .markers = {marker}}; }
host::ProgramCommand Entries(std::vector<uint8_t> markers) {
  return {.type = kMarkB, .count = static_cast<int16_t>(markers.size()), .markers = markers, .entries = true};
}
// The count follows the number of keys. Bit 8 of `flags` selects the long key layout, the same bit
// Key tests when it locates a field.
host::ProgramCommand Keys(uint32_t type, uint8_t flags, std::vector<std::array<int16_t, 2>> keys) {
  return {.type = type, .flags = flags, .count = static_cast<int16_t>(keys.size()), .keys = keys};
}

// Make has to run first in each test. The readers below then go through the raw bytes of the set,
// so they see exactly what an edit wrote and depend on the layout the host produces.
class PatchTest : public EgoSceneTest {
 protected:
  // Programs 0 to 6 of a set the host makes without a package (item -1).
  void Make(std::map<int, host::ProgramCommands> programs, std::set<int> null = {}) {
    host::World w;
    w.particles.programs = 7;
    for (auto& [p, c] : programs) w.particles.program_commands[{-1, p}] = c;
    for (int p : null) w.particles.null_programs.insert({-1, p});
    Bind(std::move(w));
    // The edits take no argument and work on this global set, so it must be assigned before one of
    // them is called.
    EgoProgramSet = host().Get<host::Particles>().MakeProgramSet(0, 0);
  }
  // The set and its list hold addresses as 32-bit words, which are widened to pointers here. A
  // null program is a zero word and comes back as nullptr, so Command must not be asked for one.
  uint8_t* Program(int p) {
    uint8_t* set = static_cast<uint8_t*>(EgoProgramSet);
    uint32_t list = 0, prog = 0;
    std::memcpy(&list, set + 0x18, 4);
    std::memcpy(&prog, reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(list)) + 4 * p, 4);
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(prog));
  }
  // The command table starts at byte 0x10 of the program with 8 bytes per command. The first two
  // bytes of a record are a signed offset counted from the program's start, not from the table.
  uint8_t* Command(int p, int j) {
    uint8_t* prog = Program(p);
    int16_t at = 0;
    std::memcpy(&at, prog + 0x10 + 8 * j, 2);
    return prog + at;
  }
  // The word at byte 4 of a command is the offset of its data from the command itself. Entries are
  // 8 bytes apart with the marker at byte 4 of each, so entry 2 is read at data + 20; without
  // `entries`, `k` has no effect.
  uint8_t Marker(int p, int j, int k = 0, bool entries = false) {
    uint8_t* c = Command(p, j);
    int32_t data = 0;
    std::memcpy(&data, c + 4, 4);
    return c[data + (entries ? 8 * k : 0) + 4];
  }
  // Long keys start at 0x32 and are 24 bytes apart, short ones at 0x2a and 16 apart. The two
  // fields lie 4 bytes from each other, so short key 1 is read at 0x3a and 0x3e.
  std::array<int16_t, 2> Key(int p, int j, int k) {
    uint8_t* c = Command(p, j);
    const bool long_keys = (c[0] & 8) != 0;
    uint8_t* key = c + (long_keys ? 0x32 + 24 * k : 0x2a + 16 * k);
    std::array<int16_t, 2> out;
    std::memcpy(&out[0], key, 2);
    std::memcpy(&out[1], key + 4, 2);
    return out;
  }
};

TEST_F(PatchTest, MarkDChangesOnlyTheHMarkersOfItsTypeAfterMasking) {
  // 0xc000 | 0x3580 is 0xf580, which masked with 0x3fff gives 0x3580 again. 0x3581 differs in a
  // bit the mask keeps, so it stays another type.
  Make({{0, {.commands = {Mark(kMarkD, 'H'), Mark(0xc000 | kMarkD, 'H'), Mark(kMarkD, 'X'),
                          Mark(kMarkB, 'H'), Mark(0x3581, 'H')}}}});
  PatchProgramsMarkD();
  EXPECT_EQ(Marker(0, 0), 'D');
  EXPECT_EQ(Marker(0, 1), 'D');  // the bits above 0x3fff are ignored
  EXPECT_EQ(Marker(0, 2), 'X');
  EXPECT_EQ(Marker(0, 3), 'H');
  EXPECT_EQ(Marker(0, 4), 'H');
  // A second run finds no 'H' left.
  PatchProgramsMarkD();
  EXPECT_EQ(Marker(0, 0), 'D');
  EXPECT_EQ(Marker(0, 2), 'X');
}

TEST_F(PatchTest, MarkBChangesEveryEntryOfItsCount) {
  host::ProgramCommand short_count = Entries({'H', 'H', 'H'});
  // Three markers are laid out but only two are counted, which leaves a real 'H' just behind the
  // last entry the edit may touch.
  short_count.count = 2;
  Make({{1, {.commands = {Entries({'H', 'Q', 'H'}), short_count, Mark(kMarkD, 'H')}}}});
  PatchProgramsMarkB();
  EXPECT_EQ(Marker(1, 0, 0, true), 'B');
  EXPECT_EQ(Marker(1, 0, 1, true), 'Q');
  EXPECT_EQ(Marker(1, 0, 2, true), 'B');
  EXPECT_EQ(Marker(1, 1, 1, true), 'B');
  EXPECT_EQ(Marker(1, 1, 2, true), 'H');  // past the command's count
  EXPECT_EQ(Marker(1, 2), 'H');
}

TEST_F(PatchTest, HalveKeysShiftsBothFieldsInBothLayouts) {
  Make({{2, {.commands = {Keys(kHalveShift, 0, {{-2, 7}, {100, -3}}), Keys(kHalve, 8, {{-1, 9}, {64, -64}}),
                          Keys(kHalveShift, 8, {{-32768, 1}}), Keys(0x3cc1, 0, {{40, 40}})}}}});
  PatchProgramsHalveKeys();
  EXPECT_EQ(Key(2, 0, 0), (std::array<int16_t, 2>{2047, 3}));  // -2 >> 1 = -1, + 2048
  // 100 >> 1 is 50, plus 2048 is 2098. The second field gets no 2048, and -3 >> 1 rounds down to
  // -2 where a division would give -1.
  EXPECT_EQ(Key(2, 0, 1), (std::array<int16_t, 2>{2098, -2}));
  EXPECT_EQ(Key(2, 1, 0), (std::array<int16_t, 2>{-1, 4}));  // -1 stays -1
  EXPECT_EQ(Key(2, 1, 1), (std::array<int16_t, 2>{32, -32}));
  // -32768 >> 1 is -16384, plus 2048 is -14336, so the lowest value stays within 16 bits.
  EXPECT_EQ(Key(2, 2, 0), (std::array<int16_t, 2>{-14336, 0}));
  EXPECT_EQ(Key(2, 3, 0), (std::array<int16_t, 2>{40, 40}));
  // Not idempotent: a second run halves again.
  PatchProgramsHalveKeys();
  EXPECT_EQ(Key(2, 1, 1), (std::array<int16_t, 2>{16, -16}));
}

TEST_F(PatchTest, CountsOfZeroOrBelowAndNullProgramsAreSkipped) {
  // Programs 3 and 4 do contain a matching command, so a walk that ignored the count, or took -1
  // for a large unsigned number, would change their markers.
  Make({{3, {.commands = {Mark(kMarkD, 'H')}, .count = 0}},
        {4, {.commands = {Mark(kMarkD, 'H')}, .count = -1}},
        {6, {.commands = {Mark(kMarkD, 'H'), Keys(kHalve, 0, {{10, 10}})}}}},
       {5});
  ASSERT_EQ(Program(5), nullptr);
  PatchProgramsMarkD();
  PatchProgramsHalveKeys();
  EXPECT_EQ(Marker(3, 0), 'H');
  EXPECT_EQ(Marker(4, 0), 'H');
  // The programs after the null one are still walked.
  EXPECT_EQ(Marker(6, 0), 'D');
  EXPECT_EQ(Key(6, 1, 0), (std::array<int16_t, 2>{5, 5}));
}

// --- EgoBgValL.
class BgValLTest : public EgoSceneTest {
 protected:
  // Clearing the node also clears its class pointer, so the class is set after that and before the
  // node is initialised under ScreenRoot.
  void SetUp() override {
    EgoSceneTest::SetUp();
    node = {};
    node.cls = &EgoBgValLClass;
    EgoBgValLInit({&node, &ScreenRoot});
  }
  std::vector<int32_t> Colour() const {
    const auto& c = host_->world().scene.ambient_color;
    return {c[0], c[1], c[2], c[3]};
  }
  EgoBgValL node;
};

TEST_F(BgValLTest, InitSavesTheHostValuesAndAReleaseGivesThemBack) {
  const auto& w = host().world();
  // The names cross over: savedColour keeps the scene's ambient colour, while savedAmbient keeps
  // its background.
  EXPECT_EQ(node.savedColour[0], w.scene.ambient_color[0]);
  EXPECT_FLOAT_EQ(node.savedAmbient.y, static_cast<float>(w.scene.background[1]));
  EXPECT_TRUE(w.scene.flags & 4);
  EXPECT_EQ(node.flags, kEgoBgValLEased);
  EXPECT_FLOAT_EQ(node.progress, 1.0f);
  // Released without a change ever started: the host values are back.
  host().world().scene.ambient_color[0] = 7;
  host().world().scene.background[2] = 3;
  // Flag 1 is cleared by hand so that finding it set at the end shows the release raised it.
  host().world().scene.flags &= ~1u;
  EgoEvalContext c = {&node, 0, 0, {0, 0}};
  EgoBgValLRelease(&c);
  EXPECT_EQ(node.parent, nullptr);
  EXPECT_EQ(w.scene.ambient_color[0], node.savedColour[0]);
  EXPECT_EQ(w.scene.background[2], static_cast<int32_t>(node.savedAmbient.z));
  EXPECT_FLOAT_EQ(w.scene.color_factors[0], 1.0f);
  EXPECT_FALSE(w.scene.flags & 4);
  EXPECT_TRUE(w.scene.flags & 1);
}

TEST_F(BgValLTest, LinearRateZeroNeverMovesNorReleases) {
  node.colourTarget = {0, 0, 0, 0};
  EgoBgValLStart({&node, 0, 0.0f, 1.0f});
  Frames(30);
  // The target is 0, yet the colour keeps its starting 1.0. Progress stays at 0 and never reaches
  // its end, so the node also remains linked to ScreenRoot.
  EXPECT_EQ(node.colour.x, 1.0f);
  EXPECT_EQ(node.progress, 0.0f);
  EXPECT_EQ(node.parent, &ScreenRoot);
}

TEST_F(BgValLTest, DimmingScalesBackgroundByTheSavedAmbientAndClearsSceneFlag1) {
  const auto& w = host().world();
  Frame();  // the first evaluation raises scene flag 1 (all channels at 1.0)
  ASSERT_TRUE(node.flags & kEgoBgValLSceneFlag);
  node.colourTarget = {0.5f, 0.004f, 0.004f, 1};
  node.backgroundTarget = {0.5f, 0.5f, 0.5f, 0.5f};
  EgoBgValLStart({&node, 0, 0.5f, 2.0f});
  Frame();
  // At rate 0.5 one frame covers half the way from 1.0 to the target 0.5, which gives 0.75. The
  // host takes integers, so the product is truncated.
  EXPECT_EQ(w.scene.background[0], static_cast<int32_t>(0.75f * node.savedAmbient.x));
  EXPECT_EQ(w.scene.ambient_color[1], static_cast<int32_t>(node.savedColour[1] * node.colour.y));
  EXPECT_TRUE(node.flags & kEgoBgValLSceneFlag);
  Frame();  // at its targets: the first channel is still at or above 0.005
  EXPECT_TRUE(node.flags & kEgoBgValLSceneFlag);
  // Now the first three channels are all below 0.005 and the flag drops. The fourth target is
  // still 1, so that channel does not keep the flag up.
  node.colourTarget.x = 0.004f;
  EgoBgValLStart({&node, 0, 1.0f, 2.0f});
  Frame();
  EXPECT_FALSE(node.flags & kEgoBgValLSceneFlag);
  EXPECT_FALSE(w.scene.flags & 1);
  // Exactly 0.005 counts as at or above the threshold.
  node.colourTarget = {0.005f, 0.005f, 0.005f, 1};
  EgoBgValLStart({&node, 0, 1.0f, 2.0f});
  Frame();
  EXPECT_TRUE(w.scene.flags & 1);
}

TEST_F(BgValLTest, AFadeStartedDuringAnotherBeginsAtItsEndColour) {
  const int32_t home = node.savedColour[0];
  EgoBgValLFadeColor({&node, Vec4{200, 200, 200, 128}, 0.5f, 0});
  Frame();
  // With a home value of 128, for example, half the way to 200 is 72 * 0.5 + 128 = 164.
  EXPECT_EQ(Colour()[0], static_cast<int32_t>((200.0f - home) * 0.5f + home));
  EgoBgValLFadeColor({&node, Vec4{0, 0, 0, 0}, 0.25f, 0});
  EXPECT_FLOAT_EQ(node.fadeFrom.x, 200.0f);  // not the colour shown
  // Four steps of 0.25 add up to exactly 1, so the fade stands at its end colour after the fourth
  // frame.
  Frames(4);
  EXPECT_EQ(Colour()[0], 0);
  // Without the return flag a finished fade keeps setting its end colour.
  Frames(3);
  EXPECT_TRUE(node.flags & kEgoBgValLFading);
  EXPECT_EQ(Colour()[0], 0);
}

TEST_F(BgValLTest, AReturnFadeReachesHomeInOneFrameAndEnds) {
  const std::vector<int32_t> home = Colour();
  // Five frames at 0.02 cover only a tenth of this fade, so the return below starts while it is
  // still running.
  EgoBgValLFadeColor({&node, Vec4{200, 200, 200, 128}, 0.02f, 0});
  Frames(5);
  EgoBgValLFadeColor({&node, Vec4{9, 9, 9, 9}, 1.0f, 1});  // the target is ignored
  Frame();
  EXPECT_EQ(Colour(), home);
  EXPECT_FALSE(node.flags & kEgoBgValLFading);
  // From the next frame the colour block follows value A again.
  node.colourTarget = {0.5f, 0.5f, 0.5f, 0.5f};
  EgoBgValLStart({&node, 0, 1.0f, 2.0f});
  Frame();
  EXPECT_EQ(Colour()[0], static_cast<int32_t>(node.savedColour[0] * 0.5f));
}

// --- The model's spin and the debris counter.
TEST(Spell0577Steps, SpinSlowDownTruncatesTowardZeroUntilAboveMinus32) {
  int32_t z = -2048;
  int calls = 0;
  // Each call multiplies by 0.93 and truncates: -2048 becomes -1904. The call that brings the
  // value to -32 or above sets it to 0 and returns true, so it is not in `calls`, hence the + 1
  // below.
  while (!Spell0577SpinSlowDown(&z)) {
    ASSERT_LT(z, -32);
    ++calls;
    ASSERT_LT(calls, 100);
  }
  EXPECT_EQ(z, 0);
  EXPECT_GE(calls + 1, 50);
  EXPECT_LE(calls + 1, 60);
  int32_t small = -33;
  EXPECT_TRUE(Spell0577SpinSlowDown(&small));  // -30.69 truncates to -30
  EXPECT_EQ(small, 0);
}

// The results are 40 plus the C++ remainder by 20, which takes the sign of the argument: -19 gives
// 40 - 19 = 21. The counter therefore stays within 21 to 59.
TEST(Spell0577Steps, DebrisCounterKeepsTheRemaindersSign) {
  EXPECT_EQ(Spell0577DebrisCounter(0), 40);
  EXPECT_EQ(Spell0577DebrisCounter(19), 59);
  EXPECT_EQ(Spell0577DebrisCounter(-1), 39);
  EXPECT_EQ(Spell0577DebrisCounter(-19), 21);
  // The lowest int has remainder -8, giving 32; taking its absolute value first would overflow. It
  // is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(Spell0577DebrisCounter(-2147483647 - 1), 32);
}

}  // namespace
