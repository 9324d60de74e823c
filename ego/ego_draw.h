// Ego character overlay, material and model-data classes: nodes that draw
// on or with a character's model.
//
// EgoOmd draws a model-data record (a mesh of the plug-in's resources) with
// a matrix node's world matrix through the host's primitive cache, under the
// key PrimCacheMakeKey(record, 0). EgoChrDraw selects the host's character draw pass every
// frame and can end an effect's character override. EgoChrOvr lays an
// overlay over a character in one of three forms (a scrolling textured
// shape, a lit model draw record, a shader wipe over a palette). EgoChrMat2
// follows a character's position and facing; EgoOvrMat drives one bone of
// an actor with a matrix built from input nodes.
#pragma once

#include <stdint.h>

#include "ego/ego_chr.h"
#include "ego/ego_core.h"
#include "ego/ego_mat.h"
#include "ego/ego_tgts.h"
#include "ego/ego_vec.h"
#include "frame/prim_formats.h"
#include "frame/types.h"

// --- EgoOmd
// A model-data record: byte 0 flags, the 32-bit offsets of the vertex
// section at 0x08 and of the third section at 0x0c, the blend code at 0x16.
struct EgoOmd : EgoNodeHeader {
  EgoMat* matrix;
  const uint8_t* record;
  uint32_t colour;  // bytes R, G, B, A; 0x80808080 by default
};

enum class EgoOmdForm : uint8_t {
  Cached,     // the primitive cache under the key PrimCacheMakeKey(record, 0)
  Packet,     // MeshDrawPacket with ParticleCursor every frame
  ModelData,  // ModelDataDraw every frame
};
void EgoOmdEvaluateWith(EgoEvalContext* c, EgoOmdForm form);
template <EgoOmdForm Form>
void EgoOmdEvaluate(EgoEvalContext* c) {
  EgoOmdEvaluateWith(c, Form);
}
// Slot 0 of the cached form: with the lock int at 1, PrimCacheRelease of
// the key (record, 0).
void EgoOmdRelease(EgoEvalContext* c);
void EgoOmdRemove(EgoOmd* node);  // detaches the node, then the release
extern const EgoClassOf<2> EgoOmdClass;  // the cached form
template <EgoOmdForm Form>
inline constexpr EgoClassOf<2> EgoOmdClassOf = {{"EgoOmd", 2, &EgoCtrlClass},
                                                  {ego_slot::StubEmpty, &EgoOmdEvaluate<Form>}};
// Under ScreenRoot with colour 0x80808080, class EgoOmd (the cached form).
void EgoOmdInit(EgoOmd* node, EgoMat* matrix, const void* record);

// --- EgoChrDraw, in three layouts.
constexpr uint8_t kEgoChrDrawFinish = 1;
struct EgoChrDraw : EgoNodeHeader {
  int32_t pass;
};
struct EgoChrDrawChr : EgoNodeHeader {
  EgoChr* chr;
  int32_t pass;
  uint8_t flags;  // kEgoChrDrawFinish
};
struct EgoChrDrawGroup : EgoNodeHeader {
  EgoChrs* group;
  int32_t pass;
  uint8_t flags;  // kEgoChrDrawFinish
};
extern const EgoClassOf<2> EgoChrDrawClass;
extern const EgoClassOf<2> EgoChrDrawChrClass;
extern const EgoClassOf<2> EgoChrDrawGroupClass;
void EgoChrDrawEvaluate(EgoEvalContext* c);
// With the finish flag the character is detached and released, the node
// detaches itself, and the host's character drawing ends (ActorDrawEnd).
void EgoChrDrawChrEvaluate(EgoEvalContext* c);
// With the finish flag the group is detached and released, and the node
// detaches itself.
void EgoChrDrawGroupEvaluate(EgoEvalContext* c);
enum class EgoChrDrawForm : uint8_t { Pass, Chr, Group };
template <EgoChrDrawForm Form>
void EgoChrDrawEvaluate(EgoEvalContext* c) {
  if constexpr (Form == EgoChrDrawForm::Pass) EgoChrDrawEvaluate(c);
  if constexpr (Form == EgoChrDrawForm::Chr) EgoChrDrawChrEvaluate(c);
  if constexpr (Form == EgoChrDrawForm::Group) EgoChrDrawGroupEvaluate(c);
}
// The static node under ScreenRoot with pass 255, then ActorDrawBegin().
void EgoChrDrawInitWith(EgoChrDraw* node);
template <EgoChrDraw* Node>
void EgoChrDrawInit() {
  EgoChrDrawInitWith(Node);
}

