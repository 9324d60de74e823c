// Ego character and bone nodes.
//
// EgoChr is an effect's handle on one battle character or model object. In
// the battle-character form (flags bit 0 clear) it keeps the character index
// and calls the host's character routines with it; in the model form (bit 0
// set) the object comes from CharacterGetActorAlt and only the object
// routines are called, so every per-character operation (moves, positions,
// attachments, battle state) is skipped. The node watches motions, hides the
// object after a countdown, runs a timed, an easing or a falling move of a
// battle character, keeps an attached matrix node current, and gives back
// what it changed when it is released (the release leaves it linked).
//
// The source nodes read a position, facing, scale or bone position from the
// host once per frame (EgoChrAng on every pull).
#pragma once

#include <stdint.h>

#include "ego/ego_core.h"
#include "ego/ego_vec.h"
#include "frame/types.h"

struct EgoMat;

// EgoChr flags.
constexpr uint16_t kEgoChrModel = 0x0001;       // model form
constexpr uint16_t kEgoChrHideAtZero = 0x0002;  // hide when the hide countdown reaches 0
constexpr uint16_t kEgoChrTimedMove = 0x0004;
constexpr uint16_t kEgoChrEasing = 0x0008;
constexpr uint16_t kEgoChrDrawMatrix = 0x0010;  // drawn with the matrix node's matrix
constexpr uint16_t kEgoChrLoopMotion = 0x0020;
constexpr uint16_t kEgoChrFalling = 0x0040;
constexpr uint16_t kEgoChrMotionWatch = 0x0100;
constexpr uint16_t kEgoChrLevelSet = 0x0800;

constexpr int32_t kEgoChrIdleMotion = 16;  // a battle character's motion after a watched motion

struct EgoChr : EgoNodeHeader {
  Vec4 start;               // start point of a timed move
  Vec4 end;                 // end point of a timed move, target of the easing move
  float savedPlacement[3];  // ActorGetPlacement at initialisation
  EgoMat* matrix;           // drawn with while kEgoChrDrawMatrix is set
  int32_t character;
  void* object;             // host actor object
  int32_t hideCountdown;    // decremented on every evaluation
  int32_t framesLeft;       // steps left of the timed move
  int32_t motion;           // the last motion started through the node
  int32_t savedSetting;     // given back through CharacterRestoreSetting; -1 none
  int32_t endState;         // CharacterSetState at release
  float totalFrames;        // divisor of the timed move
  float easeRate;           // part of the remaining distance the easing move covers per frame
  float fallSpeed;          // positive moves up (towards smaller y)
  float gravity;            // taken off the fall speed every frame
  float bounceFactor;
  float bounceSpeed;        // bounce factor x bounce speed: the fall speed after a contact
  float drag;
  float savedYaw;           // ActorGetYaw at initialisation, radians
  uint16_t flags;
  uint16_t bouncesLeft;     // ground contacts still to make
  uint16_t delay;           // frames before a timed move starts
};

// The model form: only the object routines apply to the node.
inline bool EgoChrIsModel(const EgoChr* n) { return (n->flags & kEgoChrModel) != 0; }

// Source nodes, in alphabetical order.
struct EgoBonePos : EgoVec {
  Vec4 offset;
  void* object;  // host actor object
  int32_t bone;
};

struct EgoChrAng : EgoIVec {
  int32_t offset;     // added to the facing
  uint8_t character;  // battle character index
};

struct EgoChrPos : EgoVec {
  uint8_t character;
  uint8_t option;  // bit 0: the character's alternative position
};

// Source modes of EgoChrPos2.
enum EgoChrPos2Mode : uint8_t {
  kEgoChrPos2Actor = 0,     // ActorGetPosition
  kEgoChrPos2Aux = 1,       // ActorGetAuxPoint
  kEgoChrPos2Point = 2,     // ActorGetPointPosition(point)
  kEgoChrPos2Alt = 3,       // CharacterGetAltPosition (battle-character form)
  kEgoChrPos2Ref = 4,       // CharacterGetRefPosition (battle-character form)
  kEgoChrPos2Home = 5,      // CharacterGetHomePosition (battle-character form)
  kEgoChrPos2Height = 6,    // ActorGetPosition with y = ActorGetHeightY
};

struct EgoChrPos2 : EgoVec {
  float offset[3];
  EgoChr* chr;
  int32_t point;
  uint8_t mode;  // EgoChrPos2Mode
};

struct EgoChrScl : EgoVec {
  float factor[3];
  float wValue;
  uint8_t character;
};

extern const EgoClassOf<2> EgoBonePosClass;
extern const EgoClassOf<2> EgoChrClass;
extern const EgoClassOf<2> EgoChrAngClass;
extern const EgoClassOf<2> EgoChrPosClass;
extern const EgoClassOf<2> EgoChrPos2Class;
extern const EgoClassOf<2> EgoChrSclClass;

void EgoBonePosEvaluate(EgoEvalContext* c);
void EgoChrAngEvaluate(EgoEvalContext* c);
void EgoChrEvaluate(EgoEvalContext* c);
void EgoChrPosEvaluate(EgoEvalContext* c);
void EgoChrPos2Evaluate(EgoEvalContext* c);
void EgoChrSclEvaluate(EgoEvalContext* c);

