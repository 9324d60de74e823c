// Ego screen blur and flash classes, linked under ScreenRoot.
//
// EgdBlur asks the host for a screen pass (a copy of the frame drawn over
// the frame with a colour, a scale and an offset) at a fixed offset while
// its alpha is set. EgdBlur2 asks for the same pass around a point of the
// scene, with a colour and a scale that fade toward targets, linearly or
// eased. EgoFlash lays a full-screen colour over the frame and runs it from
// a start colour to an end colour in passes, then may leave the tree.
//
// A screen pass is ScreenPassBegin(0), ScreenPassSetColor, ScreenPassSetScale,
// ScreenPassSetOffset, in this order. The evaluate routines differ from
// plug-in to plug-in; each form has its class record.
#pragma once

#include <stdint.h>

#include "ego/ego_core.h"
#include "ego/ego_mat.h"
#include "ego/ego_std.h"
#include "ego/ego_vec.h"
#include "frame/types.h"

// --- EgdBlur
struct EgdBlur : EgoNodeHeader {
  uint8_t alpha;  // strength: alpha / 128; 0 switches the node off
  float zoom;     // the copy is scaled by 1 / zoom; 0 or less draws nothing
  int32_t spare;
};

enum class EgdBlurForm : uint8_t {
  Standard,  // a pass when zoom > 0 and alpha > 1
  AnyAlpha,  // a pass when zoom > 0
  Command,   // an 8-byte command at ParticleCursor instead of the pass
};
void EgdBlurEvaluateWith(EgoEvalContext* c, EgdBlurForm form);
template <EgdBlurForm Form>
void EgdBlurEvaluate(EgoEvalContext* c) {
  EgdBlurEvaluateWith(c, Form);
}
template <EgdBlurForm Form>
inline constexpr EgoClassOf<2> EgdBlurClassOf = {{"EgdBlur", 2, &EgoCtrlClass},
                                                   {ego_slot::StubEmpty, &EgdBlurEvaluate<Form>}};
// Under ScreenRoot; spare 0. The program writes alpha and zoom.
template <EgdBlurForm Form = EgdBlurForm::Standard>
void EgdBlurInit(EgdBlur* node) {
  EgoNodeLink(node, &ScreenRoot);
  node->cls = &EgdBlurClassOf<Form>;
  node->spare = 0;
}
template <EgdBlur* Node, EgdBlurForm Form = EgdBlurForm::Standard>
void EgdBlurInit() {
  EgdBlurInit<Form>(Node);
}

// --- EgdBlur2
constexpr uint32_t kEgdBlur2Active = 1;  // the pass is drawn
constexpr uint32_t kEgdBlur2Eased = 2;   // eased fade (else linear)

struct EgdBlur2 : EgoNodeHeader {
  Vec4 color;        // R, G, B, A, 128 = full
  Vec4 targetColor;
  Vec4 colorDelta;   // of a linear fade
  float colorRate;
  float colorProgress;
  float scaleRate;
  float scaleProgress;
  float scale;       // the copy is scaled by 1 / scale
  float targetScale;
  float scaleDelta;
  uint32_t flags;    // kEgdBlur2Active, kEgdBlur2Eased
  EgoVec* centre;    // x, y, z with w 1.0 are the pass's offset
  EgoMat* matrix;    // EgoRootMatrix: brought current by the pulling forms, never read
  uint8_t mode;      // read by no routine
};

struct EgdBlur2Form {
  bool pull;            // centre and matrix brought current first
  bool quad;            // a BlurQuadPacket drawn at ParticleCursor (+ 264)
  bool pass;            // a screen pass
  bool passScaleRate;   // the pass scale is 1.0 + colorRate, without the scale test
  bool needActive;      // drawn only while kEgdBlur2Active is set
  bool easedByFlags;    // eased whenever the flags word is nonzero (else by kEgdBlur2Eased)
  bool scaleOnly;       // the fade moves the scale only
};
inline constexpr EgdBlur2Form kEgdBlur2Pulling{true, false, true, false, true, false, false};
inline constexpr EgdBlur2Form kEgdBlur2Standing{false, false, true, false, true, false, false};
inline constexpr EgdBlur2Form kEgdBlur2Quad{false, true, true, true, true, false, false};
// The two evaluate routines over this payload that EgdBlur records carry.
inline constexpr EgdBlur2Form kEgdBlur2AnyFlags{true, false, true, false, false, true, false};
inline constexpr EgdBlur2Form kEgdBlur2QuadScale{true, true, false, false, false, true, true};

