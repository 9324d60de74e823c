// Tracked lists over the 1023-entry ring: the free search, removal at the
// head, middle and tail, and walks that remove what they visit.
#include <algorithm>
#include <vector>

#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// Checks lists whose entries all come from one shared ring of 1023, by driving the allocator,
// append, removal and walk directly. Objects are plain addresses in an array, so an entry's object
// turns back into an index by pointer subtraction and a list reads as a row of numbers. An entry
// with an object set counts as taken, and the ring's free count has to agree with that, so tests
// that mark entries by hand lower the count too.
class TrackedListTest : public FxTest {
 protected:
  // Larger than the ring, so a test can fill the ring and still have an unlisted object left. Only
  // the addresses matter.
  int objects[2048];
  void* Obj(int i) { return &objects[i]; }
  // Follows the next links from the head; the prev links and the last pointer need checks of their
  // own.
  std::vector<int> Contents(const TrackedList& l) {
    std::vector<int> out;
    for (TrackedEntry* e = l.first; e != nullptr; e = e->next) out.push_back(static_cast<int*>(e->object) - objects);
    return out;
  }
};

TEST_F(TrackedListTest, RingRunsOutAfter1023Entries) {
  TrackedList l{};
  for (int i = 0; i < kTrackedRingSize; ++i) ASSERT_EQ(TrackedListAppend(&l, Obj(i)), 1) << i;
  EXPECT_EQ(TrackedRing.freeCount, 0);
  EXPECT_EQ(TrackedEntryAlloc(), nullptr);
  // With the ring empty, append reports 0 and leaves the list's count as it was.
  EXPECT_EQ(TrackedListAppend(&l, Obj(2000)), 0);
  EXPECT_EQ(l.count, kTrackedRingSize);
  // Every entry was handed out once: the step by 2 reaches all of them.
  std::vector<bool> seen(kTrackedRingSize);
  for (TrackedEntry* e = l.first; e != nullptr; e = e->next) seen[e - TrackedRing.entries] = true;
  // The ring size is odd, so steps of 2 modulo 1023 pass through every index before they repeat.
  // An even size would reach only half of them.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kTrackedRingSize);
}

TEST_F(TrackedListTest, SearchStepsByTwoFromTheNextIndex) {
  TrackedRing.nextIndex = 5;
  // Takes entries 5 and 7 by hand. The search starts at 5, steps to 7 and then 9, and passes over
  // entry 6 although it is free.
  TrackedRing.entries[5].object = Obj(0);
  TrackedRing.entries[7].object = Obj(1);
  TrackedRing.freeCount -= 2;
  TrackedEntry* e = TrackedEntryAlloc();
  EXPECT_EQ(e, &TrackedRing.entries[9]);
  // The next search starts one past where this one started, at 5 + 1 = 6, and not one past the
  // entry found.
  EXPECT_EQ(TrackedRing.nextIndex, 6);
  // The search wraps past the end of the ring modulo 1023.
  TrackedRing.nextIndex = 1021;
  TrackedRing.entries[1021].object = Obj(2);
  TrackedRing.freeCount -= 1;
  EXPECT_EQ(TrackedEntryAlloc(), &TrackedRing.entries[0]);  // (1021 + 2) mod 1023
  EXPECT_EQ(TrackedRing.nextIndex, 1022);
}

TEST_F(TrackedListTest, NextIndexWrapsAt1023) {
  TrackedRing.nextIndex = 1022;
  EXPECT_EQ(TrackedEntryAlloc(), &TrackedRing.entries[1022]);
  // 1022 + 1 wraps to 0, so the index stays within the ring.
  EXPECT_EQ(TrackedRing.nextIndex, 0);
}

struct RemoveCase {
  const char* what;
  int length;
  int remove;   // index of the object removed
  int current;  // index the cursor was at (-1 none)
  std::vector<int> left;
  int current_after;  // object index at the cursor after (-1 none)
};
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.what; }

