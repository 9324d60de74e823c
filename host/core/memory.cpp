/*
 * Supplies the host's memory and turns 32-bit pointers into the names that traces show. Records
 * are packed into a fixed arena and, once a request no longer fits, into spill blocks; allocations
 * and handed memory come from guarded blocks. Names, allocations, image sets and outside addresses
 * are numbered as they are added, and an Epoch holds those counts at one moment. A lookup skips
 * whatever is numbered at or past its epoch's count, so an old event can be described later as it
 * stood when it happened. That depends on entries keeping their positions: a new one is appended
 * and does not replace an old one.
 */
#include "host/core/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "host/core/trace.h"

namespace host {

// Host records come from one block mapped at the same address in every run,
// so that the handles and addresses the plug-in passes back appear in traces
// as the same numbers for the shared object and the DLL.
class HostMemory::Arena {
 public:
  // Given to mmap without MAP_FIXED, so a mapping already at this address is left alone and the
  // kernel places the block elsewhere.
  static constexpr uintptr_t kHint = 0x30000000;
  static constexpr size_t kSize = 8u << 20;

  // A failed mapping does not throw: base_ stays null, Alloc then answers null for each request,
  // and RecordBytes takes its spill path.
  Arena() {
    void* p = mmap(reinterpret_cast<void*>(kHint), kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~Arena() {
    if (base_ != nullptr) munmap(base_, kSize);
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  void* Alloc(size_t size) {
    // Rounding keeps each record 16-byte aligned: 20 bytes take 32. A request that does not fit
    // leaves used_ alone, so a smaller one may still fit later.
    size = (size + 15) & ~size_t{15};
    if (base_ == nullptr || used_ + size > kSize) return nullptr;
    void* p = base_ + used_;  // fresh mapped memory, handed out once: zero
    used_ += size;
    return p;
  }
  // Only bytes already handed out count, not the whole 8 MiB mapping.
  bool Contains(uintptr_t p) const {
    const uintptr_t b = reinterpret_cast<uintptr_t>(base_);
    return base_ != nullptr && p >= b && p < b + used_;
  }
  uintptr_t Base() const { return reinterpret_cast<uintptr_t>(base_); }
  size_t Used() const { return used_; }
  bool Contains(uintptr_t p, size_t n) const {
    const uintptr_t b = reinterpret_cast<uintptr_t>(base_);
    // Compares by subtraction, since p + n could wrap around for a large n.
    return base_ != nullptr && p >= b && p - b <= used_ && n <= used_ - (p - b);
  }

 private:
  uint8_t* base_ = nullptr;
  size_t used_ = 0;
};

// With a guard, the size is rounded up to whole pages and one page is added at each end: with
// 4096-byte pages, 5000 bytes give an inner part of 8192 and a mapping of 16384.
FreshPages::FreshPages(size_t size, bool guarded) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t guard = guarded ? page : 0;
  const size_t inner = guarded ? (size + page - 1) / page * page : size;
  map_size_ = inner + 2 * guard;
  // A guarded mapping starts with no access at all; only the inner part is opened below, which
  // leaves the end pages to fault on a touch.
  void* p = mmap(nullptr, map_size_, guarded ? PROT_NONE : PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  map_ = static_cast<uint8_t*>(p);
  p_ = map_ + guard;
  if (guarded && mprotect(p_, inner, PROT_READ | PROT_WRITE) != 0) {
    // The destructor does not run for a constructor that throws, so the mapping is released here.
    munmap(map_, map_size_);
    throw std::bad_alloc();
  }
}

FreshPages::~FreshPages() {
  if (map_ != nullptr) munmap(map_, map_size_);
}

// The first image set is empty, so an epoch taken before SetImageRanges finds no address in the
// image.
HostMemory::HostMemory() : arena_(std::make_unique<Arena>()) { images_.emplace_back(); }
HostMemory::~HostMemory() = default;

uintptr_t GuardedBlocks::Take(size_t size, size_t align, size_t gap) {
  constexpr size_t kBlock = 1u << 20;
  // Counts a full align for padding, the worst case, so the aligned block and its gap fit wherever
  // at_ stands. When they might not, the rest of the old block is abandoned.
  const size_t need = size + align + gap;
  if (need > left_) {
    const size_t block = std::max(need, kBlock);
    blocks_.emplace_back(block, true);
    at_ = blocks_.back().get();
    left_ = block;
  }
  const uintptr_t from = reinterpret_cast<uintptr_t>(at_);
  // For example, from 0x1008 with align 16, size 20 and gap 16, p is 0x1010 and used is 8 + 20 +
  // 16 = 44.
  const uintptr_t p = (from + align - 1) / align * align;
  const size_t used = p - from + size + gap;
  at_ += used;
  left_ -= used;
  return p;
}

// The plug-in's allocations come from guarded blocks of their own (each
// byte handed out once is zero), with a gap after each.
void* HostMemory::Allocate(std::string_view kind, size_t size, size_t align, int frame) {
  if (align < 16) align = 16;
  // An empty allocation holds one byte, so that it has an address of its own and Containing can
  // find it.
  const size_t held = size == 0 ? 1 : size;
  const uintptr_t p = allocation_blocks_.Take(held, align, 16);
  const int number = kind_count_[std::string(kind)]++;
  // Must come before the push_back: the size now is the index the new entry gets, and Containing
  // compares that index with an epoch's count.
  allocation_at_[p] = allocations_.size();
  Spans(p, held);
  lowest_allocated_ = std::min(lowest_allocated_, p);
  highest_allocated_ = std::max(highest_allocated_, p + held);
  allocations_.push_back({number, std::string(kind), p, held, frame, false, Intern(kind)});
  return reinterpret_cast<void*>(p);
}

// Records come from guarded blocks of their own, packed: a store past one
// reaches the next (or a guard page), which the plug-in was handed too.
// Cleared as handed out: a store past the last one handed may have reached
// the bytes the next one takes.
void* HostMemory::Hand(size_t size) {
  // The block enters no table here, so Find, Holds and IsRecord do not know it; HostCore::Hand
  // registers it with the guest memory instead.
  void* p = reinterpret_cast<void*>(handed_blocks_.Take(size, 16, 0));
  std::memset(p, 0, size);
  return p;
}

const Allocation* HostMemory::Containing(uintptr_t p, const Epoch& at) const {
  if (!MayBeAllocated(p)) return nullptr;
  // Allocations do not overlap, so only the one with the highest start at or below p can hold it.
  // An address in the gap after it belongs to none.
  auto it = allocation_at_.upper_bound(p);
  if (it == allocation_at_.begin()) return nullptr;
  --it;
  if (it->second >= at.allocations) return nullptr;
  const Allocation& a = allocations_[it->second];
  return p < a.address + a.size ? &a : nullptr;
}

const Allocation* HostMemory::Find(uintptr_t address, bool inside) const {
  const Allocation* a = Containing(address, Now());
  if (a == nullptr || (!inside && a->address != address)) return nullptr;
  return a;
}
Allocation* HostMemory::Find(uintptr_t address, bool inside) {
  return const_cast<Allocation*>(static_cast<const HostMemory*>(this)->Find(address, inside));
}
bool HostMemory::IsAllocated(uintptr_t address) const { return Containing(address, Now()) != nullptr; }
bool HostMemory::IsAllocated(uintptr_t p, const Epoch& at) const { return Containing(p, at) != nullptr; }

void* HostMemory::RecordBytes(size_t size) {
  ++records_;
  void* p = arena_->Alloc(size);
  if (p == nullptr) {
    const size_t taken = (size + 15) & ~size_t{15};
    if (taken > spill_left_) {
      constexpr size_t kSpillBlock = 4u << 20;
      const size_t block_size = std::max(kSpillBlock, taken);
      spill_.emplace_back(block_size);  // zeroed, page aligned
      spill_at_ = spill_.back().get();
      spill_left_ = block_size;
      // The range starts empty and grows with each record, so SpillAt accepts only bytes handed
      // out. The kept iterator stays valid because inserting into a std::map moves no other entry.
      spill_block_ = spill_ranges_.emplace(reinterpret_cast<uintptr_t>(spill_at_), 0).first;
    }
    p = spill_at_;
    spill_at_ += taken;
    spill_left_ -= taken;
    spill_block_->second += taken;
  }
  return p;
}

void* HostMemory::Record(size_t size, std::string_view name) {
  void* p = RecordBytes(size);
  Name(p, name);
  return p;
}

void* HostMemory::Record(size_t size, const LaterName& name) {
  void* p = RecordBytes(size);
  Name(p, name);
  return p;
}

std::map<uintptr_t, size_t>::const_iterator HostMemory::SpillAt(uintptr_t p) const {
  auto it = spill_ranges_.upper_bound(p);
  if (it == spill_ranges_.begin()) return spill_ranges_.end();
  --it;
  return p - it->first < it->second ? it : spill_ranges_.end();
}

bool HostMemory::IsRecord(uintptr_t p) const { return arena_->Contains(p) || SpillAt(p) != spill_ranges_.end(); }

// Asks whether all n bytes lie in one extent, and reports that extent's bounds. For a record this
// is the whole used arena or spill block, not the single record.
bool HostMemory::Holds(uintptr_t p, size_t n, uintptr_t* begin, uintptr_t* end) const {
  // Without this, an empty range exactly at the arena's used end would pass, as 0 <= 0.
  if (n == 0) n = 1;
  uintptr_t lo = 0, hi = 0;
  if (arena_->Contains(p, n)) {
    lo = arena_->Base();
    hi = lo + arena_->Used();
  } else if (auto it = SpillAt(p); it != spill_ranges_.end() && n <= it->second - (p - it->first)) {
    lo = it->first;
    hi = it->first + it->second;
  } else if (const Allocation* a = Containing(p, Now()); a != nullptr && n <= a->size - (p - a->address)) {
    lo = a->address;
    hi = a->address + a->size;
  } else {
    return false;
  }
  if (begin != nullptr) *begin = lo;
  if (end != nullptr) *end = hi;
  return true;
}

// A record's address is its own handle; any other address gets a counted number, the same one each
// time it is asked for. Resolve tests for records first, so a counted number must not fall on a
// record's address.
uint32_t HostMemory::Handle(uintptr_t a) {
  if (a == 0) return 0;
  if (IsRecord(a)) return static_cast<uint32_t>(a);
  auto it = handle_of_.find(a);
  if (it != handle_of_.end()) return it->second;
  const uint32_t handle = next_handle_;
  next_handle_ += 0x10;
  handle_of_[a] = handle;
  address_of_[handle] = a;
  return handle;
}

void* HostMemory::Resolve(uint32_t handle) const {
  if (handle == 0) return nullptr;
  if (IsRecord(handle)) return reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
  auto it = address_of_.find(handle);
  return it == address_of_.end() ? nullptr : reinterpret_cast<void*>(it->second);
}

void HostMemory::Name(const void* p, std::string_view name) { AddName(reinterpret_cast<uintptr_t>(p), Intern(name)); }
void HostMemory::Name(uintptr_t p, std::string_view name) { AddName(p, Intern(name)); }

void HostMemory::Name(const void* p, const LaterName& name) {
  // The kLater bit marks the id as an index into later_, so the size must be read before the push.
  // The text is built only when NameText is first asked for it.
  AddName(reinterpret_cast<uintptr_t>(p), kLater | static_cast<uint32_t>(later_.size()));
  later_.push_back(name);
}

// Keeps every name an address has had. The first sits in the log itself; later ones go to a list
// whose index plus one is log.more, 0 meaning no list.
void HostMemory::AddName(uintptr_t p, uint32_t id) {
  const std::pair<uint32_t, uint32_t> entry{names_++, id};
  bool added = false;
  NameLog& log = names_of_.At(p, &added);
  if (added) {
    log = {entry.first, entry.second, 0};
  } else {
    if (log.more == 0) {
      more_names_.emplace_back();
      log.more = static_cast<uint32_t>(more_names_.size());
    }
    more_names_[log.more - 1].push_back(entry);
  }
  Spans(p, 1);
}

uint32_t HostMemory::NameText(uint32_t id) const {
  if ((id & kLater) == 0) return id;
  const uint32_t i = id & ~kLater;
  if (later_text_.size() <= i) later_text_.resize(later_.size(), UINT32_MAX);
  // UINT32_MAX marks a text not built yet; once built, its interned id is reused.
  if (later_text_[i] == UINT32_MAX) {
    const LaterName& n = later_[i];
    char text[160];
    char* at = text;
    char* const end = text + sizeof text;
    auto part = [&](const char* s) {
      for (; s != nullptr && *s != 0 && at < end; ++s) *at++ = *s;
    };
    auto num = [&](int32_t v) {
      // A negative number is left out: "actor:", 3, "/part:", -1 gives "actor:3/part:".
      if (v >= 0) at = std::to_chars(at, end, v).ptr;
    };
    part(n.part[0]);
    num(n.num[0]);
    part(n.part[1]);
    num(n.num[1]);
    later_text_[i] = Intern(std::string_view(text, static_cast<size_t>(at - text)));
  }
  return later_text_[i];
}

void HostMemory::Spans(uintptr_t p, size_t n) {
  lowest_ = std::min(lowest_, p);
  highest_ = std::max(highest_, p + n);
}

void HostMemory::AddDataRange(const void* p, size_t size, std::string name) {
  const DataRange r{reinterpret_cast<uintptr_t>(p), size, Intern(name)};
  // Kept sorted by start for the binary search in NameOf, which tries only the nearest range at or
  // below an address, so ranges must not overlap. They have no position and apply to every epoch.
  data_ranges_.insert(std::upper_bound(data_ranges_.begin(), data_ranges_.end(), r,
                                       [](const DataRange& a, const DataRange& b) { return a.lo < b.lo; }),
                      r);
}

void HostMemory::SetImageRanges(std::vector<std::pair<uintptr_t, uintptr_t>> ranges) {
  std::sort(ranges.begin(), ranges.end());
  // Adds a set and keeps the older ones, which earlier epochs still look up.
  images_.push_back(std::move(ranges));
}

// A repeated address keeps its first position, yet the count still rises, which makes
// SameNameSince answer false.
void HostMemory::AddOutside(uintptr_t p) { outside_.try_emplace(p, outside_count_++); }

bool HostMemory::InImage(uintptr_t p, const Epoch& at) const {
  if (at.images == 0) return false;
  const auto& ranges = images_[at.images - 1];
  auto it = std::upper_bound(ranges.begin(), ranges.end(), p,
                             [](uintptr_t x, const std::pair<uintptr_t, uintptr_t>& r) { return x < r.first; });
  // Ranges may nest or overlap: any range starting at or below p may hold it.
  while (it != ranges.begin()) {
    // With ranges 0x1000-0x9000 and 0x2000-0x3000, the address 0x5000 fails the second and is
    // found by stepping back to the first.
    --it;
    if (p < it->second) return true;
  }
  return false;
}

bool HostMemory::Named(uintptr_t p, const Epoch& at) const {
  if (!MayName(p)) return false;
  const NameLog* log = names_of_.Find(p);
  // position belongs to the address's first name, so this tells whether it had any name by then.
  return log != nullptr && log->position < at.names;
}

// True means a name worked out at `since` can be reused. False may only mean it is unknown: a new
// image set or outside address gives false without a look at p.
bool HostMemory::SameNameSince(uintptr_t p, const Epoch& since) const {
  if (images_.size() != since.images || outside_count_ != since.outside) return false;
  if (names_ != since.names) {
    const NameLog* log = names_of_.Find(p);
    if (log != nullptr && LastPosition(*log) >= since.names) return false;
  }
  for (size_t a = since.allocations; a < allocations_.size(); ++a) {
    const Allocation& x = allocations_[a];
    if (p >= x.address && p < x.address + x.size) return false;
  }
  return true;
}

// The order of the tests is the precedence: a given name beats an outside mark, then come
// allocation, data range and image.
TraceName HostMemory::NameOf(uint32_t pointer, const Epoch& at) const {
  const uintptr_t p = pointer;
  if (p == 0) return {tv::kNum};
  if (MayName(p))
    if (const NameLog* log = names_of_.Find(p)) {
      if (log->more != 0) {
        const auto& more = more_names_[log->more - 1];
        // Newest first, for the last name given before the epoch. With names at positions 2, 7 and
        // 9, a count of 8 picks 7; a count of 3 finds none here and falls to the first name, at 2,
        // below.
        for (auto n = more.rbegin(); n != more.rend(); ++n)
          if (n->first < at.names) return {tv::kName, NameText(n->second)};
      }
      if (log->position < at.names) return {tv::kName, NameText(log->id)};
    }
  if (!outside_.empty())
    if (auto it = outside_.find(p); it != outside_.end() && it->second < at.outside) return {tv::kOutside};
  if (const Allocation* a = Containing(p, at))
    return {tv::kAlloc, a->kind_id, static_cast<uint32_t>(a->number), static_cast<uint32_t>(p - a->address)};
  auto r = std::upper_bound(data_ranges_.begin(), data_ranges_.end(), p,
                            [](uintptr_t x, const DataRange& d) { return x < d.lo; });
  if (r != data_ranges_.begin() && p < std::prev(r)->lo + std::prev(r)->size)
    return {tv::kData, std::prev(r)->name, 0, static_cast<uint32_t>(p - std::prev(r)->lo)};
  return {InImage(p, at) ? tv::kImage : tv::kOutside};
}

std::string HostMemory::Describe(uint32_t pointer, const Epoch& at) const {
  TraceText t;
  t.Name(NameOf(pointer, at));
  return std::string(t.View());
}

std::string JsonString(std::string_view s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

std::string FloatJson(float f) {
  std::string out;
  AppendFloat(out, f);
  return out;
}

}  // namespace host
