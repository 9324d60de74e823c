// Target groups: the standard forms and their capacity, the extended group's
// fall with one bounce and the hit at the first contact, centres.
#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

using World = host::World;

// Fills target groups from the host's battle data, then checks which records they keep, how thrown
// targets fall and rest, and what is handed back on release. A test that needs its own world binds
// it before it calls Scene(), because the groups read the targets of the bound host. The groups
// are static and keep their contents, so each is assigned an empty value before its set-up. Frames
// then move the records, and releasing the group detaches them from the tree and the host.
class GroupTest : public EgoSceneTest {};

TEST_F(GroupTest, StandardFormsKeepAtMostTheirRecords) {
  World w;
  w.battle.targets.clear();
  for (int i = 1; i <= 12; ++i) w.battle.targets.push_back(i);
  Bind(w);
  Scene();

  // The canary follows the group in memory, so a ninth record written past the array would change
  // it.
  struct Guarded {
    EgoTgts group;
    uint32_t canary = 0xC0FFEEu;
  };
  static Guarded g;
  g = Guarded{};
  g.group.cls = &EgoTgtsClass;
  EgoTgtsInit({&g.group, &SceneRoot, EgoEffectHandle, 17, 3});
  EXPECT_EQ(g.group.count, kEgoGroupRecords) << "12 targets, 8 records: the first 8";
  EXPECT_EQ(g.group.parameter, 17);
  EXPECT_EQ(g.group.flags, 3);
  EXPECT_EQ(g.group.source, EgoEffectHandle);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(g.group.records[i].character, i + 1);
    EXPECT_EQ(g.group.records[i].parent, &SceneRoot) << "records are siblings of the group";
    EXPECT_EQ(g.group.records[i].flags, 0);
  }
  EXPECT_EQ(g.canary, 0xC0FFEEu);
  // The group itself and its 8 records all hang directly under the root, which makes 9.
  EXPECT_EQ(SceneRoot.childCount, 9);

  // The caster as the source.
  static EgoTgts by_caster;
  by_caster = EgoTgts{};
  by_caster.cls = &EgoTgtsClass;
  EgoTgtsInit({&by_caster, &SceneRoot, EgoCasterId, 0, 0});
  EXPECT_EQ(by_caster.count, 8);

  // The list form holds 64.
  host().world().battle.character_list.clear();
  // The list names 70 entries but only 40 different characters. Repeated characters are kept, as
  // 64 records are filled and record 63 holds character 63 % 40 = 23.
  for (int i = 0; i < 70; ++i) host().world().battle.character_list.push_back(i % 40);
  static EgoTgts64 list;
  list = EgoTgts64{};
  list.cls = &EgoTgtsClass;
  EgoTgtsInitList({&list, &ScreenRoot, EgoEffectHandle, 0, 0});
  EXPECT_EQ(list.count, 64);
  EXPECT_EQ(list.records[63].character, 63 % 40);
  host().RunEndChecks();
  EXPECT_TRUE(host().Findings().empty()) << host().Findings().front();
}

TEST_F(GroupTest, ParticipantsFormFindsTheMainRecord) {
  World w;
  w.battle.caster = 0;
  w.battle.targets = {3, 4};
  Bind(w);
  Scene();
  static EgoTgtsMain g;
  g = EgoTgtsMain{};
  g.cls = &EgoTgtsClass;
  EgoTgtsInitParticipants({&g, &SceneRoot, EgoEffectHandle, 0, 0});
  ASSERT_EQ(g.count, 3);
  // The caster takes record 0 and the targets follow, so the main record is the first target, at
  // index 1. With the caster alone there is no such record and the pointer stays null.
  EXPECT_EQ(g.records[0].character, 0);
  EXPECT_EQ(g.main, &g.records[1]);
  EXPECT_EQ(g.main->character, 3);

  w.battle.targets = {};
  Bind(w);
  Scene();
  g = EgoTgtsMain{};
  g.cls = &EgoTgtsClass;
  EgoTgtsInitParticipants({&g, &SceneRoot, EgoEffectHandle, 0, 0});
  EXPECT_EQ(g.count, 1);
  EXPECT_EQ(g.main, nullptr) << "no target: no main record";

  // The wide form keeps every participant the host names: the caster and
  // 32 targets; the group holds each of them, and nothing else.
  w.battle.targets.clear();
  // The targets are characters 11 to 42, so the last one is in record 32, after the caster in
  // record 0.
  for (int i = 1; i <= 32; ++i) w.battle.targets.push_back(10 + i);
  Bind(w);
  Scene();
  static EgoTgtsMainWide wide;
  wide = EgoTgtsMainWide{};
  wide.cls = &EgoTgtsClass;
  EgoTgtsInitParticipantsWide(&wide, {&wide, &SceneRoot, EgoEffectHandle, 0, 1});
  ASSERT_EQ(wide.count, 33);
  EXPECT_EQ(wide.main, &wide.records[1]);
  EXPECT_EQ(wide.records[32].character, 42);
  EXPECT_EQ(wide.flags, 1);
  // These are the caster, the first and last target, and 19, which lies in record 9, beyond the
  // standard form's capacity. The characters tested next lie just outside the range.
  for (int c : {0, 11, 19, 42}) EXPECT_TRUE(wide.Holds(c)) << c;
  for (int c : {1, 10, 43}) EXPECT_FALSE(wide.Holds(c)) << c;
}

