// The records of the host's template object that the data-only plug-ins and
// the host both read and write: the object at the start of the effect's work
// area, the element records the object passes to the plug-in, the plug-in's
// slot records and its particle-program manager, and the bytes of the host's
// template data records the plug-ins read.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A particle-program instance record; the host keeps its program state in
// the first 64 bytes and leaves the slot number at 0x1e alone.
struct alignas(16) TemplateSlotRecord {
  uint8_t hostState[0x1e];
  uint16_t slot;            // 0x1e this record's slot number, 0 to 63
  uint8_t rest[0x60];
};
static_assert(sizeof(TemplateSlotRecord) == 128);
static_assert(offsetof(TemplateSlotRecord, slot) == 0x1e);

// The effect's manager: words 8, 9 and 10 hold resolved handles of the
// program set about to be used; the rest is the host's.
struct TemplatePppManager {
  uint32_t words[11];
};
static_assert(sizeof(TemplatePppManager) == 44);

// The head of the host's template object at the start of the work area.
struct TemplateObject {
  uint8_t host0[0x0c];
  uint32_t buffer;           // 0x0c the object's address + 0x21200, written once at start
  uint8_t host1[0x40];
  const void* overlayTable;  // 0x50 the plug-in's overlay table, written once at start
  int32_t packet;            // 0x54 packet number of the running phase (written by the plug-in)
  int32_t hostPacket;        // 0x58 packet number the host sets for the object, 0 = none
};
static_assert(offsetof(TemplateObject, buffer) == 0x0c);
static_assert(offsetof(TemplateObject, overlayTable) == 0x50);
static_assert(offsetof(TemplateObject, packet) == 0x54);
static_assert(offsetof(TemplateObject, hostPacket) == 0x58);
inline constexpr uint32_t kTemplateBufferOffset = 0x21200;

// The host record passed to the object routines.
struct TemplateElement {
  uint8_t host0[0x1a];
  uint16_t keyLow;              // 0x1a low 16 bits of the slot key
  uint8_t host1[2];
  uint8_t keyHigh;              // 0x1e key = keyHigh x 65536 + keyLow
  uint8_t host2[0x81];
  void* buffer;                 // 0xa0 buffer for PppManagerInit
  int32_t bufferSize;           // 0xa4
  uint8_t host3[0x0c];
  uint32_t partAddress;         // 0xb4 written by op_part_a_set
  uint8_t host4[3];
  uint8_t state;                // 0xbb 3 = done
  TemplateSlotRecord* record;   // 0xbc the attached slot record, 0 = none
  uint8_t host5[0x10];
  void* programSet;             // 0xd0
  uint8_t program;              // 0xd4 index in the set's program list
  uint8_t host6[0x2b];
};
static_assert(sizeof(TemplateElement) == 0x100);
static_assert(offsetof(TemplateElement, keyLow) == 0x1a);
static_assert(offsetof(TemplateElement, keyHigh) == 0x1e);
static_assert(offsetof(TemplateElement, buffer) == 0xa0);
static_assert(offsetof(TemplateElement, bufferSize) == 0xa4);
static_assert(offsetof(TemplateElement, partAddress) == 0xb4);
static_assert(offsetof(TemplateElement, state) == 0xbb);
static_assert(offsetof(TemplateElement, record) == 0xbc);
static_assert(offsetof(TemplateElement, programSet) == 0xd0);
static_assert(offsetof(TemplateElement, program) == 0xd4);
inline constexpr uint8_t kTemplateElementDone = 3;

constexpr uint32_t TemplateElementKey(const TemplateElement& e) { return e.keyHigh * 65536u + e.keyLow; }

// Byte offsets in the host's template records.
inline constexpr uint32_t kTemplateFlagRecordMode = 0x10;      // TemplateFlagRecord mode byte
inline constexpr uint32_t kTemplateFlagRecordEndFlag = 0x11;   // cleared by the end routine
inline constexpr uint32_t kTemplateModeRecordMode = 0x40;      // TemplateModeRecord 16-bit mode
inline constexpr uint32_t kTemplateModeRecordPackage = 0xa8;   // TemplateModeRecord alternative package
inline constexpr uint32_t kCurrentPackageRecordPackage = 4;   // CurrentPackageRecord word 1
inline constexpr uint32_t kPackageKind8CountOffset = 0x50;   // 16-bit kind-8 count of a package
