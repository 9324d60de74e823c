// A table from addresses to small values in one open-addressed array, with
// no block per entry: a play may name a million records, and each entry of
// a node-based map would cost an allocation to make and one to free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace host {

template <class V>
class AddressTable {
 public:
  V* Find(uintptr_t key) { return const_cast<V*>(static_cast<const AddressTable*>(this)->Find(key)); }
  const V* Find(uintptr_t key) const {
    if (key == 0) return has_zero_ ? &zero_ : nullptr;
    if (capacity_ == 0) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return &values_[i];
      if (keys_[i] == 0) return nullptr;
    }
  }
  bool Contains(uintptr_t key) const { return Find(key) != nullptr; }
  // The value of key, value-initialised where the key is new (*added then
  // true). The reference holds until the next entry is added.
  V& At(uintptr_t key, bool* added = nullptr) {
    if (key == 0) {
      if (added != nullptr) *added = !has_zero_;
      if (!has_zero_) zero_ = V{}, has_zero_ = true, ++count_;
      return zero_;
    }
    if (2 * (count_ + 1) > capacity_) Grow();
    size_t i = Home(key);
    for (; keys_[i] != 0; i = (i + 1) & mask_, ++steps_)
      if (keys_[i] == key) {
        if (added != nullptr) *added = false;
        return values_[i];
      }
    keys_[i] = key;
    ++count_;
    if (added != nullptr) *added = true;
    return values_[i];
  }
  size_t size() const { return count_; }
  // The work entries cost so far: the slots an entry's search stepped past
  // its home slot, and the entries moved as the array grew. Both grow in
  // proportion to the entries, for keys at any stride as for random ones
  // (tests check it).
  size_t steps() const { return steps_; }
  size_t moved() const { return moved_; }

 private:
  size_t Home(uintptr_t key) const {
    // An xor-shift-multiply finaliser carries every bit of the key's low 32
    // into every bit of the hash, so that keys at any stride (records as an
    // allocator lays them out) spread over the slots as random keys do.
    uint32_t h = static_cast<uint32_t>(key);
    h = (h ^ (h >> 16)) * 0x85ebca6bu;
    h = (h ^ (h >> 13)) * 0xc2b2ae35u;
    return (h ^ (h >> 16)) & mask_;
  }
  void Grow() {
    // Fresh arrays, value-initialised: keys 0 (free), values as V{}.
    const size_t old_capacity = capacity_;
    std::unique_ptr<uintptr_t[]> old_keys = std::exchange(keys_, std::make_unique<uintptr_t[]>(capacity_ ? 2 * capacity_ : 64));
    std::unique_ptr<V[]> old_values = std::exchange(values_, std::make_unique<V[]>(capacity_ ? 2 * capacity_ : 64));
    capacity_ = capacity_ ? 2 * capacity_ : 64;
    mask_ = capacity_ - 1;
    for (size_t k = 0; k < old_capacity; ++k)
      if (old_keys[k] != 0) {
        size_t i = Home(old_keys[k]);
        while (keys_[i] != 0) i = (i + 1) & mask_, ++steps_;
        keys_[i] = old_keys[k];
        values_[i] = std::move(old_values[k]);
        ++moved_;
      }
  }

  std::unique_ptr<uintptr_t[]> keys_;  // 0 where free; key 0 itself is kept apart
  std::unique_ptr<V[]> values_;
  size_t capacity_ = 0;
  V zero_{};
  bool has_zero_ = false;
  size_t count_ = 0, mask_ = 0;
  size_t steps_ = 0, moved_ = 0;
};

}  // namespace host
