// Built DLLs whose data a copy changes the way a damaged file would: the
// host reports the address it was handed, skips what it would have done
// there, and the play stops there with a failure instead of a crash; a copy
// whose overlay table names no code is refused before it plays. The words
// to change are found through a play of the intact DLL and the file's own
// section and relocation tables and package headers, and each copy's line
// is written with the numbers of the built file. Every row damages a copy
// of the file but one, whose damage depends on where the package is loaded:
// it changes the loaded package instead (the row says so).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "frame/overlay.h"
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
  // The rvas of the words of the image holding the image address `rva`
  // that the loader relocates.
  std::vector<uint32_t> RelocatedWordsHolding(uint32_t rva) const {
    std::vector<uint32_t> words;
    ForEachRelocation([&](size_t, uint32_t word) {
      if (const size_t at = Offset(word); at != 0 && U32(at) == ImageBase() + rva) words.push_back(word);
    });
    return words;
  }
  // The relocated words that the code stores as argument word `arg` of a
  // call, the address it hands on (movl $address, N(%esp)), shortly before
  // a call through the host table's word at `table_offset` (call
  // *table_offset(%reg)), or before a call of a forwarder of the code's that
  // hands its argument `arg` on to such a call: the rvas of the words.
  std::vector<uint32_t> ArgumentWords(uint32_t table_offset, int arg) const {
    std::set<uint32_t> relocated;
    ForEachRelocation([&](size_t, uint32_t word) { relocated.insert(word); });
    std::vector<uint32_t> out;
    for (int i = 0; i < Sections(); ++i) {
      const size_t sec = Section(i);
      if ((U32(sec + 36) & 0x20000020) == 0) continue;
      const size_t raw = U32(sec + 20), size = U32(sec + 16);
      const uint32_t rva = U32(sec + 12);
      auto table_call = [&](size_t at) {
        return b_[at] == 0xff && (b_[at + 1] & 0xf8) == 0x90 && b_[at + 1] != 0x94 && U32(at + 2) == table_offset;
      };
      // A forwarder at file offset f: its first bytes move its argument
      // `arg` (arg(%ebp)) to argument word `arg` (through %edx) and call
      // through the table's word.
      auto forwarder = [&](size_t f) {
        if (f < raw || f + 64 > raw + size) return false;
        bool passes = false, calls = false;
        for (size_t at = f; at + 8 <= f + 64 && !calls; ++at) {
          passes |= b_[at] == 0x8b && b_[at + 1] == 0x55 && b_[at + 2] == 8 + 4 * arg &&
                    (arg == 0 ? b_[at + 3] == 0x89 && b_[at + 4] == 0x14 && b_[at + 5] == 0x24
                              : b_[at + 3] == 0x89 && b_[at + 4] == 0x54 && b_[at + 5] == 0x24 && b_[at + 6] == 4 * arg);
          calls = table_call(at);
        }
        return passes && calls;
      };
      for (size_t q = raw; q + 8 <= raw + size; ++q) {
        if (b_[q] != 0xc7 || (b_[q + 1] != 0x04 && b_[q + 1] != 0x44) || b_[q + 2] != 0x24) continue;
        const size_t imm = q + (b_[q + 1] == 0x04 ? 3 : 4);
        const int word_at = b_[q + 1] == 0x04 ? 0 : b_[q + 3] / 4;
        const uint32_t word = static_cast<uint32_t>(imm - raw) + rva;
        if (word_at != arg || !relocated.count(word)) continue;
        bool before_call = false;
        for (size_t at = imm + 4; !before_call && at + 6 <= std::min(imm + 36, raw + size); ++at)
          before_call = table_call(at) ||
                        (b_[at] == 0xe8 && forwarder(at + 5 + static_cast<size_t>(static_cast<int32_t>(U32(at + 1)))));
        if (before_call) out.push_back(word);
      }
    }
    return out;
  }
  // The rva of the first section named `name` (".data", ".bss"), 0 where none is.
  uint32_t SectionRva(const char* name) const {
    for (int i = 0; i < Sections(); ++i)
      if (std::strncmp(reinterpret_cast<const char*>(&b_[Section(i)]), name, 8) == 0) return U32(Section(i) + 12);
    ADD_FAILURE() << "no section " << name;
    return 0;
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
  EXPECT_EQ(r.status, host::kStoppedOnDamage) << what << ": " << r.message;
  EXPECT_THAT(r.message, HasSubstr("stopped at frame")) << what;
  EXPECT_THAT(r.failures, Contains(finding)) << what;
}

