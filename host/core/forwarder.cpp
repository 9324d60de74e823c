#include "host/core/forwarder.h"

#include <array>
#include <optional>

#include "host/core/host_core.h"

namespace host {

int64_t ForwarderTarget(const HostCore& h, uintptr_t address) {
  // The longest forwarder's bytes (its code may end sooner, where the
  // plug-in's next object begins).
  const std::optional<std::array<uint8_t, 32>> code = h.guest().CodeBytes<32>(address);
  if (!code) return -1;
  const std::array<uint8_t, 32>& p = *code;
  const auto word = [&p](size_t at) {
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
  };
  size_t i = 0;
  const bool framed = p[0] == 0x55 && p[1] == 0x89 && p[2] == 0xe5;  // push %ebp; mov %esp, %ebp
  if (framed) i = 3;
  if (p[i] == 0xa1) {
    i += 5;  // mov HostTableRef, %eax
  } else if (p[i] == 0xe8 && word(i + 1) == 0 && p[i + 5] == 0x59 && p[i + 6] == 0x81 && p[i + 7] == 0xc1 &&
             p[i + 12] == 0x8b && p[i + 13] == 0x81) {
    i += 18;  // call 1f; 1: pop %ecx; add $GOT, %ecx; mov HostTableRef@GOTOFF(%ecx), %eax
  } else {
    return -1;
  }
  int64_t off;
  if (p[i] == 0x8b && p[i + 1] == 0x80) {
    off = word(i + 2);  // mov disp32(%eax), %eax
    i += 6;
  } else if (p[i] == 0x8b && p[i + 1] == 0x40) {
    off = p[i + 2];  // mov disp8(%eax), %eax
    i += 3;
  } else {
    return -1;
  }
  if (framed) {
    if (p[i] != 0x5d) return -1;  // pop %ebp
    ++i;
  }
  if (p[i] != 0xff || p[i + 1] != 0xe0) return -1;  // jmp *%eax
  return off;
}

}  // namespace host
