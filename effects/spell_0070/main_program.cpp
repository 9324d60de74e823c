// Effect 0070's main program, the effect's timeline: the first target plays
// its motions 217 to 223, the caster is placed in the target's frame, and
// the program builds the particles, sounds, screen values, the flash, the
// blurs, the throw line and the build-up ring, starting every camera shot.
#include "effects/spell_0070/spell_0070.h"
#include "frame/host_table.h"

// frames times the steps, while retreatSpeed and rise move the caster and are set by the step
// before the one that uses them.
constinit Spell0070MainTask Spell0070Main = {};
// offset is the place in TargetFrame and value the place in the world. The camera uses both, so
// the two must not be mixed up.
constinit EgoRtPos2 TargetAnchorPoint = {};
// Throw sets this up in step 40. The camera's HandShot and RetreatWait read it, so it has to exist
// before camera steps 700 and 900 are started.
constinit EgoRtPos2 CasterBonePoint = {};

namespace {

// Step 0.
constinit EgoBgVal StageBgVal = {};
// Indexed by the sound's item number, 0 to 5, so each item has a node of its own.
constinit EgoSe Sounds[6] = {};
// Step 12.
constinit EgoVec CasterPlacePos = {};
constinit EgoIVec CasterPlaceRot = {};
constinit EgoVec CasterPlaceScale = {};
constinit EgoStdMat CasterPlaceMatrix = {};
constinit EgoChr CasterPlaceChr = {};
constinit EgoVec TargetAltPos = {};
constinit EgoVec TargetGlowScale = {};
constinit EgoStdMat TargetGlowMatrix = {};
constinit EgoNdPart TargetGlowPart = {};
// Step 30.
constinit EgoVec TargetBodyPos = {};
constinit EgoVec TargetBodyScale = {};
constinit EgoStdMat TargetBodyMatrix = {};
constinit EgoNdPart TargetBodyPart = {};
// Step 32 and 60.
constinit EgdBlur2 TargetBlur2 = {};
constinit EgoFlash StageFlash = {};
// Step 62.
constinit EgoVec FrontPos = {};
constinit EgoVec FrontScale = {};
constinit EgoStdMat FrontMatrix = {};
constinit EgoNdPart TargetFrontPart = {};
constinit EgoOptpos TargetAttachPoint = {};
// Step 52.
constinit EgoVec SparkScale = {};
constinit EgoIVec SparkRot = {};
constinit EgoStdMat SparkMatrix = {};
constinit EgoNdPart SparkPart = {};
constinit EgoVec AttachScale = {};
constinit EgoStdMat AttachMatrix = {};
constinit EgoNdPart AttachPart = {};
constinit EgoMoveVec BoltMover = {};
constinit EgoChrDraw ChrDraw = {};
constinit EgoVec CallbackPos = {};
constinit EgoIVec CallbackRot = {};
constinit EgoVec CallbackScale = {};
constinit EgoStdMat CallbackMatrix = {};
constinit EgoNdPart CallbackPart = {};
constinit EgoBoneMat TargetBone0 = {};
constinit EgoThTgt ThrowPointA = {};
constinit EgoThCst ThrowLine = {};
// Working memory for ThrowLine. It must last as long as the line does, and its size is passed
// again as 128 in Bolt.
alignas(16) constinit uint8_t ThrowRecord[128] = {};
// Step 40.
constinit EgoBoneMat CasterBone114 = {};
constinit EgoRtPos2 ThrowTipPoint = {};
constinit EgoThTgt ThrowPointB = {};
// Step 71.
constinit EgoVec CasterGlowScale = {};
constinit EgoStdMat CasterGlowMatrix = {};
constinit EgoNdPart CasterGlowPart = {};
// Step 102.
constinit EgoAncBld AnchorRing = {};
// Step 92.
constexpr int32_t kSparkBones[2] = {252, 290};
constinit EgoVec CasterSparkScale = {};
constinit EgoVec CasterSparkPos[2] = {};
constinit EgoStdMat CasterSparkMatrix[2] = {};
constinit EgoNdPart CasterSparkPart[2] = {};

// The throw line's parameter record, read by the host.
struct ThrowParamRecord {
  uint32_t word[20];
};
// The host reads the record by position, so a word added or dropped would shift the rest.
static_assert(sizeof(ThrowParamRecord) == 80);
// The first argument becomes the lowest byte: Bytes(2, 0, 254, 0) is 0x00fe0002.
constexpr uint32_t Bytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}
// Keeps the float's bit pattern instead of converting its value: 0.5f becomes 0x3f000000.
constexpr uint32_t Float(float f) { return __builtin_bit_cast(uint32_t, f); }
constexpr ThrowParamRecord ThrowParams = {{
    Bytes(128, 128, 128, 255), Bytes(0, 0, 150, 64), 0, Float(470.0f), 0, Bytes(2, 0, 254, 0), 0,
    Float(10.0f), Float(1.5f), Float(0.5f), Float(0.6981317f), Float(0.15f), Float(0.2f), Float(128.0f),
    Float(0.9f), Float(0.1f), Bytes(1, 64, 118, 0), 0, 0, 0}};

