// The stage's static state.
#include "effects/families/free_model_stage/free_model_stage.h"

// Holds the state that the start, the two programs and the end share across separate calls. The
// objects begin as zero, and FreeModelStart links the position, angle, scale and matrix nodes to
// each other by address, so they have to stay in place. CameraProgramStep carries the main
// program's choice of shot to the camera program.
constinit int32_t CameraProgramStep = 0;
constinit Vec4 HomePosition = {};
constinit void* CasterActor = nullptr;
// Null when FreeModelHasTarget is false; FreeModelEnd asks that again before it uses the actor.
constinit void* TargetActor = nullptr;
constinit void* ModelA = nullptr;
constinit void* ModelB[2] = {};
constinit void* FreeModelPackage = nullptr;
constinit void* FreeModelSoundPackage = nullptr;

constinit EgoVec HighHomeNode = {};
constinit EgoVec HomePosNode = {};
constinit EgoStdMat HomeMatNode = {};
constinit EgoVec CasterPosNode = {};
constinit EgoVec CasterScaleNode = {};
constinit EgoIVec CasterAngleNode = {};
constinit EgoStdMat CasterMatNode = {};
constinit EgoBonePos CasterBoneNode = {};
constinit EgoIVec FacingAngleNode = {};
constinit EgoStdMat FacingMatNode = {};
constinit EgoVec TargetPosNode = {};
constinit EgoVec TargetScaleNode = {};
constinit EgoIVec TargetAngleNode = {};
constinit EgoStdMat TargetMatNode = {};
constinit EgoIVec ModelAAngleNode = {};
constinit EgoVec ModelAScaleNode = {};
constinit EgoVec ModelAOffsetNode = {};
constinit EgoSumVec ModelAPosNode = {};
constinit EgoStdMat ModelAMatNode = {};

constinit EgoCamMat FreeModelCameraObject = {};
constinit EgoBgVal BackgroundValueNode = {};
constinit EgdBlur2 ScreenBlur2Node = {};
constinit EgoChr TargetChrNode = {};

constinit FreeModelCameraBlock FreeModelCamera = {};
constinit FreeModelMainBlock FreeModelMain = {};
constinit EgoStdMat ModelBObjectMatNode[2] = {};
constinit EgoStdMat ModelBFrameNode[2] = {};
alignas(16) constinit uint8_t TrailBuffers[kTrails][1024] = {};
