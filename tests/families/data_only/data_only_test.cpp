// The data-only effect: every variant played to its end by the host object,
// and the object routines' edge cases driven directly, in both builds.
#include <algorithm>

#include "fixture.h"

namespace fxtest {
namespace {

using host::ParticlesWorld;
using host::TemplateWorld;
using host::World;

// --- Playthroughs, one per variant ---------------------------------------

struct Variant {
  const char* plugin;
  uint32_t work_size;
  // Number of program sets in the package, which is also the number of binds expected in a
  // playthrough.
  int sets;
  // Expected third argument of every ProgramSetBind call.
  int bind_flag;
  bool attach;
  const char* extra_block;  // "prepare", "item" or nullptr
  bool clears_work;
  bool has_info_block;
};

// Two rows stand out: spell_0125 is the one that clears its work area, and spell_0208 the one with
// two sets and no info block.
const Variant kVariants[] = {
    {.plugin = "spell_0024", .work_size = 1024000, .sets = 1, .bind_flag = 0, .attach = false, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0326", .work_size = 1024000, .sets = 1, .bind_flag = 0, .attach = false, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0022", .work_size = 1024000, .sets = 1, .bind_flag = 0, .attach = false, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0437", .work_size = 2048000, .sets = 1, .bind_flag = 0, .attach = false, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0283", .work_size = 2048000, .sets = 1, .bind_flag = 0, .attach = false, .extra_block = "prepare",
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0608", .work_size = 1024000, .sets = 1, .bind_flag = 0, .attach = false, .extra_block = "item",
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0125", .work_size = 0x600000, .sets = 1, .bind_flag = 0, .attach = false, .extra_block = nullptr,
     .clears_work = true, .has_info_block = true},
    {.plugin = "spell_0604", .work_size = 1024000, .sets = 1, .bind_flag = 0, .attach = true, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0161", .work_size = 1024000, .sets = 1, .bind_flag = 0, .attach = true, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0516", .work_size = 1024000, .sets = 1, .bind_flag = 0, .attach = true, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0302", .work_size = 1024000, .sets = 1, .bind_flag = 0, .attach = true, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0324", .work_size = 1024000, .sets = 1, .bind_flag = 0, .attach = true, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0279", .work_size = 1024000, .sets = 1, .bind_flag = 0, .attach = true, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0281", .work_size = 1024000, .sets = 1, .bind_flag = 1, .attach = false, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0595", .work_size = 1024000, .sets = 1, .bind_flag = 1, .attach = false, .extra_block = nullptr,
     .clears_work = false, .has_info_block = true},
    {.plugin = "spell_0208", .work_size = 1024000, .sets = 2, .bind_flag = 1, .attach = false, .extra_block = nullptr,
     .clears_work = false, .has_info_block = false},
};

class Playthrough : public ::testing::TestWithParam<std::tuple<Variant, bool>> {};

TEST_P(Playthrough, HostObjectRunsTheProgramsAndDecidesTheEnd) {
  const auto& [v, dll] = GetParam();
  Loaded p(v.plugin, dll);
  ASSERT_TRUE(p.ok());
  host::HostCore& h = p.host();
  // Work areas come with old contents, so that clearing shows.
  h.Override<host::Routine::WorkAreaAlloc>([&h](const host::args::WorkAreaAlloc& a) {
    void* area = h.Allocate("work", static_cast<size_t>(a.size), 16);
    // A fill of 0xab makes an uncleared area differ from a cleared one; memory that happened to be
    // zero would hide the difference.
    std::memset(area, 0xab, static_cast<size_t>(a.size));
    return area;
  });
  // Remains -1 if frame 1 is never reached, which matches neither expected value, 0 or 1.
  int cleared = -1;
  host::PlayOptions options;
  options.extra_frames = 2;
  options.before_frame = [&](int frame) {
    // Has to be sampled while the effect plays, because the work area is freed by the time Play
    // returns.
    if (frame == 1) cleared = p.Object()[0x80000] == 0 ? 1 : 0;
  };
  const host::PlayResult r = host::Play(p.plugin(), h, options);
  ASSERT_EQ(r.status, host::kEnded) << r.message;
  EXPECT_TRUE(p.Findings().empty());

  // The table: the group's 16 words, then the object words.
  const DataOnlyOverlayTable* t = p.table();
  EXPECT_EQ(t->head.InfoBlock != nullptr, v.has_info_block);
  for (uint32_t w : t->Reserved) EXPECT_EQ(w, 0u);
  EXPECT_EQ(t->Pass3 != nullptr && t->ManagerInit != nullptr && t->BindProgram != nullptr, true);
  // The two members are compared as integers. They hold the same address wherever the variant has
  // no part routine of its own.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(t->PartRoutine) == reinterpret_cast<uintptr_t>(t->head.Slot2Routine),
            std::string(v.plugin) != "spell_0125");  // StubEmpty, except op_part_a_set
  EXPECT_EQ(host::ForwarderTarget(h, reinterpret_cast<uintptr_t>(t->ServiceB[1])), hostdef::ServiceArrayBEntry1);
  EXPECT_EQ(host::ForwarderTarget(h, reinterpret_cast<uintptr_t>(t->ServiceA[2])), hostdef::ServiceArrayAEntry2);

