// Binding tables against the host's program sets: the slot rules as the
// plug-ins carry them, the host's check of a table, forwarder decoding and
// handles, in both builds.
#include "fixture.h"

namespace fxtest {
namespace {

// The table a plug-in binds, read back from its first bind.
struct BoundTable {
  // Points at the table passed to the bind, not at a copy, so it may be used only while the Loaded
  // it came from is alive.
  const PppEntry* entries = nullptr;
  size_t count = 0;
  const void* set = nullptr;
};

// Follows the order the object routines need, start, then manager, then bind, and reads the
// arguments of the first recorded bind. With no bind, count stays 0, so Find returns null and the
// caller's assertion stops the test.
BoundTable FirstBind(Loaded& p) {
  p.Start();
  TemplateElement* e = p.Element(p.Set(0), 0, 0x10001);
  p.table()->ManagerInit(e);
  p.table()->BindProgram(e);
  BoundTable t;
  auto bind = p.host().CallsTo("ProgramSetBind");
  if (bind.empty()) return t;
  t.entries = Ptr<const PppEntry>(bind[0]->Words()[1]);
  t.set = Ptr<void>(bind[0]->Words()[0]);
  // The length comes from the host's list of the set's program names, because the bind call passes
  // only the table's address.
  t.count = p.host().Get<host::Particles>().FindSet(Addr(t.set))->names.size();
  return t;
}

const PppEntry* Find(const BoundTable& t, std::string_view name) {
  for (size_t i = 0; i < t.count; ++i)
    if (name == t.entries[i].name) return &t.entries[i];
  return nullptr;
}

class Binding : public ::testing::TestWithParam<bool> {};

TEST_P(Binding, NameOnlyProgramsCarryNoRoutine) {
  Loaded p("spell_0277", GetParam());
  ASSERT_TRUE(p.ok());
  BoundTable t = FirstBind(p);
  ASSERT_GT(t.count, 16u);
  for (const char* name : {"pppDummyFunc", "pppSMatrix"}) {
    const PppEntry* e = Find(t, name);
    ASSERT_NE(e, nullptr) << name;
    // A name alone is allowed in a table, but then each slot has to be null.
    for (OverlayRoutine slot : e->slot) EXPECT_EQ(slot, nullptr) << name;
  }
  EXPECT_TRUE(p.Findings().empty());
}

TEST_P(Binding, SharedCalculationRoutineIsOneForwarder) {
  Loaded p("spell_0699", GetParam());
  ASSERT_TRUE(p.ok());
  BoundTable t = FirstBind(p);
  const PppEntry* cic = Find(t, "pppKeAcmCic");
  const PppEntry* ex = Find(t, "pppKeAcmCicEx");
  ASSERT_NE(cic, nullptr);
  ASSERT_NE(ex, nullptr);
  // Equal pointers show one shared forwarder; two separate forwarders to the same routine would
  // fail here.
  EXPECT_EQ(cic->slot[1], ex->slot[1]);
  EXPECT_EQ(host::ForwarderTarget(p.host(), reinterpret_cast<uintptr_t>(ex->slot[1])), hostdef::pppKeAcmCicCalc);
}

// The host's check of a bound table finds each kind of fault in a copy of a
// plug-in's table, and nothing in an intact copy.
struct Fault {
  const char* name;
  const char* expect;  // text of the finding, or "" for none
};
// Slot numbers in the findings count from 1, while the code indexes from 0: "slot 2" is slot[1]
// and "slot 7" is slot[6].
const Fault kFaults[] = {
    {"intact", ""},
    {"wrong_routine", "pppAccele slot 2 reaches pppMoveCalc instead of pppAcceleCalc"},
    {"emptied_slot", "pppAccele slot 7 is empty; it must reach pppAcceleSetup"},
    {"extra_slot", "pppAccele slot 3 holds a routine where the program has none"},
    {"no_forwarder", "pppAccele slot 2 is no forwarder of a host routine"},
    {"cut_short", "which the table does not carry"},
    {"out_of_order", "which the table does not carry"},
    {"lock_zero", "ProgramSetBind called with the lock int at 0"},
};

class TableCheck : public ::testing::TestWithParam<std::tuple<Fault, bool>> {};

TEST_P(TableCheck, FindsTheFault) {
  const auto& [f, dll] = GetParam();
  Loaded p("spell_0024", dll);
  ASSERT_TRUE(p.ok());
  BoundTable t = FirstBind(p);
  ASSERT_NE(Find(t, "pppAccele"), nullptr);
  ASSERT_NE(Find(t, "pppMove"), nullptr);
  // A clean start matters, since findings accumulate and one left from the first bind would be
  // taken for the result of the second.
  ASSERT_TRUE(p.Findings().empty());
  // Faults go into a copy in host memory, which leaves the plug-in's own table as it was bound.
  auto* copy = static_cast<PppEntry*>(p.host().Record(sizeof(PppEntry) * (t.count + 1), "test:table"));
  std::memcpy(copy, t.entries, sizeof(PppEntry) * t.count);
  PppEntry* accele = nullptr;
  PppEntry* move = nullptr;
  for (size_t i = 0; i < t.count; ++i) {
    if (std::string_view(copy[i].name) == "pppAccele") accele = &copy[i];
    if (std::string_view(copy[i].name) == "pppMove") move = &copy[i];
  }
  const std::string name = f.name;
  int32_t lock = 1;
  // pppMove's entry is a valid forwarder, so only a check of its target can tell that it is the
  // wrong one.
  if (name == "wrong_routine") accele->slot[1] = move->slot[1];
  if (name == "emptied_slot") accele->slot[6] = nullptr;
  if (name == "extra_slot") accele->slot[2] = accele->slot[1];
  // StartRoutine is a real routine of the plug-in but no jump to the host, which sets this case
  // apart from an empty slot.
  if (name == "no_forwarder")
    accele->slot[1] = reinterpret_cast<OverlayRoutine>(reinterpret_cast<void (*)()>(p.table()->head.StartRoutine));
  if (name == "cut_short") copy[t.count - 1].name = nullptr;
  // Both names are still in the table, yet the expected finding is the one for a missing name:
  // position counts as well as presence.
  if (name == "out_of_order") std::swap(copy[0], copy[1]);
  if (name == "lock_zero") lock = 0;
  // Stays 1 in the other cases, so that the lock adds no finding of its own to them.
  p.host().data().lock_flag = lock;
  // The bind goes straight to the host, past the plug-in. The hostdef constant is a byte offset
  // into the table, hence the division by 4 to get a word index.
  reinterpret_cast<void (*)(const void*, void*, int32_t)>(p.host().Table()->words[hostdef::ProgramSetBind / 4])(
      t.set, copy, 0);
  const auto& found = p.host().Findings();
  if (*f.expect == 0) {
    // GoogleTest evaluates the streamed text only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(found.empty()) << found.front();
    return;
  }
  // One matching finding is enough, because a single fault may lead to several.
  bool any = false;
  for (const std::string& s : found) any = any || s.find(f.expect) != std::string::npos;
  EXPECT_TRUE(any) << (found.empty() ? "no finding" : found.front());
}

INSTANTIATE_TEST_SUITE_P(Faults, TableCheck, ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_dll" : "_so");
                         });

// Both forms of a forwarder decode to the routine they jump to; other code
// decodes to nothing.
TEST_P(Binding, ForwardersOfBothFormsDecode) {
  auto plugin = OpenPlugin("frame_probe", GetParam());
  ASSERT_NE(plugin, nullptr);
  // No Loaded is used here, so the test does the setup itself: image ranges first, then init with
  // the host's table, then the plug-in's table.
  host::HostCore h;
  h.SetImageRanges(plugin->ranges, plugin->sections);
  plugin->init(h.Table());
  struct ProbeHead {
    void* words[9];
    int (*query)(int);
  };
  auto* t = static_cast<ProbeHead*>(plugin->get_table(0));
  // Queries 4 and 5 return the addresses of the two forms as int; the cast to uint32_t keeps the
  // same 32 bits for addresses above 0x7fffffff.
  for (int q : {4, 5}) {
    void* fwd = Ptr<void>(static_cast<uint32_t>(t->query(q)));
    EXPECT_EQ(host::ForwarderTarget(h, reinterpret_cast<uintptr_t>(fwd)), hostdef::EffectStartHook) << q;
  }
  // An ordinary function of the plug-in gives -1.
  EXPECT_EQ(host::ForwarderTarget(h, reinterpret_cast<uintptr_t>(t->query)), -1);
}

TEST_P(Binding, HandlesRoundTripAndUnknownOnesAreFindings) {
  Loaded p("spell_0024", GetParam());
  ASSERT_TRUE(p.ok());
  host::HostCore& h = p.host();
  int local = 0;
  void* record = h.Record(16, "test:record");
  // Covers a stack address, plug-in data, a host record and null, each of which must survive the
  // round trip.
  for (void* a : {static_cast<void*>(&local), static_cast<void*>(p.table()), record, static_cast<void*>(nullptr)})
    EXPECT_EQ(h.Resolve(h.Handle(a)), a);
  EXPECT_EQ(h.Handle(record), Addr(record));  // a host record is its own handle
  EXPECT_EQ(h.Handle(&local), h.Handle(&local));
  auto resolve = reinterpret_cast<void* (*)(uint32_t)>(h.Table()->words[hostdef::HandleResolve / 4]);
  EXPECT_EQ(resolve(0), nullptr);
  EXPECT_TRUE(h.Findings().empty());
  // Handle 0 is a valid null and passes silently above; an unknown handle also gives null but
  // leaves a finding.
  EXPECT_EQ(resolve(0x77), nullptr);
  EXPECT_EQ(h.Findings().size(), 1u);
}

// Releases the host cannot match are findings: twice, or of a record that
// never held an instance.
TEST_P(Binding, DoubleAndUnknownReleasesAreFindings) {
  Loaded p("spell_0024", GetParam());
  ASSERT_TRUE(p.ok());
  p.Start();
  TemplateElement* e = p.Attach(0, 0, 0x10001);
  auto release = reinterpret_cast<void (*)(void*)>(p.host().Table()->words[hostdef::PppInstanceRelease / 4]);
  // Calling the host directly bypasses the plug-in's slot handling, so e->record still holds the
  // address for the second release.
  release(e->record);
  EXPECT_TRUE(p.Findings().empty());
  release(e->record);
  ASSERT_EQ(p.Findings().size(), 1u);
  EXPECT_NE(p.Findings()[0].find("already released"), std::string::npos);
  int other = 0;
  release(&other);
  ASSERT_EQ(p.Findings().size(), 2u);
  EXPECT_NE(p.Findings()[1].find("never held an instance"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Builds, Binding, ::testing::Bool(), BuildName);

}  // namespace
}  // namespace fxtest
