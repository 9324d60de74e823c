// The three edits of the loaded particle programs. A program set holds its
// program count (u16 at 0x0a) and the address of its program array (0x18);
// a program its command count (s16 at 0x06) and its command table (0x10, 8
// bytes per command, the command's offset first); a command its flags (bit
// 3: long keys), its key or entry count (0x02), its data offset (0x04) and
// its type code in the low 14 bits of the word at 0x10.
#include <string.h>

#include "effects/spell_0577/spell0577.h"

namespace {

constexpr uint32_t kTypeMask = 0x3fff;
constexpr uint8_t kMarkH = 0x48;

int16_t Get16(const uint8_t* p) {
  int16_t v;
  memcpy(&v, p, 2);
  return v;
}
void Put16(uint8_t* p, int16_t v) { memcpy(p, &v, 2); }
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

using CommandEdit = void (*)(uint8_t* command, uint32_t type);

// Every command of every program of the set; the count is read again after
// each program.
void EachCommand(CommandEdit edit) {
  const uint8_t* set = static_cast<const uint8_t*>(EgoProgramSet);
  if (set == nullptr) return;
  for (uint32_t i = 0; i < *reinterpret_cast<const uint16_t*>(set + 0x0a); ++i) {
    const uint8_t* list = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get32(set + 0x18)));
    uint8_t* program = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Get32(list + 4 * i)));
    if (program == nullptr) continue;
    for (int32_t j = 0; j < Get16(program + 0x06); ++j) {
      uint8_t* command = program + Get16(program + 0x10 + 8 * j);
      edit(command, Get32(command + 0x10) & kTypeMask);
    }
  }
}

uint8_t* DataOf(uint8_t* command) {
  return command + static_cast<int32_t>(Get32(command + 0x04));
}
void Remark(uint8_t* marker, uint8_t to) {
  if (*marker == kMarkH) *marker = to;
}

void MarkD(uint8_t* command, uint32_t type) {
  if (type == 0x3580) Remark(DataOf(command) + 4, 0x44);
}
void MarkB(uint8_t* command, uint32_t type) {
  if (type != 0x3700) return;
  uint8_t* data = DataOf(command);
  for (int32_t k = 0; k < Get16(command + 0x02); ++k) Remark(data + 8 * k + 4, 0x42);
}
void HalveKeys(uint8_t* command, uint32_t type) {
  if (type != 0x34c0 && type != 0x3cc0) return;
  const bool longKeys = (command[0] & 0x08) != 0;
  for (int32_t k = 0; k < Get16(command + 0x02); ++k) {
    uint8_t* key = longKeys ? command + 0x32 + 24 * k : command + 0x2a + 16 * k;
    Put16(key + 4, static_cast<int16_t>(Get16(key + 4) >> 1));
    int16_t first = static_cast<int16_t>(Get16(key) >> 1);
    if (type == 0x3cc0) first = static_cast<int16_t>(static_cast<uint16_t>(first) + 2048u);
    Put16(key, first);
  }
}

}  // namespace

void PatchProgramsMarkD() { EachCommand(&MarkD); }
void PatchProgramsMarkB() { EachCommand(&MarkB); }
void PatchProgramsHalveKeys() { EachCommand(&HalveKeys); }