void EgdBlur2EvaluateWith(EgoEvalContext* c, const EgdBlur2Form& form);
template <const EgdBlur2Form& Form>
void EgdBlur2Evaluate(EgoEvalContext* c) {
  EgdBlur2EvaluateWith(c, Form);
}
template <const EgdBlur2Form& Form>
inline constexpr EgoClassOf<2> EgdBlur2ClassOf = {{"EgdBlur2", 2, &EgoCtrlClass},
                                                    {ego_slot::StubEmpty, &EgdBlur2Evaluate<Form>}};
// The EgdBlur records whose slot 1 runs over an EgdBlur2 payload.
template <const EgdBlur2Form& Form>
inline constexpr EgoClassOf<2> EgdBlurOverBlur2ClassOf = {{"EgdBlur", 2, &EgoCtrlClass},
                                                            {ego_slot::StubEmpty, &EgdBlur2Evaluate<Form>}};

// Under ScreenRoot: matrix EgoRootMatrix, mode 0, flags 2 (eased, not
// active). The forms: the node and its centre given; the node given with
// the root position as centre; the plug-in's static node with a fixed or a
// given centre.
template <const EgdBlur2Form& Form = kEgdBlur2Pulling>
void EgdBlur2Init(EgdBlur2* node, EgoVec* centre) {
  EgoNodeLink(node, &ScreenRoot);
  node->cls = &EgdBlur2ClassOf<Form>;
  node->centre = centre;
  node->matrix = &EgoRootMatrix;
  node->mode = 0;
  node->flags = kEgdBlur2Eased;
}
template <const EgdBlur2Form& Form = kEgdBlur2Pulling>
void EgdBlur2Init(EgdBlur2* node) {
  EgdBlur2Init<Form>(node, &EgoRootPosition);
}
template <EgdBlur2* Node, auto* Centre, const EgdBlur2Form& Form = kEgdBlur2Pulling>
void EgdBlur2InitStatic() {
  EgdBlur2Init<Form>(Node, Centre);
}
template <EgdBlur2* Node, const EgdBlur2Form& Form = kEgdBlur2Pulling>
void EgdBlur2InitStatic(EgoVec* centre) {
  EgdBlur2Init<Form>(Node, centre);
}

// Starts a linear fade toward the targets the caller has written and makes
// the node active.
void EgdBlurFadeStart(EgdBlur2* node, float colorRate, float scaleRate);
template <EgdBlur2* Node>
void EgdBlurFadeStart(float colorRate, float scaleRate) {
  EgdBlurFadeStart(Node, colorRate, scaleRate);
}

// --- EgoFlash
constexpr uint16_t kEgoFlashDetach = 1;  // leave the tree when the passes are over

struct EgoFlash : EgoNodeHeader {
  Vec4 color;     // R, G, B 0 to 255, A 0 to 128
  Vec4 endColor;
  Vec4 delta;     // endColor - start colour of the pass
  float progress;
  float rate;     // progress added per evaluation
  int32_t passCount;  // passes still to run; 0 idle
  uint16_t flags;     // kEgoFlashDetach
  uint16_t blend;     // blend code of PrimBlendBits; 0x48
};

enum class EgoFlashForm : uint8_t {
  Standard,  // the rectangle shows the stepped colour; back at the start after a pass
  HoldEnd,   // the last frame of a pass shows the end colour, which stays
  Object,    // the host's colour object at ParticleCursor instead of the rectangle
};
void EgoFlashEvaluateWith(EgoEvalContext* c, EgoFlashForm form);
template <EgoFlashForm Form>
void EgoFlashEvaluate(EgoEvalContext* c) {
  EgoFlashEvaluateWith(c, Form);
}
template <EgoFlashForm Form>
inline constexpr EgoClassOf<2> EgoFlashClassOf = {{"EgoFlash", 2, &EgoCtrlClass},
                                                    {ego_slot::StubEmpty, &EgoFlashEvaluate<Form>}};
// Under ScreenRoot; progress, rate and passes 0, flags 0, blend 0x48.
template <EgoFlashForm Form = EgoFlashForm::Standard>
void EgoFlashInit(EgoFlash* node) {
  EgoNodeLink(node, &ScreenRoot);
  node->cls = &EgoFlashClassOf<Form>;
  node->progress = 0.0f;
  node->rate = 0.0f;
  node->passCount = 0;
  node->flags = 0;
  node->blend = 0x48;
}
template <EgoFlash* Node, EgoFlashForm Form = EgoFlashForm::Standard>
void EgoFlashInit() {
  EgoFlashInit<Form>(Node);
}
// One pass from the current colour to the end colour; the flags are left
// alone.
void EgoFlashPass(EgoFlash* node, float rate);
// The same pass, after which the node leaves the tree.
void EgoLerpStart(EgoFlash* node, float rate);
template <EgoFlash* Node>
void EgoLerpStart(float rate) {
  EgoLerpStart(Node, rate);
}

