// Where the host may read, write and call at an address it takes from
// plug-in data: the address maps, the segments of a loaded object, the
// sections a loader maps for an image, and the host's own memory.
#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/host.h"
#include "host/loader/pe_loader.h"
#include "tests/common/play.h"

namespace {

using host::AddressMap;
using host::AddressRange;
constexpr uint8_t kRead = host::Access::kRead, kWrite = host::Access::kWrite, kCall = host::Access::kCall;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr uint8_t kRW = kRead | kWrite, kRX = kRead | kCall;

TEST(AddressMap, AllowsARangeOnlyWhereEveryByteGrantsTheAccess) {
  AddressMap m;
  m.Add({{0x1000, 0x2000, kRead}, {0x2000, 0x3000, kRW}, {0x4000, 0x5000, kRX}, {0x6000, 0x6800, kRead},
         {0x6400, 0x7000, kWrite}});
  struct Case {
    const char* what;
    uintptr_t p;
    size_t n;
    uint8_t access;
    bool allowed;
  };
  const Case cases[] = {
      {"inside one range", 0x1800, 16, kRead, true},
      {"its last byte", 0x1fff, 1, kRead, true},
      {"across touching ranges that both grant it", 0x1ff0, 0x20, kRead, true},
      {"across touching ranges, one of which does not", 0x1ff0, 0x20, kWrite, false},
      {"writing a read-only range", 0x1800, 4, kWrite, false},
      {"running into a gap", 0x2ff0, 0x20, kRead, false},
      {"in a gap", 0x3800, 4, kRead, false},
      {"below every range", 0x10, 4, kRead, false},
      {"above every range", 0x8000, 4, kRead, false},
      {"calling code", 0x4000, 1, kCall, true},
      {"calling data", 0x2000, 1, kCall, false},
      {"no bytes counts as one", 0x4fff, 0, kRead, true},
      {"no bytes just past the end", 0x5000, 0, kRead, false},
      {"where overlapping ranges grant both", 0x6400, 0x100, kRW, true},
      {"where only one of them does", 0x6000, 0x500, kRW, false},
      {"a length that wraps the address space", 0x1800, SIZE_MAX, kRead, false},
  };
  for (const Case& c : cases) EXPECT_EQ(m.Allows(c.p, c.n, c.access), c.allowed) << c.what;
}

TEST(AddressMap, MergesTouchingRangesOfEqualAccessAndDropsEmptyOnes) {
  AddressMap m;
  m.Add({0x2000, 0x3000, kRead});
  m.Add({{0x1000, 0x2000, kRead}, {0x3000, 0x3000, kRead}, {0x5000, 0x6000, 0}, {0x3000, 0x4000, kRW}});
  ASSERT_EQ(m.Runs().size(), 2u);
  EXPECT_EQ(m.Runs()[0].begin, 0x1000u);
  EXPECT_EQ(m.Runs()[0].end, 0x3000u);
  EXPECT_EQ(m.Runs()[1].access, kRW);
  m.Clear();
  EXPECT_FALSE(m.Allows(0x1000, 1, kRead));
}

// Segments widen to their pages; the whole pages a RELRO header names keep
// read access only.
TEST(LoadedSegments, WidenToPagesAndLoseWritingWhereRelocationEndsIt) {
  const std::vector<host::ProgramHeader> headers = {
      {PT_LOAD, PF_R | PF_X, 0x0, 0x1234},
      {PT_LOAD, PF_R | PF_W, 0x2f00, 0x1300},
      {PT_GNU_RELRO, PF_R, 0x2f00, 0x1100},
      {PT_DYNAMIC, PF_R | PF_W, 0x3000, 0x100},
  };
  AddressMap m;
  m.Add(host::LoadedSegments(0x10000, headers, 0x1000));
  const std::vector<std::tuple<uintptr_t, uintptr_t, uint8_t>> want = {
      {0x10000, 0x12000, kRX}, {0x12000, 0x14000, kRead}, {0x14000, 0x15000, kRW}};
  ASSERT_EQ(m.Runs().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(m.Runs()[i].begin, std::get<0>(want[i])) << i;
    EXPECT_EQ(m.Runs()[i].end, std::get<1>(want[i])) << i;
    EXPECT_EQ(m.Runs()[i].access, std::get<2>(want[i])) << i;
  }
}

// An image's sections, as its loader mapped them, grant their own access;
// an image given by its ranges alone grants every access in them.
TEST(ImageSections, SectionsGrantTheirAccessRangesAloneGrantEverything) {
  host::HostCore h(host::World{});
  h.SetImageRanges({{0x50000, 0x58000}}, {{0x50000, 0x52000, kRX}, {0x52000, 0x58000, kRW}});
  EXPECT_TRUE(h.guest().MayCall(0x50000));
  EXPECT_FALSE(h.guest().MayCall(0x53000));
  EXPECT_FALSE(h.guest().MayWrite(0x51000, 4));
  EXPECT_TRUE(h.guest().MayWrite(0x57ff0, 16));
  EXPECT_FALSE(h.guest().MayRead(0x57ff0, 17));
  h.SetImageRanges({{0x70000, 0x71000}});
  EXPECT_TRUE(h.guest().MayCall(0x70000));
  EXPECT_TRUE(h.guest().MayWrite(0x70000, 0x1000));
  EXPECT_FALSE(h.guest().MayRead(0x50000, 4));  // the earlier image is gone
  EXPECT_FALSE(h.guest().MayWrite(0x57ff0, 16));  // with the stretch a check found in it
  EXPECT_FALSE(h.guest().ArgMayRead(0x57ff0, 16));
}

int HostRoutine() { return 7; }
const char kHostText[] = "host text";

// The spans a PE image is mapped in: the headers, then each section rounded
// up to the section alignment, with the protections of its flags.
TEST(PeSpans, CoverTheHeadersAndEverySectionWithItsProtections) {
  const char* path = std::getenv("PE_FIXTURE_DLL");
  ASSERT_NE(path, nullptr);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string error;
  auto any_import = [](std::string_view, std::string_view) { return reinterpret_cast<void*>(&HostRoutine); };
  auto module = host::LoadPeDllFromBytes(bytes, any_import, &error);
  ASSERT_NE(module, nullptr) << error;
  const std::vector<host::PeSpan>& spans = module->Spans();
  ASSERT_GE(spans.size(), 3u);
  EXPECT_EQ(spans[0].rva, 0u);
  EXPECT_FALSE(spans[0].write || spans[0].execute);
  bool code = false, data = false;
  for (size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].rva % 0x1000, 0u) << i;
    EXPECT_EQ(spans[i].size % 0x1000, 0u) << i;
    EXPECT_LE(uint64_t{spans[i].rva} + spans[i].size, module->Size()) << i;
    if (i + 1 < spans.size()) {
      EXPECT_LE(spans[i].rva + spans[i].size, spans[i + 1].rva) << i;
    }
    code = code || (spans[i].execute && !spans[i].write);
    data = data || (spans[i].write && !spans[i].execute);
  }
  EXPECT_TRUE(code);
  EXPECT_TRUE(data);
}

