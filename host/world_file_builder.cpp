// Building a world file's document as the parser reads it: each value placed
// in the object or list open around it, with the path of each for refusals.
#include "host/world_file_builder.h"

namespace host::world_file {

bool Builder::key(std::string& k) {
  Frame& f = stack_.back();
  if (!f.keys.insert(k).second) throw Refusal{Path(false) + "." + Shown(k), "is given twice"};
  f.key = std::move(k);
  return true;
}

InJson* Builder::Place(InJson&& v) {
  if (stack_.empty()) {
    root_ = std::move(v);
    return &root_;
  }
  Frame& f = stack_.back();
  if (f.at->is_array()) {
    f.at->push_back(std::move(v));
    return &f.at->back();
  }
  InJson& slot = (*f.at)[f.key];
  slot = std::move(v);
  return &slot;
}

bool Builder::Open(InJson&& v) {
  if (stack_.size() >= kMaxDepth)
    throw Refusal{Path(true), "nests lists and objects more than " + Num(kMaxDepth) + " deep"};
  InJson* at = Place(std::move(v));
  stack_.push_back({at, {}, {}});
  return true;
}

std::string Builder::Path(bool inside) const {
  std::string p;
  for (size_t i = 0; i < stack_.size(); ++i) {
    const Frame& f = stack_[i];
    const bool innermost = i + 1 == stack_.size();
    if (innermost && !inside) break;
    if (f.at->is_object())
      p += "." + Shown(f.key);
    else
      p += "." + std::to_string(innermost ? f.at->size() : f.at->size() - 1);
  }
  return p;
}

}  // namespace host::world_file
