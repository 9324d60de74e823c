#include "host/loader/pe_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

namespace host {
namespace {

using ::testing::Contains;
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
      {.what = "import by ordinal from a DLL named with a control byte", .patch = [](PeFile& f) {
         const uint32_t descriptor = f.Offset(f.DirRva(kImportDir));
         f.b[f.Offset(f.U32(descriptor + 12)) + 2] = 0x1b;
         f.Set32(f.Offset(f.U32(descriptor)), 0x80000007);
       }, .refused_import = nullptr, .expected = "import by ordinal is not allowed (ms\\x1bcrt.dll #7)"},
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
  EXPECT_EQ(error, "cannot open the file: No such file or directory");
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

// The access of each page of a loaded module: read and write as
// /proc/self/maps shows them, execute as a call shows it (the emulator's
// map writes a run of pages that differ only in execute as one line with
// the access of its first, so the map cannot show it). The call goes to
// `call_at(page)`, code that returns where the page may run, and faults
// right there where it may not; '?' where there is none to call.
sigjmp_buf probe_jump;
const void* probe_fault = nullptr;

void OnProbeFault(int, siginfo_t* info, void*) {
  probe_fault = info->si_addr;
  siglongjmp(probe_jump, 1);
}

// Whether a call to `at` faults at `at` (and goes no further).
bool CallFaultsThere(const void* at) {
  struct sigaction a {}, segv{}, bus{};
  a.sa_sigaction = OnProbeFault;
  a.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGSEGV, &a, &segv);
  sigaction(SIGBUS, &a, &bus);
  probe_fault = nullptr;
  bool faulted = false;
  if (sigsetjmp(probe_jump, 1) == 0)
    reinterpret_cast<void (*)()>(const_cast<void*>(at))();
  else
    faulted = probe_fault == at;
  sigaction(SIGSEGV, &segv, nullptr);
  sigaction(SIGBUS, &bus, nullptr);
  return faulted;
}

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// "rwx", "r--", "---" (unmapped as no access) for each page of [base, base + size).
std::vector<std::string> MappedAccess(const uint8_t* base, size_t size,
                                      const std::function<const uint8_t*(const uint8_t*)>& call_at) {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(base), page = PageSize();
  std::vector<std::string> out((size + page - 1) / page, "---");
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    unsigned long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3) continue;
    for (size_t i = 0; i < out.size(); ++i) {
      const uintptr_t at = begin + i * page;
      if (at >= from && at < to) out[i] = std::string{perms[0], perms[1], '-'};
    }
  }
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* at = call_at(base + i * page);
    out[i][2] = at == nullptr ? '?' : CallFaultsThere(at) ? '-' : 'x';
  }
  return out;
}

// What the section headers of a PE file give each page of its image: the
// headers read only; a section readable, writable with its write flag,
// executable with its code or execute flag; a page two hold, the access of
// both; a page none reaches, none.
std::vector<std::string> HeaderAccess(std::vector<uint8_t>& bytes) {
  PeFile pe{bytes};
  const uint32_t alignment = pe.U32(pe.Optional() + 32), page = static_cast<uint32_t>(PageSize());
  std::vector<std::string> out((pe.ImageSize() + page - 1) / page, "---");
  const auto grant = [&](uint32_t rva, uint32_t size, bool write, bool execute) {
    const uint32_t end = std::min((rva + size + alignment - 1) / alignment * alignment, pe.ImageSize());
    for (uint32_t i = rva / page; i * page < end; ++i) {
      out[i][0] = 'r';
      if (write) out[i][1] = 'w';
      if (execute) out[i][2] = 'x';
    }
  };
  grant(0, pe.U32(pe.Optional() + 60), false, false);
  for (int i = 0; i < pe.SectionCount(); ++i) {
    const uint32_t s = pe.Section(i), flags = pe.U32(s + 36);
    const uint32_t size = pe.U32(s + 8) ? pe.U32(s + 8) : pe.U32(s + 16);
    if (size != 0) grant(pe.U32(s + 12), size, flags & 0x80000000, flags & 0x20000020);
  }
  return out;
}

// A call into a page of the fixture's code goes to an export that returns
// at once (one that lies in it), into any other page to its first byte.
TEST_F(PeLoaderTest, MapsEachSectionOfTheFixtureWithTheAccessItsHeaderGives) {
  std::string error;
  const auto module = LoadPeDllFromBytes(bytes_, [](std::string_view, std::string_view) {
    return reinterpret_cast<void*>(&AnyImport);
  }, &error);
  ASSERT_TRUE(module) << error;
  std::vector<std::string> want = HeaderAccess(bytes_);
  const auto* count = static_cast<const uint8_t*>(module->Export("FixtureInitCount"));
  const auto call_at = [&](const uint8_t* page) -> const uint8_t* {
    if (want[static_cast<size_t>(page - module->Base()) / PageSize()][2] != 'x') return page;
    return count >= page && count < page + PageSize() ? count : nullptr;
  };
  const std::vector<std::string> mapped = MappedAccess(module->Base(), module->Size(), call_at);
  // The headers, code, read-only data and writable data, each where it is.
  for (const char* access : {"r--", "r-x", "rw-"}) EXPECT_THAT(want, Contains(access));
  EXPECT_EQ(want[0], "r--");
  EXPECT_THAT(mapped, Contains("r-x"));
  for (size_t i = 0; i < want.size(); ++i)
    if (mapped[i][2] == '?') want[i][2] = '?';
  EXPECT_EQ(mapped, want);
}

