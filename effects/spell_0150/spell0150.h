// Effect 0150: a beam. The caster rises and turns toward the targets,
// particle programs start at its hand, and a beam sweeps across the targets,
// which are hit five times, under a camera of the effect's own.
//
// The beam is two node classes: the mover (EgoLzrMv), which moves the tip
// along a curve, records its path in a ring of 64 points, remembers ten
// anchor points and, for large targets, tests the path against the target
// model's triangles; and the beam (EgoLzr), which draws the path as a
// ribbon, a bolt from the origin to the tip, a fan over the newest points
// and, while the tip hits, a spark and sprite particles. The camera is a
// node class of its own (EgoCamera). Four trail classes are carried in the
// class set and never made.
#pragma once

#include <stdint.h>

#include "ego/ego.h"
#include "frame/prim_formats.h"
#include "frame/types.h"
#include "fxlib/sprite_records.h"

// --- The ring of the mover, in this effect's own layout.
struct Spell0150Ring : EgoNodeHeader {
  uint8_t* buffer;
  int16_t capacity;
  uint16_t elementSize;
  uint16_t writeIndex;
  uint16_t fillCount;
  uint16_t oldestIndex;
};

struct Spell0150ReserveRecord {
  Spell0150Ring* ring;
  uint16_t count;
  uint16_t firstLength;   // out: the new elements before the wrap
  uint16_t secondLength;  // out: after it
  uint8_t* first;         // out
  uint8_t* second;        // out
};
struct Spell0150SpanRecord {
  Spell0150Ring* ring;
  uint16_t firstLength;  // out: the stored elements, oldest first
  uint16_t secondLength;
  uint8_t* first;
  uint8_t* second;
};
// Reserves `count` elements at the write index; more than the capacity
// reserves nothing (first length 0).
void Spell0150RingReserve(Spell0150ReserveRecord* r);
// The stored elements as two spans; the newest lies at second + (second
// length - 1) x element size.
void Spell0150RingSpans(Spell0150SpanRecord* r);

// --- The mover.
constexpr int kLzrPathPoints = 64;
constexpr int kLzrAnchors = 10;
constexpr float kLzrFadingPoint = 0.98f;  // a point's w at or below this fades

struct EgoLzrMv : Spell0150Ring {
  Vec4 anchors[kLzrAnchors];  // w 1.0: the point hit, 0.0: it did not
  Vec4 direction;             // normalised newest point - origin, w 1.0
  EgoMat* tipFrame;           // its world matrix carries the tip's local path
  EgoMat* origin;             // its world position is the beam origin
  float timeFactor;           // time x time
  float time;                 // seconds, 1/30 per evaluation
  uint16_t anchorCount;
  uint16_t moving;            // 0: no more path points
  EgoChr* target;             // the first target
  int32_t targetKind;
  int32_t hit;                // the newest point hit
  void* modelBuffer;          // the target's ModelPartList, or null
};
extern const EgoClassOf<2> EgoLzrMvClass;

struct EgoLzrMvRecord {
  EgoLzrMv* node;
  EgoNodeHeader* parent;
  uint8_t* store;
  int16_t capacity;
  uint16_t elementSize;
  EgoMat* tipFrame;
  EgoMat* origin;
  EgoChr* target;
  void* modelBuffer;
};
// The caller sets the class afterwards.
void EgoLzrMvInit(const EgoLzrMvRecord& r);
void EgoLzrMvEvaluate(EgoEvalContext* c);
// The ray from `origin` along `direction` against the model's triangles; on
// a hit `end` receives the hit point. lowest 1 keeps the smallest t up to
// 1.0, lowest 0 the largest above -1.0.
int32_t EgoLzrMvHitTest(void* model, const Vec4* direction, const Vec4* origin, Vec4* end, int32_t lowest);
// The large kinds whose model the path is tested against.
bool Spell0150LargeKind(int32_t kind);
// The newest stored point of a ring.
Vec4* Spell0150Newest(Spell0150Ring* ring);

