// The memory the host hands to a plug-in and the names it gives addresses in
// traces: allocations (work areas, scratch blocks, task records and other
// host memory the plug-in may free or keep), host records at stable
// addresses, handles, the host's data words, and the plug-in's image.
//
// Names only grow: a renamed address keeps its earlier name for what was
// recorded before, so a recorded call reads back as it was when it was made
// (Describe at an Epoch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/core/address_table.h"

namespace host {

struct TraceName;

// How far the names, allocations and image ranges had come at some moment.
struct Epoch {
  uint32_t names = 0, allocations = 0, images = 0, outside = 0;
};

// Zeroed memory mapped from the system and unmapped when it goes: a page
// nothing writes is never touched (most of a large package's records stay
// zero). `guarded`: between two pages nothing may touch, for memory handed
// to the plug-in that must lie beside none of the host's own (a damaged
// plug-in that writes past it faults in its own code).
class FreshPages {
 public:
  explicit FreshPages(size_t size, bool guarded = false);
  FreshPages(FreshPages&& o) noexcept
      : map_(std::exchange(o.map_, nullptr)), map_size_(o.map_size_), p_(o.p_) {}
  FreshPages(const FreshPages&) = delete;
  FreshPages& operator=(const FreshPages&) = delete;
  FreshPages& operator=(FreshPages&&) = delete;
  ~FreshPages();
  uint8_t* get() const { return p_; }

 private:
  uint8_t* map_;
  size_t map_size_;
  uint8_t* p_;
};

// A name whose text is made only when a trace asks for it: `first`, then
// `number`, then `second` where it is given, then `second_number` where it
// is not negative ("item:", 8, ".", 3 reads "item:8.3"). The parts are texts
// of static storage. Records made in bulk (a package's items) take these,
// so that naming them makes no text.
struct LaterName {
  LaterName(const char* first, int32_t number) : part{first, nullptr}, num{number, -1} {}
  LaterName(const char* first, int32_t number, const char* second, int32_t second_number = -1)
      : part{first, second}, num{number, second_number} {}
  const char* part[2];
  int32_t num[2];
};

// What the host's memory has done so far, counted as it is done: host
// records made, names given, and the work of the table that keeps the names
// (AddressTable::steps and moved). Tests read the counts of a large fill at
// two sizes to show that its work grows with it in proportion.
struct MemoryWork {
  size_t records = 0, names = 0, name_steps = 0, names_moved = 0;
};

// Memory handed to the plug-in, from blocks of fresh pages between guard
// pages, filled in turn, apart from the host's heap: a plug-in that writes
// past what it was handed reaches only other memory handed to it, or
// faults at a guard page in its own code. Each byte is handed out once;
// `gap` bytes after each piece keep the address just past its end out of
// the next one.
class GuardedBlocks {
 public:
  uintptr_t Take(size_t size, size_t align, size_t gap);

 private:
  std::vector<FreshPages> blocks_;
  uint8_t* at_ = nullptr;  // the next free byte of the block being filled
  size_t left_ = 0;        // and how many follow it
};

struct Allocation {
  int number;  // among the allocations of its kind, from 0
  std::string kind;
  uintptr_t address;
  size_t size;
  int frame;
  bool freed = false;
  uint32_t kind_id = 0;  // the kind, interned
};

class HostMemory {
 public:
  HostMemory();
  ~HostMemory();
  HostMemory(const HostMemory&) = delete;
  HostMemory& operator=(const HostMemory&) = delete;

  // --- allocations: zeroed, at least 16-byte aligned, kept until the host goes.
  void* Allocate(std::string_view kind, size_t size, size_t align, int frame);
  Allocation* Find(uintptr_t address, bool inside = false);
  const Allocation* Find(uintptr_t address, bool inside = false) const;
  bool IsAllocated(uintptr_t address) const;
  const std::vector<Allocation>& Allocations() const { return allocations_; }

  // --- records handed to the plug-in that it never frees (actors, made
  // objects, the host's matrices and lists): zeroed, 16-byte aligned, kept
  // until the host goes, from guarded blocks of their own.
  void* Hand(size_t size);

  // --- host records: zeroed, 16-byte aligned, named, at the same addresses
  // in every run of the same plug-in (handles and host addresses appear in
  // traces as numbers).
  void* Record(size_t size, std::string_view name);
  void* Record(size_t size, const LaterName& name);
  bool IsRecord(uintptr_t address) const;
  MemoryWork Work() const { return {records_, names_, names_of_.steps(), names_of_.moved()}; }
  // Whether [p, p + n) lies in one host record block or one allocation
  // (memory the host owns, which the plug-in may hand back); where it
  // holds, [*begin, *end) (when not null) is the block that holds it: the
  // record arena or a spill block as filled so far, or an allocation.
  // Blocks are kept until the host goes, so a block found once holds its
  // bytes from then on.
  bool Holds(uintptr_t p, size_t n, uintptr_t* begin, uintptr_t* end) const;
  // HandleFromAddress's value for an address (a host record's handle is its
  // address; any other address gets a small handle of its own), and
  // HandleResolve's address for a handle (null for 0 and for non-handles).
  uint32_t Handle(uintptr_t address);
  uint32_t Handle(const void* address) { return Handle(reinterpret_cast<uintptr_t>(address)); }
  void* Resolve(uint32_t handle) const;

