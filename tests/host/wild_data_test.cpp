// Built DLLs whose data a copy changes the way a damaged file would: the
// host reports the address it was handed, skips what it would have done
// there, and the play stops there with a failure instead of a crash. The words to
// change are found through a play of the intact DLL and the file's own
// section and relocation tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "frame/ppp_particle.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;

// A PE file's bytes, as far as these tests read and change them.
class PeBytes {
 public:
  explicit PeBytes(std::vector<uint8_t> bytes) : b_(std::move(bytes)) {}

  uint32_t U32(size_t at) const { return b_[at] | b_[at + 1] << 8 | b_[at + 2] << 16 | uint32_t(b_[at + 3]) << 24; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(b_[at] | b_[at + 1] << 8); }
  void Set32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Set16(size_t at, uint16_t v) {
    b_[at] = static_cast<uint8_t>(v);
    b_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  uint32_t ImageBase() const { return U32(Optional() + 28); }
  // The file offset of the byte at `rva`; 0 where no section's file bytes hold it.
  size_t Offset(uint32_t rva) const {
    for (int i = 0; i < Sections(); ++i) {
      const size_t s = Section(i);
      if (rva >= U32(s + 12) && rva - U32(s + 12) < U32(s + 16)) return rva - U32(s + 12) + U32(s + 20);
    }
    ADD_FAILURE() << "no section of the file holds rva " << rva;
    return 0;
  }
  bool InCode(uint32_t rva) const {
    for (int i = 0; i < Sections(); ++i) {
      const size_t s = Section(i);
      if (rva >= U32(s + 12) && rva - U32(s + 12) < U32(s + 8)) return (U32(s + 36) & 0x20000020) != 0;
    }
    return false;
  }
  // Every relocation of the image (whose word at rva the loader moves with
  // it): the file offset of its entry and the rva of its word.
  void ForEachRelocation(const std::function<void(size_t entry, uint32_t rva)>& fn) const {
    const uint32_t dir = U32(Optional() + 96 + 8 * 5), size = U32(Optional() + 96 + 8 * 5 + 4);
    for (size_t block = Offset(dir), end = block + size; block < end;) {
      const uint32_t page = U32(block), block_size = U32(block + 4);
      if (block_size < 8) return;
      for (size_t e = block + 8; e < block + block_size; e += 2)
        if (U16(e) >> 12 == 3) fn(e, page + (U16(e) & 0xfff));
      block += block_size;
    }
  }
  // Drops the relocations of every word of a data section that holds the
  // image address `rva` (each then keeps the address of the image's
  // preferred base); returns how many.
  int UnrelocateDataWordsHolding(uint32_t rva) {
    std::vector<size_t> entries;
    ForEachRelocation([&](size_t entry, uint32_t word) {
      if (!InCode(word) && U32(Offset(word)) == ImageBase() + rva) entries.push_back(entry);
    });
    for (size_t e : entries) Set16(e, 0);
    return static_cast<int>(entries.size());
  }
  // Drops the relocation of the word at `rva`; returns whether it had one.
  bool Unrelocate(uint32_t rva) {
    bool found = false;
    ForEachRelocation([&](size_t entry, uint32_t word) {
      if (word == rva) {
        Set16(entry, 0);
        found = true;
      }
    });
    return found;
  }
  const std::vector<uint8_t>& Bytes() const { return b_; }

 private:
  size_t Pe() const { return U32(0x3c); }
  size_t Optional() const { return Pe() + 24; }
  int Sections() const { return U16(Pe() + 6); }
  size_t Section(int i) const { return Optional() + U16(Pe() + 20) + 40 * i; }

  std::vector<uint8_t> b_;
};

// A changed copy of a deliverable's DLL, in a folder of its own, named as
// the deliverable; gone with the object.
class DllCopy {
 public:
  DllCopy(const std::string& name, const PeBytes& pe) {
    char dir[] = "/tmp/fx-wild-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      ADD_FAILURE() << "cannot make a folder for the copy";
      return;
    }
    dir_ = dir;
    path_ = dir_ + "/" + name + ".dll";
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pe.Bytes().data()), static_cast<std::streamsize>(pe.Bytes().size()));
  }
  ~DllCopy() {
    if (!path_.empty()) unlink(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string dir_, path_;
};

PeBytes ReadDll(const std::string& name) {
  std::ifstream in(fxtest::PluginPath(name, true), std::ios::binary);
  return PeBytes({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

constexpr int kFrames = 300;

host::PlayResult PlayCopy(const std::string& name, const PeBytes& pe) {
  DllCopy copy(name, pe);
  host::PlayOptions options;
  options.max_frames = kFrames;
  return host::PlayFile(copy.Path(), true, fxtest::WorldWithTargets(1), options);
}

// Plays a copy of `name`'s DLL changed by `change`: the play stops with a
// failure, and one of its findings matches `finding`.
void ExpectStoppedWith(const std::string& name, const char* what, const std::function<bool(PeBytes&)>& change,
                       const ::testing::Matcher<const std::string&>& finding) {
  PeBytes pe = ReadDll(name);
  ASSERT_TRUE(change(pe)) << what;
  const host::PlayResult r = PlayCopy(name, pe);
  EXPECT_EQ(r.status, host::kEndCheckFailed) << what << ": " << r.message;
  EXPECT_THAT(r.message, HasSubstr("stopped at frame")) << what;
  EXPECT_THAT(r.failures, Contains(finding)) << what;
}

// The rva in a play's image of an address the intact DLL handed the host.
uint32_t ImageRva(const fxtest::Played& p, const void* address) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - p.plugin->ranges.front().first);
}

// Effect 0246's particle callback entry lies in its data: the host finds
// that it lies in no code and calls nothing there.
TEST(WildData, AParticleCallbackOutsideTheCodeIsAFindingNotACall) {
  const void* table = nullptr;
  fxtest::PlayRequest rq{.plugin = "spell_0246", .dll = true, .world = fxtest::WorldWithTargets(1)};
  rq.max_frames = kFrames;
  rq.setup = [&table](host::HostCore& h) {
    h.Observe<host::Routine::PppRunParticleCallbacks>([&table](const host::args::PppRunParticleCallbacks& a) {
      if (table == nullptr) table = a.routineTable;
    });
  };
  fxtest::Played intact = fxtest::PlayPlugin(rq);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(intact.result.status, host::kEnded) << intact.result.message;
  const uint32_t table_rva = ImageRva(intact, table);
  const uint32_t entry_rva = table_rva + 4 * kPppParticleCallbackEntry;
  intact.host.reset();  // one host at a time

  struct Case {
    const char* what;
    std::function<bool(PeBytes&)> change;
  };
  const Case cases[] = {
      {"the entry names the table itself",
       [&](PeBytes& pe) {
         pe.Set32(pe.Offset(entry_rva), pe.ImageBase() + table_rva);
         return true;
       }},
      {"the entry keeps its unrelocated address", [&](PeBytes& pe) { return pe.Unrelocate(entry_rva); }},
  };
  for (const Case& c : cases)
    ExpectStoppedWith("spell_0246", c.what, c.change,
                      AllOf(HasSubstr("PppRunParticleCallbacks: entry " + std::to_string(kPppParticleCallbackEntry)),
                            HasSubstr("which lies in no code")));
}

// Effect 0307's cue package, the one it prepares without program sets (the
// plug-in reads nothing of it itself; its script names it in its data): a
// header whose offsets do not add up is refused, and the package itself
// outside the image is a refused argument; the host neither reads nor
// fills what lies there.
TEST(WildData, APackageOutsideTheImageIsAFindingNotARead) {
  std::vector<const void*> packages;
  fxtest::PlayRequest rq{.plugin = "spell_0307", .dll = true, .world = fxtest::WorldWithTargets(1)};
  rq.max_frames = kFrames;
  rq.setup = [&packages](host::HostCore& h) {
    h.Observe<host::Routine::ResourcePackagePrepare>(
        [&packages](const host::args::ResourcePackagePrepare& a) { packages.push_back(a.package); });
  };
  fxtest::Played intact = fxtest::PlayPlugin(rq);
  EXPECT_TRUE(intact.result.failures.empty()) << intact.result.failures.front();
  const PeBytes file = ReadDll("spell_0307");
  auto count = [&](uint32_t rva, int kind) { return file.U16(file.Offset(rva + 0x40 + 2 * kind)); };
  uint32_t package_rva = 0;
  for (const void* p : packages)
    if (package_rva == 0 && count(ImageRva(intact, p), 8) == 0) package_rva = ImageRva(intact, p);
  ASSERT_NE(package_rva, 0u);
  intact.host.reset();  // one host at a time
  // The package's first kind of 4-byte slots that has any.
  int kind = 0;
  for (int k : {1, 4, 5, 9})
    if (kind == 0 && count(package_rva, k) != 0) kind = k;
  ASSERT_NE(kind, 0);

  struct Case {
    const char* what;
    std::function<bool(PeBytes&)> change;
    std::string finding;
  };
  const Case cases[] = {
      {"a slot kind's offset word far outside the image",
       [&](PeBytes& pe) {
         pe.Set32(pe.Offset(package_rva + 4 * kind), 0x7ffffff0);
         return true;
       },
       "package at 0x"},
      {"the package's address in the plug-in's data left unrelocated",
       [&](PeBytes& pe) { return pe.UnrelocateDataWordsHolding(package_rva) > 0; },
       "ResourcePackagePrepare: argument package at 0x"},
  };
  for (const Case& c : cases) ExpectStoppedWith("spell_0307", c.what, c.change, HasSubstr(c.finding));
}

}  // namespace
