/*
 * Resolves a plug-in DLL's C runtime imports from a fixed table: CrtImport matches the DLL name,
 * then the routine name, and returns the address of a stack-realigning wrapper, or null for a name
 * not in the table.
 */
#include "host/loader/crt_imports.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "host/core/host_core.h"

namespace host {
namespace {

// DLL code calls these with a stack that is only 4-byte aligned; each wrapper
// realigns before it calls the C library.
#define FX_ALIGNED extern "C" __attribute__((force_align_arg_pointer, noinline))
FX_ALIGNED double FxSqrt(double x) { return std::sqrt(x); }
FX_ALIGNED double FxSin(double x) { return std::sin(x); }
FX_ALIGNED double FxCos(double x) { return std::cos(x); }
FX_ALIGNED double FxAtan2(double y, double x) { return std::atan2(y, x); }
// Draws from the state that the exported rand also uses, so both share one sequence: after a seed
// of 1 the state becomes 2745024 and the first draw is 41.
FX_ALIGNED int FxRand() { return CrtRand(); }
FX_ALIGNED void FxSrand(unsigned seed) { CrtSeed(seed); }
FX_ALIGNED void* FxMemset(void* d, int c, size_t n) { return std::memset(d, c, n); }
FX_ALIGNED void* FxMemcpy(void* d, const void* s, size_t n) { return std::memcpy(d, s, n); }
FX_ALIGNED void* FxMemmove(void* d, const void* s, size_t n) { return std::memmove(d, s, n); }

struct Import {
  const char* name;
  void* routine;
};
const Import kImports[] = {
    {"sqrt", reinterpret_cast<void*>(&FxSqrt)},     {"sin", reinterpret_cast<void*>(&FxSin)},
    {"cos", reinterpret_cast<void*>(&FxCos)},       {"atan2", reinterpret_cast<void*>(&FxAtan2)},
    {"rand", reinterpret_cast<void*>(&FxRand)},     {"srand", reinterpret_cast<void*>(&FxSrand)},
    {"memset", reinterpret_cast<void*>(&FxMemset)}, {"memcpy", reinterpret_cast<void*>(&FxMemcpy)},
    {"memmove", reinterpret_cast<void*>(&FxMemmove)},
};

bool SameDll(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The sizes are equal here, so i is valid in both; tolower is undefined for negative char
  // values, hence the casts.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// The DLL name matches in any case (MSVCRT.DLL) but needs its extension; the routine name must
// match exactly, so "Sin" gives null.
void* CrtImport(std::string_view dll, std::string_view name) {
  if (!SameDll(dll, "msvcrt.dll")) return nullptr;
  for (const Import& i : kImports)
    if (name == i.name) return i.routine;
  return nullptr;
}

}  // namespace host