  // Start: the work area, the package prepared, the object made in the area.
  auto alloc = h.CallsTo("WorkAreaAlloc");
  ASSERT_EQ(alloc.size(), 1u);
  EXPECT_EQ(alloc[0]->Words()[0], v.work_size);
  EXPECT_EQ(cleared, v.clears_work ? 1 : 0);
  EXPECT_EQ(r.work_areas_freed, 1);
  std::vector<std::string> seq = Sequence(h);
  // Gives the position of a call's first occurrence. A name that was never called yields
  // seq.size(), the largest value possible, so a missing earlier call fails its EXPECT_LT.
  auto at = [&](const std::string& name) { return std::find(seq.begin(), seq.end(), name) - seq.begin(); };
  EXPECT_LT(at("ResourcePackagePrepare"), at("ResourceGetItem"));
  EXPECT_LT(at("ResourceGetItem"), at("TemplateObjectCreate"));
  EXPECT_LT(at("TemplateObjectCreate"), at("EffectConfigure"));
  EXPECT_EQ(p.Calls("PackageSetExtraBlock"), v.extra_block ? 1 : 0);
  if (v.extra_block != nullptr && std::string(v.extra_block) == "prepare") {
    // The extra block has to follow the prepare call directly, with no host call in between; the
    // "item" form below has the same rule after ResourceGetItem.
    EXPECT_EQ(at("PackageSetExtraBlock"), at("ResourcePackagePrepare") + 1);
  } else if (v.extra_block != nullptr) {
    EXPECT_EQ(at("PackageSetExtraBlock"), at("ResourceGetItem") + 1);
  }
  EXPECT_EQ(p.Calls("TemplateObjectAttach"), v.attach ? 1 : 0);
  EXPECT_EQ(p.Calls("TemplateObjectDetach"), v.attach ? 1 : 0);
  // The object is detached only after its work area has been freed. The braces keep the macro's
  // own if/else from pairing with this if.
  if (v.attach) { EXPECT_LT(at("WorkAreaFree"), at("TemplateObjectDetach")); }

  // Every set bound once with its own table (the list before the package),
  // every instance released, the end decided by the host object.
  auto binds = h.CallsTo("ProgramSetBind");
  ASSERT_EQ(binds.size(), static_cast<size_t>(v.sets));
  // Table addresses sit in the words just before the package, one per set. With two sets, list[0]
  // is 8 bytes before the package and list[1] is 4 bytes before it.
  auto* list = reinterpret_cast<const uint32_t*>(p.Package()) - v.sets;
  for (int s = 0; s < v.sets; ++s) {
    EXPECT_EQ(binds[s]->Words()[0], Addr(p.Set(s)));
    EXPECT_EQ(binds[s]->Words()[1], list[s]);
    EXPECT_EQ(static_cast<int>(binds[s]->Words()[2]), v.bind_flag);
    // This is the lock as recorded at the time of the call; the last check of the test wants it
    // back at 0.
    EXPECT_EQ(binds[s]->lock, 1);
  }
  const auto& instances = h.Get<host::Particles>().Instances();
  // Three instances per set are expected here: 3 for most variants and 6 for spell_0208.
  EXPECT_EQ(instances.size(), static_cast<size_t>(3 * v.sets));
  for (const auto& in : instances) EXPECT_FALSE(in.live);
  EXPECT_EQ(r.instances_started, r.instances_released);
  // The plug-in must not report the end itself; the end frame has to be the one the host's own
  // statistics hold.
  EXPECT_EQ(p.Calls("EffectReportFinished"), 0);
  const host::TemplateStats& s = h.Get<host::TemplateHost>().Stats();
  EXPECT_EQ(r.end_frame, s.over_frame);
  EXPECT_EQ(s.elements_done, s.elements);
  // The clear has to return the number of sets: 1 for a package with one set, 2 for spell_0208.
  EXPECT_EQ(s.clear_result, v.sets);
  // Each of the three phases and the draw has to run exactly once per frame, so every counter
  // equals the frame count.
  EXPECT_EQ(s.phases[0], r.frames);
  EXPECT_EQ(s.phases[1], r.frames);
  EXPECT_EQ(s.phases[2], r.frames);
  EXPECT_EQ(s.draws, r.frames);
  EXPECT_EQ(h.data().template_flag_record[kTemplateFlagRecordEndFlag], 0);
  EXPECT_EQ(h.data().lock_flag, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, Playthrough, ::testing::Combine(::testing::ValuesIn(kVariants), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).plugin) +
                                  (std::get<1>(info.param) ? "_dll" : "_so");
                         });