// --- The beam.
constexpr int kLzrParticles = 64;
constexpr uint32_t kLzrMeshBytes = 16384;
constexpr int32_t kLzrSparkId = 0x5d40043;
constexpr int32_t kLzrRibbonId = 0x12d644;
constexpr int32_t kLzrBoltId = 0x54c55f;
constexpr int32_t kLzrFanId = 0x7dea;
constexpr uint16_t kLzrRibbonCapacity = 128;  // vertices and entries
constexpr uint16_t kLzrFanVertices = 17, kLzrFanEntries = 15;
constexpr uint16_t kLzrBoltVertices = 10, kLzrBoltEntries = 4;

struct EgoLzr : EgoNodeHeader {
  Vec4 positions[kLzrParticles];
  Vec4 velocities[kLzrParticles];  // w: the particle's brightness
  uint16_t players[kLzrParticles][2];
  EgoMat* frame;
  EgoLzrMv* mover;
  EgoMat* origin;
  const void* particleFrames;
  const PrimMesh* spark;
  float alpha;
  float intensity;
  int8_t spawnCountdown;
  uint8_t spawnCounter;
  int32_t boltHook;
  int32_t fanHook;
  int32_t mode;  // 1: large first target
  uint32_t coreColour;
  uint32_t edgeColour;
};
extern const EgoClassOf<2> EgoLzrClass;
extern uint32_t Spell0150ParticleHighWater;
// The three mesh buffers.
extern uint8_t LzrRibbonMesh[kLzrMeshBytes];
extern uint8_t LzrBoltMesh[kLzrMeshBytes];
extern uint8_t LzrFanMesh[kLzrMeshBytes];

struct EgoLzrRecord {
  EgoLzr* node;
  EgoNodeHeader* parent;
  EgoMat* frame;
  EgoLzrMv* mover;
  EgoMat* origin;
  const void* particleFrames;
  const void* spark;
  int32_t mode;
};
void EgoLzrInit(const EgoLzrRecord& r);
void EgoLzrEvaluate(EgoEvalContext* c);
void EgoLzrRelease(EgoEvalContext* c);
void EgoLzrRibbonDraw(EgoLzr* beam, EgoLzrMv* mover);
void EgoLzrBoltDraw(EgoLzr* beam);
void EgoLzrFanDraw(EgoLzr* beam);
struct EgoLzrBoltRecord {
  uint8_t* mesh;  // advanced past the data
  const Mat4* matrix;
  const float* c1;
  const float* c0;
  const float* c2;
  float width;
  float ox, oy, oz;
  float tx, ty, tz;
};
void EgoLzrBoltBuild(EgoLzrBoltRecord* r);

// --- The trail classes the class set carries.
struct EgoRingStk : EgoNodeHeader {
  uint8_t* buffer;
  uint16_t capacity;
  uint16_t elementSize;
  int16_t writeIndex;
  uint16_t count;
  uint8_t flags;  // bit 0: full at the last push; bit 1: cleared by a push
  uint16_t oldestIndex;
};
struct EgoVecRingStk : EgoRingStk {
  EgoVec* input;
};
struct EgoTailSpr : EgoNodeHeader {
  EgoNodeHeader* input;
};
extern const EgoClassOf<2> EgoStkClass;
extern const EgoClassOf<2> EgoRingStkClass;
extern const EgoClassOf<2> EgoVecRingStkClass;
extern const EgoClassOf<2> EgoTailSprClass;
void EgoRingStkPush(EgoRingStk* node, const void* value);
void EgoVecRingStkEvaluate(EgoEvalContext* c);
void EgoTailSprEvaluate(EgoEvalContext* c);
// The effect's own class records, kept in its data.
extern const EgoClass* const Spell0150Classes[];

// --- The camera.
struct EgoCamera : EgoVec {  // value: the eye, camera point 1
  EgoStdMat eyeFrame;
  EgoVec framePosition;
  EgoVec frameScale;   // w: the frame's overall factor
  EgoIVec frameAngles;
  EgoVec eyeOffset;
  EgoVec* aimNode;     // camera point 0, when mode bit 0 is set and bit 1 clear
  Vec4 aimPoint;       // camera point 0, when bits 0 and 1 are set
  void* camera;
  uint8_t mode;
};
extern const EgoClassOf<2> EgoCameraClass;
struct EgoCameraRecord {
  EgoCamera* node;
  EgoNodeHeader* parent;
};
void EgoCameraInit(const EgoCameraRecord& r);
void EgoCameraEvaluate(EgoEvalContext* c);

