// Reads plug-in DLLs byte by byte and checks what every plug-in image must
// carry, knowing nothing of how the plug-ins are built:
//   - its host forwarders (the frame form and the frameless form, found by
//     their instruction bytes), one per host routine, lying together in
//     increasing host offset, each referred to from somewhere in the image;
//   - both service arrays in writable data: ServiceArrayA (0, 0, then the
//     forwarders of entries 2 to 13) and ServiceArrayB (0, entries 1 and 2);
//   - its binding tables (runs of 40-byte entries in writable data whose
//     first word points at a "ppp" name and whose slots are 0 or
//     forwarders): names in the master order, each at most once, every
//     program that all tables hold, and each entry's slots filled as its
//     program fills them, each reaching its own host routine;
//   - its resource packages, found by their headers in writable file data;
//     where the rules give a plug-in's packages, that many, each of its
//     size and all of it file data;
//   - for a plug-in named spell_NNNN.dll, its overlay table (the one address
//     of writable data in the code of GetEffectOverlayTable): word 7 as the
//     plug-in's overlay group has it, 0 or the address of its info block,
//     whose head keeps the relations of the info-block format;
//   - no more than a small amount of zero-filled file data outside its
//     packages;
//   - no time stamp in its headers.
// The words that hold addresses are those its base relocations list.
// Usage: dll_reader DLL...   (one line per fault; exit 1 when any)
//        dll_reader --layout FIRST END DLL...   (the images' bases: each image
//        within [FIRST, END), none overlapping another; and no time stamps)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/dll_check/dll_rules.h"

namespace {

// Zero runs shorter than this are ordinary zeros of code and tables.
constexpr uint32_t kZeroRun = 32;
// What a DLL's file may hold in such runs.
constexpr uint32_t kMaxZeroFill = 64 * 1024;

constexpr uint32_t kScnCode = 0x20, kScnExecute = 0x20000000, kScnWrite = 0x80000000;

// The bytes of GetEffectOverlayTable's code in which its table's address is
// looked for (the routine is a handful of instructions).
constexpr uint32_t kExportCodeBytes = 32;
constexpr uint32_t kPackageHeaderSize = 0x60;
constexpr uint32_t kInfoBlockHead = 0x8c;  // the block's fixed fields

uint32_t Get16(const std::vector<uint8_t>& b, size_t at) { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0; }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24 : 0;
}

struct Section {
  std::string name;
  uint32_t rva, virtualSize, rawOffset, rawSize, flags;
  bool Code() const { return flags & (kScnCode | kScnExecute); }
  bool Writable() const { return flags & kScnWrite; }
  // End of the part of the section that the file holds.
  uint32_t FileEnd() const { return rva + std::min(rawSize, virtualSize ? virtualSize : rawSize); }
};

// A resource package found by its header: where it starts, where its entry
// areas end, and how far the reader knows it to reach (its entry areas, or
// the size the rules give).
struct Package {
  uint32_t rva;
  uint32_t areasEnd;
  uint32_t extent;
};

struct Forwarder {
  uint32_t rva;
  uint32_t size;    // 17 (frame form) or 13 (frameless)
  uint32_t offset;  // of the host routine
};

struct Entry {
  std::string name;
  uint32_t slot[9];
};

class Image {
 public:
  std::vector<std::string> faults;
  int number = -1;  // NNNN of a file named spell_NNNN.dll, else -1

