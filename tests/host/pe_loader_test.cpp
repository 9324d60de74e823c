#include "host/loader/pe_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

namespace host {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The fixture DLL is built from tests/host/pe_fixture/fixture.c.
std::string FixturePath() {
  const char* p = std::getenv("PE_FIXTURE_DLL");
  return p ? p : "";
}

std::vector<uint8_t> FixtureBytes() {
  std::ifstream in(FixturePath(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stand-ins for the msvcrt.dll routines the fixture imports. They are called
// from code built for another ABI, so they must not assume an aligned stack.
__attribute__((force_align_arg_pointer)) double FakeSin(double x) { return x * 10; }
__attribute__((force_align_arg_pointer)) int FakeRand() { return 1000; }
int AnyImport() { return 0; }

// Field access on a PE file held in memory, for patching test copies.
struct PeFile {
  std::vector<uint8_t>& b;
  uint32_t U32(uint32_t off) const {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | uint32_t(b[off + 3]) << 24;
  }
  uint16_t U16(uint32_t off) const { return uint16_t(b[off] | b[off + 1] << 8); }
  void Set32(uint32_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
  }
  void Set16(uint32_t off, uint16_t v) { b[off] = uint8_t(v); b[off + 1] = uint8_t(v >> 8); }
  uint32_t Pe() const { return U32(0x3c); }
  uint32_t FileHeader() const { return Pe() + 4; }
  uint32_t Optional() const { return FileHeader() + 20; }
  uint32_t ImageSize() const { return U32(Optional() + 56); }
  uint32_t DirRva(int i) const { return U32(Optional() + 96 + 8 * i); }
  uint32_t Section(int i) const { return Optional() + U16(FileHeader() + 16) + 40 * i; }
  int SectionCount() const { return U16(FileHeader() + 2); }
  int SectionOf(uint32_t rva) const {
    for (int i = 0; i < SectionCount(); ++i) {
      const uint32_t va = U32(Section(i) + 12);
      if (rva >= va && rva - va < U32(Section(i) + 16)) return i;
    }
    ADD_FAILURE() << "rva " << rva << " is in no section";
    return 0;
  }
  // The address of the first section that holds no code.
  uint32_t DataSectionRva() const {
    for (int i = 0; i < SectionCount(); ++i)
      if (!(U32(Section(i) + 36) & 0x20000020)) return U32(Section(i) + 12);
    ADD_FAILURE() << "no data section";
    return 0;
  }
  uint32_t Offset(uint32_t rva) const {
    const uint32_t s = Section(SectionOf(rva));
    return rva - U32(s + 12) + U32(s + 20);
  }
};

constexpr int kExportDir = 0, kImportDir = 1, kRelocDir = 5;

class PeLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(FixturePath().empty()) << "set PE_FIXTURE_DLL to the fixture DLL";
    bytes_ = FixtureBytes();
    ASSERT_GT(bytes_.size(), 1024u) << "cannot read " << FixturePath();
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(PeLoaderTest, LoadsRelocatesAndBindsTheFixture) {
  std::vector<std::pair<std::string, std::string>> asked;
  const PeImportResolver resolve = [&](std::string_view dll, std::string_view name) -> void* {
    asked.emplace_back(dll, name);
    if (dll != "msvcrt.dll") return nullptr;
    if (name == "sin") return reinterpret_cast<void*>(&FakeSin);
    if (name == "rand") return reinterpret_cast<void*>(&FakeRand);
    return nullptr;
  };
  std::string error = "stale";
  const auto module = LoadPeDll(FixturePath(), resolve, &error);
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(error, "");
  EXPECT_THAT(asked, UnorderedElementsAre(Pair("msvcrt.dll", "sin"), Pair("msvcrt.dll", "rand")));
  EXPECT_THAT(module->ExportNames(),
              ElementsAre("FixtureInitCount", "GetEffectOverlayTable", "InitMagicPRX"));
  EXPECT_EQ(module->Export("Missing"), nullptr);
  EXPECT_TRUE(module->Contains(module->EntryPoint()));
  EXPECT_FALSE(module->Contains(module->Base() + module->Size()));
  // The image must have moved, or the relocations were not exercised.
  PeFile pe{bytes_};
  ASSERT_NE(reinterpret_cast<uintptr_t>(module->Base()), pe.U32(pe.Optional() + 28));

  using InitFn = int (*)(void*);
  using TableFn = void* (*)(int);
  using CountFn = int (*)();
  const auto init = reinterpret_cast<InitFn>(module->Export("InitMagicPRX"));
  const auto table = reinterpret_cast<TableFn>(module->Export("GetEffectOverlayTable"));
  const auto count = reinterpret_cast<CountFn>(module->Export("FixtureInitCount"));
  ASSERT_TRUE(init && table && count);
  for (void* f : {reinterpret_cast<void*>(init), reinterpret_cast<void*>(table)})
    EXPECT_TRUE(module->Contains(f));

  EXPECT_EQ(init(nullptr), 41);
  EXPECT_EQ(init(nullptr), 42);
  EXPECT_EQ(count(), 42);
  // Pointers stored in the image's data must point back into the image.
  struct Overlay {
    int count;
    const char* const* names;
  };
  const auto* overlay = static_cast<const Overlay*>(table(0));
  ASSERT_TRUE(module->Contains(overlay));
  ASSERT_EQ(overlay->count, 3);
  ASSERT_TRUE(module->Contains(overlay->names));
  EXPECT_STREQ(overlay->names[0], "flash");
  EXPECT_STREQ(overlay->names[2], "fade");
  // rand() + (int)sin(3) through the stand-ins.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(table(3)), 1030u);

  // A second copy gets its own image and its own globals.
  const auto second = LoadPeDllFromBytes(bytes_, resolve, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_NE(second->Base(), module->Base());
  EXPECT_EQ(reinterpret_cast<InitFn>(second->Export("InitMagicPRX"))(nullptr), 41);
  EXPECT_EQ(count(), 42);
}

TEST_F(PeLoaderTest, RefusesBadFilesWithOneLineReasons) {
  struct Case {
    const char* what;
    std::function<void(PeFile&)> patch;
    const char* refused_import;  // the resolver refuses this name
    const char* expected;        // start of the error message
  };
  const Case cases[] = {
      {.what = "empty file", .patch = [](PeFile& f) { f.b.clear(); }, .refused_import = nullptr,
       .expected = "not a PE file"},
      {.what = "text file", .patch = [](PeFile& f) { f.b.assign(100, 'x'); }, .refused_import = nullptr,
       .expected = "not a PE file"},
      {.what = "PE offset beyond the file", .patch = [](PeFile& f) { f.Set32(0x3c, 0xfffffff0); },
       .refused_import = nullptr, .expected = "not a PE file"},
      {.what = "bad PE signature", .patch = [](PeFile& f) { f.b[f.Pe() + 1] = 'X'; }, .refused_import = nullptr,
       .expected = "not a PE file"},
      {.what = "x86-64 machine", .patch = [](PeFile& f) { f.Set16(f.FileHeader(), 0x8664); }, .refused_import = nullptr,
       .expected = "not a 32-bit x86 DLL"},
      {.what = "executable, not a DLL",
       .patch = [](PeFile& f) { f.Set16(f.FileHeader() + 18, f.U16(f.FileHeader() + 18) & ~0x2000); },
       .refused_import = nullptr, .expected = "not a 32-bit x86 DLL"},
      {.what = "PE32+ optional header", .patch = [](PeFile& f) { f.Set16(f.Optional(), 0x20b); },
       .refused_import = nullptr, .expected = "not a 32-bit x86 DLL"},
      {.what = "huge image", .patch = [](PeFile& f) { f.Set32(f.Optional() + 56, 0x40000000); },
       .refused_import = nullptr, .expected = "image size 0x40000000 is out of range"},
      {.what = "too many sections", .patch = [](PeFile& f) { f.Set16(f.FileHeader() + 2, 0xffff); },
       .refused_import = nullptr, .expected = "section table lies outside the headers"},
      {.what = "section data past the end", .patch = [](PeFile& f) { f.Set32(f.Section(1) + 20, f.b.size()); },
       .refused_import = nullptr, .expected = "section 2 lies outside the file"},
      {.what = "section past the image", .patch = [](PeFile& f) { f.Set32(f.Section(0) + 12, f.ImageSize()); },
       .refused_import = nullptr, .expected = "section 1 lies outside the image"},
      {.what = "unsupported relocation type",
       .patch = [](PeFile& f) { f.Set16(f.Offset(f.DirRva(kRelocDir)) + 8, 0xa009); }, .refused_import = nullptr,
       .expected = "relocation type 10 is not supported"},
      {.what = "relocation past the image",
       .patch = [](PeFile& f) { f.Set32(f.Offset(f.DirRva(kRelocDir)), f.ImageSize()); }, .refused_import = nullptr,
       .expected = "relocation at"},
      {.what = "zero-sized relocation block", .patch = [](PeFile& f) { f.Set32(f.Offset(f.DirRva(kRelocDir)) + 4, 0); },
       .refused_import = nullptr, .expected = "relocation block at"},
      {.what = "refused import", .patch = [](PeFile&) {}, .refused_import = "sin",
       .expected = "import msvcrt.dll!sin is not allowed"},
      {.what = "import by ordinal", .patch = [](PeFile& f) {
         const uint32_t lookup = f.U32(f.Offset(f.DirRva(kImportDir)));
         f.Set32(f.Offset(lookup), 0x80000007);
       }, .refused_import = nullptr, .expected = "import by ordinal is not allowed"},
      {.what = "forwarded export", .patch = [](PeFile& f) {
         const uint32_t functions = f.U32(f.Offset(f.DirRva(kExportDir)) + 28);
         f.Set32(f.Offset(functions), f.DirRva(kExportDir) + 4);
       }, .refused_import = nullptr, .expected = "export FixtureInitCount is forwarded"},
      {.what = "export ordinal out of range", .patch = [](PeFile& f) {
         const uint32_t ordinals = f.U32(f.Offset(f.DirRva(kExportDir)) + 36);
         f.Set16(f.Offset(ordinals), 3);
       }, .refused_import = nullptr, .expected = "export FixtureInitCount has an out-of-range ordinal"},
      {.what = "no relocation data", .patch = [](PeFile& f) { f.Set32(f.Optional() + 96 + 8 * kRelocDir + 4, 0); },
       .refused_import = nullptr, .expected = "image has no relocation data and cannot be moved"},
      {.what = "directory count short of the relocations", .patch = [](PeFile& f) { f.Set32(f.Optional() + 92, 5); },
       .refused_import = nullptr, .expected = "image has no relocation data and cannot be moved"},
      {.what = "directory count short of the imports", .patch = [](PeFile& f) { f.Set32(f.Optional() + 92, 1); },
       .refused_import = nullptr, .expected = "image has no relocation data and cannot be moved"},
      {.what = "image base off 64 KiB", .patch = [](PeFile& f) { f.Set32(f.Optional() + 28, f.U32(f.Optional() + 28) + 0x1000); },
       .refused_import = nullptr, .expected = "image base"},
      {.what = "unaligned section", .patch = [](PeFile& f) { f.Set32(f.Section(1) + 12, f.U32(f.Section(1) + 12) + 0x10); },
       .refused_import = nullptr, .expected = "section 2 at"},
      {.what = "overlapping sections", .patch = [](PeFile& f) { f.Set32(f.Section(1) + 12, f.U32(f.Section(0) + 12)); },
       .refused_import = nullptr, .expected = "section 2 overlaps section 1"},
      {.what = "section over the headers", .patch = [](PeFile& f) { f.Set32(f.Section(0) + 12, 0); },
       .refused_import = nullptr, .expected = "section 1 overlaps the headers"},
      {.what = "export in data", .patch = [](PeFile& f) {
         const uint32_t functions = f.U32(f.Offset(f.DirRva(kExportDir)) + 28);
         f.Set32(f.Offset(functions), f.DataSectionRva());
       }, .refused_import = nullptr, .expected = "export FixtureInitCount lies in no executable section"},
      {.what = "entry point past the image", .patch = [](PeFile& f) { f.Set32(f.Optional() + 16, f.ImageSize()); },
       .refused_import = nullptr, .expected = "entry point lies outside the image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> copy = bytes_;
    PeFile file{copy};
    c.patch(file);
    const PeImportResolver resolve = [&](std::string_view, std::string_view name) -> void* {
      return c.refused_import && name == c.refused_import ? nullptr
                                                          : reinterpret_cast<void*>(&AnyImport);
    };
    std::string error;
    EXPECT_EQ(LoadPeDllFromBytes(copy, resolve, &error), nullptr);
    EXPECT_THAT(error, StartsWith(c.expected));
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }

  std::string error;
  EXPECT_EQ(LoadPeDll("/nonexistent/fixture.dll", nullptr, &error), nullptr);
  EXPECT_THAT(error, StartsWith("cannot open /nonexistent/fixture.dll"));
}

// Loads damaged copies of the fixture; each must load cleanly or fail with a
// message. Corruption is aimed at the headers and at the sections holding the
// import, export and relocation tables, where the loader follows pointers.
TEST_F(PeLoaderTest, SurvivesTruncatedAndCorruptedCopies) {
  const PeImportResolver accept_all = [](std::string_view, std::string_view) -> void* {
    return reinterpret_cast<void*>(&AnyImport);
  };
  int loaded = 0, refused = 0;
  const auto check = [&](const std::vector<uint8_t>& copy) {
    std::string error;
    const auto module = LoadPeDllFromBytes(copy, accept_all, &error);
    if (!module) {
      ++refused;
      ASSERT_FALSE(error.empty());
      ASSERT_EQ(error.find('\n'), std::string::npos) << error;
      return;
    }
    ++loaded;
    ASSERT_EQ(error, "");
    for (const std::string& name : module->ExportNames())
      ASSERT_TRUE(module->Contains(module->Export(name))) << name;
    ASSERT_TRUE(!module->EntryPoint() || module->Contains(module->EntryPoint()));
  };

  // Every copy cut short of the last section's data must be refused.
  PeFile pe{bytes_};
  uint32_t data_end = 0;
  for (int i = 0; i < pe.SectionCount(); ++i)
    data_end = std::max(data_end, pe.U32(pe.Section(i) + 20) + pe.U32(pe.Section(i) + 16));
  ASSERT_LE(data_end, bytes_.size());
  for (size_t n = 0; n < data_end; n += n < 1100 ? 1 : 5) {
    check({bytes_.begin(), bytes_.begin() + n});
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(loaded, 0) << "a truncated copy loaded";

  struct Range {
    uint32_t begin, size;
  };
  std::vector<Range> targets = {{0, pe.U32(pe.Optional() + 60)}};
  for (int dir : {kExportDir, kImportDir, kRelocDir}) {
    const uint32_t s = pe.Section(pe.SectionOf(pe.DirRva(dir)));
    targets.push_back({pe.U32(s + 20), pe.U32(s + 16)});
  }
  targets.push_back({0, uint32_t(bytes_.size())});
  const uint32_t words[] = {0,          1,          0xffffffff,     0x80000000,
                            0x7fffffff, 0xfffffff8, pe.ImageSize(), pe.ImageSize() - 2,
                            uint32_t(bytes_.size())};

  std::mt19937 rng(12345);
  loaded = refused = 0;
  std::vector<uint8_t> copy;
  for (int i = 0; i < 4000; ++i) {
    copy = bytes_;
    PeFile file{copy};
    for (int k = 1 + rng() % 3; k > 0; --k) {
      const Range r = targets[rng() % targets.size()];
      const uint32_t at = r.begin + rng() % (r.size - 4);
      if (rng() % 2)
        copy[at] = uint8_t(rng());
      else
        file.Set32(at & ~3u, words[rng() % std::size(words)]);
    }
    check(copy);
    if (HasFatalFailure()) return;
  }
  // Both outcomes must be common, or the corruption misses the tables or
  // the loader rejects harmless changes.
  EXPECT_GT(loaded, 400);
  EXPECT_GT(refused, 400);
}

}  // namespace
}  // namespace host