  // --- names
  void Name(const void* p, std::string_view name);
  void Name(const void* p, const LaterName& name);
  void Name(uintptr_t p, std::string_view name);
  void AddDataRange(const void* p, size_t size, std::string name);
  void SetImageRanges(std::vector<std::pair<uintptr_t, uintptr_t>> ranges);
  // An address the plug-in forms at a fixed distance from one of its objects
  // and never reads (the task context's area base): it lies in no object,
  // so it is written as "stk" even where the loader's layout puts it in the
  // image or in host memory.
  void AddOutside(uintptr_t p);
  Epoch Now() const {
    return {names_, static_cast<uint32_t>(allocations_.size()), static_cast<uint32_t>(images_.size()), outside_count_};
  }
  // The trace text of a pointer as it was at `at`: its JSON string name, 0,
  // the allocation or host data it lies in, "img" (the plug-in's image) or
  // "stk" (anything else, and an address added as outside).
  std::string Describe(uint32_t pointer, const Epoch& at) const;
  std::string Describe(uint32_t pointer) const { return Describe(pointer, Now()); }
  // The same as the trace's name of it.
  TraceName NameOf(uint32_t pointer, const Epoch& at) const;
  bool Named(uintptr_t p, const Epoch& at) const;
  // False where no name or allocation can hold p (a quick first test).
  bool MayName(uintptr_t p) const { return p >= lowest_ && p < highest_; }
  bool MayBeAllocated(uintptr_t p) const { return p >= lowest_allocated_ && p < highest_allocated_; }
  bool InImage(uintptr_t p, const Epoch& at) const;
  bool IsAllocated(uintptr_t p, const Epoch& at) const;
  // Whether the name of p now is the name it had at `since` for certain:
  // nothing that names p came since (a name of its own, an allocation
  // that holds it, new image ranges or outside addresses), so that a name
  // found once may be kept until then.
  bool SameNameSince(uintptr_t p, const Epoch& since) const;

 private:
  class Arena;
  const Allocation* Containing(uintptr_t p, const Epoch& at) const;
  // The spilled record holding p, or spill_ranges_.end().
  std::map<uintptr_t, size_t>::const_iterator SpillAt(uintptr_t p) const;
  void Spans(uintptr_t p, size_t n);
  void* RecordBytes(size_t size);
  void AddName(uintptr_t p, uint32_t id);
  // The interned name of a name log's id (a later name's text is made and
  // interned the first time it is asked for).
  uint32_t NameText(uint32_t id) const;

  std::vector<Allocation> allocations_;
  std::map<uintptr_t, size_t> allocation_at_;  // start address -> index
  GuardedBlocks allocation_blocks_, handed_blocks_;
  std::unique_ptr<Arena> arena_;
  // Host records once the arena is full, from blocks filled in turn: each
  // block's filled part is one range of records.
  std::vector<FreshPages> spill_;
  std::map<uintptr_t, size_t> spill_ranges_;  // start -> size filled of each spill block
  std::map<uintptr_t, size_t>::iterator spill_block_;  // the block being filled
  uint8_t* spill_at_ = nullptr;               // its next free byte
  size_t spill_left_ = 0;                     // and how many follow it
  std::map<uintptr_t, uint32_t> handle_of_;
  std::map<uint32_t, uintptr_t> address_of_;
  uint32_t next_handle_ = 0x00100000;
  std::unordered_map<std::string, int> kind_count_;
  uint32_t names_ = 0;  // names given so far
  size_t records_ = 0;  // host records made so far
  uintptr_t lowest_ = UINTPTR_MAX, highest_ = 0;  // every named address and allocation lies within
  uintptr_t lowest_allocated_ = UINTPTR_MAX, highest_allocated_ = 0;  // every allocation lies within
  // Each name an address was given, as (position in the order of naming,
  // name id), in order: most addresses get one, kept in the entry; the rest
  // follow in list more - 1 of more_names_ (more 0: none).
  struct NameLog {
    uint32_t position, id, more;
  };
  AddressTable<NameLog> names_of_;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> more_names_;
  uint32_t LastPosition(const NameLog& log) const {
    return log.more == 0 ? log.position : more_names_[log.more - 1].back().first;
  }
  // Later names: a name log's id with kLater set is an index here; its
  // interned text once made.
  static constexpr uint32_t kLater = 0x80000000u;
  std::vector<LaterName> later_;
  mutable std::vector<uint32_t> later_text_;
  struct DataRange {
    uintptr_t lo;
    size_t size;
    uint32_t name;
  };
  std::vector<DataRange> data_ranges_;                                 // by address
  std::vector<std::vector<std::pair<uintptr_t, uintptr_t>>> images_;  // every set of image ranges, in order, each by address
  std::unordered_map<uintptr_t, uint32_t> outside_;                    // address -> when it was first added
  uint32_t outside_count_ = 0;
};

// Text as a JSON string.
std::string JsonString(std::string_view s);
// Formats a float as traces write it (nine significant digits, so that it
// reads back to the same bits).
std::string FloatJson(float f);

}  // namespace host
