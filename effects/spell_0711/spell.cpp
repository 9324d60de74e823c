// Effect 0711: one camera-facing program that runs on while a render pass of
// the effect's own uploads two 256 x 256 images into two host texture pages,
// reloads the package, steps the table and copies the pages back into the
// images. The pass is added on the first frame of host signal 0 and removed
// on signal 1, which flushes the table and ends the effect. Past table frame
// 800 the host's particle programs are held (HostPauseFlag). The work blocks
// are the plug-in's own.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"

namespace {

TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor, ppp::pppDrawShape), 1,
                nullptr);

constexpr int32_t kImageSide = 256;
constexpr int32_t kImageBytes = kImageSide * kImageSide * 4;
constexpr int32_t kPageA = 0x2e00, kPageB = 0x3200;
constexpr int32_t kTextureFormat = 4;
constexpr int32_t kDescriptorWords = 8;
constexpr int32_t kShortLoadPasses = 302;
constexpr int32_t kShortLoadLast = 14;
constexpr int32_t kHoldAfter = 800;
constexpr int32_t kNoPass = -1;

alignas(16) constinit uint8_t ImageA[kImageBytes] = {};
alignas(16) constinit uint8_t ImageB[kImageBytes] = {};
constinit int32_t Descriptors[4][kDescriptorWords] = {};
constinit int32_t PassHandle = kNoPass;
constinit int32_t PassAdded = 0;
constinit int32_t PassCount = 0;
constinit PppHostInstance GlowRecord = {};

int GlowStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{-16.0f, -13.0f, 259.0f, 1.0f}, 0.091646f);
  return 1;
}

// The program faces the camera at its place; it starts again each time it finishes.
int GlowStep(void* record) {
  PppHostInstance* r = static_cast<PppHostInstance*>(record);
  Mat4 view = {}, m = {};
  Host::CameraGetViewMatrix(&view);
  Host::MatTranspose(&m, &view);
  Vec4 at = {};
  Host::VecTransform(&at, &m, &r->position);
  MatTranslationSet(&m, at);
  const Mat4 s = TimedDiagonal(r->scale.x);
  Host::MatMultiply(&m, &m, &s);
  Host::MatCopy(WorldMatrix, &m);
  if (GlobalTimedCallbacks.frame > kHoldAfter) *HostPauseFlag = 1;
  if (TimedStepInWorld(record) == 0) TimedInstanceRestart(record, 0);
  return 1;
}

constinit const TimedCallbackRow kRows[] = {
    {0, kTimedUntilDone, &GlowStart, &GlowStep, &TimedRowInstanceReleaseStarted, &GlowRecord},
};

void PageUpload(int32_t* descriptor, int32_t page, uint8_t* image) {
  Host::TextureDescSet(descriptor, page, kTextureFormat, 0, 0, 0, kImageSide, kImageSide);
  Host::TextureLoadSync(0);
  Host::TextureUpload(descriptor, image);
}

void PageReadBack(int32_t* descriptor, int32_t page, uint8_t* image) {
  Host::TextureDescSetB(descriptor, page, kTextureFormat, 0, 0, 0, kImageSide, kImageSide);
  Host::TextureLoadSync(0);
  Host::DrawFlush(0, 0);
  Host::TextureUploadB(descriptor, image);
}

// The host's render pass: the images into the pages, the package reloaded
// (only items 0 to 14 during the first 302 passes), one step of the table,
// the pages back into the images.
int TexturePass() {
  PageUpload(Descriptors[0], kPageA, ImageA);
  PageUpload(Descriptors[1], kPageB, ImageB);
  void* package = ThisEffect.package;
  Host::ResourceLoadRange(package, 0, PassCount < kShortLoadPasses ? kShortLoadLast : 1000, kFrameResourceGroup);
  Host::ResourceGroupFlush(kFrameResourceGroup);
  Host::ResourceGroupRefresh(kFrameResourceGroup);
  Host::ResourceGroupCommit(kFrameResourceGroup);
  *PppStepState = PppStepBuffer;
  TimedCallbackStepGlobal();
  PageReadBack(Descriptors[2], kPageA, ImageA);
  PageReadBack(Descriptors[3], kPageB, ImageB);
  Host::DrawFlush(0, 0);
  PassCount += 1;
  return 1;
}

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.loadRange = 0, .staticBlocks = TimedStaticBlockArea});
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, 1);
  PassHandle = kNoPass;
  PassAdded = 0;
  return 1;
}

// The pass is added on the first frame of signal 0 and removed once, on
// the first frame of signal 1 (the signal holds until the end routine).
int Draw() {
  if (FrameLoaded == 0) return 0;
  TimedDrawHead();
  Host::PadButtonsA(0, 0, 0);
  if (Host::EffectSignalTest(0) != 0 && PassAdded == 0) {
    PassAdded = 1;
    PassCount = 0;
    PassHandle = static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::RenderPassAdd(&TexturePass, 0, 0, 0)));
    Host::RenderPassEnable(1);
  }
  if (Host::EffectSignalTest(1) != 0) {
    if (PassHandle != kNoPass) {
      Host::RenderPassRemove(PassHandle);
      Host::RenderPassEnable(0);
      PassHandle = kNoPass;
    }
    TimedCallbackFlushGlobal();
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  FrameDrawCount += 1;
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G9, &Start, nullptr, &FrameStartupWait, &Draw);
