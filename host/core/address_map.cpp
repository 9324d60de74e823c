/*
 * Keeps a sorted list of disjoint address runs with access bits, answers whether a span may be
 * read, written or called, and supplies ranges to fill it from ELF program headers and the
 * thread's stack. Adding a range replaces the runs it meets with pieces cut at every boundary, so
 * lookups can binary search by address. A lookup finds the run under its first byte and walks on
 * through touching runs until the span is covered. It remembers where it ended, so the next lookup
 * nearby skips the search.
 */
#include "host/core/address_map.h"

#include <elf.h>
#include <link.h>
#include <pthread.h>

#include <algorithm>

namespace host {

namespace {

// The runs that `all` (ranges that may overlap) cut the address space into, each
// granting what every range over it grants together, touching neighbours of
// equal access merged.
std::vector<AddressRange> Cut(const std::vector<AddressRange>& all) {
  // With [0x1000, 0x3000) readable and [0x2000, 0x4000) writable, the cuts are 0x1000, 0x2000,
  // 0x3000 and 0x4000, giving a readable run, one with both bits, and a writable run.
  std::vector<uintptr_t> cuts;
  for (const AddressRange& r : all) {
    cuts.push_back(r.begin);
    cuts.push_back(r.end);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<AddressRange> runs;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    uint8_t access = 0;
    // Every range's ends are among the cuts, so a range covers a piece wholly or not at all.
    for (const AddressRange& r : all)
      if (r.begin <= cuts[i] && cuts[i + 1] <= r.end) access |= r.access;
    if (access == 0) continue;
    if (!runs.empty() && runs.back().end == cuts[i] && runs.back().access == access)
      runs.back().end = cuts[i + 1];
    else
      runs.push_back({cuts[i], cuts[i + 1], access});
  }
  return runs;
}

}  // namespace

// Only the runs the new range overlaps or touches are cut anew; the rest
// stay where they are.
void AddressMap::Add(AddressRange r) {
  if (r.begin >= r.end || r.access == 0) return;
  // The runs are disjoint and sorted, so their ends ascend as their begins do and both searches
  // are valid. The strict comparisons keep runs that merely touch r, so that equal neighbours
  // merge.
  auto first = std::lower_bound(runs_.begin(), runs_.end(), r.begin,
                                [](const AddressRange& run, uintptr_t a) { return run.end < a; });
  auto last = std::upper_bound(first, runs_.end(), r.end,
                               [](uintptr_t a, const AddressRange& run) { return a < run.begin; });
  std::vector<AddressRange> all(first, last);
  all.push_back(r);
  cut_ += all.size();
  ++added_;
  std::vector<AddressRange> pieces = Cut(all);
  // Taken as an index because the erase invalidates the iterators.
  const size_t at = static_cast<size_t>(first - runs_.begin());
  runs_.erase(first, last);
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(at), pieces.begin(), pieces.end());
  // The pieces may now match a neighbour they touch.
  const size_t after = at + pieces.size();
  if (after < runs_.size() && after > 0 && runs_[after - 1].end == runs_[after].begin &&
      runs_[after - 1].access == runs_[after].access) {
    runs_[after - 1].end = runs_[after].end;
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(after));
  }
  if (at > 0 && at < runs_.size() && runs_[at - 1].end == runs_[at].begin && runs_[at - 1].access == runs_[at].access) {
    runs_[at - 1].end = runs_[at].end;
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  last_ = 0;
}

void AddressMap::Add(const std::vector<AddressRange>& rs) {
  for (const AddressRange& r : rs) Add(r);
}

size_t AddressMap::RunAt(uintptr_t p) const {
  // The remembered index is only a hint, tested against p before it is used.
  if (last_ < runs_.size() && runs_[last_].begin <= p && p < runs_[last_].end) return last_;
  // Only the run before the first one beginning past p can hold p; it may still end short of p, in
  // a gap.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), p,
                             [](uintptr_t a, const AddressRange& r) { return a < r.begin; });
  if (it == runs_.begin()) return runs_.size();
  --it;
  if (p >= it->end) return runs_.size();
  return static_cast<size_t>(it - runs_.begin());
}

