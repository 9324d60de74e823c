// The primitive-cache formats as the host build sees them (the same static
// assertions hold in the plug-in builds): a built mesh laid out in a buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/prim_formats.h"

namespace fxtest {
namespace {

TEST(PrimFormats, BuiltMeshLayout) {
  alignas(16) uint8_t buffer[0x28 + 4 * 16 + sizeof(PrimStripSection) + sizeof(PrimStripEntry) + 2] = {};
  auto* mesh = reinterpret_cast<PrimMesh*>(buffer);
  mesh->vertexOffset = kPrimMeshVertexOffset;
  mesh->one = 1;
  mesh->vertexCount = 4;
  mesh->blendCode = 0x44;
  mesh->stripOffset = kPrimMeshVertexOffset + 16 * mesh->vertexCount;
  auto* strips = reinterpret_cast<PrimStripSection*>(buffer + mesh->stripOffset);
  strips->type = kPrimSectionStrips;
  strips->entryCount = 1;
  auto* entry = reinterpret_cast<PrimStripEntry*>(strips + 1);
  for (int i = 0; i < 4; ++i) {
    entry->colour[i] = PackColour(255, 128, 0, 64);
    entry->vertex[i] = static_cast<uint16_t>(i);
  }
  auto* end = reinterpret_cast<PrimSectionEnd*>(entry + 1);
  end->type = kPrimSectionEnd;
  EXPECT_EQ(buffer[0x12], 4);
  EXPECT_EQ(buffer[0x16], 0x44);
  EXPECT_EQ(buffer[mesh->stripOffset + 1], kPrimSectionStrips);
  EXPECT_EQ(buffer[mesh->stripOffset + 0x10], 255);  // red in the low byte
  EXPECT_EQ(buffer[mesh->stripOffset + 0x13], 64);   // alpha in the high byte
  EXPECT_EQ(buffer[mesh->stripOffset + 0x10 + 24 + 1], kPrimSectionEnd);
  EXPECT_EQ(PrimMeshVertexAddress(0x1008) - 0x1008, 0x28u);
  PrimMeshSource source{};
  source.mesh = mesh;
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<uint8_t*>(&source) + 0x1c, 4);
  EXPECT_EQ(word, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mesh)));
}

TEST(PrimFormats, ModelPartSectionsFollowOneAnother) {
  ModelPartSection s{};
  s.type = kPrimSectionTriangles;
  s.count = 3;
  EXPECT_EQ(ModelPartSectionSize(s), 0x20u + 3 * 28);
  alignas(16) uint8_t list[0x30] = {};
  list[4] = 2;
  const auto* head = reinterpret_cast<const ModelPartListHead*>(list);
  EXPECT_EQ(head->partCount, 2);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(ModelParts(head)) - list, 0x10);
}

}  // namespace
}  // namespace fxtest