// A small PE image built in memory: its headers in the first 0x200 bytes (a
// relocation block of no entries among them, which an image that moves
// needs), then each section's bytes at its address, every byte a return.
struct TinySection {
  uint32_t rva, size, flags;
};

std::vector<uint8_t> TinyImage(uint32_t alignment, uint32_t image_size, const std::vector<TinySection>& sections) {
  constexpr uint32_t kHeaders = 0x200, kPe = 0x40, kOptional = kPe + 24, kTable = kOptional + 224, kReloc = 0x1f0;
  uint32_t file_size = kHeaders;
  for (const TinySection& s : sections) file_size = std::max(file_size, s.rva + s.size);
  std::vector<uint8_t> b(file_size, 0xc3);
  std::fill(b.begin(), b.begin() + kHeaders, 0);
  PeFile f{b};
  f.Set16(0, 0x5a4d);
  f.Set32(0x3c, kPe);
  f.Set32(kPe, 0x4550);
  f.Set16(kPe + 4, 0x14c);
  f.Set16(kPe + 6, static_cast<uint16_t>(sections.size()));
  f.Set16(kPe + 20, 224);
  f.Set16(kPe + 22, 0x2102);  // a 32-bit DLL
  f.Set16(kOptional, 0x10b);
  f.Set32(kOptional + 28, 0x10000000);
  f.Set32(kOptional + 32, alignment);
  f.Set32(kOptional + 36, 0x200);
  f.Set32(kOptional + 56, image_size);
  f.Set32(kOptional + 60, kHeaders);
  f.Set32(kOptional + 92, 16);
  f.Set32(kOptional + 96 + 8 * kRelocDir, kReloc);
  f.Set32(kOptional + 96 + 8 * kRelocDir + 4, 8);
  f.Set32(kReloc + 4, 8);
  for (size_t i = 0; i < sections.size(); ++i) {
    const uint32_t h = kTable + 40 * static_cast<uint32_t>(i);
    const TinySection& s = sections[i];
    for (uint32_t field : {8u, 16u}) f.Set32(h + field, s.size);
    for (uint32_t field : {12u, 20u}) f.Set32(h + field, s.rva);
    f.Set32(h + 36, s.flags);
  }
  return b;
}

// The cases the section headers leave open. Each section's bytes are
// returns, so that a call into a page that may run comes back.
TEST(PeLoaderAccess, GivesSharedPagesBothAccessesAndGapsNone) {
  constexpr uint32_t kCode = 0x60000020, kData = 0xc0000040, kConst = 0x40000000;
  struct Case {
    const char* what;
    uint32_t alignment, image_size;
    std::vector<TinySection> sections;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {"sections below the page size share a page with the headers and each other",
       0x200, 0x2000, {{0x200, 0x200, kCode}, {0x400, 0x200, kData}, {0x1000, 0x200, kConst}}, {"rwx", "r--"}},
      {"a section that asks for write and execute", 0x1000, 0x2000, {{0x1000, 0x1000, 0xe0000020}}, {"r--", "rwx"}},
      {"executable by its execute flag or its code flag alone; readable with no flags",
       0x1000, 0x4000, {{0x1000, 0x10, 0x20000000}, {0x2000, 0x10, 0x00000020}, {0x3000, 0x10, 0}},
       {"r--", "r-x", "r-x", "r--"}},
      {"the pages between sections and past the last have no access",
       0x1000, 0x6000, {{0x1000, 0x800, kCode}, {0x3000, 0x1000, kData}}, {"r--", "r-x", "---", "rw-", "---", "---"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = TinyImage(c.alignment, c.image_size, c.sections);
    std::string error;
    const auto module = LoadPeDllFromBytes(image, nullptr, &error);
    ASSERT_TRUE(module) << error;
    // A call goes to a page's first section byte, a return; to the page's
    // own first byte where no section lies in it.
    const auto call_at = [&](const uint8_t* page) -> const uint8_t* {
      const uint32_t from = static_cast<uint32_t>(page - module->Base()), to = from + static_cast<uint32_t>(PageSize());
      for (const TinySection& s : c.sections)
        if (s.rva >= from && s.rva < to) return module->Base() + s.rva;
      return page;
    };
    EXPECT_EQ(MappedAccess(module->Base(), module->Size(), call_at), c.pages);
    EXPECT_EQ(HeaderAccess(image), c.pages);
  }
}

}  // namespace
}  // namespace host