// --- Host data that selects the start's package ---------------------------

struct Branch {
  const char* plugin;
  uint8_t flag_mode;
  int sine_bit;
  uint16_t mode;
  bool alternative;  // the host's package is used
};

// Rows of one plug-in differ in few inputs so that the rule shows. With flag_mode 1, spell_0024
// takes the host's package when sine_bit is 1, whatever the mode, while spell_0326 goes by mode
// 0x10 and ignores sine_bit. With flag_mode 0 both keep their own.
const Branch kBranches[] = {
    {.plugin = "spell_0024", .flag_mode = 0, .sine_bit = 1, .mode = 0x10, .alternative = false},
    {.plugin = "spell_0024", .flag_mode = 1, .sine_bit = 0, .mode = 0x10, .alternative = false},
    {.plugin = "spell_0024", .flag_mode = 1, .sine_bit = 1, .mode = 0, .alternative = true},
    {.plugin = "spell_0024", .flag_mode = 1, .sine_bit = 1, .mode = 0x10, .alternative = true},
    {.plugin = "spell_0326", .flag_mode = 1, .sine_bit = 1, .mode = 0, .alternative = false},
    {.plugin = "spell_0326", .flag_mode = 1, .sine_bit = 0, .mode = 0x10, .alternative = true},
    {.plugin = "spell_0326", .flag_mode = 0, .sine_bit = 1, .mode = 0x10, .alternative = false},
    {.plugin = "spell_0125", .flag_mode = 1, .sine_bit = 0, .mode = 0x30, .alternative = true},
    {.plugin = "spell_0604", .flag_mode = 1, .sine_bit = 0, .mode = 0x10, .alternative = true},
};

class StartBranch : public ::testing::TestWithParam<std::tuple<Branch, bool>> {};

TEST_P(StartBranch, PackageModePrepareAndManagerMode) {
  const auto& [b, dll] = GetParam();
  World w;
  w.template_object.flag_mode = b.flag_mode;
  w.template_object.sine_table_bit = b.sine_bit;
  w.template_object.mode = b.mode;
  // Set in every case, so that the plug-in's choice, not the lack of a host package, decides the
  // result.
  w.template_object.alt_package = true;
  Loaded p(b.plugin, dll, w);
  ASSERT_TRUE(p.ok());
  host::HostCore& h = p.host();
  const uint32_t alt = h.data().host_block[5];
  const host::PlayResult r = host::Play(p.plugin(), h);
  ASSERT_EQ(r.status, host::kEnded) << r.message;
  // The third argument of TemplateObjectCreate is the package chosen. The current-package record
  // and the prepare call must both name that same package.
  const uint32_t used = h.CallsTo("TemplateObjectCreate")[0]->Words()[2];
  uint32_t recorded;
  // The record is addressed by byte offset, so the word is copied out instead of being read
  // through a cast pointer.
  std::memcpy(&recorded, h.data().current_package_record + 4, 4);
  EXPECT_EQ(recorded, used);
  EXPECT_EQ(used == alt, b.alternative);
  EXPECT_EQ(h.CallsTo("ResourcePackagePrepare")[0]->Words()[0], used);
  // Prepare runs with the mode at 0x10, which is restored after it.
  EXPECT_EQ(p.Calls("TemplateObjectPrepare"), b.flag_mode != 0 && (b.mode & 0x10) ? 1 : 0);
  uint16_t mode;
  std::memcpy(&mode, h.data().template_mode_record + kTemplateModeRecordMode, 2);
  // The spell_0125 row, with mode 0x30, shows that the full old value comes back and not just the
  // 0x10 used during the prepare.
  EXPECT_EQ(mode, b.mode);
  auto set_mode = h.CallsTo("PppManagerSetMode");
  // Depends on flag_mode alone: the call is made even when the mode is 0 or the plug-in keeps its
  // own package.
  ASSERT_EQ(set_mode.size(), b.flag_mode != 0 ? 1u : 0u);
  if (!set_mode.empty()) { EXPECT_EQ(set_mode[0]->Words()[1], 0x8003u); }
}

INSTANTIATE_TEST_SUITE_P(Branches, StartBranch, ::testing::Combine(::testing::ValuesIn(kBranches), ::testing::Bool()),
                         [](const auto& info) {
                           const Branch& b = std::get<0>(info.param);
                           // One plug-in appears in several rows, so the inputs go into the name
                           // to keep it unique. The mode prints in decimal: 0x10 becomes "_m16".
                           return std::string(b.plugin) + "_f" + std::to_string(b.flag_mode) + "_s" +
                                  std::to_string(b.sine_bit) + "_m" + std::to_string(b.mode) +
                                  (std::get<1>(info.param) ? "_dll" : "_so");
                         });

