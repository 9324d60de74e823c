// The host's primitive-cache formats: a mesh an effect builds for the cache,
// the mesh argument that points to it, the draw parameters, and the list of a
// model's parts that the host writes into an effect's buffer. The host reads
// and writes these in place, so their byte layout is fixed here.
#pragma once

#include <stdint.h>

#include "frame/types.h"

// --- PrimMesh: a mesh in a 16-byte-aligned buffer (mesh items of kind 4 have
// the same form). The header is followed by the vertices, then one strip
// section, then an end marker.
struct PrimMesh {
  uint32_t flags;          // 0x00 0 in built meshes; bits 0 and 1 of mesh items feed the draw flags
  uint32_t stripOffset;    // 0x04 offset of the first strip section
  uint32_t vertexOffset;   // 0x08 offset of the vertex section (0x28 in built meshes)
  uint32_t thirdOffset;    // 0x0c 0
  uint16_t one;            // 0x10 1
  uint16_t vertexCount;    // 0x12
  uint16_t zero;           // 0x14 0
  uint16_t blendCode;      // 0x16 for example 0x44 or 0x48
  uint32_t reserved0;      // 0x18 0
  uint32_t reserved1;      // 0x1c 0
  uint32_t unused[2];      // 0x20 not part of the format
};
static_assert(sizeof(PrimMesh) == 0x28);
static_assert(__builtin_offsetof(PrimMesh, stripOffset) == 0x04);
static_assert(__builtin_offsetof(PrimMesh, vertexOffset) == 0x08);
static_assert(__builtin_offsetof(PrimMesh, thirdOffset) == 0x0c);
static_assert(__builtin_offsetof(PrimMesh, one) == 0x10);
static_assert(__builtin_offsetof(PrimMesh, vertexCount) == 0x12);
static_assert(__builtin_offsetof(PrimMesh, zero) == 0x14);
static_assert(__builtin_offsetof(PrimMesh, blendCode) == 0x16);
static_assert(__builtin_offsetof(PrimMesh, reserved0) == 0x18);
static_assert(__builtin_offsetof(PrimMesh, reserved1) == 0x1c);

// The vertex section starts at the buffer address plus 0x2f, aligned down to
// a multiple of 16; word 0x08 of the header holds its offset, 0x28 in built
// meshes.
inline constexpr uint32_t kPrimMeshVertexOffset = 0x28;
inline constexpr uintptr_t PrimMeshVertexAddress(uintptr_t buffer) { return (buffer + 0x2f) & ~uintptr_t{15}; }

// Section types (the second byte of a section).
inline constexpr uint8_t kPrimSectionStrips = 0x04;     // strips with colours
inline constexpr uint8_t kPrimSectionTriangles = 0x10;  // triangle list (model part data)
inline constexpr uint8_t kPrimSectionEnd = 0xff;        // end of data

// Head of a strip section; its entries follow directly.
struct PrimStripSection {
  uint8_t zero;          // 0x00 0
  uint8_t type;          // 0x01 kPrimSectionStrips
  uint16_t entryCount;   // 0x02
  uint32_t reserved[3];  // 0x04 0
};
static_assert(sizeof(PrimStripSection) == 16);
static_assert(__builtin_offsetof(PrimStripSection, type) == 1);
static_assert(__builtin_offsetof(PrimStripSection, entryCount) == 2);

// One quad as a strip: vertices 0 and 1, then 2 and 3. Colours are packed
// red, green, blue, alpha from the low byte up.
struct PrimStripEntry {
  uint32_t colour[4];  // 0x00
  uint16_t vertex[4];  // 0x10
};
static_assert(sizeof(PrimStripEntry) == 24);
static_assert(__builtin_offsetof(PrimStripEntry, vertex) == 0x10);

// The end marker after the last strip entry: a section whose type is 0xff.
struct PrimSectionEnd {
  uint8_t zero;
  uint8_t type;  // kPrimSectionEnd
};
static_assert(sizeof(PrimSectionEnd) == 2);

constexpr uint32_t PackColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 0xff) | (g & 0xff) << 8 | (b & 0xff) << 16 | (a & 0xff) << 24;
}

// --- PrimMeshSource: the mesh argument of PrimCacheBuildMesh and
// PrimCacheUpdateMesh; only the mesh address is meaningful.
struct PrimMeshSource {
  uint32_t unused[7];  // 0x00
  PrimMesh* mesh;      // 0x1c
};
static_assert(sizeof(PrimMeshSource) == 32);
static_assert(__builtin_offsetof(PrimMeshSource, mesh) == 0x1c);