// Only addresses are stored here, so the nodes named must be initialised before Bolt creates the
// line from them.
constexpr EgoThCstFixed kThrowLine = {&EgoThCstClassOf<kEgoThCstRow0>, &ThrowLine, &ScreenRoot, &ThrowPointA,
                                      &TargetAttachPoint, &ThrowParams, &TargetBone0};

Spell0070MainTask& T() { return Spell0070Main; }
int32_t& CameraStep() { return Spell0070Camera.step; }
int32_t First() { return Spell0070FirstTarget(); }
void* FirstObject() { return FirstTargetChr.object; }
void* CasterObject() { return CasterPlaceChr.object; }

bool FirstMotionDone() { return Host::CharacterMotionDone(First()) != 0; }

void IVec(EgoIVec* node, const EgoIVec4& value) {
  EgoIVecInit(node, &SceneRoot);
  node->value = value;
}
// An EgoStdMat in the root frame (or a given one), rotation order 1.
void Mat(EgoStdMat* node, EgoVec* position, EgoIVec* rotation, EgoVec* scale, EgoMat* parent = &EgoRootMatrix) {
  EgoStdMatCreate(node, parent, position, rotation, scale);
  node->order = 1;
}
// item picks the node as well as the sound, so it must stay below 6. The node is returned so that
// Open can add flags after the start.
EgoSe& Sound(int32_t item, EgoMat* matrix, EgoVec* vector) {
  EgoSe& s = Sounds[item];
  EgoSeCreate(&s, matrix, vector, item);
  EgoSeStartNow(&s);
  return s;
}
void Install(int32_t slot) { Host::ResourceItemInstall(7, slot, Host::ResourceGetItem(Spell0070Package, 5, 0)); }
// A node whose program has not ended is taken out first, and its instance
// given back once.
void RemoveAndFree(EgoNdPart* node) {
  EgoNdPartRemove(node);
  EgoNdPartFree(node);
}

// StageBgVal's colour and background factors move linearly toward v.
void BgTargets(float v) {
  // The w of colourTarget is not written here, while all four parts of the background target are.
  StageBgVal.colourTarget.x = StageBgVal.colourTarget.y = StageBgVal.colourTarget.z = v;
  StageBgVal.backgroundTarget = Vec4{v, v, v, v};
}
// The targets must be written first, as the deltas are taken from them: from a colour of 1 to a
// target of 0.5 the delta is -0.5. The loop steps through x, y, z and w as an array, so the four
// floats have to lie next to each other.
void BgLinear(float rate) {
  EgoBgVal& n = StageBgVal;
  for (int i = 0; i < 4; ++i) {
    (&n.colourDelta.x)[i] = (&n.colourTarget.x)[i] - (&n.colour.x)[i];
    (&n.backgroundDelta.x)[i] = (&n.backgroundTarget.x)[i] - (&n.background.x)[i];
  }
  n.rate = rate;
  n.progress = 0.0f;
  n.flags &= ~kEgoBgValEased;
}