// A loaded plug-in's image, for both builds: the host may call its code and
// write its data, and neither the other way round.
class LoadedImage : public ::testing::TestWithParam<bool> {};

TEST_P(LoadedImage, GrantsCallsInItsCodeAndWritesInItsData) {
  auto plugin = fxtest::OpenPlugin("spell_0246", GetParam());
  ASSERT_NE(plugin, nullptr);
  host::HostCore h;
  h.SetImageRanges(plugin->ranges, plugin->sections);
  const uintptr_t code = reinterpret_cast<uintptr_t>(plugin->init);
  EXPECT_TRUE(h.guest().MayCall(code));
  EXPECT_TRUE(h.guest().MayRead(code, 16));
  EXPECT_FALSE(h.guest().MayWrite(code, 4));
  const AddressRange* data = nullptr;
  for (const AddressRange& s : plugin->sections)
    if ((s.access & kWrite) && !(s.access & kCall)) data = &s;
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(h.guest().MayWrite(data->begin, data->end - data->begin));
  EXPECT_FALSE(h.guest().MayCall(data->begin));
}

INSTANTIATE_TEST_SUITE_P(Builds, LoadedImage, ::testing::Bool(), fxtest::BuildName);

int g_host_word = 0;

// The host's memory a plug-in may hand back while an image is set: what the
// host handed over (records, allocations, data words, the table), never the
// host program's own segments; a call's pointer arguments may also point at
// the stack. Of the host's code only its table's entries may be called.
TEST(HostMemoryAccess, CoversWhatTheHostHandedOverAndForArgumentsTheStack) {
  const auto made = std::make_unique<host::HostCore>();  // its table off the stack
  host::HostCore& h = *made;
  h.SetImageRanges({{0x7000000, 0x7001000}});
  const uintptr_t record = reinterpret_cast<uintptr_t>(h.Record(64, "test-record"));
  const uintptr_t area = reinterpret_cast<uintptr_t>(h.Allocate("work", 100, 16));
  uint32_t local[4] = {};
  struct Case {
    const char* what;
    uintptr_t p;
    size_t n;
    bool readable, writable, argument;  // argument: readable and writable as a call's argument
  };
  const Case cases[] = {
      {"a host record", record, 64, true, true, true},
      {"an allocation", area, 100, true, true, true},
      {"past an allocation's end", area + 96, 8, false, false, false},
      {"the host's data words", reinterpret_cast<uintptr_t>(h.data().sine), sizeof h.data().sine, true, true, true},
      {"the host's table", reinterpret_cast<uintptr_t>(h.Table()), sizeof *h.Table(), true, false, false},
      {"the stack", reinterpret_cast<uintptr_t>(local), sizeof local, false, false, true},
      {"the host program's constants", reinterpret_cast<uintptr_t>(kHostText), sizeof kHostText, false, false, false},
      {"the host program's data", reinterpret_cast<uintptr_t>(&g_host_word), sizeof g_host_word, false, false, false},
      {"null", 0, 4, false, false, false},
      {"the first page", 0x10, 4, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h.guest().MayRead(c.p, c.n), c.readable) << c.what;
    EXPECT_EQ(h.guest().MayWrite(c.p, c.n), c.writable) << c.what;
    EXPECT_EQ(h.guest().ArgMayWrite(c.p, c.n), c.argument) << c.what;
  }
  EXPECT_FALSE(h.guest().MayCall(reinterpret_cast<uintptr_t>(&HostRoutine)));
  EXPECT_TRUE(h.guest().MayCall(h.EntryOf(host::Routine::RandomInt)));
  EXPECT_FALSE(h.guest().MayCall(record));
  EXPECT_FALSE(h.guest().MayCall(reinterpret_cast<uintptr_t>(local)));
  EXPECT_FALSE(h.guest().MayCall(0));
}