// An address as the host's lines write it.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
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
      if (table == nullptr) table = fxtest::Ptr<const void>(a.routineTable);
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
    h.Observe<host::Routine::ResourcePackagePrepare>([&packages](const host::args::ResourcePackagePrepare& a) {
      packages.push_back(fxtest::Ptr<const void>(a.package.address()));
    });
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
    std::string finding;  // a regular expression
  };
  // The next kind's offset then lies below the damaged one.
  const std::string below = kind == 9 ? std::string("word 15 \\(the end of the entry areas\\)")
                                      : "offset of kind " + std::to_string(kind + 1);
  const Case cases[] = {
      {"a slot kind's offset word far outside the image",
       [&](PeBytes& pe) {
         pe.Set32(pe.Offset(package_rva + 4 * kind), 0x7ffffff0);
         return true;
       },
       "^package at 0x[0-9a-f]{8}: " + below + " lies below the offset of kind " + std::to_string(kind) + "$"},
      {"the package's address in the plug-in's data left unrelocated",
       [&](PeBytes& pe) { return pe.UnrelocateDataWordsHolding(package_rva) > 0; },
       "^ResourcePackagePrepare: argument package at " + Hex(file.ImageBase() + package_rva) + " lies in no "},
  };
  for (const Case& c : cases) ExpectStoppedWith("spell_0307", c.what, c.change, ::testing::ContainsRegex(c.finding));
}

// --- The table of damages: each makes copies of a deliverable's DLL, plays
// each, and checks how each play ends: its status and its line, with the
// numbers of the built file. (One row cannot damage the file: the offset it
// needs depends on where the package is loaded, so it changes the loaded
// package from an observer of the call that hands it over.)

// What a play of the intact DLL showed: the addresses in its image that a
// row's watch collected, as rvas, in the order first met, and what each is.
struct Intact {
  std::vector<uint32_t> rvas;
  std::vector<std::string> what;
};

using Watch = std::function<void(host::HostCore&, std::vector<uintptr_t>&)>;

// Collects what `arg` picks of every call of routine R.
template <host::Routine R, class F>
Watch Watching(F arg) {
  return [arg](host::HostCore& h, std::vector<uintptr_t>& seen) {
    h.Observe<R>([&seen, arg](const host::Args<R>& a) { seen.push_back(host::Addr(arg(a))); });
  };
}

Intact PlayIntact(const std::string& name, int frames, const Watch& watch) {
  std::vector<uintptr_t> seen;
  fxtest::PlayRequest rq{.plugin = name, .dll = true, .world = fxtest::WorldWithTargets(1)};
  rq.max_frames = frames;
  rq.setup = [&](host::HostCore& h) {
    if (watch) watch(h, seen);
  };
  fxtest::Played p = fxtest::PlayPlugin(rq);
  Intact out;
  if (p.plugin == nullptr) return out;
  const uintptr_t lo = p.plugin->ranges.front().first, hi = p.plugin->ranges.back().second;
  for (uintptr_t a : seen) {
    const uint32_t rva = static_cast<uint32_t>(a - lo);
    if (a >= lo && a < hi && std::find(out.rvas.begin(), out.rvas.end(), rva) == out.rvas.end())
      out.rvas.push_back(rva);
  }
  return out;
}

// Text as a regular expression that matches it alone.
std::string Quoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// A damaged copy of the file, and the line its play ends with: a regular
// expression made once the play is over (a row that damages the loaded
// package knows its numbers only then).
struct Copy {
  PeBytes bytes;
  std::function<std::string()> line;
};

struct Damage {
  const char* what;
  const char* plugin;
  int frames;   // the cap of both plays: enough to reach the damage
  Watch watch;  // what the intact play collects (none: it is not played)
  // In place of a watch: what a play of the intact DLL shows, found otherwise.
  std::function<Intact()> intact_of = nullptr;
  // The copies, each with its line, from the file and the intact play.
  std::function<std::vector<Copy>(const PeBytes&, const Intact&)> copies;
  host::PlayStatus status;  // every copy's
  // Changes the loaded copy where the damage depends on where things lie.
  std::function<void(host::HostCore&)> at_play = nullptr;
  std::function<void()> after = nullptr;  // checks of the row's own once played
};

std::function<std::string()> Line(std::string line) {
  return [line] { return line; };
}