// --- PrimDrawParams: 72 bytes the host reads. Each user fills every field
// below on every call.
struct PrimDrawParams {
  uint32_t drawFlags;           // 0x00
  uint32_t contextWord;         // 0x04 current value of the host's DrawContextWord
  uint16_t blend;               // 0x08 low byte: the blend code
  uint16_t unused0;             // 0x0a
  uint32_t zero0;               // 0x0c 0
  uint32_t zero1;               // 0x10 0
  uint32_t notWritten;          // 0x14
  uint32_t colourFactor;        // 0x18 packed colour, 0x80808080 neutral
  uint32_t zero2;               // 0x1c 0
  const Mat4* matrixSlot[5];    // 0x20 .. 0x30
  uint32_t particleCursor;      // 0x34
  const void* vertexSection;    // 0x38
  const void* thirdSection;     // 0x3c or 0
  uint32_t zero3;               // 0x40 0
  const Mat4* matrix;           // 0x44 or 0; also the argument of PrimModeBits
};
static_assert(sizeof(PrimDrawParams) == 72);
static_assert(__builtin_offsetof(PrimDrawParams, contextWord) == 0x04);
static_assert(__builtin_offsetof(PrimDrawParams, blend) == 0x08);
static_assert(__builtin_offsetof(PrimDrawParams, zero0) == 0x0c);
static_assert(__builtin_offsetof(PrimDrawParams, zero1) == 0x10);
static_assert(__builtin_offsetof(PrimDrawParams, notWritten) == 0x14);
static_assert(__builtin_offsetof(PrimDrawParams, colourFactor) == 0x18);
static_assert(__builtin_offsetof(PrimDrawParams, zero2) == 0x1c);
static_assert(__builtin_offsetof(PrimDrawParams, matrixSlot) == 0x20);
static_assert(__builtin_offsetof(PrimDrawParams, particleCursor) == 0x34);
static_assert(__builtin_offsetof(PrimDrawParams, vertexSection) == 0x38);
static_assert(__builtin_offsetof(PrimDrawParams, thirdSection) == 0x3c);
static_assert(__builtin_offsetof(PrimDrawParams, zero3) == 0x40);
static_assert(__builtin_offsetof(PrimDrawParams, matrix) == 0x44);

inline constexpr uint32_t kPrimNeutralColour = 0x80808080;

// --- ModelPartList: written by DrawRecordModel into an effect's buffer.
struct ModelPartListHead {
  uint32_t reserved0;    // 0x00
  uint16_t partCount;    // 0x04
  uint8_t reserved1[10]; // 0x06
};
static_assert(sizeof(ModelPartListHead) == 0x10);
static_assert(__builtin_offsetof(ModelPartListHead, partCount) == 0x04);

// One record per part from offset 0x10; both words are handles (HandleResolve).
struct ModelPartRecord {
  uint32_t meshHandle;    // the part's mesh data
  uint32_t matrixHandle;  // the part's 4 x 4 matrix
  uint32_t reserved[2];
};
static_assert(sizeof(ModelPartRecord) == 16);

inline const ModelPartRecord* ModelParts(const ModelPartListHead* list) {
  return reinterpret_cast<const ModelPartRecord*>(list + 1);
}

// A part's mesh data: sections from `sectionOffset`, vertices (x, y, z, w)
// from `vertexOffset`.
struct ModelPartMesh {
  uint32_t reserved;       // 0x00
  uint32_t sectionOffset;  // 0x04
  uint32_t vertexOffset;   // 0x08
  uint32_t reserved1;      // 0x0c
  uint16_t triangleTotal;  // 0x10 triangles of its triangle sections (the triangle model)
  uint16_t vertexCount;    // 0x12
};
static_assert(__builtin_offsetof(ModelPartMesh, sectionOffset) == 0x04);
static_assert(__builtin_offsetof(ModelPartMesh, vertexOffset) == 0x08);
static_assert(__builtin_offsetof(ModelPartMesh, vertexCount) == 0x12);

// --- The draw area DrawHandleGet hands out: kDrawAreaSize writable bytes,
// the same on every call, whose part from kDrawAreaVertices holds the
// vertices (x, y, z, w, 16 bytes each) of the model the host draws.
inline constexpr uint32_t kDrawAreaSize = 0x200000;
inline constexpr uint32_t kDrawAreaVertices = 0x60000;

