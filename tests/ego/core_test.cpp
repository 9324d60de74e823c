// The node core and the task lists.
#include <vector>

#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

// A node class that logs its evaluations and may detach itself.
struct LogNode : EgoNodeHeader {
  int id;
  bool detach_self;
  // Points at the fixture's vector, which the nodes of a test share, so the entries show the order
  // across nodes.
  std::vector<int>* log;
};
// The base evaluation must run first: it sets changed, which is 0 when the node is already current
// for this pass. Logging comes before the detach, so a node that removes itself still leaves its
// entry.
void LogEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  LogNode* n = static_cast<LogNode*>(c->object);
  n->log->push_back(n->id);
  if (n->detach_self) EgoNodeDetach(n);
}
// The evaluation sits in slot 1, which the tests call directly through EgoCallSlot; slot 0 does
// nothing.
EGO_CLASS(LogClass, "TestLog", EgoNodeClass, ego_slot::StubEmpty, LogEvaluate);

class CoreTest : public EgoTest {
 protected:
  // The reset has to come before EgoNodeLink, since it would wipe the links made there. For the
  // same reason a node still in a ring must not be passed in again: its neighbours would keep
  // pointing at it.
  void Link(LogNode& n, int id, EgoNodeHeader* parent, bool detach_self = false) {
    n = {};
    EgoNodeLink(&n, parent);
    n.cls = &LogClass;
    n.id = id;
    n.detach_self = detach_self;
    n.log = &log;
  }
  std::vector<int> log;
  EgoRoot root = {};
};

TEST_F(CoreTest, NewestChildIsFirstAndEvaluatedFirstChildrenBeforeParent) {
  EgoRootInit(&root, 0);
  LogNode a, b, c, child_of_a;
  Link(a, 1, &root);
  Link(b, 2, &root);
  Link(c, 3, &root);
  Link(child_of_a, 10, &a);
  EXPECT_EQ(root.first, &c);
  EXPECT_EQ(root.last, &a);
  EXPECT_EQ(root.childCount, 3);
  // The ring closes through the parent: the first child's prev and the last child's next are the
  // root itself. A walk therefore ends on reaching the parent, not on a null pointer.
  EXPECT_EQ(c.prev, &root);
  EXPECT_EQ(a.next, &root);
  EgoRootEvaluate(&root);
  // Newest first gives c (3), then b (2). Node a comes last, and its child 10 is evaluated before
  // a itself.
  EXPECT_EQ(log, (std::vector<int>{3, 2, 10, 1}));
  EXPECT_EQ(root.stamp, EgoFrameStamp);
}

// Node b leaves the ring inside its own evaluation, and its next then points to itself. The walk
// must not depend on b.next as it stands afterwards, or it would not reach a.
TEST_F(CoreTest, SelfDetachDuringThePassKeepsThePassGoing) {
  EgoRootInit(&root, 0);
  LogNode a, b, c;
  Link(a, 1, &root);
  Link(b, 2, &root, true);
  Link(c, 3, &root);
  EgoRootEvaluate(&root);
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(root.childCount, 2);
  EXPECT_EQ(c.next, &a);
  EXPECT_EQ(a.prev, &c);
  EXPECT_EQ(b.parent, nullptr);
  EXPECT_EQ(b.next, &b);
  EgoNodeDetach(&b);  // twice is harmless
  EXPECT_EQ(root.childCount, 2);
}

TEST_F(CoreTest, DetachingTheOnlyChildEmptiesTheRing) {
  EgoRootInit(&root, 0);
  LogNode a;
  Link(a, 1, &root);
  EgoNodeDetach(&a);
  // An empty ring is a root that points to itself in both directions, not one with null links.
  EXPECT_EQ(root.first, &root);
  EXPECT_EQ(root.last, &root);
  EXPECT_EQ(root.childCount, 0);
}