// --- Scripted template programs -------------------------------------------

struct Script {
  const char* name;
  std::vector<TemplateWorld::ElementPlan> elements;
  std::vector<TemplateWorld::PacketChange> packets;
  int lifetime;
  // Expected number of debug messages about a packet made too early, and equally of packet errors
  // counted by the host.
  int packet_messages;
  int replaced, killed;
};

std::vector<Script> Scripts() {
  using P = TemplateWorld::ElementPlan;
  // Only packet changes with 0 in the middle field expect the message; those with -1 or 1 pass
  // silently. In "killed" the programs never end by themselves, so both elements must go by their
  // kill frames. In "same_key_replaces" the second element starts at frame 4, inside the first
  // one's lifetime of 10, and so takes over its key.
  return {
      {"packet_kept", {P{}}, {{5, -1, 7}, {12, -1, 0}}, 20, 0, 0, 0},
      {"packet_changed_in_calc", {P{}}, {{5, -1, 7}, {9, 0, 8}, {12, -1, 0}}, 20, 1, 0, 0},
      {"packet_changed_in_draw", {P{}}, {{5, -1, 7}, {9, 1, 8}, {12, -1, 0}}, 20, 0, 0, 0},
      {"packet_set_during_calc", {P{}}, {{6, 0, 9}, {8, -1, 0}}, 20, 1, 0, 0},
      {"killed",
       {P{.kill_frame = 6}, P{.program = 1, .start_frame = 2, .phase = 1, .kill_frame = 9}},
       {},
       ParticlesWorld::kNever,
       0,
       0,
       2},
      {"same_key_replaces", {P{.key = 0x20005}, P{.program = 2, .key = 0x20005, .start_frame = 4}}, {}, 10, 0, 1, 0},
      {"third_pass_element", {P{}, P{.set = 0, .program = 1, .start_frame = 3, .phase = 2}}, {}, 5, 0, 0, 0},
  };
}

class ScriptedProgram : public ::testing::TestWithParam<std::tuple<Script, bool>> {};

TEST_P(ScriptedProgram, PlaysToTheHostsEnd) {
  const auto& [s, dll] = GetParam();
  World w;
  w.template_object.elements = s.elements;
  w.template_object.packets = s.packets;
  w.particles.lifetime = s.lifetime;
  w.template_object.packet_id = 3;
  Loaded p("spell_0024", dll, w);
  ASSERT_TRUE(p.ok());
  host::HostCore& h = p.host();
  const host::PlayResult r = host::Play(p.plugin(), h);
  ASSERT_EQ(r.status, host::kEnded) << r.message;
  // std::count compares whole strings, so the tabs and line breaks have to match exactly.
  const std::string message = "\n(op)\t\tmake packet in before routine !!!\n\n";
  EXPECT_EQ(
      std::count(h.Get<host::Lifecycle>().debug_texts.begin(), h.Get<host::Lifecycle>().debug_texts.end(), message),
      s.packet_messages);
  const host::TemplateStats& st = h.Get<host::TemplateHost>().Stats();
  EXPECT_EQ(st.packet_errors, s.packet_messages);
  EXPECT_EQ(st.elements_replaced, s.replaced);
  EXPECT_EQ(st.elements_killed, s.killed);
  // However an element ended, by lifetime, kill or replacement, its instance must have been
  // released.
  for (const auto& in : h.Get<host::Particles>().Instances()) EXPECT_FALSE(in.live);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptedProgram,
                         ::testing::Combine(::testing::ValuesIn(Scripts()), ::testing::Bool()), [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_dll" : "_so");
                         });

// A program that never ends keeps the effect running; ended by force, the
// end check names the instance left behind.
TEST(DataOnlyEnd, NeverEndingProgramIsNotEndedAndLeftoversAreNamed) {
  for (bool dll : {false, true}) {
    World w;
    w.particles.lifetime = ParticlesWorld::kNever;
    {
      // The inner block destroys this Loaded before the same plug-in is loaded again below.
      Loaded p("spell_0024", dll, w);
      ASSERT_TRUE(p.ok());
      host::PlayOptions o;
      // With a lifetime of kNever nothing ends the effect, so the frame limit has to stop the run.
      o.max_frames = 40;
      EXPECT_EQ(host::Play(p.plugin(), p.host(), o).status, host::kNotEnded);
    }
    Loaded p("spell_0024", dll, w);
    ASSERT_TRUE(p.ok());
    host::PlayOptions o;
    // Overrules the host's own decision and ends the effect at frame 10, while its instances are
    // still running; the end check then has something to report.
    o.host_decides_end = [&] { return p.host().frame() >= 10; };
    const host::PlayResult r = host::Play(p.plugin(), p.host(), o);
    EXPECT_EQ(r.status, host::kEndCheckFailed);
    EXPECT_NE(r.message.find("was never released"), std::string::npos) << r.message;
  }
}

