// What the members draw differently: the projectile model (the
// attachment's recorded draw replayed under the projectile's matrix, or the
// attachment model itself moved there by its matrix or its part matrix) and
// the trail ribbon (projected sprite matrices or view-space ones, each quad
// its own cached primitive or all one).
#include "effects/families/projectile/projectile.h"

#include "frame/host_table.h"
#include "frame/prim_formats.h"
#include "fxlib/actor_utils.h"
#include "fxlib/trail_ribbon.h"

namespace {

// The model matrix of a projectile: the attachment's scale, turned about z,
// x and y by the rotation, placed at the position.
void ModelMatrix(void* attachment, const float* rotation, const Vec4* position, Mat4* m) {
  Host::MatIdentity(m);
  const float s = Host::ActorGetScale(attachment);
  m->m[0] = s * Host::ActorGetScaleX(attachment);
  m->m[5] = s * Host::ActorGetScaleY(attachment);
  m->m[10] = s * Host::ActorGetScaleZ(attachment);
  Host::MatRotateZ(m, m, rotation[2]);
  Host::MatRotateX(m, m, rotation[0]);
  Host::MatRotateY(m, m, rotation[1]);
  m->m[12] = position->x;
  m->m[13] = position->y;
  m->m[14] = position->z;
  m->m[15] = position->w;
}

}  // namespace

void DrawProjectileModelReplay(const float* rotation, const Vec4* position, int32_t brightness) {
  void* attachment = CopyShotsAttachment();
  Mat4 m;
  ModelMatrix(attachment, rotation, position, &m);
  Host::ModelSetMatrix(Host::ActorGetModelData(attachment), &m);
  Mat4 proj, view, view_model, pvm;
  Host::CameraGetProjectionMatrix(&proj);
  Host::CameraGetViewMatrix(&view);
  Host::MatMultiply(&view_model, &view, &m);
  Host::MatMultiply(&pvm, &proj, &view_model);
  Mat4 lights, screen;
  LightVectorDouble(&lights);
  Host::MatCopy(&screen, static_cast<const Mat4*>(Host::ScreenMatrixGet()));

  ModelReplayRecord r{};
  r.tag = kModelReplayTag;
  r.drawHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Host::DrawHandleGet()));
  r.mode = kModelReplayMode;
  r.colour[0] = r.colour[1] = r.colour[2] = 128;
  r.colour[3] = static_cast<uint8_t>(brightness);
  r.projection = &pvm;
  r.lights = &lights;
  r.screen = &screen;
  r.model = &m;
  r.flags = kModelReplayFlags;
  Host::ModelDrawParamA(attachment, -1, 15360);
  Host::ModelDrawParamB(attachment, -1, 12000);
  Host::ModelDrawParamC(attachment, -1);
  Host::ModelDrawParamD(attachment, -1);
  Host::DrawRecordSubmit(ProjectileDrawRecord(), &r, &m, &view, &proj);
  Host::ModelDrawParamA(attachment, -1, -1);
  Host::ModelDrawParamB(attachment, -1, -1);
}

void DrawProjectileModelMatrix(const float* rotation, const Vec4* position, int32_t) {
  void* attachment = CopyShotsAttachment();
  Mat4 m;
  ModelMatrix(attachment, rotation, position, &m);
  Host::ModelSetMatrix(Host::ActorGetModelData(attachment), &m);
}

void DrawProjectileModelAltMatrix(const float* rotation, const Vec4* position, int32_t) {
  void* attachment = CopyShotsAttachment();
  Mat4 m;
  ModelMatrix(attachment, rotation, position, &m);
  Host::ModelSetPartMatrixAlt(Host::ActorGetModelData(attachment), &m, -1);
}

void ProjectileRibbonProjected(SpriteTrail* ribbon, const Mat4* matrix, const Vec4* position) {
  SpriteTrailDraw(ribbon, matrix, position,
                  {.project = true, .depthCopy = true, .keyedQuads = true, .wholeLengths = true});
}

void ProjectileRibbonViewKeyed(SpriteTrail* ribbon, const Mat4* matrix, const Vec4* position) {
  SpriteTrailDraw(ribbon, matrix, position,
                  {.project = false, .depthCopy = true, .keyedQuads = true, .wholeLengths = true});
}

void ProjectileRibbonViewShared(SpriteTrail* ribbon, const Mat4* matrix, const Vec4* position) {
  SpriteTrailDraw(ribbon, matrix, position,
                  {.project = false, .depthCopy = true, .keyedQuads = false, .wholeLengths = true});
}
