// The drawing's part of the world: what the texture and model queries
// answer.
#pragma once

#include <cstdint>

namespace host {

struct DrawWorld {
  int32_t texture_found = 1;      // TexturePageResolve's answer (0: the page is not found)
  int32_t model_query_value = 7;  // ModelQueryValue's answer
  // With check_given_back, the end checks report model draw settings left changed.
  bool check_given_back = true;
};

}  // namespace host