// --- The object routines driven directly ----------------------------------

class ObjectRoutines : public ::testing::TestWithParam<bool> {
 protected:
  // A short lifetime makes StepInstance finish after that many steps; kNever keeps instances alive
  // until they are released, so slots change only when a test makes them.
  World MakeWorld(int lifetime) {
    World w;
    w.particles.lifetime = lifetime;
    return w;
  }
  // Returns -1 for an element without a record, which cannot be mistaken for slot 0.
  static int SlotOf(const TemplateElement* e) { return e->record == nullptr ? -1 : e->record->slot; }
};

TEST_P(ObjectRoutines, StartWritesTheObjectAndReturnsItsBuffer) {
  Loaded p("spell_0024", GetParam());
  ASSERT_TRUE(p.ok());
  const int r = p.Start();
  auto* o = reinterpret_cast<TemplateObject*>(p.Object());
  // Start returns the buffer's address, which lies 0x21200 bytes into the object, and stores the
  // same address in the object.
  EXPECT_EQ(static_cast<uint32_t>(r), Addr(o) + 0x21200);
  EXPECT_EQ(o->buffer, Addr(o) + 0x21200);
  EXPECT_EQ(o->overlayTable, p.table());
  auto cfg = p.host().CallsTo("EffectConfigure");
  ASSERT_EQ(cfg.size(), 1u);
  EXPECT_EQ(cfg[0]->Words()[0], 0x3400u);
  EXPECT_EQ(cfg[0]->Words()[1], 0x800u);
}

TEST_P(ObjectRoutines, AttachingVariantsReturnWhatAttachAndDetachReturn) {
  Loaded p("spell_0161", GetParam());
  ASSERT_TRUE(p.ok());
  // Two arbitrary, different values make it clear which host call each result came from.
  p.host().Override<host::Routine::TemplateObjectAttach>([](const auto&) { return 77; });
  p.host().Override<host::Routine::TemplateObjectDetach>([](const auto&) { return 55; });
  EXPECT_EQ(p.Start(), 77);
  EXPECT_EQ(p.host().CallsTo("TemplateObjectAttach")[0]->Words()[0],
            static_cast<uint32_t>(p.host().world().effect.handle));
  EXPECT_EQ(p.table()->head.EndRoutine(), 55);
  EXPECT_EQ(p.Calls("WorkAreaFree"), 1);
}

TEST_P(ObjectRoutines, SameKeyReusesItsSlotAndNewKeysTakeTheLowestFree) {
  Loaded p("spell_0024", GetParam(), MakeWorld(ParticlesWorld::kNever));
  ASSERT_TRUE(p.ok());
  p.Start();
  std::vector<TemplateElement*> e;
  // Keys 0x10001 to 0x10006 fill slots 0 to 5 in order, with programs 1, 2, 3, 0, 1, 2.
  for (uint32_t k = 1; k <= 6; ++k) e.push_back(p.Attach(0, static_cast<int>(k % 4), 0x10000 + k));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(SlotOf(e[i]), i);
  const size_t mark = p.host().Events().size();
  // Repeats the last key with program 3 instead of 2. The slot and the record stay the same, but
  // the old instance must be released before the new one starts.
  TemplateElement* again = p.Attach(0, 3, 0x10006);
  EXPECT_EQ(SlotOf(again), 5);
  EXPECT_EQ(again->record, e[5]->record);
  std::vector<std::string> seq = Sequence(p.host(), mark);
  auto release = std::find(seq.begin(), seq.end(), "PppInstanceRelease");
  ASSERT_NE(release, seq.end());
  // Searching from the release onwards proves the order; a start before it would not be found.
  EXPECT_NE(std::find(release, seq.end(), "PppInstanceStart"), seq.end());
  const auto* in = p.host().Get<host::Particles>().LiveInstance(Addr(again->record));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->program_index, 3);
  EXPECT_EQ(SlotOf(p.Attach(0, 0, 0x20000)), 6);
  // A released slot is the lowest free one again.
  e[2]->state = kTemplateElementDone;
  p.table()->ReleaseIfDone(e[2]);
  EXPECT_EQ(e[2]->record, nullptr);
  EXPECT_EQ(e[2]->state, 0);
  EXPECT_EQ(SlotOf(p.Attach(0, 1, 0x30000)), 2);
  // Not done: nothing happens.
  const int releases = p.Calls("PppInstanceRelease");
  p.table()->ReleaseIfDone(e[1]);
  EXPECT_EQ(p.Calls("PppInstanceRelease"), releases);
  EXPECT_TRUE(p.Findings().empty());
}