bool AddressMap::Allows(uintptr_t p, size_t n, uint8_t access, AddressRange* stretch) const {
  if (n == 0) n = 1;
  // The exclusive end p + n must be representable, so a span that includes the very last address
  // is refused too.
  if (p > UINTPTR_MAX - n) return false;
  const uintptr_t last = p + n;
  size_t i = RunAt(p);
  if (i == runs_.size()) return false;
  const size_t first = i;
  uint8_t all = runs_[i].access;
  for (;;) {
    if ((runs_[i].access & access) != access) return false;
    // For runs [0x1000, 0x2000) readable and [0x2000, 0x3000) readable and writable, a read of
    // 0x20 bytes at 0x1ff0 crosses both; the stretch is [0x1000, 0x3000), readable only.
    all &= runs_[i].access;
    if (last <= runs_[i].end) {
      last_ = i;
      if (stretch != nullptr) *stretch = {runs_[first].begin, runs_[i].end, all};
      return true;
    }
    const uintptr_t end = runs_[i].end;
    if (++i == runs_.size() || runs_[i].begin != end) return false;
  }
}

namespace {

// Both masks need page to be a power of two. With 0x1000, 0x12345 goes down to 0x12000 and up to
// 0x13000; an aligned address stays put.
uintptr_t PageDown(uintptr_t a, uintptr_t page) { return a & ~(page - 1); }
uintptr_t PageUp(uintptr_t a, uintptr_t page) { return (a + page - 1) & ~(page - 1); }

}  // namespace

std::vector<AddressRange> LoadedSegments(uintptr_t load_address, const std::vector<ProgramHeader>& headers,
                                         uintptr_t page_size) {
  std::vector<AddressRange> out;
  for (const ProgramHeader& ph : headers) {
    if (ph.type != PT_LOAD || ph.memsz == 0) continue;
    uint8_t access = 0;
    // An executable segment counts as readable even without PF_R.
    if (ph.flags & (PF_R | PF_X)) access |= Access::kRead;
    if (ph.flags & PF_W) access |= Access::kWrite;
    if (ph.flags & PF_X) access |= Access::kCall;
    out.push_back({PageDown(load_address + ph.vaddr, page_size), PageUp(load_address + ph.vaddr + ph.memsz, page_size),
                   access});
  }
  // The dynamic loader makes the whole pages of this span read-only once it
  // has relocated the object.
  for (const ProgramHeader& ph : headers) {
    if (ph.type != PT_GNU_RELRO) continue;
    const uintptr_t lo = PageDown(load_address + ph.vaddr, page_size);
    // The end rounds down, so a last page only partly in the span stays writable: an end at 0x4200
    // gives 0x4000.
    const uintptr_t hi = PageDown(load_address + ph.vaddr + ph.memsz, page_size);
    if (lo >= hi) continue;
    std::vector<AddressRange> cut;
    for (const AddressRange& r : out) {
      if (r.end <= lo || hi <= r.begin || !(r.access & Access::kWrite)) {
        cut.push_back(r);
        continue;
      }
      if (r.begin < lo) cut.push_back({r.begin, lo, r.access});
      // A writable range [0x2000, 0x6000) with the span [0x2000, 0x4000) becomes a read-only part
      // and a writable [0x4000, 0x6000).
      cut.push_back({std::max(r.begin, lo), std::min(r.end, hi), static_cast<uint8_t>(r.access & ~Access::kWrite)});
      if (hi < r.end) cut.push_back({hi, r.end, r.access});
    }
    out = std::move(cut);
  }
  return out;
}

namespace {

// A nonzero return stops dl_iterate_phdr, so the headers of just one object are gathered.
int CollectProgram(dl_phdr_info* info, size_t, void* data) {
  auto* headers = static_cast<std::pair<uintptr_t, std::vector<ProgramHeader>>*>(data);
  headers->first = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    headers->second.push_back({ph.p_type, ph.p_flags, ph.p_vaddr, ph.p_memsz});
  }
  return 1;  // the program itself comes first
}

}  // namespace

std::vector<AddressRange> HostProgramSegments() {
  std::pair<uintptr_t, std::vector<ProgramHeader>> program;
  dl_iterate_phdr(CollectProgram, &program);
  return LoadedSegments(program.first, program.second, 4096);
}

// On failure the result is the empty range, which AddressMap::Add ignores.
AddressRange ThreadStack() {
  AddressRange out;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* stack = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &stack, &size) == 0 && stack != nullptr) {
      // pthread_attr_getstack gives the lowest address of the stack, not its top.
      const uintptr_t lo = reinterpret_cast<uintptr_t>(stack);
      out = {lo, lo + size, Access::kRead | Access::kWrite};
    }
    pthread_attr_destroy(&attr);
  }
  return out;
}

}  // namespace host