// Gives back what the node changed (slot 0; also called directly with a
// context or the node). The node stays linked.
void EgoChrRelease(EgoEvalContext* c);
void EgoChrRelease(EgoChr* node);
// Takes the node out of its tree, then gives back what it changed.
void EgoChrHandBack(EgoChr* node);

// --- Initialisation.
struct EgoChrInitRecord {
  EgoChr* node;
  EgoNodeHeader* parent;
  int32_t character;
  uint8_t flags;  // kEgoChrModel for the model form
};
// The caller has stored the class. Links the node, keeps the character and
// its object, saves placement and yaw; saved setting -1, end state 0.
void EgoChrInit(const EgoChrInitRecord& r);
// Class EgoChr, battle-character form.
void EgoChrCreate(EgoChr* node, EgoNodeHeader* parent, int32_t character);

// Under SceneRoot; the caller stores the character index.
void EgoChrPosInit(EgoChrPos* node);
void EgoChrAngInit(EgoChrAng* node);
void EgoChrSclInit(EgoChrScl* node);
struct EgoChrPos2Record {
  EgoChrPos2* node;
  EgoNodeHeader* parent;
  EgoChr* chr;
};
// Mode 1 (auxiliary point), point 6, offsets 0.
void EgoChrPos2Init(const EgoChrPos2Record& r);
struct EgoBonePosRecord {
  EgoBonePos* node;
  EgoNodeHeader* parent;
  void* object;
  int32_t bone;
};
void EgoBonePosInit(const EgoBonePosRecord& r);

// --- Operations on an EgoChr.
// How a plug-in starts motions through its node: the standard form resets a
// model's motion first and watches without looping; some plug-ins start
// without the reset and loop the watched motion.
struct EgoChrMotionForm {
  bool resetModel = true;  // ActorResetMotion before ActorStartMotion
  bool loop = false;       // flags bit 5 with the watch
};
inline constexpr EgoChrMotionForm kEgoChrMotionStandard{};
inline constexpr EgoChrMotionForm kEgoChrMotionLooping{false, true};
void EgoChrStartMotionWith(EgoChr* node, int32_t motion, const EgoChrMotionForm& form);
void EgoChrStartMotion(EgoChr* node, int32_t motion);
// A fixed motion on a given node, or on one static node of the plug-in:
// EgoChrStartMotionFixed<176>(node), EgoChrStartMotionOn<&CasterChr, 73, kEgoChrMotionLooping>().
template <int32_t Motion, const EgoChrMotionForm& Form = kEgoChrMotionStandard>
void EgoChrStartMotionFixed(EgoChr* node) {
  EgoChrStartMotionWith(node, Motion, Form);
}
template <EgoChr* Node, int32_t Motion, const EgoChrMotionForm& Form = kEgoChrMotionStandard>
void EgoChrStartMotionOn() {
  EgoChrStartMotionWith(Node, Motion, Form);
}
template <EgoChr* Node, const EgoChrMotionForm& Form = kEgoChrMotionStandard>
void EgoChrStartMotionOn(int32_t motion) {
  EgoChrStartMotionWith(Node, motion, Form);
}

struct EgoChrMotionDoneRecord {
  EgoChr* node;
  int32_t result;  // nonzero: the motion has finished
};
void EgoChrMotionDone(EgoChrMotionDoneRecord* r);

void EgoChrShow(EgoChr* node);
void EgoChrHide(EgoChr* node);
template <EgoChr* Node>
void EgoChrHide() {
  EgoChrHide(Node);
}
struct EgoChrShowRecord {
  EgoChr* node;
  float alpha;
  int32_t frames;
};
// Shows the object and fades it to alpha over frames; a fade to exactly 0
// hides the object when the fade is over.
void EgoChrShowAndApply(const EgoChrShowRecord& r);
struct EgoChrLevelRecord {
  EgoChr* node;
  uint8_t level;
};
void EgoChrApplyToModels(const EgoChrLevelRecord& r);
struct EgoChrScaleRecord {
  EgoChr* node;
  float* out;  // 4 floats: x, y, z, overall (ActorGetScale x 0.001)
};
void EgoChrGetScale(const EgoChrScaleRecord& r);
// out = (0, facing, 0) in EgoAngle units, facing = (3 pi / 2 - yaw) x 32768 / pi.
void EgoChrFacingAngle(EgoChr* node, int32_t* out);
struct EgoChrFacingRecord {
  EgoChr* node;
  int32_t* out;
};
void EgoChrFacingAngle(const EgoChrFacingRecord& r);
// The facing alone.
int32_t EgoChrFacingAngle(EgoChr* node);
// The facing of a yaw in radians, as EgoChrFacingAngle computes it.
int32_t EgoFacingFromYaw(float yaw);
// The home position (battle-character form only) and a position to stand at.
void EgoChrGetRecord(EgoChr* node, float* out);
void EgoChrSetRecord(EgoChr* node, const float* pos);
// Attaches the object to a matrix of a matrix node (its world matrix unless
// another is named), keeps the node current and detaches at release.
void EgoChrAttachMatrix(EgoChr* node, EgoMat* matrix, const Mat4* drawn);
void EgoChrAttachMatrix(EgoChr* node, EgoMat* matrix);
template <EgoChr* Node, EgoMat* Matrix>
void EgoChrAttachMatrix() {
  EgoChrAttachMatrix(Node, Matrix);
}
