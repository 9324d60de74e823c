// The routines a plug-in DLL may import, by name, as the host provides them.
#pragma once

#include <string_view>

namespace host {

// The host's implementation of an allowed C runtime import, or nullptr when
// the DLL and routine are not allowed.
void* CrtImport(std::string_view dll, std::string_view name);

}  // namespace host