// Both ends have the alpha 128, so the flash changes through its grey level and not through its
// alpha.
void FlashColours(float from, float to) {
  StageFlash.color = Vec4{from, from, from, 128.0f};
  StageFlash.endColor = Vec4{to, to, to, 128.0f};
}

// The EgoChrDraw node leaves ScreenRoot and the host's actor drawing ends.
void EgoChrDrawRemove() {
  // The node is detached just when it is linked, but the host's actor drawing is ended either way.
  if (ChrDraw.parent != nullptr) EgoNodeDetach(&ChrDraw);
  Host::ActorDrawEnd();
}

// --- The steps. A step returns true when the next step runs in the same call.
bool Open() {
  Install(0);
  EgoRtPos2Init(&TargetAnchorPoint, &SceneRoot, &TargetFrame);
  TargetAnchorPoint.offset = Vec4{0.0f, -50.0f, 70.0f, 1.0f};
  Sound(0, &EgoRootMatrix, &EgoRootPosition).flags |= kEgoSeNotPositional | 4u;
  StageBgVal.cls = &EgoBgValClass;
  EgoBgValInit({&StageBgVal, &ScreenRoot});
  T().step = 10;
  // Dim runs in the same call, after the node it works on has been initialised.
  return true;
}

bool Dim() {
  BgTargets(0.5f);
  BgLinear(0.02f);
  T().step = 11;
  return false;
}

// Puts one call between the start of the dimming and the first test of the motion.
bool Pause() {
  T().step = 12;
  return false;
}

bool PlaceCaster() {
  // The motion waited for is 216, started by the camera's Stage. Stage must have run by now, as it
  // also builds the TargetFrame, FirstTargetChr and FirstTargetRot used below.
  if (!FirstMotionDone()) return false;
  Host::CharacterStartMotion(First(), 217);
  const Vec4& a = TargetAnchorPoint.offset;
  // The anchor (0, -50, 70) gives (0, -45, 115) in the target's frame.
  EgoVecCreate(&CasterPlacePos, Vec4{a.x, a.y + 5.0f, a.z + 45.0f, 1.0f});
  IVec(&CasterPlaceRot, EgoIVec4{-6144, 0, 0, 0});
  EgoVecInit(&CasterPlaceScale, &SceneRoot);
  EgoStdMatCreate(&CasterPlaceMatrix, &TargetFrame, &CasterPlacePos, &CasterPlaceRot, &CasterPlaceScale);
  EgoChrCreate(&CasterPlaceChr, &SceneRoot, EgoCasterId);
  EgoChrAttachMatrix(&CasterPlaceChr, &CasterPlaceMatrix);
  EgoChrApplyToModels({&CasterPlaceChr, 255});
  Host::ActorSetLockState(CasterObject(), 1);
  EgoChrStartMotion(&CasterPlaceChr, 176);
  // CasterPlaceScale is already an input of CasterPlaceMatrix; its value is filled in here, once
  // the character exists.
  EgoChrGetScale({&CasterPlaceChr, &CasterPlaceScale.value.x});
  EgoVecInit(&TargetAltPos, &SceneRoot);
  Vec4& alt = TargetAltPos.value;
  if ((FirstTargetChr.flags & kEgoChrModel) == 0) Host::CharacterGetAltPosition(First(), &alt);
  alt.y -= 5.0f;
  alt.w = 1.0f;
  // Row 3 holds the translation. It is cleared in this copy because side has w = 1 and would
  // otherwise pick up the frame's position as well. What is left is half a unit sideways in the
  // target's own direction, of which x and z are used.
  Mat4 turn = TargetFrame.world;
  *EgoRow(&turn, 3) = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  const Vec4 side = {-0.5f, 0.0f, 0.0f, 1.0f};
  Vec4 d;
  Host::VecTransform(&d, &turn, &side);
  alt.x += d.x;
  alt.z += d.z;
  EgoScaleCreate(&TargetGlowScale, 0.175f);
  Mat(&TargetGlowMatrix, &TargetAltPos, &FirstTargetRot, &TargetGlowScale);
  EgoNdPartCreate(&TargetGlowPart, &TargetGlowMatrix, 0);
  T().frames = 0;
  T().step = 30;
  return false;
}