class Removal : public TrackedListTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(Removal, UnlinksAndRepairsTheCursor) {
  const RemoveCase& c = GetParam();
  TrackedList l{};
  for (int i = 0; i < c.length; ++i) TrackedListAppend(&l, Obj(i));
  if (c.current >= 0) {
    // Puts the cursor on the chosen entry by hand, as if a walk had stopped there.
    l.current = l.first;
    for (int i = 0; i < c.current; ++i) l.current = l.current->next;
  }
  const int free_before = TrackedRing.freeCount;
  EXPECT_EQ(TrackedListRemove(&l, Obj(c.remove)), 1);
  EXPECT_EQ(Contents(l), c.left);
  EXPECT_EQ(l.count, static_cast<int>(c.left.size()));
  // The removed entry must go back to the ring as well as leave the list.
  EXPECT_EQ(TrackedRing.freeCount, free_before + 1);
  void* cur = TrackedListCurrent(&l);
  // The cursor moves to the following entry when its own is removed, and becomes empty when there
  // is none.
  EXPECT_EQ(cur, c.current_after < 0 ? nullptr : Obj(c.current_after));
  if (c.left.empty()) {
    EXPECT_EQ(l.first, nullptr);
    EXPECT_EQ(l.last, nullptr);
  } else {
    // Contents reads only forward, so the outer links and the last pointer are checked here.
    EXPECT_EQ(l.last->next, nullptr);
    EXPECT_EQ(l.first->prev, nullptr);
    EXPECT_EQ(static_cast<int*>(l.last->object) - objects, c.left.back());
  }
}

// Removing 1 from {0, 1, 2} with the cursor on it leaves the cursor on 2; removing the tail 2
// leaves it on nothing. With the cursor on 0, removing 2 from {0, 1, 2, 3} does not move it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Removal,
    ::testing::Values(RemoveCase{.what = "only entry, cursor on it", .length = 1, .remove = 0, .current = 0,
                                 .left = {}, .current_after = -1},
                      RemoveCase{.what = "head, cursor on it", .length = 3, .remove = 0, .current = 0, .left = {1, 2},
                                 .current_after = 1},
                      RemoveCase{.what = "middle, cursor on it", .length = 3, .remove = 1, .current = 1,
                                 .left = {0, 2}, .current_after = 2},
                      RemoveCase{.what = "tail through pop-tail, cursor on it", .length = 3, .remove = 2, .current = 2,
                                 .left = {0, 1}, .current_after = -1},
                      RemoveCase{.what = "middle, cursor elsewhere", .length = 4, .remove = 2, .current = 0,
                                 .left = {0, 1, 3}, .current_after = 0}));

TEST_F(TrackedListTest, RemovingWhatIsNotListedChangesNothing) {
  TrackedList l{};
  TrackedListAppend(&l, Obj(0));
  const int free_before = TrackedRing.freeCount;
  // An object that is not in the list gives 0, and neither the list nor the ring changes.
  EXPECT_EQ(TrackedListRemove(&l, Obj(5)), 0);
  EXPECT_EQ(l.count, 1);
  EXPECT_EQ(TrackedRing.freeCount, free_before);
  TrackedList empty{};
  EXPECT_EQ(TrackedListPopTail(&empty), 0);
}

TEST_F(TrackedListTest, WalkThatRemovesEveryVisitedObjectVisitsEachOnce) {
  // Pattern 0 removes each visited object, pattern 1 only the even ones, and pattern 2 removes
  // object 3 while visiting 1.
  for (int pattern = 0; pattern < 3; ++pattern) {
    TrackedList l{};
    for (int i = 0; i < 6; ++i) TrackedListAppend(&l, Obj(i));
    std::vector<int> visited;
    TrackedListWalk<int>(&l, [&](int* x) {
      const int i = static_cast<int>(x - objects);
      visited.push_back(i);
      // Removes the very entry being visited, so the walk must not depend on that entry's links
      // after the callback returns.
      if (pattern == 0 || (pattern == 1 && i % 2 == 0)) TrackedListRemove(&l, x);
      // Removing an entry further ahead: it is not visited.
      if (pattern == 2 && i == 1) TrackedListRemove(&l, Obj(3));
    });
    if (pattern == 2)
      EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 4, 5}));
    else
      EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5})) << pattern;
    // Pattern 1 removes 0, 2 and 4 and keeps three; pattern 2 removes one and keeps five.
    EXPECT_EQ(l.count, pattern == 0 ? 0 : pattern == 1 ? 3 : 5);
  }
}

}  // namespace
}  // namespace fxtest