  bool Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fault("cannot be read"), false;
    file_.assign(std::istreambuf_iterator<char>(in), {});
    if (Get16(file_, 0) != 0x5a4d) return Fault("has no DOS header"), false;
    const uint32_t pe = Get32(file_, 0x3c);
    if (Get32(file_, pe) != 0x4550 || Get16(file_, pe + 4) != 0x14c)
      return Fault("is no 32-bit x86 PE image"), false;
    const uint32_t count = Get16(file_, pe + 6), optSize = Get16(file_, pe + 20), opt = pe + 24;
    if (Get16(file_, opt) != 0x10b) return Fault("has no PE32 optional header"), false;
    base_ = Get32(file_, opt + 28);
    stamp_ = Get32(file_, pe + 8);
    const uint32_t dirs = Get32(file_, opt + 92);
    if (dirs > 0) exportRva_ = Get32(file_, opt + 96);
    if (dirs > 5) relocRva_ = Get32(file_, opt + 96 + 8 * 5), relocSize_ = Get32(file_, opt + 100 + 8 * 5);
    if (dirs > 6) debugRva_ = Get32(file_, opt + 96 + 8 * 6), debugSize_ = Get32(file_, opt + 100 + 8 * 6);
    const uint32_t imageSize = Get32(file_, opt + 56);
    if (imageSize == 0 || imageSize > (256u << 20)) return Fault("has an image size out of range"), false;
    image_.assign(imageSize, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t h = opt + optSize + 40 * i;
      if (h + 40 > file_.size()) return Fault("has a cut section table"), false;
      Section s;
      s.name.assign(reinterpret_cast<const char*>(&file_[h]), 8);
      s.name = s.name.c_str();
      s.virtualSize = Get32(file_, h + 8);
      s.rva = Get32(file_, h + 12);
      s.rawSize = Get32(file_, h + 16);
      s.rawOffset = Get32(file_, h + 20);
      s.flags = Get32(file_, h + 36);
      const uint32_t copy = std::min(s.rawSize, s.virtualSize ? s.virtualSize : s.rawSize);
      if (uint64_t{s.rawOffset} + copy > file_.size() || uint64_t{s.rva} + copy > image_.size())
        return Fault("section " + s.name + " lies outside the file or the image"), false;
      std::copy(file_.begin() + s.rawOffset, file_.begin() + s.rawOffset + copy, image_.begin() + s.rva);
      sections_.push_back(s);
    }
    return true;
  }

  uint32_t Base() const { return base_; }
  uint32_t Size() const { return static_cast<uint32_t>(image_.size()); }

  // A build gives the same bytes every time: no time stamp in the COFF
  // header, the export directory or a debug directory entry.
  void CheckTimeStamps() {
    auto stamped = [&](uint32_t t, const std::string& where) {
      if (t != 0) Fault("is stamped with the time " + Hex(t) + " in " + where);
    };
    stamped(stamp_, "its COFF header");
    if (exportRva_ != 0) stamped(Word(exportRva_ + 4), "its export directory");
    for (uint32_t e = 0; debugRva_ != 0 && e + 28 <= debugSize_ && e < 28 * 64; e += 28)
      stamped(Word(debugRva_ + e + 4), "its debug directory");
  }

  void Check() {
    CheckTimeStamps();
    FindPackages();
    CheckZeroFill();
    FindForwarders();
    CheckForwarderLayout();
    CheckServiceArrays();
    ReadRelocations();
    const std::set<uint32_t> words = WordsInImage();
    FindTables(words);
    for (const auto& [rva, table] : tables_) CheckTable(rva, table);
    if (tables_.empty()) Fault("has no binding table");
    CheckForwardersReferred(words);
    CheckOverlayTable();
    CheckPackages();
  }

 private:
  std::vector<uint8_t> file_, image_;
  std::vector<Section> sections_;
  uint32_t base_ = 0;
  uint32_t stamp_ = 0;
  uint32_t exportRva_ = 0, relocRva_ = 0, relocSize_ = 0, debugRva_ = 0, debugSize_ = 0;
  std::vector<Package> packages_;
  uint32_t overlay_ = 0, infoBlock_ = 0;  // RVAs, 0 when not found
  std::map<uint32_t, Forwarder> forwarders_;  // by address (VA)
  std::map<uint32_t, std::vector<Entry>> tables_;
  std::set<uint32_t> relocated_;  // RVAs of the words the base relocations list

  void Fault(const std::string& f) { faults.push_back(f); }
  static std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
  }
  uint32_t Word(uint32_t rva) const { return Get32(image_, rva); }
  bool InImage(uint32_t va) const { return va >= base_ && va - base_ < image_.size(); }

  // Whether the n bytes from rva lie in the file's data of one section
  // (a writable one when asked).
  bool FileData(uint32_t rva, uint64_t n, bool writable) const {
    for (const Section& s : sections_)
      if ((!writable || s.Writable()) && rva >= s.rva && rva + n <= s.FileEnd()) return true;
    return false;
  }
  bool InPackage(uint32_t rva) const {
    for (const Package& p : packages_)
      if (rva >= p.rva && rva - p.rva < p.extent) return true;
    return false;
  }


  // The bytes of file-backed section data that lie in long runs of zeros,
  // outside the packages (whose host data the file carries as it is).
  void CheckZeroFill() {
    uint64_t filled = 0;
    for (const Section& s : sections_) {
      uint32_t run = 0;
      for (uint32_t i = 0; i < s.rawSize && s.rawOffset + i < file_.size(); ++i) {
        if (file_[s.rawOffset + i] == 0 && !InPackage(s.rva + i)) {
          ++run;
          continue;
        }
        if (run >= kZeroRun) filled += run;
        run = 0;
      }
      if (run >= kZeroRun) filled += run;
    }
    if (filled > kMaxZeroFill)
      Fault("carries " + std::to_string(filled) + " bytes of zero-filled file data (at most " +
            std::to_string(kMaxZeroFill) + ")");
  }

  // Frame form: push ebp; mov ebp, esp; mov eax, [HostTableRef];
  // mov eax, [eax + offset]; pop ebp; jmp eax. The frameless form drops the
  // frame. Every forwarder loads the same HostTableRef.
  void FindForwarders() {
    std::set<uint32_t> refs;
    for (const Section& s : sections_) {
      if (!s.Code()) continue;
      const uint32_t end = s.rva + std::min(s.rawSize, s.virtualSize);
      for (uint32_t a = s.rva; a + 13 <= end; ++a) {
        const uint8_t* p = &image_[a];
        if (a + 17 <= end && p[0] == 0x55 && p[1] == 0x89 && p[2] == 0xe5 && p[3] == 0xa1 && p[8] == 0x8b &&
            p[9] == 0x80 && p[14] == 0x5d && p[15] == 0xff && p[16] == 0xe0) {
          forwarders_[base_ + a] = {a, 17, Word(a + 10)};
          refs.insert(Word(a + 4));
          a += 16;
        } else if (p[0] == 0xa1 && p[5] == 0x8b && p[6] == 0x80 && p[11] == 0xff && p[12] == 0xe0) {
          forwarders_[base_ + a] = {a, 13, Word(a + 7)};
          refs.insert(Word(a + 1));
          a += 12;
        }
      }
    }
    if (refs.size() > 1) Fault("has forwarders that load " + std::to_string(refs.size()) + " different table words");
  }

  void CheckForwarderLayout() {
    std::map<uint32_t, uint32_t> by_offset;
    const Forwarder* last = nullptr;
    for (const auto& [va, f] : forwarders_) {
      if (f.offset % 4 != 0) Fault("has a forwarder at " + Hex(va) + " to the unaligned offset " + Hex(f.offset));
      if (!by_offset.emplace(f.offset, va).second) Fault("has two forwarders to host offset " + Hex(f.offset));
      if (last != nullptr) {
        if (f.offset < last->offset)
          Fault("has its forwarder to " + Hex(f.offset) + " after the one to " + Hex(last->offset));
        // Only alignment padding lies between two forwarders.
        if (f.rva - (last->rva + last->size) > 3)
          Fault("has " + std::to_string(f.rva - (last->rva + last->size)) + " bytes between its forwarders to " +
                Hex(last->offset) + " and " + Hex(f.offset));
      }
      last = &f;
    }
  }

  // The host offset a word's forwarder reaches, or -1.
  int64_t Target(uint32_t va) const {
    auto it = forwarders_.find(va);
    return it == forwarders_.end() ? -1 : int64_t{it->second.offset};
  }

  static uint32_t ServiceOffset(std::string_view name) {
    for (const auto& r : dll_rules::kServiceRoutines)
      if (name == r.name) return r.offset;
    return 0;
  }

  // Finds `want` (0 for a zero word, else the host offset a forwarder in the
  // word must reach) at every 4-byte place of writable data.
  int CountArrays(const std::vector<uint32_t>& want) const {
    int found = 0;
    for (const Section& s : sections_) {
      if (!s.Writable()) continue;
      const uint32_t end = s.rva + std::min(s.rawSize, s.virtualSize);
      for (uint32_t a = s.rva; a + 4 * want.size() <= end; a += 4) {
        bool match = true;
        for (size_t w = 0; w < want.size() && match; ++w) {
          const uint32_t v = Word(a + 4 * static_cast<uint32_t>(w));
          match = want[w] == 0 ? v == 0 : Target(v) == want[w];
        }
        found += match ? 1 : 0;
      }
    }
    return found;
  }

  void CheckServiceArrays() {
    std::vector<uint32_t> a = {0, 0};
    for (int k = 2; k <= 13; ++k) a.push_back(ServiceOffset("ServiceArrayAEntry" + std::to_string(k)));
    const std::vector<uint32_t> b = {0, ServiceOffset("ServiceArrayBEntry1"), ServiceOffset("ServiceArrayBEntry2")};
    const int na = CountArrays(a), nb = CountArrays(b);
    if (na != 1) Fault("holds ServiceArrayA " + std::to_string(na) + " times in its writable data, not once");
    if (nb != 1) Fault("holds ServiceArrayB " + std::to_string(nb) + " times in its writable data, not once");
  }

  // The "ppp" name a word points at, or "".
  std::string NameAt(uint32_t va) const {
    if (!InImage(va)) return "";
    std::string s;
    for (uint32_t a = va - base_; a < image_.size() && image_[a] != 0; ++a) {
      if (image_[a] < 0x21 || image_[a] > 0x7e || s.size() > 64) return "";
      s.push_back(static_cast<char>(image_[a]));
    }
    return s.rfind("ppp", 0) == 0 ? s : "";
  }

  bool EntryAt(uint32_t rva, Entry* e) const {
    e->name = NameAt(Word(rva));
    if (e->name.empty()) return false;
    for (uint32_t k = 0; k < 9; ++k) {
      e->slot[k] = Word(rva + 4 + 4 * k);
      if (e->slot[k] != 0 && Target(e->slot[k]) < 0) return false;
    }
    return true;
  }

  // The addresses inside the image that some word of the image holds: the
  // words the base relocations list, which are exactly those that hold an
  // address (a table's entries, a table list, code that binds a table or
  // passes a forwarder). Reading every 4 bytes at every offset instead
  // would take an unaligned run of bytes that happens to read as an address
  // for one, which depends on where the linker placed the image.
  std::set<uint32_t> WordsInImage() const {
    std::set<uint32_t> words;
    for (uint32_t at : relocated_)
      if (InImage(Word(at))) words.insert(Word(at));
    return words;
  }

  // Tables have no count and no terminator: a run of entries is one table,
  // except that an entry whose address the image holds (in a table list or
  // in the code that binds it) begins another.
  void FindTables(const std::set<uint32_t>& words) {
    for (const Section& s : sections_) {
      if (!s.Writable()) continue;
      const uint32_t end = s.rva + std::min(s.rawSize, s.virtualSize);
      for (uint32_t a = s.rva; a + 40 <= end; a += 4) {
        Entry e;
        if (!EntryAt(a, &e)) continue;
        std::vector<Entry>* t = &tables_[a];
        uint32_t at = a;
        for (; at + 40 <= end && EntryAt(at, &e); at += 40) {
          if (at != a && words.count(base_ + at)) t = &tables_[at];
          t->push_back(e);
        }
        a = at - 4;
      }
    }
  }

  static const dll_rules::Program* Program(std::string_view name, int* index) {
    int i = 0;
    for (const auto& p : dll_rules::kPrograms) {
      if (name == p.name) return *index = i, &p;
      ++i;
    }
    return nullptr;
  }

  static int64_t RoutineOffset(const std::string& name) {
    for (const auto& r : dll_rules::kProgramRoutines)
      if (name == r.name) return r.offset;
    return -1;
  }

  // The host routines slot k (1 to 9) of a program may reach.
  static std::vector<std::string> SlotRoutines(const dll_rules::Program& p, int k) {
    const std::string n = p.name;
    switch (k) {
      case 1: case 3: return {n + "Draw"};
      case 2: return {n == "pppKeAcmCicEx" ? "pppKeAcmCicCalc" : n + "Calc"};
      case 5: return {n + "Extra5"};
      case 6: return {n + "Extra6"};
      case 7: return {n + "Setup"};
      case 8:
        if (n == "pppVtMime") return {n + "Reset", n + "Setup"};
        return {p.resetIsSetup ? n + "Setup" : n + "Reset"};
      case 9: return {n + "Extra9"};
      default: return {};
    }
  }

  void CheckTable(uint32_t rva, const std::vector<Entry>& table) {
    const std::string where = "table at " + Hex(base_ + rva) + ": ";
    std::set<std::string> held;
    int last = -1;
    for (const Entry& e : table) {
      int index = -1;
      const dll_rules::Program* p = Program(e.name, &index);
      if (p == nullptr) {
        Fault(where + e.name + " is no particle program of the master order");
        continue;
      }
      if (!held.insert(e.name).second) Fault(where + e.name + " appears twice");
      if (index < last) Fault(where + e.name + " stands after a later name of the master order");
      last = index;
      const std::string_view filled = p->slots;
      for (int k = 1; k <= 9; ++k) {
        const uint32_t v = e.slot[k - 1];
        const bool want = filled.find(static_cast<char>('0' + k)) != std::string_view::npos;
        if (!want) {
          if (v != 0) Fault(where + e.name + " slot " + std::to_string(k) + " is filled; it must be 0");
          continue;
        }
        if (v == 0) {
          Fault(where + e.name + " slot " + std::to_string(k) + " is empty");
          continue;
        }
        bool reached = false;
        std::string names;
        for (const std::string& r : SlotRoutines(*p, k)) {
          reached = reached || RoutineOffset(r) == Target(v);
          names += (names.empty() ? "" : " or ") + r;
        }
        if (!reached)
          Fault(where + e.name + " slot " + std::to_string(k) + " reaches host offset " + Hex(Target(v)) +
                ", not " + names);
      }
    }
    for (const auto& p : dll_rules::kPrograms)
      if (p.tables == dll_rules::kAllTables && !held.count(p.name))
        Fault(where + "lacks " + p.name + ", which every table holds");
  }

  // Every forwarder is referred to: by its address in a word of the image
  // (tables, arrays, code that passes it) or as the target of a call or jump.
  void CheckForwardersReferred(const std::set<uint32_t>& words) {
    std::set<uint32_t> referred;
    for (const auto& [va, f] : forwarders_)
      if (words.count(va)) referred.insert(va);
    for (const Section& s : sections_) {
      if (!s.Code()) continue;
      const uint32_t end = s.rva + std::min(s.rawSize, s.virtualSize);
      for (uint32_t a = s.rva; a + 5 <= end; ++a) {
        if (image_[a] != 0xe8 && image_[a] != 0xe9) continue;
        const uint32_t to = base_ + a + 5 + Word(a + 1);
        if (forwarders_.count(to)) referred.insert(to);
      }
    }
    for (const auto& [va, f] : forwarders_)
      if (!referred.count(va)) Fault("has a forwarder to host offset " + Hex(f.offset) + " that nothing refers to");
  }

  // --- resource packages

  static uint32_t PackageAreaSize(int kind, uint32_t count) {
    switch (kind) {
      case 2: return 32 * count;
      case 3:
      case 6: return 16 * count;
      case 1:
      case 4:
      case 5:
      case 8:
      case 9: return (4 * count + 15) / 16 * 16;
      default: return count == 0 ? 0 : UINT32_MAX;
    }
  }

  // A package header at rva: offsets by kind 1 to 9 from 0x60 on, each
  // kind's area as long as its count of entries makes it, word 15 the end of
  // the areas; kind 0, kind 7 and kinds 10 to 15 unused; at least one item;
  // the 4-byte slots of kinds 1, 4, 5, 8 and 9 stored as 0. The header and
  // the areas lie in file data that ends at `end`. Returns the areas' end.
  std::optional<uint32_t> PackageAt(uint32_t rva, uint32_t end) const {
    if (rva + kPackageHeaderSize > end || Word(rva) != 0 || Word(rva + 4) != kPackageHeaderSize) return {};
    for (uint32_t k = 10; k <= 14; ++k)
      if (Word(rva + 4 * k) != 0) return {};
    auto count = [&](uint32_t k) { return Get16(image_, rva + 0x40 + 2 * k); };
    for (uint32_t k : {0u, 7u, 10u, 11u, 12u, 13u, 14u, 15u})
      if (count(k) != 0) return {};
    uint32_t at = kPackageHeaderSize, items = 0;
    for (int k = 1; k <= 9; ++k) {
      if (Word(rva + 4 * k) != at) return {};
      at += PackageAreaSize(k, count(k));
      items += count(k);
    }
    if (Word(rva + 60) != at || items == 0 || rva + at > end) return {};
    for (int k : {1, 4, 5, 8, 9})
      for (uint32_t i = 0; i < 4u * count(k); ++i)
        if (image_[rva + Word(rva + 4 * k) + i] != 0) return {};
    return at;
  }

  const dll_rules::PackageRule* PackageRule() const {
    for (const auto& r : dll_rules::kPackageRules)
      if (r.number == number) return &r;
    return nullptr;
  }

  // Packages lie 8-byte aligned (most 16) in writable data. A package that
  // the rules give a size reaches as far as that size where the file holds
  // it, any other as far as its entry areas.
  void FindPackages() {
    const dll_rules::PackageRule* rule = PackageRule();
    for (const Section& s : sections_) {
      if (!s.Writable()) continue;
      const uint32_t end = s.FileEnd();
      for (uint32_t a = (s.rva + 7) & ~7u; a + kPackageHeaderSize <= end; a += 8) {
        const std::optional<uint32_t> areas = PackageAt(a, end);
        if (!areas) continue;
        Package p{a, *areas, *areas};
        if (rule != nullptr && rule->size >= p.areasEnd && FileData(a, rule->size, true)) p.extent = rule->size;
        packages_.push_back(p);
        a += (*areas - 8) & ~7u;
      }
    }
  }

  // Where the rules give a plug-in's packages: that many, each of its size,
  // all of it file data, and nothing else the reader knows lying in it.
  void CheckPackages() {
    const dll_rules::PackageRule* rule = PackageRule();
    if (rule == nullptr) return;
    if (packages_.size() != static_cast<size_t>(rule->packages))
      Fault("holds " + std::to_string(packages_.size()) + " resource packages in its writable file data, not " +
            std::to_string(rule->packages));
    for (const Package& p : packages_) {
      const std::string where = "package at " + Hex(base_ + p.rva) + ": ";
      if (rule->size < p.areasEnd) {
        Fault(where + "its entry areas are longer than the " + std::to_string(rule->size) + " bytes of its rule");
        continue;
      }
      if (p.extent != rule->size) {
        Fault(where + "the file's writable data holds fewer than its " + std::to_string(rule->size) + " bytes");
        continue;
      }
      std::vector<std::pair<uint32_t, std::string>> known = {{overlay_, "the overlay table"},
                                                             {infoBlock_, "the info block"}};
      for (const Package& q : packages_) known.push_back({q.rva, "another package"});
      for (const auto& [rva, table] : tables_) known.push_back({rva, "a binding table"});
      for (const auto& [rva, what] : known)
        if (rva != 0 && rva != p.rva && rva >= p.rva && rva - p.rva < p.extent)
          Fault(where + what + " lies within its " + std::to_string(rule->size) + " bytes");
    }
  }

  // --- the overlay table

  std::string CString(uint32_t rva) const {
    std::string t;
    for (uint32_t a = rva; a < image_.size() && image_[a] != 0 && t.size() < 256; ++a) t.push_back(static_cast<char>(image_[a]));
    return t;
  }

  uint32_t ExportRva(std::string_view name) const {
    if (exportRva_ == 0) return 0;
    const uint32_t names = Word(exportRva_ + 24), functions = Word(exportRva_ + 28), pointers = Word(exportRva_ + 32),
                   ordinals = Word(exportRva_ + 36);
    for (uint32_t i = 0; i < names && i < 0x10000; ++i)
      if (CString(Word(pointers + 4 * i)) == name) return Word(functions + 4 * Get16(image_, ordinals + 2 * i));
    return 0;
  }

  // The places of the image that the base relocations list (32-bit words,
  // IMAGE_REL_BASED_HIGHLOW; type 0 pads a block). Every plug-in image
  // carries them: a host maps it where it can and moves it.
  void ReadRelocations() {
    if (relocRva_ == 0 || relocSize_ == 0) return Fault("has no base relocations");
    const uint64_t end = uint64_t{relocRva_} + relocSize_;
    if (end > image_.size()) return Fault("has base relocations that lie outside the image");
    for (uint64_t b = relocRva_; b < end;) {
      const uint32_t page = Word(static_cast<uint32_t>(b)), size = Word(static_cast<uint32_t>(b + 4));
      if (end - b < 8 || size < 8 || size > end - b || size % 2 != 0)
        return Fault("has a base relocation block at " + Hex(static_cast<uint32_t>(b)) + " with a bad size");
      for (uint64_t e = b + 8; e < b + size; e += 2) {
        const uint32_t v = Get16(image_, static_cast<size_t>(e));
        const uint32_t at = page + (v & 0xfff);
        if (v >> 12 == 0) continue;
        if (v >> 12 != 3)
          return Fault("has a base relocation of type " + std::to_string(v >> 12) + " at " + Hex(at) +
                       ", not a 32-bit word");
        if (uint64_t{at} + 4 > image_.size())
          return Fault("has a base relocation at " + Hex(at) + " outside the image");
        relocated_.insert(at);
      }
      b += size;
    }
  }

  // GetEffectOverlayTable answers 0 with its table: the one address of
  // writable data among the relocated words of its first bytes (ended
  // early by the next export's code).
  void FindOverlayTable() {
    const uint32_t code = ExportRva("GetEffectOverlayTable");
    if (code == 0) return Fault("exports no GetEffectOverlayTable to read the overlay table from");
    uint32_t end = code + kExportCodeBytes;
    const uint32_t other = ExportRva("InitMagicPRX");
    if (other > code && other < end) end = other;
    std::set<uint32_t> found;
    for (auto it = relocated_.lower_bound(code); it != relocated_.end() && *it + 4 <= end; ++it) {
      const uint32_t at = *it;
      const uint32_t va = Word(at);
      if (InImage(va) && FileData(va - base_, 64, true)) found.insert(va - base_);
    }
    if (found.size() != 1)
      return Fault("has " + std::to_string(found.size()) +
                   " addresses of writable data in GetEffectOverlayTable's code, not the one of its overlay table");
    overlay_ = *found.begin();
  }

  static const dll_rules::PluginGroup* GroupOf(int number) {
    for (const auto& g : dll_rules::kPluginGroups)
      if (g.number == number) return &g;
    return nullptr;
  }

  void CheckOverlayTable() {
    if (number < 0) return;
    const dll_rules::PluginGroup* g = GroupOf(number);
    if (g == nullptr) return Fault("is no plug-in of the overlay group table");
    FindOverlayTable();
    if (overlay_ == 0) return;
    const std::string group = "group G" + std::to_string(g->group);
    const uint32_t word7 = Word(overlay_ + 0x1c);
    if (!dll_rules::kGroupHasInfoBlock[g->group]) {
      if (word7 != 0) Fault("overlay word 7 is " + Hex(word7) + "; " + group + " holds 0 there");
      return;
    }
    if (word7 == 0) return Fault("overlay word 7 is 0; " + group + " holds the address of the info block there");
    CheckInfoBlock(word7);
  }

  // The block's head: its format and size words, the offsets of its areas
  // as the format relates them (relative to byte 0x10) and the effect
  // number as four digits; the block 16-byte aligned and all of it file data.
  void CheckInfoBlock(uint32_t va) {
    const std::string where = "info block at " + Hex(va) + " (overlay word 7): ";
    const uint32_t b = va - base_;
    if (!InImage(va) || va % 16 != 0 || !FileData(b, kInfoBlockHead, true))
      return Fault(where + "does not lie 16-byte aligned in writable file data");
    infoBlock_ = b;
    auto r = [&](uint32_t at) { return Word(b + at); };
    auto u16 = [&](uint32_t at) { return Get16(image_, b + at); };
    const uint32_t length = r(0x0c);
    const struct {
      const char* what;
      bool holds;
    } relations[] = {
        {"format word 3", r(0x00) == 3},
        {"head size 0x10", r(0x04) == 0x10},
        {"closing table at R(0x20) + 0x10", r(0x08) == r(0x20) + 0x10 && r(0x08) < length},
        {"block length past its head, all file data", length >= kInfoBlockHead && FileData(b, length, true)},
        {"0x18 = 0x70 and 0x1c = 0x74", r(0x18) == 0x70 && r(0x1c) == 0x74},
        {"constant 1 at 0x24", r(0x24) == 1},
        {"marker 0xffff or 0xffffffff", r(0x28) == 0xffff || r(0x28) == 0xffffffff},
        {"sixth area 64 bytes after the fifth", r(0x30) == r(0x3c) + 64},
        {"constants 1, 1, 0x3c, 2", u16(0x44) == 1 && u16(0x46) == 1 && r(0x48) == 0x3c && u16(0x4c) == 2},
        {"first list at 0x7c", r(0x60) == 0x7c},
        {"second list after count A entries of 8 bytes", r(0x64) == r(0x60) + 8 * u16(0x4e)},
        {"third list after count B entries of 4 bytes", r(0x68) == r(0x64) + 4 * u16(0x50)},
        {"byte stream after count C entries of 4 bytes", r(0x40) == r(0x68) + 4 * u16(0x52)},
        {"fourth list at 0x38 and 0x6c", r(0x6c) == r(0x38)},
        {"fifth list after count D entries of 4 bytes", r(0x70) == r(0x38) + 4 * u16(0x54)},
    };
    for (const auto& rel : relations)
      if (!rel.holds) Fault(where + "breaks the relation: " + rel.what);
    for (uint32_t i = 0; i < 4; ++i)
      if (image_[b + 0x84 + i] < '0' || image_[b + 0x84 + i] > '9') {
        Fault(where + "holds no four-digit effect number at 0x84");
        break;
      }
  }
};