bool Body() {
  if (T().frames < 80) return false;
  // From frame 80 after PlaceCaster the camera's flash and orbit start together with the body
  // particles. The reset below is also the start for the next three waits, at 80, 90 and 117.
  CameraStep() = 160;
  EgoVecInit(&TargetBodyPos, &SceneRoot);
  Vec4& p = TargetBodyPos.value;
  Host::ActorGetPosition(FirstObject(), &p.x, &p.y, &p.z);
  p.y -= 3.0f;
  p.w = 1.0f;
  EgoScaleCreate(&TargetBodyScale, 0.35f);
  Mat(&TargetBodyMatrix, &TargetBodyPos, &FirstTargetRot, &TargetBodyScale);
  EgoNdPartCreate(&TargetBodyPart, &TargetBodyMatrix, 1);
  Sound(1, &TargetBodyMatrix, &EgoRootPosition);
  T().frames = 0;
  T().step = 31;
  return false;
}

bool Motion218() {
  if (T().frames < 80) return false;
  Host::CharacterStartMotion(First(), 218);
  T().step = 32;
  return false;
}

bool Blur() {
  if (T().frames < 90) return false;
  // The blur is centred on TargetAltPos, so later writes to that node move its centre too.
  EgdBlur2Init(&TargetBlur2, &TargetAltPos);
  TargetBlur2.color = Vec4{64.0f, 64.0f, 64.0f, 0.0f};
  TargetBlur2.targetColor = Vec4{128.0f, 128.0f, 128.0f, 64.0f};
  TargetBlur2.scale = 1.0f;
  TargetBlur2.targetScale = 0.9f;
  EgdBlurFadeStart(&TargetBlur2, 0.05f, 0.05f);
  T().step = 60;
  return false;
}

bool Motion219() {
  if (!FirstMotionDone()) return false;
  Host::CharacterStartMotion(First(), 219);
  T().step = 62;
  return false;
}

// The flash fires at frame 117 unless motion 218 has ended before: the
// motion test runs in every call.
bool Flash() {
  if (T().frames >= 117) {
    EgoFlashInit(&StageFlash);
    FlashColours(0.0f, 255.0f);
    EgoFlashPass(&StageFlash, 0.125f);
    T().step = 61;
    T().frames = 0;
  }
  // Steps 61 and 0 frames are written before this call, so when the motion ends in the same call
  // the 62 set by Motion219 stands.
  return Motion219();
}

bool Strike() {
  // Counted from the flash when it has fired, since Flash sets frames to 0 and Motion219 leaves it
  // alone.
  if (T().frames < 8) return false;
  CameraStep() = 180;
  // The same flash node now runs back from white to black at a slower rate, 1 / 18 instead of 1 /
  // 8.
  FlashColours(255.0f, 0.0f);
  EgoFlashPass(&StageFlash, 0.0555556f);
  TargetBlur2.flags &= ~kEgdBlur2Active;
  EgoVecCreate(&FrontPos, Vec4{0.0f, 0.0f, -5.0f, 1.0f});
  EgoScaleCreate(&FrontScale, 0.05f);
  Mat(&FrontMatrix, &FrontPos, EgoRootMatrix.rotationInput, &FrontScale, &TargetFrame);
  EgoNdPartCreate(&TargetFrontPart, &FrontMatrix, 10);
  EgoOptposInitWith(&TargetAttachPoint, Host::CharacterGetAttachment(First(), 0));
  TargetAttachPoint.point = 14;
  // The node is used again for program 2, so the old instance has to be given back before the
  // matrix gets its new inputs and the part is created anew.
  RemoveAndFree(&TargetGlowPart);
  TargetGlowMatrix.position = &TargetAttachPoint;
  // The uniform factor sits in w, so the glow can be resized without touching x, y and z.
  TargetGlowScale.value.w = 0.025f;
  EgoNdPartCreate(&TargetGlowPart, &TargetGlowMatrix, 2);
  T().frames = 0;
  T().step = 50;
  return false;
}