TEST_F(CoreTest, PulledTwiceInOnePassComputesOnce) {
  LogNode loose;
  Link(loose, 7, nullptr);
  // Both contexts carry stamp 5. The first pull makes the node current for 5, so the second finds
  // nothing to do, reports changed = 0 and adds no log entry.
  EgoEvalContext first = {&loose, 0, 5, {0, 0}};
  EgoCallSlot(&loose, 1, &first);
  EgoEvalContext second = {&loose, 0, 5, {0, 0}};
  EgoCallSlot(&loose, 1, &second);
  EXPECT_EQ(first.changed, 1);
  EXPECT_EQ(second.changed, 0);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(CoreTest, PausedRootLeavesItsSubtreeStale) {
  EgoRoot paused = {}, running = {};
  EgoRootInit(&paused, 1);
  EgoRootInit(&running, 0);
  LogNode a, b;
  Link(a, 1, &paused);
  Link(b, 2, &running);
  EgoPauseFlag = 1;
  ++EgoFrameStamp;
  EgoRootEvaluate(&paused);
  EgoRootEvaluate(&running);
  EXPECT_EQ(log, (std::vector<int>{2}));
  // 255 is the stamp of a node that has not been evaluated. The skipped root keeps it as well as
  // its child, so both still count as stale when the pause ends.
  EXPECT_EQ(a.stamp, 255);
  EXPECT_EQ(paused.stamp, 255);
  EgoPauseFlag = 0;
  ++EgoFrameStamp;
  EgoRootEvaluate(&paused);
  EXPECT_EQ(log, (std::vector<int>{2, 1}));
  EXPECT_EQ(a.stamp, EgoFrameStamp);
}

// The stamp is one byte and wraps from 255 to 0. A new node starts with 255, so in the pass with
// that same stamp it looks already done and is skipped; one pass later, at 0, it is evaluated
// normally.
TEST_F(CoreTest, StampWrapsAndANeverEvaluatedNodeIsCurrentAt255) {
  EgoRootInit(&root, 0);
  LogNode a;
  EgoFrameStamp = 254;
  ++EgoFrameStamp;  // the pass whose stamp is 255
  Link(a, 1, &root);
  EgoRootEvaluate(&root);
  EXPECT_TRUE(log.empty());
  ++EgoFrameStamp;
  EXPECT_EQ(EgoFrameStamp, 0);
  EgoRootEvaluate(&root);
  EXPECT_EQ(log, (std::vector<int>{1}));
  EXPECT_EQ(a.stamp, 0);
}

TEST_F(CoreTest, RootInitKeepsNoStaleCount) {
  EgoRootInit(&root, 0);
  LogNode a;
  Link(a, 1, &root);
  EgoRootInit(&root, 1);
  EXPECT_EQ(root.childCount, 0);
  EXPECT_EQ(root.first, &root);
  EXPECT_EQ(root.pauseable, 1);
  EXPECT_EQ(root.cls, &EgoCtrlClass);
}

// Reads the record by raw offsets: name at 0, slot count at 0x10, parent at 0x14, slots from 0x18.
// The parent takes 4 bytes, so the offsets hold for 32-bit pointers, and 0x18 + 8 is slot 2, the
// last of the three.
TEST_F(CoreTest, ClassRecordsKeepTheirLayout) {
  const auto* rec = reinterpret_cast<const uint8_t*>(&EgoTaskClass);
  EXPECT_STREQ(reinterpret_cast<const char*>(rec), "EgoTask");
  EXPECT_EQ(*reinterpret_cast<const int32_t*>(rec + 0x10), 3);
  EXPECT_EQ(*reinterpret_cast<const EgoClass* const*>(rec + 0x14), &EgoTaskItmClass);
  EXPECT_EQ(*reinterpret_cast<const EgoHandler*>(rec + 0x18 + 8), &EgoTaskStep);
  EXPECT_EQ(EgoBs2Class.count, 1);
  EXPECT_EQ(EgoBs2Class.parent, &EgoNoClass);
  EXPECT_EQ(EgoListTagClass.count, 1);
  EXPECT_EQ(EgoVecClass.count, 2);
  EXPECT_EQ(EgoVecClass.slot[1], &EgoNodeEvaluate);
  int n = 0;
  // The table ends with a null pointer, so a new class has to be placed before it to be visited.
  for (const EgoClass* const* c = EgoClassTree; *c != nullptr; ++c) {
    ++n;
    EXPECT_GE((*c)->count, 1);
    EXPECT_LE((*c)->count, 3);
  }
  EXPECT_GE(n, 30);
}

// --- Task lists.

struct TestTask : EgoProgramTask {
  int calls;
  bool unlink;
  TestTask* spawn;  // inserted into the same list at the first call
  EgoTaskList* list;
};
// The count goes up before the spawn check, so calls == 1 means the first run and the spawn
// happens once. The unlink comes last, after the task has finished with its list.
void TestProgram(EgoTaskContext* c) {
  TestTask* t = static_cast<TestTask*>(c->data);
  ++t->calls;
  if (t->spawn != nullptr && t->calls == 1) EgoTaskInsert(t->list, t->spawn, &TestProgram);
  if (t->unlink) {
    // The unlink routine takes an evaluation context, and the object is the one field given a real
    // value here.
    EgoEvalContext u = {t, 0, 0, {0, 0}};
    EgoListUnlink(&u);
  }
}

class ListTest : public EgoTest {
 protected:
  void SetUp() override {
    EgoTest::SetUp();
    EgoTaskListInit(&list);
  }
  // Clears the task before inserting it, so fields such as spawn must be set after this call or
  // they are lost.
  void Add(TestTask& t, bool unlink = false) {
    t = {};
    t.list = &list;
    t.unlink = unlink;
    EgoTaskInsert(&list, &t, &TestProgram);
  }
  EgoTaskList list = {};
};

TEST_F(ListTest, InsertIntoEmptyListAndUnlinkRestoresTheMarker) {
  EXPECT_TRUE(list.Empty());
  TestTask t;
  Add(t);
  EXPECT_FALSE(list.Empty());
  EXPECT_EQ(list.marker.next, &t);
  EXPECT_EQ(list.marker.prev, &t);
  EXPECT_EQ(t.data, &t);
  EXPECT_EQ(t.cls, &EgoTaskClass);
  EgoEvalContext u = {&t, 0, 0, {0, 0}};
  EgoListUnlink(&u);
  EXPECT_EQ(list.marker.next, &list.marker);
  EXPECT_EQ(list.marker.prev, &list.marker);
  // A removed task points to itself, so a second unlink changes nothing but its own links and
  // leaves the marker alone.
  EgoListUnlink(&u);
  EXPECT_EQ(t.next, &t);
}

// The task removes itself while the pass is running, and the same pass must already report the
// list as empty; no second run is made here.
TEST_F(ListTest, OnlyTaskUnlinkingItselfSetsTheEmptyBitInThatPass) {
  TestTask t;
  Add(t, true);
  EgoTaskListRun(&list);
  EXPECT_EQ(t.calls, 1);
  EXPECT_TRUE(list.Empty());
}

TEST_F(ListTest, PausedPassStepsNothingButMarksAnEmptyList) {
  TestTask t;
  Add(t);
  EgoPauseFlag = 1;
  EgoTaskListRun(&list);
  EXPECT_EQ(t.calls, 0);
  EXPECT_FALSE(list.Empty());
  EgoTaskListInit(&list);
  // Clears the empty bit by hand while the ring holds no task. The paused run has to set it again,
  // which shows that the check for emptiness does not depend on stepping tasks.
  list.marker.flags = 0;
  EgoTaskListRun(&list);
  EXPECT_TRUE(list.Empty());
}

TEST_F(ListTest, TaskSpawnedDuringThePassRunsInTheNextPass) {
  TestTask main, sub;
  Add(main);
  main.spawn = &sub;
  // The new task is prepared by hand, because Add would insert it at once. Its program does that
  // during the first pass.
  sub = {};
  sub.list = &list;
  EgoTaskListRun(&list);
  EXPECT_EQ(main.calls, 1);
  EXPECT_EQ(sub.calls, 0);
  EXPECT_FALSE(list.Empty());
  // The new task goes in at the front, ahead of main, where the running pass has already gone by.
  // The next pass runs it first and then main, whose count of 2 no longer triggers a spawn.
  EXPECT_EQ(list.marker.next, &sub);
  EgoTaskListRun(&list);
  EXPECT_EQ(sub.calls, 1);
  EXPECT_EQ(main.calls, 2);
}

TEST_F(ListTest, FinishedItemIsUnlinkedWithoutItsProgram) {
  TestTask t;
  Add(t);
  t.flags = 1;
  EgoTaskListRun(&list);
  EXPECT_EQ(t.calls, 0);
  EXPECT_TRUE(list.Empty());
}

TEST_F(ListTest, SpawnerPresetsItsFields) {
  struct Block : EgoProgramTask {
    int32_t counter;
    const void* node;
  };
  static Block item;
  static int marker;
  // The form is a template argument, so it needs static storage. The list is a member of the
  // fixture and has no constant address, so its pointer is filled in at run time. The offsets fit
  // Block with 4-byte pointers: step at 24, counter at 28, node at 32.
  static constinit EgoTaskSpawnForm form = {
      .list = nullptr, .item = nullptr, .program = &TestProgram, .data = nullptr, .stepOffset = 24,
      .presets = {{28, nullptr}, {32, &marker}}, .presetCount = 2};
  form.list = &list;
  form.item = &item;
  // The old values 55 and 9 stand for an item used before; the spawn must overwrite both.
  item.step = 55;
  item.counter = 9;
  EgoTaskSpawn<form>();
  EXPECT_EQ(item.step, 0);
  EXPECT_EQ(item.counter, 0);
  EXPECT_EQ(item.node, &marker);
  EXPECT_EQ(list.marker.next, &item);
  EXPECT_FALSE(list.Empty());
}

}  // namespace
}  // namespace egotest