// Before an image is set, the plug-in's code is the host program's own, and
// its objects may lie anywhere in the host's memory; only code is callable.
TEST(HostMemoryAccess, WithoutAnImageAnyMemoryMayBeReadButOnlyCodeCalled) {
  host::HostCore h;
  const auto heap = std::make_unique<uint32_t[]>(4);
  const uintptr_t p = reinterpret_cast<uintptr_t>(heap.get());
  EXPECT_TRUE(h.guest().MayRead(p, 16));
  EXPECT_TRUE(h.guest().MayWrite(p, 16));
  EXPECT_FALSE(h.guest().MayCall(p));
  EXPECT_TRUE(h.guest().MayCall(reinterpret_cast<uintptr_t>(&HostRoutine)));
  EXPECT_FALSE(h.guest().MayRead(0x10, 4));
  EXPECT_FALSE(h.guest().MayRead(p, SIZE_MAX));
  h.SetImageRanges({{0x7000000, 0x7001000}});
  EXPECT_FALSE(h.guest().MayRead(p, 16));
}

TEST(HostMemoryAccess, AFindingAboutAnAddressIsMadeOnce) {
  host::HostCore h;
  h.AddressFinding("the table at 0x10 lies in no readable memory");
  h.AddressFinding("the table at 0x10 lies in no readable memory");
  h.AddressFinding("the table at 0x20 lies in no readable memory");
  EXPECT_EQ(h.Findings().size(), 2u);
}

// The debug print formats only what it can read, and never writes through
// its arguments.
TEST(DebugPrint, FormatsOnlyReadableTextsAndRefusesWritingConversions) {
  using Print = void (*)(const char*, void*);
  static const char kName[] = "fire";
  struct Case {
    const char* format;
    std::vector<uint32_t> words;
    const char* printed;  // null: not printed
    const char* finding;
  };
  const Case cases[] = {
      {"%d %s %5.2f|%%|%c\n", {7, host::Addr(kName), 0, 0x40040000, 'x'}, "7 fire  2.50|%|x\n", nullptr},
      {"%lld %-6s|%*d", {1, 0, host::Addr(kName), 3, 5}, "1 fire  |  5", nullptr},
      {"%s", {0x10}, nullptr, "a %s argument at 0x00000010 is no readable text"},
      {"%d%n", {1, host::Addr(kName)}, nullptr, "the conversion %n"},
      {"%ls", {host::Addr(kName)}, nullptr, "the conversion %ls"},
      {reinterpret_cast<const char*>(0x10), {0}, nullptr,
       "DebugVPrint: argument format at 0x00000010 holds no text that ends in readable memory"},
  };
  for (const Case& c : cases) {
    host::HostCore h;
    // On the stack, as a plug-in's argument list is.
    uint32_t words[8] = {};
    std::copy(c.words.begin(), c.words.end(), words);
    reinterpret_cast<Print>(static_cast<uintptr_t>(h.Table()->words[hostdef::DebugVPrint / 4]))(c.format, words);
    const auto& texts = h.Get<host::Lifecycle>().debug_texts;
    if (c.printed != nullptr) {
      EXPECT_EQ(texts, std::vector<std::string>{c.printed}) << c.printed;
      EXPECT_TRUE(h.Findings().empty()) << c.printed;
    } else {
      EXPECT_TRUE(texts.empty()) << c.finding;
      EXPECT_THAT(h.Findings(), ElementsAre(HasSubstr(c.finding))) << c.finding;
    }
  }
}

}  // namespace