bool SpinShot() {
  if (T().frames < 20) return false;
  CameraStep() = 410;
  T().step = 51;
  return false;
}

bool Load() {
  // Strike's reset still counts here, so this comes 10 frames after the camera shot of step 50.
  if (T().frames < 30) return false;
  // The last argument is the group that Throw polls before it goes on.
  Host::ResourceLoadRange(Spell0070Package, 10, 11, 2);
  Host::CharacterStartMotion(First(), 220);
  T().frames = 0;
  T().step = 52;
  return false;
}

bool Bolt() {
  if (T().frames < 33) return false;
  // A copy of where the attachment point is now. The spark stays at this place, while AttachPart
  // below takes the live point as its input.
  TargetAltPos.value = TargetAttachPoint.value;
  EgoScaleCreate(&SparkScale, 0.06f);
  EgoIVec4 r = FirstTargetRot.value;
  // Half a turn, so the spark faces the other way from the target. It is done on a copy, as
  // FirstTargetRot is shared by other matrices.
  r.y += 32768;
  IVec(&SparkRot, r);
  Mat(&SparkMatrix, &TargetAltPos, &SparkRot, &SparkScale);
  EgoNdPartCreate(&SparkPart, &SparkMatrix, 6);
  EgoScaleCreate(&AttachScale, 0.06f);
  Mat(&AttachMatrix, &TargetAttachPoint, EgoRootMatrix.rotationInput, &AttachScale);
  EgoNdPartCreate(&AttachPart, &AttachMatrix, 3);
  BoltMover.cls = &EgoMoveVecClass;
  EgoMoveVecInit({&BoltMover, &SceneRoot, &TargetAnchorPoint});
  // The flight starts where the glow was last evaluated, and the glow then takes the mover as its
  // position, so it does not jump.
  BoltMover.start = *EgoRow(&TargetGlowMatrix.world, 3);
  // Blend = progress squared times the evaluations: the anchor point is
  // reached at the ninth.
  BoltMover.progress = 0.35f;
  TargetGlowMatrix.position = &BoltMover;
  EgoChrDrawInit<&ChrDraw>();
  EgoVecCreate(&CallbackPos, Vec4{0.0f, 0.0f, 5.0f, 1.0f});
  IVec(&CallbackRot, EgoIVec4{16384, 0, 0, 0});
  EgoScaleCreate(&CallbackScale, 1.08f);
  // Placed in the body's matrix, so these particles follow when Throw moves the body to the anchor
  // point.
  Mat(&CallbackMatrix, &CallbackPos, &CallbackRot, &CallbackScale, &TargetBodyMatrix);
  EgoNdPartCreate(&CallbackPart, &CallbackMatrix, 7);
  // The table has to be filled by Spell0070CallbacksReset before the particles call through it.
  CallbackPart.callbackTable = Spell0070CallbackTable;
  CallbackPart.delay = 33;
  EgoBoneMatInit(&TargetBone0, &EgoRootPosition);
  TargetBone0.actor = Host::CharacterGetAttachment(First(), 0);
  TargetBone0.bone = 0;
  // The line first aims at the moving bolt; Throw later points the same target at the caster.
  EgoThTgtInit(&ThrowPointA, &BoltMover, nullptr);
  ThrowPointA.point.params[0] = 30.0f;
  ThrowPointA.point.params[1] = 1.0f;
  ThrowPointA.point.params[2] = 2.0f;
  Host::ThCstSetup(ThrowRecord, 2, 128);
  EgoThCstCreate<kThrowLine>(ThrowRecord);
  ThrowLine.curve.hostFlags |= 0x18;
  ThrowLine.flags |= kEgoThCstReaim;
  CameraStep() = 400;
  T().step = 40;
  return false;
}