// The row of a relocation left unapplied whose address the code hands as
// argument `param` (stack word `arg`) of `routine`, which the host refuses:
// each word that code stores there just before it calls the routine, where
// the intact play handed the routine that address, keeps the address of the
// file's preferred base in a copy of its own (at most four), which the
// loader keeps free.
Damage UnrelocatedArgument(const char* plugin, int frames, Watch watch, host::Routine routine, int arg,
                           std::string param, std::string lies) {
  const std::string name(host::NameOf(routine));
  const uint32_t offset = host::Info(routine).offset;
  return {.what = "an unrelocated address handed as an argument",
          .plugin = plugin,
          .frames = frames,
          .watch = std::move(watch),
          .copies =
              [=](const PeBytes& file, const Intact& intact) {
                std::vector<Copy> out;
                for (uint32_t word : file.ArgumentWords(offset, arg)) {
                  const uint32_t address = file.U32(file.Offset(word));
                  const uint32_t rva = address - file.ImageBase();
                  if (std::find(intact.rvas.begin(), intact.rvas.end(), rva) == intact.rvas.end()) continue;
                  PeBytes copy = file;
                  copy.Unrelocate(word);
                  out.push_back({std::move(copy), Line("^stopped at frame [0-9]+: " + name + ": argument " + param +
                                                       " at " + Hex(address) + " lies in no " + lies + "$")});
                  if (out.size() == 4) break;
                }
                return out;
              },
          .status = host::kStoppedOnDamage};
}

// The rva of the overlay table of a deliverable, from its export.
uint32_t OverlayTableRva(const std::string& name) {
  auto plugin = fxtest::OpenPlugin(name, true);
  if (plugin == nullptr) return 0;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(plugin->get_table(0)) - plugin->ranges.front().first);
}

// The overlay table's calc word pointed at `rva` (it keeps its relocation).
Damage CalcWordAt(const char* where, std::function<uint32_t(const PeBytes&)> rva) {
  return {.what = where,
          .plugin = "spell_0005",
          .frames = 2,
          .watch = nullptr,
          .copies =
              [rva](const PeBytes& file, const Intact&) {
                const uint32_t table = OverlayTableRva("spell_0005");
                PeBytes copy = file;
                copy.Set32(copy.Offset(table + offsetof(EffectOverlayTable, CalcRoutine)), file.ImageBase() + rva(file));
                std::vector<Copy> out;
                out.push_back({std::move(copy), Line(": the overlay table's calc routine does not lie in the "
                                                     "plug-in's code$")});
                return out;
              },
          .status = host::kCannotLoad};
}

// The row of an overlay routine the plug-in writes into its table while it
// plays, its address left unrelocated in the code that writes it: the
// driver checks each overlay word it calls, and calls none that lies in no
// code. The intact play shows which words change (their rvas once played);
// each copy switches off one relocation of a word of code holding such an
// address (at most four).
Damage RewrittenOverlayWord(const char* plugin, int frames) {
  return {.what = "an overlay routine written while the plug-in plays, left unrelocated",
          .plugin = plugin,
          .frames = frames,
          .watch = nullptr,
          .intact_of =
              [plugin, frames] {
                fxtest::PlayRequest rq{.plugin = plugin, .dll = true, .world = fxtest::WorldWithTargets(1)};
                rq.max_frames = frames;
                fxtest::Played p = fxtest::PlayPlugin(rq);
                Intact out;
                if (p.plugin == nullptr) return out;
                const PeBytes file = ReadDll(plugin);
                const uintptr_t image = p.plugin->ranges.front().first;
                const auto* table = static_cast<const EffectOverlayTable*>(p.plugin->get_table(0));
                const uint32_t table_rva = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table) - image);
                const std::tuple<size_t, const char*, const void*> words[] = {
                    {offsetof(EffectOverlayTable, EndRoutine), "end", reinterpret_cast<const void*>(table->EndRoutine)},
                    {offsetof(EffectOverlayTable, CalcRoutine), "calc",
                     reinterpret_cast<const void*>(table->CalcRoutine)},
                    {offsetof(EffectOverlayTable, DrawRoutine), "draw",
                     reinterpret_cast<const void*>(table->DrawRoutine)}};
                for (const auto& [at, word, routine] : words) {
                  const uint32_t rva = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(routine) - image);
                  if (routine != nullptr && file.U32(file.Offset(table_rva + static_cast<uint32_t>(at))) !=
                                                file.ImageBase() + rva) {
                    out.rvas.push_back(rva);
                    out.what.push_back(word);
                  }
                }
                return out;
              },
          .copies =
              [](const PeBytes& file, const Intact& intact) {
                std::vector<Copy> out;
                for (size_t i = 0; i < intact.rvas.size(); ++i)
                  for (uint32_t word : file.RelocatedWordsHolding(intact.rvas[i])) {
                    if (!file.InCode(word) || out.size() == 4) continue;
                    PeBytes copy = file;
                    copy.Unrelocate(word);
                    out.push_back({std::move(copy), Line("^stopped at frame [0-9]+: the overlay table's " +
                                                         intact.what[i] + " routine holds " +
                                                         Hex(file.ImageBase() + intact.rvas[i]) +
                                                         ", which lies in no code$")});
                  }
                return out;
              },
          .status = host::kStoppedOnDamage};
}