// --- The blur quad packet.
struct BlurQuadParams {
  const Vec4* color;
  float centreX, centreY;  // pixels; read when centreMode is 0
  uint32_t flags;          // bit 0 selects the second texture word
  uint32_t blend;
  uint16_t originX;        // sixteenths of a pixel
  float zoom;              // texture rectangle relative to the whole screen
  uint8_t* dest;           // advanced by 256
  uint8_t context;         // added to the set-up register numbers
  uint8_t centreMode;      // 0: centre from the record; 1: the screen centre
};

// 256 bytes the host reads through PrimitiveListDraw.
struct BlurQuadVertex {
  float s, t, q;     // texture coordinates (q only in vertex 0)
  uint32_t unused;
};
struct BlurQuadPacket {
  uint32_t zero0[2];      // 0x00
  uint32_t word08;        // 0x08 0x000EEEEE
  uint32_t zero0c;        // 0x0c
  uint32_t texture[2];    // 0x10 low, high
  uint32_t reg18[2];      // 0x18 6 + context
  uint32_t zero20[2];     // 0x20
  uint32_t reg28[2];      // 0x28 0x47 + context
  uint32_t blend;         // 0x30
  uint32_t zero34;        // 0x34
  uint32_t reg38[2];      // 0x38 0x42 + context
  uint32_t reg40[2];      // 0x40 0x61
  uint32_t reg48[2];      // 0x48 0x14 + context
  uint32_t zero50[2];     // 0x50
  uint32_t reg58[2];      // 0x58 8 + context
  uint32_t zero60[2];     // 0x60
  uint32_t word68;        // 0x68 0x24242412
  uint32_t word6c;        // 0x6c 4
  float st0[3];           // 0x70 S0, T0, 1.0
  uint32_t unused7c;      // 0x7c
  int32_t colour[4];      // 0x80
  int32_t position0[4];   // 0x90 X0, -8, 0, 0
  float st1[2];           // 0xa0 S1, T0
  uint32_t unusedA8[2];
  int32_t position1[4];   // 0xb0 X1, -8, 0, 0
  float st2[2];           // 0xc0 S0, T1
  uint32_t unusedC8[2];
  int32_t position2[4];   // 0xd0 X0, 6648, 0, 0
  float st3[2];           // 0xe0 S1, T1
  uint32_t unusedE8[2];
  int32_t position3[4];   // 0xf0 X1, 6648, 0, 0
};
static_assert(sizeof(BlurQuadPacket) == 256);
static_assert(__builtin_offsetof(BlurQuadPacket, word08) == 0x08);
static_assert(__builtin_offsetof(BlurQuadPacket, texture) == 0x10);
static_assert(__builtin_offsetof(BlurQuadPacket, reg18) == 0x18);
static_assert(__builtin_offsetof(BlurQuadPacket, reg28) == 0x28);
static_assert(__builtin_offsetof(BlurQuadPacket, blend) == 0x30);
static_assert(__builtin_offsetof(BlurQuadPacket, reg38) == 0x38);
static_assert(__builtin_offsetof(BlurQuadPacket, reg40) == 0x40);
static_assert(__builtin_offsetof(BlurQuadPacket, reg48) == 0x48);
static_assert(__builtin_offsetof(BlurQuadPacket, reg58) == 0x58);
static_assert(__builtin_offsetof(BlurQuadPacket, word68) == 0x68);
static_assert(__builtin_offsetof(BlurQuadPacket, st0) == 0x70);
static_assert(__builtin_offsetof(BlurQuadPacket, colour) == 0x80);
static_assert(__builtin_offsetof(BlurQuadPacket, position0) == 0x90);
static_assert(__builtin_offsetof(BlurQuadPacket, st1) == 0xa0);
static_assert(__builtin_offsetof(BlurQuadPacket, position1) == 0xb0);
static_assert(__builtin_offsetof(BlurQuadPacket, st2) == 0xc0);
static_assert(__builtin_offsetof(BlurQuadPacket, position2) == 0xd0);
static_assert(__builtin_offsetof(BlurQuadPacket, st3) == 0xe0);
static_assert(__builtin_offsetof(BlurQuadPacket, position3) == 0xf0);

// The centre callers that ask for centre mode 1 get: the screen's middle.
constexpr float kBlurQuadCentreX = 256.0f;
constexpr float kBlurQuadCentreY = 208.0f;

// Writes one packet at dest (bytes marked unused keep what they held) and
// adds 256 to dest.
void BlurQuadBuild(BlurQuadParams* p);