// A section of a part's data. Type kPrimSectionTriangles: `count` triangles
// of 28 bytes from offset 0x20; sections follow one another directly and a
// type of kPrimSectionEnd ends the part.
struct ModelPartSection {
  uint8_t reserved0;
  uint8_t type;          // 0x01
  uint16_t count;        // 0x02
  uint8_t reserved1[28]; // 0x04
};
static_assert(sizeof(ModelPartSection) == 0x20);
static_assert(__builtin_offsetof(ModelPartSection, type) == 0x01);
static_assert(__builtin_offsetof(ModelPartSection, count) == 0x02);

struct ModelTriangle {
  uint16_t vertex[3];     // vertex indices
  uint8_t reserved[22];
};
static_assert(sizeof(ModelTriangle) == 28);

inline constexpr uint32_t ModelPartSectionSize(const ModelPartSection& s) {
  return sizeof(ModelPartSection) + s.count * sizeof(ModelTriangle);
}

// --- ModelReplayRecord: the record a replay of a model's recorded draw
// hands DrawRecordSubmit with the draw-record buffer DrawRecordModel filled,
// so that the host draws that model again under other matrices.
struct ModelReplayRecord {
  uint32_t tag;               // 0x00 kModelReplayTag
  uint32_t drawHandle;        // 0x04 the value of DrawHandleGet
  uint16_t mode;              // 0x08 kModelReplayMode
  uint8_t zero0;              // 0x0a 0
  uint8_t unused0;            // 0x0b
  uint32_t zero1[3];          // 0x0c 0
  uint8_t colour[4];          // 0x18 R, G, B, brightness
  uint32_t zero2;             // 0x1c 0
  const Mat4* projection;     // 0x20 projection x view x model
  const Mat4* lights;         // 0x24 the light block
  const Mat4* screen;         // 0x28 a copy of the screen matrix
  const Mat4* model;          // 0x2c the model matrix
  uint32_t unset;             // 0x30 not written by the replay
  uint32_t zero3[6];          // 0x34 0
  uint16_t flags;             // 0x4c kModelReplayFlags
  uint16_t unused1;           // 0x4e
};
static_assert(sizeof(ModelReplayRecord) == 80);
static_assert(__builtin_offsetof(ModelReplayRecord, mode) == 0x08);
static_assert(__builtin_offsetof(ModelReplayRecord, colour) == 0x18);
static_assert(__builtin_offsetof(ModelReplayRecord, projection) == 0x20);
static_assert(__builtin_offsetof(ModelReplayRecord, model) == 0x2c);
static_assert(__builtin_offsetof(ModelReplayRecord, zero3) == 0x34);
static_assert(__builtin_offsetof(ModelReplayRecord, flags) == 0x4c);
inline constexpr uint32_t kModelReplayTag = 28;
inline constexpr uint16_t kModelReplayMode = 0x8044;
inline constexpr uint16_t kModelReplayFlags = 0x80;

// --- ModelPassRecord: the 92-byte record of a model pass, which draws a
// model DrawRecordModel recorded into the buffer named with it again with a
// scale block and a point block of the effect's (DrawRecordSubmit of the
// buffer and this record). It names no work cursor (+0x34 is 0).
struct ModelPassRecord {
  uint32_t size;              // 0x00 kModelPassSize
  uint32_t drawHandle;        // 0x04 the value of DrawHandleGet
  uint16_t mode;              // 0x08 kModelPassMode
  uint8_t zero0;              // 0x0a 0
  uint8_t unused0;            // 0x0b
  uint32_t zero1[3];          // 0x0c 0
  uint32_t colour;            // 0x18 bytes R, G, B, A
  uint32_t zero2;             // 0x1c 0
  const Mat4* transform;      // 0x20 the camera's matrices times the model matrix
  const Mat4* scaleBlock;     // 0x24 (s, s, s, 1) and three vec4
  const Mat4* pointBlock;     // 0x28 (x, y, z, radius) and three vec4
  const Mat4* model;          // 0x2c the model matrix
  uint32_t unset;             // 0x30
  uint32_t zero3[6];          // 0x34 0
  uint8_t weights[2];         // 0x4c the two blend weights (64 each: even)
  uint8_t unused1[14];        // 0x4e
};
static_assert(sizeof(ModelPassRecord) == 92);
static_assert(__builtin_offsetof(ModelPassRecord, colour) == 0x18);
static_assert(__builtin_offsetof(ModelPassRecord, transform) == 0x20);
static_assert(__builtin_offsetof(ModelPassRecord, model) == 0x2c);
static_assert(__builtin_offsetof(ModelPassRecord, zero3) == 0x34);
static_assert(__builtin_offsetof(ModelPassRecord, weights) == 0x4c);
inline constexpr uint32_t kModelPassSize = 92;
inline constexpr uint16_t kModelPassMode = 0x8044;
