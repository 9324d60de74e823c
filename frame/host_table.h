// The host's service table: offsets of every used word, typed calls through
// the table, and the record layout of the table itself.
//
// A host routine X is called by loading HostTableRef, loading the word at X's
// byte offset and calling it with the 32-bit C calling convention. Both loads
// happen at every call, so the host may replace a routine word between calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

// 943 words at least: the last used byte offset is 0xeb8.
inline constexpr uint32_t kHostTableWords = 943;

struct HostTable {
  uint32_t words[kHostTableWords];
};
static_assert(sizeof(HostTable) == 943 * 4);

extern "C" HostTable* HostTableRef;

namespace hostdef {

// Byte offsets, named after the word they locate.
enum Offset : uint32_t {
#define HOST_ROUTINE(off, name, ret, sig, reach, ...) name = off,
#define HOST_DATA(off, name) name = off,
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA
};

using RetT_void = void;
using RetT_int = int32_t;
using RetT_float = float;
using RetT_u64 = uint64_t;
using RetT_ptr = void*;

template <class T>
struct Decay {
  using type = T;
};
template <class T, size_t N>
struct Decay<T[N]> {
  using type = T*;
};

// Compile-time check of one argument against its code.
template <class A>
constexpr bool ArgFits(char code) {
  using T = A;
  constexpr bool is_ptr = std::is_pointer_v<T> || std::is_null_pointer_v<T>;
  constexpr bool is_int = std::is_integral_v<T> || std::is_enum_v<T>;
  constexpr bool is_word = (is_int && sizeof(T) <= 4) || is_ptr;
  switch (code) {
    case 'i':
      return is_int && sizeof(T) <= 4;
    case 'f':
      return std::is_same_v<T, float>;
    case 'k':
      return is_int && sizeof(T) == 8;
    case 'p':
    case 'o':
    case 's':
    case 'v':
    case 'V':
    case 'm':
    case 'M':
      return is_word;
    case '?':
      return is_word || std::is_same_v<T, float> || (is_int && sizeof(T) == 8);
    default:
      return false;
  }
}

constexpr size_t SigLen(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

template <class... A>
constexpr bool SigMatches(const char* sig) {
  if (sig[0] == '?' && sig[1] == 0) {
    constexpr bool each[] = {true, ArgFits<A>('?')...};
    for (bool b : each)
      if (!b) return false;
    return true;
  }
  if (SigLen(sig) != sizeof...(A)) return false;
  const char* p = sig;
  bool ok = true;
  ((ok = ok && ArgFits<A>(*p++)), ...);
  return ok;
}

template <class R, class... A>
inline R Invoke(uint32_t offset, A... args) {
  using Fn = R (*)(A...);
  HostTable* table = *static_cast<HostTable* volatile*>(&HostTableRef);
  Fn fn = reinterpret_cast<Fn>(static_cast<uintptr_t>(table->words[offset / 4]));
  return fn(args...);
}

}  // namespace hostdef

// Typed host calls: Host::SoundPlay(item, 64, 256). Each checks its arguments
// against the table's argument codes at compile time.
struct Host {
#define HOST_ROUTINE(off, name, ret, sig, reach, ...)                                          \
  template <class... A>                                                            \
  static inline hostdef::RetT_##ret name(A... args) {                              \
    static_assert(hostdef::SigMatches<typename hostdef::Decay<A>::type...>(sig),   \
                  "arguments do not match host routine " #name);                   \
    return hostdef::Invoke<hostdef::RetT_##ret, typename hostdef::Decay<A>::type...>( \
        off, args...);                                                             \
  }
#define HOST_DATA(off, name)
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA
};