// --- EgoChrOvr, in three forms.
constexpr uint16_t kEgoChrOvrRemove = 0x10;  // detach after drawing

// The scrolling textured shape.
struct EgoChrOvrShape : EgoNodeHeader {
  EgoChr* chr;
  EgoMat* matrix;
  const uint32_t* pageWord;  // 64-bit packed page word, low word first (the texture item)
  uint32_t colour;           // R, G, B, A bytes; alpha also enables
  int32_t scrollU, scrollV;  // 16.16 fixed-point texels
  int32_t flags;             // kEgoChrOvrRemove
  int16_t delay;
  Mat4 own;                  // the node's own matrix, the identity from EgoChrOvrInit
};
// The lit model draw record.
struct EgoChrOvrLit : EgoNodeHeader {
  EgoChr* chr;
  EgoMat* matrix;
  EgoVec* position;
  uint32_t drawData;  // first argument of DrawRecordSubmit
  uint32_t colour;    // alpha byte enables
  uint8_t bytes[2];   // copied into the draw record
  uint16_t flags;     // kEgoChrOvrRemove
  int16_t delay;
};
// The shader wipe.
constexpr uint16_t kEgoChrOvrDescriptor = 0x01;  // texture descriptor present
constexpr uint16_t kEgoChrOvrResetCD = 0x02;  // reset draw settings C and D each frame
constexpr uint16_t kEgoChrOvrMovingA = 0x04;  // value A moving toward its target
constexpr uint16_t kEgoChrOvrWipe = 0x08;     // palette wipe running
constexpr uint32_t kEgoChrOvrDescriptorSize = 64;
struct EgoChrOvrWipe : EgoNodeHeader {
  uint8_t descriptor[kEgoChrOvrDescriptorSize];  // handed to TextureDescSetB and TextureUploadB
  uint32_t pageWord[2];                          // 64-bit packed page word
  EgoChr* chr;
  EgoMat* matrix;
  void* drawRecord;    // set by EgoChrOvrSetup
  float valueA, valueB;
  float aTarget, aStep;
  float wipePosition, wipeSpeed;
  int32_t palette;     // handle of a 256-entry palette
  uint16_t texParam;
  uint16_t flags;
  uint16_t wipeWidth;
  uint16_t framesLeft;
  uint8_t texParamByte;
};
extern const EgoClassOf<2> EgoChrOvrShapeClass;
extern const EgoClassOf<2> EgoChrOvrLitClass;
extern const EgoClassOf<2> EgoChrOvrWipeClass;
void EgoChrOvrShapeEvaluate(EgoEvalContext* c);
void EgoChrOvrLitEvaluate(EgoEvalContext* c);
void EgoChrOvrWipeEvaluate(EgoEvalContext* c);
// Slot 0 of the lit form (draw settings A and B reset, lighting off) and of
// the wipe form (A and B reset).
void EgoChrOvrLitRelease(EgoEvalContext* c);
void EgoChrOvrWipeRelease(EgoEvalContext* c);
// The forms under the class's own names: EgoChrOvrEvaluate<EgoChrOvrForm::Wipe>.
enum class EgoChrOvrForm : uint8_t { Shape, Lit, Wipe };
template <EgoChrOvrForm Form>
void EgoChrOvrEvaluate(EgoEvalContext* c) {
  if constexpr (Form == EgoChrOvrForm::Shape) EgoChrOvrShapeEvaluate(c);
  if constexpr (Form == EgoChrOvrForm::Lit) EgoChrOvrLitEvaluate(c);
  if constexpr (Form == EgoChrOvrForm::Wipe) EgoChrOvrWipeEvaluate(c);
}
template <EgoChrOvrForm Form>
void EgoChrOvrRelease(EgoEvalContext* c) {
  static_assert(Form != EgoChrOvrForm::Shape, "the shape form has no release work");
  if constexpr (Form == EgoChrOvrForm::Lit) EgoChrOvrLitRelease(c);
  if constexpr (Form == EgoChrOvrForm::Wipe) EgoChrOvrWipeRelease(c);
}