TEST_P(ObjectRoutines, FinishedStepFreesTheSlotAndReleasesInTheSameCall) {
  Loaded p("spell_0024", GetParam(), MakeWorld(2));
  ASSERT_TRUE(p.ok());
  p.Start();
  TemplateElement* e = p.Attach(0, 1, 0x10001);
  // With a lifetime of 2, the first step returns 0 and the second reports the end.
  EXPECT_EQ(p.table()->StepInstance(e), 0);
  const size_t mark = p.host().Events().size();
  EXPECT_NE(p.table()->StepInstance(e), 0);
  // The release belongs to the finishing step itself, so no ReleaseIfDone call is needed before
  // the slot can be used again.
  const std::vector<std::string> want = {"HandleResolve", "HandleResolve", "HandleResolve", "PppInstanceStep",
                                         "PppInstanceRelease"};
  EXPECT_EQ(Sequence(p.host(), mark), want);
  EXPECT_EQ(p.host().Get<host::Particles>().LiveInstance(Addr(e->record)), nullptr);
  EXPECT_EQ(SlotOf(p.Attach(0, 0, 0x10002)), 0);
  EXPECT_TRUE(p.Findings().empty());
}

TEST_P(ObjectRoutines, BindingChangesNothingForForeignOrBoundSetsOrMissingPackage) {
  Loaded p("spell_0024", GetParam());
  ASSERT_TRUE(p.ok());
  p.Start();
  // Built with Element instead of Attach, so that each bind attempt is a separate call whose
  // effect can be counted.
  TemplateElement* own = p.Element(p.Set(0), 0, 0x10001);
  p.table()->ManagerInit(own);
  EXPECT_EQ(p.table()->BindProgram(own), 0);
  EXPECT_EQ(p.Calls("ProgramSetBind"), 1);
  EXPECT_EQ(p.table()->BindProgram(own), 0);  // already bound
  // This set is made by the host and is in no package, so the search through the current package
  // finds no table for it.
  TemplateElement* foreign = p.Element(p.host().Get<host::Particles>().MakeProgramSet(0, -1), 0, 0x10002);
  // BindProgram returns 0 whether or not it binds, so only the number of ProgramSetBind calls
  // shows what happened.
  EXPECT_EQ(p.table()->BindProgram(foreign), 0);
  EXPECT_EQ(p.Calls("ProgramSetBind"), 1);
  // With no current package the search does not even start.
  std::memset(p.host().data().current_package_record + 4, 0, 4);
  const int lookups = p.Calls("ResourceGetItem");
  EXPECT_EQ(p.table()->BindProgram(foreign), 0);
  EXPECT_EQ(p.Calls("ResourceGetItem"), lookups);
  EXPECT_EQ(p.Calls("ProgramSetBind"), 1);
}

TEST_P(ObjectRoutines, PackageWithMoreSetsThanTablesBindsOnlyTheCarriedOnes) {
  Loaded p("spell_0024", GetParam());
  ASSERT_TRUE(p.ok());
  p.Start();
  // A host package with two program sets for a plug-in that has one table.
  auto* pkg = static_cast<uint8_t*>(p.host().Record(0x80, "test:package"));
  // Writes an offset and a 16-bit count for each of the groups 1 to 9. Only group 8 has entries,
  // so offsets 1 to 8 are 0x60, and offset 9 and the closing word at 60 are 0x70.
  uint32_t at = 0x60;
  for (int k = 1; k <= 9; ++k) {
    std::memcpy(pkg + 4 * k, &at, 4);
    const uint16_t n = k == 8 ? 2 : 0;
    std::memcpy(pkg + 0x40 + 2 * k, &n, 2);
    at += n ? 16 : 0;
  }
  std::memcpy(pkg + 60, &at, 4);
  // Must come before the read at 0x64 below, since the test itself writes nothing there.
  reinterpret_cast<void (*)(void*)>(p.host().Table()->words[hostdef::ResourcePackagePrepare / 4])(pkg);
  const uint32_t pkg_word = Addr(pkg);
  std::memcpy(p.host().data().current_package_record + 4, &pkg_word, 4);
  uint32_t second;
  // Takes the second word of group 8, the second set. The plug-in has a single table, so this set
  // must stay unbound.
  std::memcpy(&second, pkg + 0x60 + 4, 4);
  TemplateElement* e = p.Element(Ptr<void>(second), 0, 0x10001);
  p.table()->ManagerInit(e);
  EXPECT_EQ(p.table()->BindProgram(e), 0);
  EXPECT_EQ(p.Calls("ProgramSetBind"), 0);
}

