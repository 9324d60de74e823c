// Where the host may read, write or call at an address it takes from plug-in
// data (a package's offsets, a table's words, a record's inner pointers) or
// from a call's arguments: the parts of the plug-in's image with the access
// its headers declare (Plugin::sections), the memory the host handed over,
// and for arguments the stack the plug-in runs on. A damaged image can hand
// the host any address; the host checks it here before it goes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace host {

// The access a range grants, as bits.
struct Access {
  enum : uint8_t { kRead = 1, kWrite = 2, kCall = 4 };
};

struct AddressRange {
  uintptr_t begin = 0, end = 0;  // [begin, end)
  uint8_t access = 0;            // Access bits
};

// A set of address ranges with the access each grants. Ranges that overlap
// grant the access of all of them; ranges that touch form one stretch.
// Adding a range reworks only the runs it meets; a lookup first tries the
// run the last one ended in.
class AddressMap {
 public:
  void Add(AddressRange r);
  void Add(const std::vector<AddressRange>& rs);
  void Clear() {
    runs_.clear();
    last_ = 0;
  }
  bool Empty() const { return runs_.empty(); }
  // Whether every byte of [p, p + n) lies in ranges granting every bit of
  // `access` (n 0 counts as 1). False where p + n overflows.
  bool Allows(uintptr_t p, size_t n, uint8_t access) const { return Allows(p, n, access, nullptr); }
  // The same; where it allows, *stretch (when not null) is the stretch of
  // touching runs that holds [p, p + n), with the access all of them grant.
  bool Allows(uintptr_t p, size_t n, uint8_t access, AddressRange* stretch) const;
  // The map as disjoint runs in address order, neighbours of equal access merged.
  const std::vector<AddressRange>& Runs() const { return runs_; }
  // The runs that adding ranges has cut anew so far (the work of Add), and
  // the ranges added: a range that overlaps no other meets at most the two
  // runs it touches, so it cuts at most three, wherever it lies.
  size_t RunsCut() const { return cut_; }
  size_t RangesAdded() const { return added_; }

 private:
  // The run holding p, or runs_.size().
  size_t RunAt(uintptr_t p) const;

  std::vector<AddressRange> runs_;
  mutable size_t last_ = 0;
  size_t cut_ = 0, added_ = 0;
};

// The segments of a loaded ELF object (the program headers dl_iterate_phdr
// hands over), each widened to the pages it is mapped on, with the access
// of its flags; the part a read-only-after-relocation header names loses
// its write access.
struct ProgramHeader {
  uint32_t type, flags;
  uintptr_t vaddr, memsz;
};
std::vector<AddressRange> LoadedSegments(uintptr_t load_address, const std::vector<ProgramHeader>& headers,
                                         uintptr_t page_size);

// The host program's own loaded segments.
std::vector<AddressRange> HostProgramSegments();
// The stack of the calling thread (readable and writable).
AddressRange ThreadStack();

}  // namespace host
