#include "host/core/memory.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace host {

// Host records come from one block mapped at the same address in every run,
// so that the handles and addresses the plug-in passes back appear in traces
// as the same numbers for the shared object and the DLL.
class HostMemory::Arena {
 public:
  static constexpr uintptr_t kHint = 0x30000000;
  static constexpr size_t kSize = 8u << 20;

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
    size = (size + 15) & ~size_t{15};
    if (base_ == nullptr || used_ + size > kSize) return nullptr;
    void* p = base_ + used_;
    used_ += size;
    std::memset(p, 0, size);
    return p;
  }
  bool Contains(uintptr_t p) const {
    const uintptr_t b = reinterpret_cast<uintptr_t>(base_);
    return base_ != nullptr && p >= b && p < b + used_;
  }

 private:
  uint8_t* base_ = nullptr;
  size_t used_ = 0;
};

HostMemory::HostMemory() : arena_(std::make_unique<Arena>()) { images_.emplace_back(); }
HostMemory::~HostMemory() = default;

void* HostMemory::Allocate(std::string_view kind, size_t size, size_t align, int frame) {
  if (align < 16) align = 16;
  auto block = std::make_unique<uint8_t[]>(size + align);
  const uintptr_t base = reinterpret_cast<uintptr_t>(block.get());
  const uintptr_t p = (base + align - 1) / align * align;
  std::memset(reinterpret_cast<void*>(p), 0, size);
  blocks_.push_back(std::move(block));
  int number = 0;
  for (const Allocation& a : allocations_)
    if (a.kind == kind) ++number;
  allocation_at_[p] = allocations_.size();
  allocations_.push_back({number, std::string(kind), p, size == 0 ? 1 : size, frame});
  return reinterpret_cast<void*>(p);
}

const Allocation* HostMemory::Containing(uintptr_t p, const Epoch& at) const {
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

void* HostMemory::Record(size_t size, const std::string& name) {
  void* p = arena_->Alloc(size);
  if (p == nullptr) {
    auto block = std::make_unique<uint8_t[]>(size + 16);
    const uintptr_t a = (reinterpret_cast<uintptr_t>(block.get()) + 15) & ~uintptr_t{15};
    std::memset(reinterpret_cast<void*>(a), 0, size);
    spill_ranges_.push_back({a, size});
    spill_.push_back(std::move(block));
    p = reinterpret_cast<void*>(a);
  }
  Name(p, name);
  return p;
}

bool HostMemory::IsRecord(uintptr_t p) const {
  if (arena_->Contains(p)) return true;
  for (auto& [a, n] : spill_ranges_)
    if (p >= a && p < a + n) return true;
  return false;
}

uint32_t HostMemory::Handle(const void* address) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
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

void HostMemory::Name(const void* p, std::string name) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  names_of_[a].push_back(static_cast<uint32_t>(name_log_.size()));
  name_log_.emplace_back(a, std::move(name));
}

void HostMemory::AddDataRange(const void* p, size_t size, std::string name) {
  data_ranges_.push_back({reinterpret_cast<uintptr_t>(p), {size, std::move(name)}});
}

void HostMemory::SetImageRanges(std::vector<std::pair<uintptr_t, uintptr_t>> ranges) {
  images_.push_back(std::move(ranges));
}

void HostMemory::AddOutside(const void* p) { outside_.push_back(reinterpret_cast<uintptr_t>(p)); }

Epoch HostMemory::Now() const {
  return {static_cast<uint32_t>(name_log_.size()), static_cast<uint32_t>(allocations_.size()),
          static_cast<uint32_t>(images_.size()), static_cast<uint32_t>(outside_.size())};
}

bool HostMemory::InImage(uintptr_t p, const Epoch& at) const {
  if (at.images == 0) return false;
  for (auto& [lo, hi] : images_[at.images - 1])
    if (p >= lo && p < hi) return true;
  return false;
}

bool HostMemory::Named(uintptr_t p, const Epoch& at) const {
  auto it = names_of_.find(p);
  return it != names_of_.end() && it->second.front() < at.names;
}

std::string HostMemory::Describe(uint32_t pointer, const Epoch& at) const {
  const uintptr_t p = pointer;
  if (p == 0) return "0";
  if (auto it = names_of_.find(p); it != names_of_.end()) {
    const std::vector<uint32_t>& log = it->second;
    for (auto n = log.rbegin(); n != log.rend(); ++n)
      if (*n < at.names) return JsonString(name_log_[*n].second);
  }
  for (uint32_t i = 0; i < at.outside; ++i)
    if (outside_[i] == p) return "\"stk\"";
  if (const Allocation* a = Containing(p, at)) {
    std::string s = a->kind + ":" + std::to_string(a->number);
    if (p != a->address) s += "+" + std::to_string(p - a->address);
    return JsonString(s);
  }
  for (auto& [lo, rest] : data_ranges_)
    if (p >= lo && p < lo + rest.first) {
      std::string s = "host:" + rest.second;
      if (p != lo) s += "+" + std::to_string(p - lo);
      return JsonString(s);
    }
  if (InImage(p, at)) return "\"img\"";
  return "\"stk\"";
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string FloatJson(float f) {
  if (std::isnan(f)) return "\"nan\"";
  if (std::isinf(f)) return f > 0 ? "\"inf\"" : "\"-inf\"";
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(f));
  return b;
}

}  // namespace host