// The byte offset of palette entry i's alpha: (i AND 0xe0) +
// SignedByteTable[i AND 31] + 3. Entries whose offset falls outside the
// 1024 bytes of the palette are not written.
int32_t EgoPaletteAlphaOffset(int32_t i);
constexpr int32_t kEgoPaletteBytes = 1024;
// Writes the wipe ramp of width n at g into a palette: alpha (i - g) / n x
// 128 for g <= i < g + n, 0 above, kept below; nothing when g >= 256.
// Returns false when the ramp wrote nothing but zeros (g + n <= 0).
bool EgoPaletteWipe(uint8_t* palette, int32_t g, int32_t n);

// The shape form's set-up, from an EgoChrOvrInit record: links the node as
// the first child of the parent with the character, the matrix and the
// texture item, the own matrix set to the identity (MatIdentity); flags 2,
// delay 1, colour 0x80808080, scroll offsets 0; class EgoChrOvrShape.
struct EgoChrOvrInitRecord {
  EgoChrOvrShape* node;
  EgoNodeHeader* parent;
  EgoChr* chr;
  EgoMat* matrix;
  const void* textureItem;  // kind-2 item: its first two words are the page word
};
void EgoChrOvrInit(const EgoChrOvrInitRecord& r);

// The draw record the shape form's set-up has the host record the model
// into: the host's part-list head and room for kEgoChrOvrDrawParts part
// records.
constexpr uint32_t kEgoChrOvrDrawParts = 64;
struct EgoChrOvrDrawRecord {
  ModelPartListHead head;
  ModelPartRecord parts[kEgoChrOvrDrawParts];
};
static_assert(sizeof(EgoChrOvrDrawRecord) == 0x410);

// The shape form's model draw: value = ModelQueryValue(object, mode, 0);
// only when it is at or below the running minimum, the minimum becomes the
// value and the model is recorded into the draw record (DrawRecordModel with
// a nonzero selector, else DrawRecordModelAlt; both with the draw word)
// between draw settings A = the texture item's page (low 14 bits) and B = 0
// and their reset to -1.
struct EgoChrOvrShapeSetupRecord {
  EgoChrOvrShape* node;
  EgoChrOvrDrawRecord* record;
  int32_t minimum;  // in and out
  int32_t mode;
  int32_t drawWord;
  int32_t selector;
};
void EgoChrOvrSetup(EgoChrOvrShapeSetupRecord* r);

struct EgoChrOvrSetupRecord {
  EgoChrOvrWipe* node;
  void* drawRecord;
  int32_t valueA;
  int32_t valueB;
  int32_t k;
  int32_t unused;
  int32_t flag;   // nonzero: DrawRecordModel, else DrawRecordModelAlt
  int32_t* out;   // ModelQueryValue(object, k, flag)
};
void EgoChrOvrSetup(const EgoChrOvrSetupRecord& r);

// --- EgoChrMat2: follows a character's position and facing; no parent matrix.
struct EgoChrMat2 : EgoMat {
  EgoChr* chr;
};
extern const EgoClassOf<2> EgoChrMat2Class;
void EgoChrMat2Evaluate(EgoEvalContext* c);
// Under the parent with the root inputs, order 0, class EgoChrMat2.
void EgoChrMat2Init(EgoChrMat2* node, EgoNodeHeader* parent, EgoChr* chr);

// --- EgoOvrMat: one bone of an actor driven by the node's inputs.
struct EgoOvrMat : EgoMat {
  Mat4 bone;              // the bone's matrix, axes x 1000000 at set-up
  Mat4 result;            // handed to ActorSetNodeMatrix
  Vec4 savedTranslation;  // the bone's translation at set-up
  float partStart, partSpan, partValue;
  void* actor;
  int32_t boneNumber;
  int32_t follow;         // nonzero: the position moves along the bone's axes
  int32_t partIndex;
  int32_t fadeRunning;
  int32_t fadeCounter;
  int32_t fadeFrames;
};
extern const EgoClassOf<2> EgoOvrMatClass;
void EgoOvrMatEvaluate(EgoEvalContext* c);
void EgoOvrMatRelease(EgoEvalContext* c);  // ActorSetPartValue(actor, part, 1.0)
// Under SceneRoot with the root scale as scale input, bone 99, part 0.
void EgoOvrMatInit(EgoOvrMat* node, EgoVec* position, EgoIVec* rotation, int32_t unused, void* actor);