// NNNN of a path whose file name is spell_NNNN.dll, else -1.
int PluginNumber(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() != 14 || name.substr(0, 6) != "spell_" || name.substr(10) != ".dll") return -1;
  int n = 0;
  for (char c : name.substr(6, 4)) {
    if (c < '0' || c > '9') return -1;
    n = 10 * n + (c - '0');
  }
  return n;
}

}  // namespace

// --layout FIRST END DLL...: every image lies within [FIRST, END) at its
// base and none overlaps another, as the build's fixed image bases place
// them, and none is stamped with a time.
int CheckLayout(int argc, char** argv) {
  const uint32_t first = std::strtoul(argv[2], nullptr, 0), end = std::strtoul(argv[3], nullptr, 0);
  std::map<uint32_t, std::pair<uint32_t, std::string>> by_base;  // base: size, path
  int status = 0;
  auto fault = [&](const std::string& path, const std::string& f) {
    std::printf("%s: %s\n", path.c_str(), f.c_str());
    status = 1;
  };
  for (int i = 4; i < argc; ++i) {
    Image image;
    if (!image.Load(argv[i])) {
      for (const std::string& f : image.faults) fault(argv[i], f);
      continue;
    }
    image.CheckTimeStamps();
    for (const std::string& f : image.faults) fault(argv[i], f);
    char range[96];
    std::snprintf(range, sizeof range, "image 0x%x to 0x%llx", image.Base(),
                  static_cast<unsigned long long>(uint64_t{image.Base()} + image.Size()));
    if (image.Base() < first || uint64_t{image.Base()} + image.Size() > end)
      fault(argv[i], std::string(range) + " reaches outside " + argv[2] + " to " + argv[3]);
    auto [it, fresh] = by_base.emplace(image.Base(), std::make_pair(image.Size(), std::string(argv[i])));
    if (!fresh) fault(argv[i], std::string(range) + " has the base of " + it->second.second);
  }
  for (auto it = by_base.begin(); it != by_base.end(); ++it) {
    const auto next = std::next(it);
    if (next != by_base.end() && uint64_t{it->first} + it->second.first > next->first) {
      char what[128];
      std::snprintf(what, sizeof what, "image 0x%x to 0x%llx overlaps the image at 0x%x of ", it->first,
                    static_cast<unsigned long long>(uint64_t{it->first} + it->second.first), next->first);
      fault(it->second.second, what + next->second.second);
    }
  }
  return status;
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--layout") {
    if (argc < 4) {
      std::fprintf(stderr, "usage: %s --layout FIRST END DLL...\n", argv[0]);
      return 2;
    }
    return CheckLayout(argc, argv);
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DLL...\n       %s --layout FIRST END DLL...\n", argv[0], argv[0]);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    Image image;
    image.number = PluginNumber(argv[i]);
    if (image.Load(argv[i])) image.Check();
    for (const std::string& f : image.faults) std::printf("%s: %s\n", argv[i], f.c_str());
    if (!image.faults.empty()) status = 1;
  }
  return status;
}