// --- The effect's state.
extern void* ModelWorkArea;
extern void* CasterActor;
extern Vec4 CasterPosition;
extern Vec4 TargetsOffset;
extern int32_t Spell0150TargetKind;
extern int32_t Spell0150Mode;
extern Vec4 BeamStart;
extern Vec4 BeamPath;

extern EgoVec CasterTopNode;
extern EgoVec TargetsCentreNode;
extern EgoIVec CasterYawNode;
extern EgoVec CasterActorPosNode;
extern EgoVec CasterActorScaleNode;
extern EgoChrMat CasterActorMatNode;
extern EgoBoneMat CasterBoneMatNode;
extern EgoRtPos2 CasterHandNode;
extern EgoVec BeamOriginNode;

// The camera program's state.
struct Spell0150CameraState {
  EgoTask item;
  int32_t step;
  float time;
  int32_t zoomCounter;
  Vec4 drift;
  float roll;
  float aimDrop;
  float shake;
  float blurA, blurB;
  int32_t restorePending;
};
extern Spell0150CameraState Spell0150Camera;
extern EgoCamera Spell0150CameraObject;
extern EgoVec CameraAimNode;
extern EgdBlur Spell0150BlurNode;
extern EgoBgVal Spell0150BgValNode;

// The beam group: a mover, a beam and their two tasks.
struct Spell0150Explosion {
  EgoVec scale;
  EgoStdMat matrix;
  EgoNdPart particle;
  EgoVec position;
};
struct Spell0150BeamGroup {
  Vec4 points[kLzrPathPoints];
  EgoTask hitTask;
  EgoTask sweepTask;
  EgoLzrMv mover;
  EgoLzr beam;
  Spell0150Explosion explosions[kLzrAnchors];
  EgoVec tipScale;
  EgoIVec tipAngles;
  EgoStdMat tipFrame;
  int32_t spin[3];
  int32_t hitsEnabled;
  int32_t sweepState;
  int32_t anchorCounter;
  float hitTimer;
  float hitThreshold;
  float sweepTimer;
};

// The main program's data block: its item, its fields and its nodes.
constexpr int kSpell0150Sounds = 5;
struct Spell0150MainBlock {
  EgoTask item;
  float time;
  uint8_t step;
  EgoLookAng CasterLookAtNode;
  EgoLookAng HandLookAtNode;
  EgoVec HandScaleNode;
  EgoIVec HandAngleNode;
  EgoStdMat HandMatNode;
  EgoNdPart HandParticleNode;
  EgoVec CasterTopScaleNode;
  EgoStdMat CasterTopMatNode;
  EgoNdPart CasterTopParticleNode;
  Vec4 casterVelocity;
  Spell0150BeamGroup group;
};
extern Spell0150MainBlock Spell0150Main;
extern EgoChr RelatedChrNode;
extern EgoChr BeamTargetChrNode;
extern EgoSe Spell0150Sounds[kSpell0150Sounds];

// --- Programs.
void Spell0150CameraSpawn();
void Spell0150CameraProgram(EgoTaskContext* c);
void Spell0150MainTaskSpawn();
void Spell0150MainProgram(EgoTaskContext* c);
void Spell0150BeamGroupInit(Spell0150BeamGroup* g, EgoMat* origin);
void Spell0150BeamHitTask(EgoTaskContext* c);
void Spell0150BeamSweepTask(EgoTaskContext* c);
void Spell0150InstallItem(void* item);
// The related character: CharacterGetRelated of the caster, or 1 when there is none.
int32_t Spell0150Related();

// --- Start, end and placement.
int Spell0150Start(EffectHandle handle);
int Spell0150End();
// Mode and distances by the first target's kind, and the lowering of the
// targets' centre that some kinds ask for.
struct Spell0150Placement {
  int32_t mode;
  float k1, k2;
  float lower;
};
Spell0150Placement Spell0150PlacementOf(int32_t kind, int32_t tableIndex);
