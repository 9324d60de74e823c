// The large-character test of the Ego effects.
#include "ego/ego_large.h"

#include "frame/host_table.h"

namespace {
constinit const int32_t kLargeKinds[] = {4209, 4225, 4227, 4232, 4233, 4234, 4236};
}  // namespace

int32_t CharacterIsLarge(int32_t character) {
  const int32_t kind = Host::CharacterGetKind(character);
  for (int32_t k : kLargeKinds)
    if (kind == k) return 1;
  return Host::CharacterHasLargeFlag(character) != 0 ? 1 : 0;
}