bool Throw() {
  // Both the load and the flight must be over. 0.35 squared is 0.1225, so eight evaluations give a
  // blend of 0.98 and the ninth 1.1025.
  if (Host::ResourceGroupBusy2(2) != 0 || BoltMover.blend < 1.0f) return false;
  RemoveAndFree(&TargetGlowPart);
  EgoBoneMatInit(&CasterBone114, &EgoRootPosition);
  CasterBone114.actor = CasterObject();
  CasterBone114.bone = 114;
  EgoRtPos2Init(&CasterBonePoint, &SceneRoot, &CasterBone114);
  CasterBonePoint.offset = Vec4{0.5f, 5.0f, 0.0f, 1.0f};
  EgoRtPos2Init(&ThrowTipPoint, &SceneRoot, &TargetBone0);
  ThrowTipPoint.offset = Vec4{50.0f, 0.0f, 0.0f, 1.0f};
  EgoThTgtInit(&ThrowPointB, &ThrowTipPoint, &ThrowPointA);
  ThrowPointB.point.params[0] = 120.0f;
  ThrowPointB.point.params[1] = 0.5f;
  ThrowPointB.point.params[2] = 60.0f;
  ThrowLine.chain = &ThrowPointB;
  // The line's end passes from the bolt to the caster's bone. ThrowPointB is put in the chain
  // ahead of ThrowPointA, which it was given as its next point.
  ThrowPointA.input = &CasterBonePoint;
  TargetBodyMatrix.position = &TargetAnchorPoint;
  TargetBodyMatrix.rotationInput = &FirstTargetRot;
  TargetBodyScale.value.w = 0.126f;
  // The matrix has new inputs, so it is evaluated before the new part is created on it; its world
  // matrix would otherwise still hold the old place.
  Spell0070EvaluateNow(&TargetBodyMatrix);
  // The node of step 30 is taken out first if its program still runs.
  if (TargetBodyPart.parent != nullptr) EgoNdPartRemove(&TargetBodyPart);
  EgoNdPartCreate(&TargetBodyPart, &TargetBodyMatrix, 4);
  T().step = 41;
  return false;
}

bool Motion221() {
  if (!FirstMotionDone()) return false;
  Host::CharacterStartMotion(First(), 221);
  // The waits of the next four steps, at 40, 54, 112 and 116, all count from here.
  T().frames = 0;
  T().step = 70;
  return false;
}

bool Hand() {
  if (T().frames < 40) return false;
  CameraStep() = 700;
  Host::ModelActivate(CasterObject());
  Install(1);
  Sound(2, &EgoRootMatrix, &TargetAnchorPoint);
  T().step = 71;
  return false;
}

bool Show() {
  if (T().frames < 54) return false;
  EgoChrShow(&CasterPlaceChr);
  // Ends the lock that PlaceCaster set when the caster was placed.
  Host::ActorSetLockState(CasterObject(), 0);
  EgoScaleCreate(&CasterGlowScale, 0.0600000024f);
  Mat(&CasterGlowMatrix, &CasterBonePoint, &FirstTargetRot, &CasterGlowScale);
  EgoNdPartCreate(&CasterGlowPart, &CasterGlowMatrix, 9);
  T().retreatSpeed = 1.0f;
  T().step = 72;
  return false;
}

// The speed shrinks before it is used, so the steps are 0.95, 0.9025 and so on, and their sum
// stays below 19. Back and BackEnd make 62 such steps, about 18.2 units, which takes z from 115 to
// about 96.8.
void Retreat() {
  T().retreatSpeed *= 0.95f;
  CasterPlacePos.value.z -= T().retreatSpeed;
}

bool Back() {
  if (T().frames >= 112) T().step = 73;
  Retreat();
  return false;
}

bool BackEnd() {
  Retreat();
  if (T().frames >= 116) {
    T().frames = 0;
    T().step = 20;
  }
  return false;
}

bool Sweep() {
  EgoChrStartMotion(&FirstTargetChr, 222);
  CameraStep() = 170;
  T().frames = 0;
  T().step = 21;
  return false;
}

bool Stop() {
  if (T().frames < 2) return false;
  // Both parts keep their instances and are only stopped; Resume clears the same flag to let them
  // go on.
  TargetBodyPart.flags |= kEgoPartStopped;
  CallbackPart.flags |= kEgoPartStopped;
  T().step = 22;
  return false;
}

bool AnchorShot() {
  if (T().frames < 89) return false;
  CameraStep() = 1000;
  T().step = 100;
  return false;
}

