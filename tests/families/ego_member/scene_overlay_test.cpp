// The overlay table of a member that holds the scene while it runs, made
// from a row whose program set and load gate are not the defaults: the
// start binds the row's program set and the calc routine is the row's gate.
// The table is this program's own (the frame linked in exports it), so the
// program takes the in-process Ego fixture's header but not its table.
#include "effects/families/ego_member.h"
#include "tests/common/ego_fixture.h"

namespace {

constinit EgoProgramTask Main = {};
void MainProgram(EgoTaskContext*) {}

constexpr ego_member::Row kRow = {.number = 901,
                                  .pairs = 1,
                                  .sounds = 1,
                                  .programs = 1,
                                  .sets = 3,
                                  .programSetItem = 2,
                                  .workSize = 0x1000,
                                  .gate = EgoGateForm::NoWait};
EGO_MEMBER_PARTS(kRow, ego_member::kShapePrograms);

}  // namespace

EGO_MEMBER_SCENE_OVERLAY(kRow, &Main, &MainProgram);

namespace {

using SceneOverlayTest = egotest::EgoTest;

TEST_F(SceneOverlayTest, StartBindsTheRowsProgramSetAndCalcIsTheRowsGate) {
  host().SetFrame(0);
  ASSERT_EQ(EffectOverlay.StartRoutine(0x1000), 0);
  std::vector<const host::Event*> sets;
  for (const host::Event* e : host().CallsTo("ResourceGetItem"))
    if (e->Int("kind") == 8) sets.push_back(e);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]->Int("index"), 2);
  EXPECT_EQ(host().CountCalls("SceneNotifyB"), 1);

  // The gate asks once the package has loaded; the default gate would ask
  // with mode 1 and wait for the load state.
  for (int f = 1; f <= 8; ++f) {
    host().SetFrame(f);
    EffectOverlay.CalcRoutine();
  }
  ASSERT_EQ(host().CountCalls("EffectLoadRequest"), 1);
  EXPECT_EQ(host().CallsTo("EffectLoadRequest")[0]->Int("mode"), 0);
}

}  // namespace