// A package's header words in a copy of the file.
struct PackageWords {
  PeBytes& pe;
  uint32_t rva;
  size_t Offset(int kind) const { return pe.Offset(rva + 4 * kind); }
  size_t Count(int kind) const { return pe.Offset(rva + 0x40 + 2 * kind); }
};

// The bytes of kind 8's area in the package at `rva` of the file as built:
// what the host expects of it.
uint32_t Kind8Area(const PeBytes& f, uint32_t rva) { return f.U32(f.Offset(rva + 4 * 9)) - f.U32(f.Offset(rva + 4 * 8)); }

// Effect 0304's first package, changed in a copy of the file; its line is
// the header finding `says` words from the file as built.
Damage FirstPackage(const char* what, std::function<void(PackageWords)> change,
                    std::function<std::string(const PeBytes&, uint32_t)> says) {
  return {.what = what,
          .plugin = "spell_0304",
          .frames = 3,
          .watch = Watching<host::Routine::ResourcePackagePrepare>([](const auto& a) { return a.package; }),
          .copies =
              [change, says](const PeBytes& file, const Intact& intact) {
                std::vector<Copy> out;
                if (intact.rvas.empty()) return out;
                PeBytes copy = file;
                change({copy, intact.rvas.front()});
                out.push_back({std::move(copy), Line("^stopped at frame [0-9]+: package at 0x[0-9a-f]{8}: " +
                                                     Quoted(says(file, intact.rvas.front())) + "$")});
                return out;
              },
          .status = host::kStoppedOnDamage};
}

uint32_t g_host_words[16];  // the host program's own memory, which no package may name

// Plays each copy of a row: each ends with the row's status and its own line.
void ExpectRow(const Damage& d) {
  SCOPED_TRACE(std::string(d.plugin) + ": " + d.what);
  const PeBytes file = ReadDll(d.plugin);
  const Intact intact = d.intact_of ? d.intact_of() : d.watch ? PlayIntact(d.plugin, d.frames, d.watch) : Intact{};
  if (d.watch || d.intact_of) {
    ASSERT_FALSE(intact.rvas.empty()) << "the intact play hands the host no such address";
  }
  const std::vector<Copy> copies = d.copies(file, intact);
  ASSERT_FALSE(copies.empty()) << "no word of the file to change";
  for (size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE("copy " + std::to_string(i));
    DllCopy dll(d.plugin, copies[i].bytes);
    host::World world;
    std::string error;
    EXPECT_TRUE(host::LoadPluginWorld(fxtest::PluginPath(d.plugin, true), &world, &error)) << error;
    host::PlayOptions options;
    options.max_frames = d.frames;
    const host::PlayResult r =
        host::PlayFile(dll.Path(), true, host::WorldOver(world, fxtest::WorldWithTargets(1)), options, d.at_play);
    EXPECT_EQ(r.status, d.status) << r.message;
    EXPECT_THAT(r.message, ::testing::ContainsRegex(copies[i].line()));
  }
  if (d.after) d.after();
}