TEST_F(GroupTest, CharacterGroupReleaseGivesEveryRecordBack) {
  static EgoChrs g;
  g = EgoChrs{};
  g.cls = &EgoChrsClass;
  EgoChrsInit({&g, &SceneRoot, 9, 11});
  ASSERT_EQ(g.count, 3);
  EXPECT_EQ(g.group, 11);
  EXPECT_EQ(g.word, 9);
  Frame();
  EgoEvalContext c = {&g, 0, 0, {0, 0}};
  // Slot 0 is the release. Called on the group alone, it also detaches the records and gives each
  // character's state and placement back once.
  EgoCallSlot(&g, 0, &c);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g.records[i].parent, nullptr);
  EXPECT_EQ(host().CountCalls("CharacterSetState"), 3);
  EXPECT_EQ(host().CountCalls("ActorSetPlacement"), 3);
}

// Where a target rests (its second contact): on the host's h, or h plus the
// host's factor, or h plus the height offset kept at set-up.
enum class Rest { H, Factor, Offset };

struct FallCase {
  const char* name;
  const EgoTgtsExtForm* form;
  bool large;     // target 2 large
  int32_t kind;   // CharacterGetKind of target 3
  Rest rest[3];   // targets 1, 2, 3
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of as raw
// bytes.
void PrintTo(const FallCase& k, std::ostream* os) { *os << k.name; }

class FallTest : public GroupTest, public ::testing::WithParamInterface<FallCase> {};

// Throws three targets and follows each one from its start to its first contact and its rest.
// Smaller y is higher, so falling means a growing y and a positive speed.
TEST_P(FallTest, ThrownUpSpinsBouncesOnceAndRests) {
  const FallCase& k = GetParam();
  World w;
  w.battle.targets = {1, 2, 3};
  if (k.large) w.characters.large_characters = {2};
  w.characters.kinds[3] = k.kind;
  Bind(w);
  Scene();
  static EgoTgtsExt g;
  g = EgoTgtsExt{};
  // The form is a template argument and must be known at compile time, so the pointer in the case
  // only selects the branch.
  if (k.form == &kEgoTgtsExtAlt) {
    EgoTgtsGroupSetup<kEgoTgtsExtAlt>({&g, &SceneRoot, EgoCasterId, 5, 0});
  } else {
    EgoTgtsGroupSetup<kEgoTgtsExtActor>({&g, &SceneRoot, EgoCasterId, 5, 0});
  }
  ASSERT_EQ(g.count, 3);
  EXPECT_TRUE(g.flags & kEgoTgtsFollowOffsets);
  EXPECT_EQ(host().Get<host::Characters>().attached.size(), 3u);
  EXPECT_EQ(g.centre.value.w, 1.0f);
  Frame();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g.records[i].position.value.x, g.offsets[i].x) << "offsets mode";
    EXPECT_TRUE(g.records[i].chr.flags & kEgoChrDrawMatrix);
    EXPECT_EQ(g.records[i].matrix.parentMatrix, &g.groupMatrix);
  }

  EgoTgtsScatterStart({&g, -6.0f, 0.5f});
  EXPECT_EQ(g.gravity, 0.5f);
  // These values are kept because the loop compares later frames with them, and the first contact
  // resets the turn about z.
  int32_t spin0[3], facing0[3], z0[3];
  for (int i = 0; i < 3; ++i) {
    spin0[i] = g.records[i].spin;
    facing0[i] = g.records[i].facing.value.y;
    z0[i] = g.records[i].facing.value.z;
    // The scatter moves the targets from the group's matrix to the root matrix, so that each can
    // travel by itself.
    EXPECT_EQ(g.records[i].matrix.parentMatrix, &EgoRootMatrix);
    EXPECT_LE(g.records[i].position.value.y, -100.0f) << "raised 100 to 400 above home";
    EXPECT_LE(spin0[i] < 0 ? -spin0[i] : spin0[i], 4095);
    EXPECT_EQ(z0[i], 0x8000);
  }
  int first_contact[3] = {-1, -1, -1}, rest[3] = {-1, -1, -1};
  for (int f = 1; f <= 400; ++f) {
    float speed_before[3];
    // This is the speed the coming frame will use. It has to be computed beforehand, since a
    // contact replaces fallSpeed: 9.5 + 0.5 = 10 becomes 10 x -0.22 = -2.2, which is upwards.
    for (int i = 0; i < 3; ++i) speed_before[i] = g.records[i].fallSpeed + g.gravity;
    const int hits_before = static_cast<int>(host().Get<host::Battle>().hits.size());
    Frame();
    for (int i = 0; i < 3; ++i) {
      EgoTgtRecord& t = g.records[i];
      if (first_contact[i] < 0 && t.contacts == 1) {
        first_contact[i] = f;
        EXPECT_NEAR(t.fallSpeed, speed_before[i] * -0.22f, 1e-4f);
        const float centre =
            Host::ActorGetHeightY(t.chr.object) - Host::CharacterGetBodyHeight(t.chr.character) * 0.5f;
        EXPECT_LE(t.position.value.y, centre) << "first contact at the body centre, half the body above h";
        // The target is still above the centre, but one more step would have crossed it. With a
        // centre of -5, a y of -8 and a speed of 10, the step would end at 2.
        EXPECT_GT(t.position.value.y + speed_before[i], centre - 1e-3f);
        EXPECT_EQ(t.facing.value.z, 0) << "the scatter's turn undone";
        // The hit must come in the frame of the contact. The test asks for more hits, not exactly
        // one more, because several targets can land in one frame.
        EXPECT_GT(static_cast<int>(host().Get<host::Battle>().hits.size()), hits_before);
      } else if (first_contact[i] < 0 && spin0[i] != 0) {
        EXPECT_NE(t.facing.value.y, facing0[i]) << "spins while airborne";
      }
      if (rest[i] < 0 && (t.landed & 1)) {
        rest[i] = f;
        const float h = Host::ActorGetHeightY(t.chr.object);
        const float expected = k.rest[i] == Rest::H        ? h
                               : k.rest[i] == Rest::Factor ? h + Host::CharacterGetFactor(t.chr.character)
                                                           : h + t.heightOffset;
        // The comparison is exact because the resting height is set directly rather than
        // approached by falling.
        EXPECT_EQ(t.position.value.y, expected) << k.name << " target " << i + 1;
      }
    }
    // Ends the loop early. A target that never rests within 400 frames keeps -1 and fails the
    // checks below.
    if (rest[0] > 0 && rest[1] > 0 && rest[2] > 0) break;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(first_contact[i], 0);
    EXPECT_GT(rest[i], first_contact[i]);
    const int32_t facing = g.records[i].facing.value.y;
    for (int f = 0; f < 3; ++f) Frame();
    EXPECT_EQ(g.records[i].facing.value.y, facing) << "a landed target stays still";
  }
  ASSERT_EQ(host().Get<host::Battle>().hits.size(), 3u) << "one hit per target, at its first contact";
  for (const host::HitReport& h : host().Get<host::Battle>().hits) {
    EXPECT_EQ(h.acting, EgoCasterId);
    EXPECT_EQ(h.kind, 0);
    EXPECT_EQ(host().Get<host::Battle>().hits_per_target.at(h.target), 1);
  }

  EgoEvalContext c = {&g, 0, 0, {0, 0}};
  // The release comes before the end checks, so that they see the targets detached.
  EgoCallSlot(&g, 0, &c);
  EXPECT_TRUE(host().Get<host::Characters>().attached.empty());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g.records[i].matrix.parent, nullptr);
  host().RunEndChecks();
  EXPECT_TRUE(host().Findings().empty()) << host().Findings().front();
}