TEST_P(ObjectRoutines, SaveReleaseRestoreKeepsBindingsAndFreesEverySlot) {
  Loaded p("spell_0024", GetParam(), MakeWorld(ParticlesWorld::kNever));
  ASSERT_TRUE(p.ok());
  p.Start();
  TemplateElement* a = p.Attach(0, 0, 0x10001);
  p.Attach(0, 1, 0x10002);
  EXPECT_EQ(p.Calls("ProgramSetBind"), 1);
  // Releases both instances but keeps the bindings, so the attach after the restore adds no
  // ProgramSetBind call.
  p.table()->SaveReleaseAll();
  EXPECT_EQ(p.Calls("PppInstanceRelease"), 2);
  p.table()->RestoreSaved();
  TemplateElement* b = p.Attach(0, 2, 0x10003);  // bound still: no second bind
  EXPECT_EQ(p.Calls("ProgramSetBind"), 1);
  EXPECT_EQ(SlotOf(b), 0);
  // Slot 0 hands out the same record as before the save.
  EXPECT_EQ(b->record, a->record);
  // Unlike the save, this also drops the bindings, so the next attach binds again.
  p.table()->ReleaseAll();
  EXPECT_EQ(p.Calls("PppInstanceRelease"), 3);
  p.Attach(0, 0, 0x10004);  // bindings cleared: bound again
  EXPECT_EQ(p.Calls("ProgramSetBind"), 2);
  // Clears the binding of the one set and returns 1, while the instance of key 0x10004 is still
  // live; the final ReleaseAll has to release it too.
  EXPECT_EQ(p.table()->ClearProgramSlots(p.Package()), 1);
  p.Attach(0, 0, 0x10005);
  EXPECT_EQ(p.Calls("ProgramSetBind"), 3);
  p.table()->ReleaseAll();
  EXPECT_TRUE(p.Findings().empty());
  EXPECT_TRUE(InstancesLeft(p.host()).empty());
}

TEST_P(ObjectRoutines, ManagerIsInitialisedOnlyWhileWord8IsZero) {
  World w;
  w.template_object.flag_mode = 1;
  Loaded p("spell_0024", GetParam(), w);
  ASSERT_TRUE(p.ok());
  p.Start();
  TemplateElement* e = p.Element(p.Set(0), 0, 0x10001);
  p.table()->ManagerInit(e);
  auto init = p.host().CallsTo("PppManagerInit");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]->Words()[1], 0u);
  EXPECT_EQ(init[0]->Words()[2], Addr(e->buffer));
  EXPECT_EQ(init[0]->Words()[3], 0x40000u);
  EXPECT_EQ(p.host().CallsTo("PppManagerSetMode")[0]->Words()[1], 0x8003u);
  // Word 8 is no longer 0 after this call, and so the second ManagerInit does nothing.
  p.table()->BindProgram(e);  // resolves the set's handles into words 8 to 10
  p.table()->ManagerInit(e);
  EXPECT_EQ(p.Calls("PppManagerInit"), 1);
}

TEST_P(ObjectRoutines, ThirdPassWithoutObjectDoesNothing) {
  Loaded p("spell_0024", GetParam());
  ASSERT_TRUE(p.ok());
  // Called before Start, when there is no object yet. An empty event list means that the pass
  // returned without any host call.
  p.table()->Pass3();
  EXPECT_TRUE(p.host().Events().empty());
}

// Every slot held by another key: the attach is refused, nothing is started,
// and stepping the element reports it finished without a host call.
TEST_P(ObjectRoutines, AttachWithEverySlotHeldIsRefused) {
  Loaded p("spell_0024", GetParam(), MakeWorld(ParticlesWorld::kNever));
  ASSERT_TRUE(p.ok());
  p.Start();
  // Fills all 64 slots, 0 to 63, with different keys; the next new key has nowhere to go.
  for (uint32_t k = 0; k < 64; ++k) ASSERT_EQ(SlotOf(p.Attach(0, 0, 0x10001 + k)), static_cast<int>(k));
  const int starts = p.Calls("PppInstanceStart");
  TemplateElement* extra = p.Attach(0, 0, 0x20000);
  EXPECT_EQ(extra->record, nullptr);
  EXPECT_EQ(p.Calls("PppInstanceStart"), starts);
  const size_t mark = p.host().Events().size();
  // A nonzero result tells the caller that the element is finished, so a refused attach does not
  // keep the effect waiting.
  EXPECT_NE(p.table()->StepInstance(extra), 0);
  EXPECT_EQ(p.host().Events().size(), mark);
  p.table()->ReleaseAll();
  EXPECT_TRUE(p.Findings().empty());
  EXPECT_TRUE(InstancesLeft(p.host()).empty());
}