TEST(WildData, EachDamageEndsInItsStatusAndLine) {
  using R = host::Routine;
  const Damage rows[] = {
      UnrelocatedArgument("spell_0188", 20, Watching<R::MatMultiply>([](const auto& a) { return a.b; }),
                          R::MatMultiply, 2, "b", "readable memory for 64 bytes"),
      UnrelocatedArgument("spell_0106", 10, Watching<R::MatCopy>([](const auto& a) { return a.in; }), R::MatCopy, 1,
                          "in", "readable memory for 64 bytes"),
      UnrelocatedArgument("spell_0005", 10, Watching<R::MatCopy>([](const auto& a) { return a.out; }), R::MatCopy, 0,
                          "out", "writable memory for 64 bytes"),
      UnrelocatedArgument("spell_0274", 30,
                          Watching<R::ActorGetBonePosition>([](const auto& a) { return a.offset; }),
                          R::ActorGetBonePosition, 2, "offset", "readable memory for 12 bytes"),
      // Its extent is the call's own size argument.
      UnrelocatedArgument("spell_0155", 5, Watching<R::ThCstSetup>([](const auto& a) { return a.record; }),
                          R::ThCstSetup, 0, "record", "writable memory for [0-9]+ bytes"),
      RewrittenOverlayWord("spell_0246", 30),
      CalcWordAt("the calc word pointed into .data", [](const PeBytes& f) { return f.SectionRva(".data"); }),
      CalcWordAt("the calc word pointed into .rdata", [](const PeBytes& f) { return f.SectionRva(".rdata"); }),
      CalcWordAt("the calc word pointed into .bss", [](const PeBytes& f) { return f.SectionRva(".bss"); }),
      CalcWordAt("the calc word pointed into the headers", [](const PeBytes&) { return 0x40u; }),
      // The header is refused: kind 8's area no longer reaches kind 9's
      // offset, and no record is made for kind 9's 0x4000 slots.
      FirstPackage(
          "kind 9's offset at .bss and its count 0x4000",
          [](PackageWords p) {
            p.pe.Set32(p.Offset(9), p.pe.SectionRva(".bss") - p.rva);
            p.pe.Set16(p.Count(9), 0x4000);
          },
          [](const PeBytes& f, uint32_t rva) {
            const uint32_t area = f.SectionRva(".bss") - rva - f.U32(f.Offset(rva + 4 * 8));
            return "area of kind 8 is " + std::to_string(area) + " bytes, expected " +
                   std::to_string(Kind8Area(f, rva));
          }),
      // Refused too: no program set is written past kind 8's area, which
      // would need 256 slots of 4 bytes more.
      FirstPackage(
          "kind 8's count raised by 256",
          [](PackageWords p) { p.pe.Set16(p.Count(8), static_cast<uint16_t>(p.pe.U16(p.Count(8)) + 256)); },
          [](const PeBytes& f, uint32_t rva) {
            return "area of kind 8 is " + std::to_string(Kind8Area(f, rva)) + " bytes, expected " +
                   std::to_string(Kind8Area(f, rva) + 4 * 256);
          }),
      // The loaded package's kind 9 moved onto the host program's own
      // memory, as a damaged offset could name it: refused, never written.
      // The offset depends on where the package is loaded, so this row
      // changes the loaded package, not the file.
      [] {
        auto area = std::make_shared<uint32_t>(0);
        return Damage{
            .what = "kind 9's area in the host program's own memory",
            .plugin = "spell_0304",
            .frames = 3,
            .watch = Watching<R::ResourcePackagePrepare>([](const auto& a) { return a.package; }),
            .copies =
                [area](const PeBytes& file, const Intact& intact) {
                  std::vector<Copy> out;
                  if (intact.rvas.empty()) return out;
                  const uint32_t expected = Kind8Area(file, intact.rvas.front());
                  out.push_back({file, [area, expected] {
                                   return "^stopped at frame [0-9]+: package at 0x[0-9a-f]{8}: area of kind 8 is " +
                                          std::to_string(*area) + " bytes, expected " + std::to_string(expected) +
                                          "$";
                                 }});
                  return out;
                },
            .status = host::kStoppedOnDamage,
            .at_play =
                [area](host::HostCore& h) {
                  h.Observe<R::ResourcePackagePrepare>([area, first = std::make_shared<const void*>(nullptr)](
                                                           const host::args::ResourcePackagePrepare& a) {
                    if (*first == nullptr) *first = fxtest::Ptr<const void>(a.package.address());
                    if (fxtest::Ptr<const void>(a.package.address()) != *first) return;
                    uint8_t* pkg = fxtest::Ptr(a.package.address());
                    const uint32_t off = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_host_words) -
                                                               reinterpret_cast<uintptr_t>(pkg));
                    uint32_t kind8 = 0;
                    std::memcpy(&kind8, pkg + 4 * 8, 4);
                    *area = off - kind8;
                    std::memcpy(pkg + 4 * 9, &off, 4);
                    const uint32_t end = off + 16;
                    std::memcpy(pkg + 4 * 15, &end, 4);
                  });
                },
            .after =
                [] {
                  for (uint32_t w : g_host_words) EXPECT_EQ(w, 0u);
                }};
      }(),
  };
  for (const Damage& d : rows) ExpectRow(d);
}

}  // namespace