// The reset here gives 1 frame in the next call, which is all Resume waits for, while Ring's 12
// frames count from here as well.
bool Rest() {
  T().frames = 0;
  T().step = 101;
  return false;
}

bool Resume() {
  if (T().frames < 1) return false;
  // This moves the target's model inside its frame. The anchor point and the caster are placed by
  // TargetFrame itself and stay put.
  TargetZeroPos.value.x = 0.0f;
  TargetZeroPos.value.y = -50.0f;
  TargetZeroPos.value.z = -50.0f;
  Host::CharacterStartMotion(First(), 223);
  TargetBodyPart.flags &= ~kEgoPartStopped;
  CallbackPart.flags &= ~kEgoPartStopped;
  Host::CharacterStartMotion(EgoCasterId, 177);
  T().step = 102;
  return false;
}

bool Ring() {
  if (T().frames < 12) return false;
  // The ring gets the address of the anchor's world value and of row 2 of the frame's matrix, so
  // both nodes have to outlive it.
  EgoAncBldCreate<&AnchorRing>(&TargetAnchorPoint.value, EgoRow(&TargetFrame.world, 2));
  AnchorRing.tables[0] = AnchorRing.tables[1] = Host::ResourceGetItem(Spell0070Package, 9, 0);
  FlashColours(180.0f, 0.0f);
  EgoLerpStart(&StageFlash, 0.0333333f);
  Sound(3, &EgoRootMatrix, &TargetAnchorPoint);
  T().step = 103;
  return false;
}

bool Lift() {
  // frames has not been reset since Rest, so this passes in the call right after Ring.
  if (T().frames < 12) return false;
  T().retreatSpeed = 2.0f;
  T().rise = -0.5f;
  T().frames = 0;
  T().step = 104;
  return false;
}

// Thirty calls move the caster by -15 in y and -60 in z. The last one moves it too and then
// returns true, so the camera's retreat shot starts in the same call.
bool Fly() {
  CasterPlacePos.value.y += T().rise;
  CasterPlacePos.value.z -= T().retreatSpeed;
  if (T().frames < 30) return false;
  T().step = 90;
  return true;
}

bool RetreatShot() {
  CameraStep() = 900;
  Install(2);
  T().step = 91;
  return false;
}

bool Return() {
  RemoveAndFree(&TargetBodyPart);
  RemoveAndFree(&CasterGlowPart);
  RemoveAndFree(&AttachPart);
  EgoThTgtRemove(&ThrowLine);
  TargetZeroPos.value.x = 0.0f;
  TargetZeroPos.value.y = 0.0f;
  TargetZeroPos.value.z = 30.0f;
  Host::CharacterStartMotion(First(), 223);
  ModelCommand(FirstObject());
  Host::ActorRefresh(FirstObject());
  // A new place in the target's frame, written outright: the distance gained in Retreat and Fly is
  // dropped along with the tilt set in PlaceCaster.
  CasterPlacePos.value = Vec4{-10.0f, 0.0f, -60.0f, 1.0f};
  CasterPlaceRot.value.x = 0;
  Host::CharacterStartMotion(EgoCasterId, 179);
  ModelCommand(CasterObject());
  T().frames = 0;
  T().step = 92;
  return false;
}

bool Sparks() {
  if (T().frames < 32) return false;
  EgoScaleCreate(&CasterSparkScale, 0.05f);
  for (int k = 0; k < 2; ++k) {
    EgoVecInit(&CasterSparkPos[k], &SceneRoot);
    // The bone positions are read once, so the sparks stay where the bones were. Both share one
    // scale node.
    Host::ActorGetBonePosition(CasterObject(), kSparkBones[k], nullptr, &CasterSparkPos[k].value);
    CasterSparkPos[k].value.w = 1.0f;
    Mat(&CasterSparkMatrix[k], &CasterSparkPos[k], EgoRootMatrix.rotationInput, &CasterSparkScale);
    EgoNdPartCreate(&CasterSparkPart[k], &CasterSparkMatrix[k], 5);
  }
  T().frames = 0;
  T().step = 93;
  return false;
}