// In the first case the large target 2 rests on the factor. The other two use the offset form,
// where either the kind of target 3 or the size of target 2 selects the offset.
INSTANTIATE_TEST_SUITE_P(
    Forms, FallTest,
    ::testing::Values(FallCase{.name = "factor", .form = &kEgoTgtsExtActor, .large = true, .kind = 0,
                               .rest = {Rest::H, Rest::Factor, Rest::H}},
                      FallCase{.name = "offset kind", .form = &kEgoTgtsExtAlt, .large = false,
                               .kind = kEgoTgtsLargeKind, .rest = {Rest::H, Rest::H, Rest::Offset}},
                      FallCase{.name = "offset large", .form = &kEgoTgtsExtAlt, .large = true, .kind = 0,
                               .rest = {Rest::H, Rest::Offset, Rest::H}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "offset kind" becomes
      // "offset_kind".
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST_F(GroupTest, EmptyExtendedGroupDoesNothingButKeepsTheGravity) {
  World w;
  w.battle.targets = {};
  Bind(w);
  Scene();
  static EgoTgtsExt g;
  g = EgoTgtsExt{};
  EgoTgtsGroupSetup<kEgoTgtsExtActor>({&g, &SceneRoot, EgoEffectHandle, 0, 0});
  EXPECT_EQ(g.count, 0);
  // An empty group gets the centre (0, 0, 0, 1) instead of a mean over zero records.
  EXPECT_EQ(g.centre.value.x, 0.0f);
  EXPECT_EQ(g.centre.value.w, 1.0f);
  EgoTgtsScatterStart({&g, -3.0f, 0.25f});
  EXPECT_EQ(g.gravity, 0.25f);
  Frames(3);
  EgoTgtsGroupRelease(&g);
  EXPECT_EQ(host().CountCalls("BattleHit"), 0);
  EXPECT_EQ(host().CountCalls("ActorAttachMatrix"), 0);
  float out[4];
  EgoTgtsPointCentre({&g, out, &EgoRootPosition.value.x});
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[3], 1.0f);
}

TEST_F(GroupTest, CentresOfGroupsAndOfLiveTargets) {
  World w;
  w.battle.targets = {1, 2};
  w.characters.positions[1] = {0.0f, 0.0f, 0.0f};
  w.characters.positions[2] = {20.0f, -10.0f, 40.0f};
  Bind(w);
  Scene();
  static EgoTgtsExt g;
  g = EgoTgtsExt{};
  EgoTgtsGroupSetup<kEgoTgtsExtActor>({&g, &SceneRoot, EgoEffectHandle, 0, 0});
  // The centre is the mean of the two positions: (0 + 20) / 2 = 10, (0 - 10) / 2 = -5 and (0 + 40)
  // / 2 = 20.
  EXPECT_EQ(g.centre.value.x, 10.0f);
  EXPECT_EQ(g.centre.value.y, -5.0f);
  EXPECT_EQ(g.centre.value.z, 20.0f);
  static EgoGrpPos pos;
  pos = EgoGrpPos{};
  EgoGrpPosInit<&pos, &SceneRoot, &g>();
  // The address is used as a template argument, which requires static storage. The same holds for
  // pos and g above.
  static const Vec4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
  static EgoGrpPos point;
  point = EgoGrpPos{};
  point.cls = &EgoGrpPosPointClass<&origin>;
  EgoGrpPosInitWith(&point, &SceneRoot, &g);
  Frame();
  EXPECT_EQ(pos.value.x, 10.0f);
  EXPECT_EQ(pos.value.w, 1.0f);
  // The host puts point k of an actor at its position + (0, k, 0).
  EXPECT_EQ(point.value.x, 10.0f);
  EXPECT_EQ(point.value.y, -5.0f + 17.0f);

  // Written straight into the runtime's globals, because the bound world has only two targets and
  // the case needs a third that is dead.
  EgoTargetCount = 3;
  EgoTargetIds[0] = 1, EgoTargetIds[1] = 2, EgoTargetIds[2] = 3;
  host().world().characters.dead = {3};
  const float o[4] = {10.0f, 0.0f, 10.0f, 1.0f};
  float out[4];
  TargetsCentre(out, o);
  // Homes (0, 0, 0) and (20, -10, 40); the dead target 3 is left out.
  EXPECT_EQ(out[0], 10.0f);
  EXPECT_EQ(out[1], -5.0f);
  EXPECT_EQ(out[2], 20.0f);
  EXPECT_EQ(out[3], 1.0f);
  // With every target dead there is nothing to average, so the origin passed in is returned.
  host().world().characters.dead = {1, 2, 3};
  TargetsCentre(out, o);
  EXPECT_EQ(out[0], 10.0f) << "no live target: the origin";
  EXPECT_EQ(out[2], 10.0f);
}

}  // namespace
}  // namespace egotest