// A slot number overwritten in the record (by a host writing past its 64-byte
// state's rules) still frees the record's own slot.
TEST_P(ObjectRoutines, OverwrittenSlotNumberStillFreesTheRightSlot) {
  Loaded p("spell_0024", GetParam(), MakeWorld(1));
  ASSERT_TRUE(p.ok());
  p.Start();
  for (uint32_t k = 1; k <= 3; ++k) p.Attach(0, 0, 0x10000 + k);
  TemplateElement* e = p.Attach(0, 0, 0x10004);
  ASSERT_EQ(SlotOf(e), 3);
  TemplateSlotRecord* record = e->record;
  // 0x7777 lies far beyond the 64 slots, so freeing by this number could not free slot 3.
  record->slot = 0x7777;
  EXPECT_NE(p.table()->StepInstance(e), 0);
  // Put back because SlotOf reads this field. If the step had not freed slot 3, the next key would
  // get slot 4.
  record->slot = 3;
  EXPECT_EQ(SlotOf(p.Attach(0, 0, 0x10005)), 3);
}

INSTANTIATE_TEST_SUITE_P(Builds, ObjectRoutines, ::testing::Bool(), BuildName);

// --- spell_0125's part-address routine -----------------------------------

struct PartCase {
  uint32_t key;
  int32_t index;
  bool found;
};
// Key and index must both match: 3, 4 and 5 are found under key 0, but 5 under key 1 is not.
const PartCase kPartCases[] = {
    {.key = 0, .index = 5, .found = true},
    {.key = 0, .index = 4, .found = true},
    {.key = 0, .index = 3, .found = true},
    {.key = 1, .index = 5, .found = false},
    {.key = 0, .index = 6, .found = false},
    {.key = 0, .index = 12, .found = false},
};

class PartRoutine : public ::testing::TestWithParam<std::tuple<PartCase, bool>> {};

TEST_P(PartRoutine, ArmsTheCallbackOfItsObjectAndWritesPartAddresses) {
  const auto& [c, dll] = GetParam();
  World w;
  // Ten callback entries, 0 to 9, so index 6 is in the table without a match and index 12 lies
  // beyond it.
  for (int n = 0; n < 10; ++n) w.particles.callback_entries.push_back(n);
  Loaded p("spell_0125", dll, w);
  ASSERT_TRUE(p.ok());
  p.Start();
  TemplateElement* e = p.Attach(0, 0, 0x10001);
  const uint32_t base = 0x00400000;
  const uint32_t r = p.table()->PartRoutine(e, base, c.key, c.index);
  const uint32_t record = Addr(p.host().data().part_address_record);
  // The routine returns the record's address and stores it in the element, even when no part
  // matches.
  EXPECT_EQ(r, record);
  EXPECT_EQ(e->partAddress, record);
  const uint32_t* words = reinterpret_cast<const uint32_t*>(p.host().data().part_address_record);
  EXPECT_EQ(words[0], base);
  const auto& texts = p.host().Get<host::Lifecycle>().debug_texts;
  ASSERT_GE(texts.size(), 1u);
  // The expected text says 0124 although the plug-in is spell_0125; the whole string is compared.
  EXPECT_EQ(texts[0], "Entering function op_part_a_set in spell 0124. obj=" + std::to_string(c.index) + " \n");
  EXPECT_EQ(texts.size(), c.found ? 2u : 1u);
  if (c.found) { EXPECT_EQ(texts[1], "Found callback in op_part_a_set() spell 0124.\n"); }
  auto run = p.host().CallsTo("PppRunParticleCallbacks");
  // The callbacks run exactly once in both outcomes; without a match they get a table of zeros.
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0]->Words()[0], base);
  const uint32_t* table = Ptr<const uint32_t>(run[0]->Words()[1]);
  // At most one entry may be set, the one at the requested index.
  for (int n = 0; n < 10; ++n) EXPECT_EQ(table[n] != 0, c.found && n == c.index) << n;
  const uint16_t offsets[13] = {0x40,   0xffff, 0xffff, 0x50,   0xffff, 0xffff, 0x60,
                                0xffff, 0xffff, 0x70,   0xffff, 0xffff, 0x78};
  // With a match, word 2 + k is base + 0xa0 + offset. For k = 0 that is 0x400000 + 0xa0 + 0x40 =
  // 0x4000e0. An offset of 0xffff is added like the others and gives 0x41009f. Without a match all
  // 13 words are 0.
  for (int k = 0; k < 13; ++k) EXPECT_EQ(words[2 + k], c.found ? base + 0xa0 + offsets[k] : 0u) << k;
  // The walk stopped at the matching record, or at the end record.
  const uint16_t* stop = Ptr<const uint16_t>(run[0]->Words()[2]);
  EXPECT_EQ(stop[0], c.found ? c.key : 0xffffu);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartRoutine, ::testing::Combine(::testing::ValuesIn(kPartCases), ::testing::Bool()),
                         [](const auto& info) {
                           const PartCase& c = std::get<0>(info.param);
                           return "key" + std::to_string(c.key) + "_obj" + std::to_string(c.index) +
                                  (std::get<1>(info.param) ? "_dll" : "_so");
                         });

}  // namespace
}  // namespace fxtest