bool Sound5() {
  if (T().frames < 53) return false;
  // The glow's matrix still has the bolt mover as its position here; Glow moves it to the caster's
  // bone seven frames later.
  Sound(5, &TargetGlowMatrix, &EgoRootPosition);
  T().step = 94;
  return false;
}

bool Glow() {
  if (T().frames < 60) return false;
  TargetGlowMatrix.position = &CasterBonePoint;
  // CasterBonePoint is shared, so this also shifts the end of anything else that follows it.
  CasterBonePoint.offset.y = 2.5f;
  TargetGlowScale.value = Vec4{1.0f, 1.0f, 1.0f, 0.1225f};
  // The node is free at this point, as Throw removed and freed its last instance.
  EgoNdPartCreate(&TargetGlowPart, &TargetGlowMatrix, 8);
  Sound(4, &TargetGlowMatrix, &EgoRootPosition);
  T().step = 95;
  return false;
}

bool Undim() {
  if (T().frames < 100) return false;
  BgTargets(1.0f);
  // Unlike Dim, this leaves the deltas to EgoBgValStart instead of BgLinear. Like the waits before
  // and after it, it counts from the reset in Sparks.
  EgoBgValStart({&StageBgVal, 0, 0.05f, 1.0f});
  T().step = 96;
  return false;
}

bool Last() {
  if (T().frames < 125) return false;
  T().step = EgoProgramEnd;
  return true;
}

bool End() {
  T().frames = 0;
  // The camera program detaches its own nodes when it finds this step. Releasing in a later call
  // gives it time to do so while the characters and points still exist.
  CameraStep() = EgoProgramEnd;
  T().step = 10002;
  return false;
}

// Both characters go back home and are released.
void PutBack(EgoChr* node) {
  // Zeroed first, so the record handed back is made of defined numbers.
  float home[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  EgoChrGetRecord(node, home);
  EgoChrSetRecord(node, home);
}

bool Release() {
  RemoveAndFree(&TargetGlowPart);
  EgoChrDrawRemove();
  EgoNodeDetach(&TargetBlur2);
  EgoChr* const characters[2] = {&FirstTargetChr, &CasterPlaceChr};
  for (EgoChr* node : characters) {
    PutBack(node);
    // The caster's endState is cleared before the hand-back, which is the last use of the node;
    // the target keeps its own.
    if (node == &CasterPlaceChr) node->endState = 0;
    EgoChrHandBack(node);
  }
  EgoTaskUnlink(&T());
  // Written last, after everything has been released, as it marks the slot as free.
  T().step = EgoProgramSlotFree;
  return false;
}

// The rows stand in the order they run, not by number: 62 leads to 50, 52 to 40, 73 to 20, 22 to
// 100 and 104 to 90. Open, Fly and Last are the ones that go straight on to the next step.
constexpr EgoStepRoutine kSteps[] = {
    {0, &Open},          {10, &Dim},        {11, &Pause},      {12, &PlaceCaster}, {30, &Body},
    {31, &Motion218},    {32, &Blur},       {60, &Flash},      {61, &Motion219},   {62, &Strike},
    {50, &SpinShot},     {51, &Load},       {52, &Bolt},       {40, &Throw},       {41, &Motion221},
    {70, &Hand},         {71, &Show},       {72, &Back},       {73, &BackEnd},     {20, &Sweep},
    {21, &Stop},         {22, &AnchorShot}, {100, &Rest},      {101, &Resume},     {102, &Ring},
    {103, &Lift},        {104, &Fly},       {90, &RetreatShot}, {91, &Return},     {92, &Sparks},
    {93, &Sound5},       {94, &Glow},       {95, &Undim},      {96, &Last},        {EgoProgramEnd, &End},
    {10002, &Release},
};

}  // namespace

void Spell0070MainProgram(EgoTaskContext*) {
  // Until the count reaches 4 no step runs and frames does not rise, so waiting for the loads does
  // not use up any of the timeline.
  if (EgoLoadCount < 4) return;
  EgoStepRoutinesRun<kSteps>(T().step);
  ++T().frames;
}
