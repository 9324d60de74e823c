// The node groups the main programs build, move and remove.
#include "effects/families/free_model_stage/free_model_stage.h"

#include "frame/host_table.h"

namespace {

constexpr int32_t kMainProgram = 4;
constexpr int32_t kModelBProgram = 3;
constexpr int32_t kShardProgram = 0;

FreeModelMainBlock& M() { return FreeModelMain; }

// A random value of 1.5 would give 0.51 * 0.05 + 0.05 = 0.0755.
float ShardScale() { return (RandomFloatGet() - 0.99f) * 0.05f + 0.05f; }
int32_t RandomTurn() { return Host::RandomInt() & 0xffff; }
// Shard 0 sits at z 70 and shard 7 at z 196, 18 apart.
Vec4 ShardOffset(int k) { return Vec4{0.0f, 0.0f, 70.0f + 18.0f * static_cast<float>(k), 1.0f}; }

}  // namespace

// --- Main particle group.
void MainPartGroupBuild() {
  FreeModelMainBlock& m = M();
  EgoVecCreate(&m.MainPartPosNode, HighHomeNode.value);
  EgoScaleCreate(&m.MainPartScaleNode, 0.9f);
  StageMat(&m.MainPartMatNode, &m.MainPartPosNode, &EgoRootRotation, &m.MainPartScaleNode, &EgoRootMatrix, 0);
  EgoNdPartCreate(&m.MainPartNode, &m.MainPartMatNode, kMainProgram);
}

// Changes the program by remaking only the particle. Its matrix, position and scale nodes are
// reused, so MainPartGroupBuild must have run first.
void MainPartSet(int32_t program) {
  FreeModelMainBlock& m = M();
  EgoNdPartRemove(&m.MainPartNode);
  EgoNdPartCreate(&m.MainPartNode, &m.MainPartMatNode, program);
}

// --- Model A adders: a spin, and a velocity that an acceleration changes.
void ModelAAddersBuild() {
  // The adders form a chain: the acceleration adds to the velocity node, and the velocity adds to
  // model A's offset. The spin acts on the angle alone; at 1024 per addition, 64 additions make a
  // full turn of 65536.
  FreeModelMainBlock& m = M();
  EgoAddIVecInit(&m.ModelASpinNode, &ModelAAngleNode);
  m.ModelASpinNode.value = EgoIVec4{0, 1024, 0, 0};
  EgoAddVecInit(&m.ModelAVelocityNode, &ModelAOffsetNode);
  m.ModelAVelocityNode.value = Vec4{0.0f, 3.0f, 0.0f, 0.0f};
  EgoAddVecInit(&m.ModelAAccelNode, &m.ModelAVelocityNode);
  m.ModelAAccelNode.value = Vec4{0.0f, 0.45f, 0.0f, 0.0f};
}

// --- OmdGroup: copies of the model data that grow from nothing and turn.
void OmdMemberSpawn(int k) {
  OmdMember& o = M().OmdGroup[k];
  const int32_t r = Host::RandomInt();
  // Row 3 of the world matrix is model A's position at this moment. It is copied, so the new
  // member does not follow the model afterwards.
  Vec4 at = *EgoRow(&ModelAMatNode.world, 3);
  at.y += 320.0f;
  EgoVecCreate(&o.position, at);
  // The w of a scale node is the factor common to all axes. It starts at 0 and only w grows, so
  // the copy keeps its 1:2:1 proportions while it appears from nothing.
  EgoVecCreate(&o.scale, Vec4{1.0f, 2.0f, 1.0f, 0.0f});
  StageIVec(&o.angle, 32768, r & 0xffff, 0);
  EgoAddIVecInit(&o.spin, &o.angle);
  // Bit 10 of the random number picks one of two speeds, 512 or 1536.
  o.spin.value = EgoIVec4{0, (r & 1024) + 512, 0, 0};
  EgoAddVecInit(&o.growth, &o.scale);
  o.growth.value = Vec4{0.0f, 0.0f, 0.0f, (Host::RandomFloat() - 0.99f) * 0.0004f + 0.0001f};
  StageMat(&o.matrix, &o.position, &o.angle, &o.scale, &EgoRootMatrix, 0);
  EgoOmdInit(&o.model, &o.matrix, Host::ResourceGetItem(FreeModelSoundPackage, 4, 0));
  // Replaces the top byte of the colour with 0x40 and keeps the low 24 bits.
  o.model.colour = (o.model.colour & 0x00ffffffu) | 0x40000000u;
}

void OmdGroupSpawnStep() {
  FreeModelMainBlock& m = M();
  // With 1/30 added per call, five calls reach 0.167 and fall short, so a copy appears after every
  // sixth.
  if (m.spawnCounter >= kOmdMembers || m.secondsB < 0.17f) return;
  OmdMemberSpawn(m.spawnCounter++);
  m.secondsB = 0.0f;
}

// Only the drawing stops: the other nodes of the members stay linked.
void OmdGroupRemove() {
  FreeModelMainBlock& m = M();
  // The counter limits the loop to members that were really made, so it must still hold their
  // number when this runs.
  for (int k = 0; k < kOmdMembers && k < m.spawnCounter; ++k) EgoOmdRemove(&m.OmdGroup[k].model);
}

// --- TrailGroup: two points of model A's frame, recorded and trailed.
void TrailGroupBuild() {
  static constexpr Vec4 kAnchors[kTrails] = {{-6000.0f, 81250.0f, 3000.0f, 1.0f}, {4000.0f, 81250.0f, 0.0f, 1.0f}};
  static constexpr uint16_t kSizes[kTrails] = {4, 7};
  // Each node reads the one before it: the anchor is placed in model A's frame, the ring records
  // that point in its own buffer, and the tail is drawn from the ring.
  for (int i = 0; i < kTrails; ++i) {
    Trail& t = M().TrailGroup[i];
    EgoVecCreate(&t.anchor, kAnchors[i]);
    EgoRtPosInit(&t.position, &t.anchor, &ModelAMatNode);
    EgoVecStkInit(&t.ring, TrailBuffers[i], &t.position);
    EgoDttTailInit(&t.tail, &t.ring);
    t.tail.size = kSizes[i];
  }
}

void TrailGroupRemove() {
  for (Trail& t : M().TrailGroup) {
    EgoNodeDetach(&t.anchor);
    EgoNodeDetach(&t.position);
    EgoNodeDetach(&t.ring);
    EgoNodeDetach(&t.tail);
  }
}

// --- ModelBGroup: two free models a quarter turn apart, with particles.
void ModelBGroupBuild() {
  FreeModelMainBlock& m = M();
  EgoVecCreate(&m.ModelBOffsetNode, Vec4{0.0f, -0.1f, 205.0f, 1.0f});
  EgoScaleCreate(&m.ModelBPartScaleNode, 0.1f);
  const int32_t a = CasterAngleNode.value.y;
  for (int j = 0; j < 2; ++j) {
    ModelBMember& b = m.ModelBGroup[j];
    void* object = Host::ObjectCreate(kFreeModelB);
    ModelB[j] = object;
    Host::ActorPrepare(object, 0);
    Host::ActorResetMotion(object);
    Host::ActorSetHostDriven(object, 0);
    EgoVecCreate(&b.position, HomePosition);
    EgoAddVecInit(&b.drift, &b.position);
    b.drift.value = Vec4{0.0f, -0.2f, 0.0f, 0.0f};
    // With a caster angle of 0 the two models face 40960 and 24576, a difference of 16384.
    StageIVec(&b.angle, 0, a - 16384 * j + 40960, 0);
    StageMat(&ModelBObjectMatNode[j], &b.position, &b.angle, &CasterScaleNode, &EgoRootMatrix, 1);
    Host::ActorAttachMatrix(object, &ModelBObjectMatNode[j].local);
    Host::ActorStartMotionInSet(object, 1, 176);
    Host::ActorSetMotionOption(object, 0);
    // This second frame shares the angle but stands on the home position node, which has no drift
    // here. Particles and shards hang on it, so they do not move along with the drifting bodies.
    StageMat(&ModelBFrameNode[j], &HomePosNode, &b.angle, &EgoRootScale, &EgoRootMatrix, 0);
    StageMat(&b.particleMatrix, &m.ModelBOffsetNode, &EgoRootRotation, &m.ModelBPartScaleNode, &ModelBFrameNode[j], 0);
    EgoNdPartCreate(&b.particle, &b.particleMatrix, kModelBProgram);
  }
}

// The models and their frame nodes stay, because the shards use those frames as parents.
void ModelBGroupRemoveParticles() {
  for (ModelBMember& b : M().ModelBGroup) {
    EgoNodeDetach(&b.particleMatrix);
    EgoNdPartRemove(&b.particle);
  }
}

// --- ShardGroup: eight particles along the z axis of a model B frame.
void ShardSpawn(int k) {
  // The parent is the second model's frame, so ModelBGroupBuild has to come first.
  Shard& s = M().ShardGroup[k];
  EgoVecCreate(&s.offset, ShardOffset(k));
  EgoScaleCreate(&s.scale, ShardScale());
  StageIVec(&s.angle, 0, RandomTurn(), 0);
  StageMat(&s.matrix, &s.offset, &s.angle, &s.scale, &ModelBFrameNode[1], 1);
  EgoNdPartCreate(&s.particle, &s.matrix, kShardProgram);
}

// Needs an earlier ShardSpawn of the same k: the nodes are already linked and only get new values.
// The shard moves over to the first model's frame, and remaking the particle starts its program
// afresh.
void ShardRespawn(int k) {
  Shard& s = M().ShardGroup[k];
  s.offset.value = ShardOffset(k);
  s.scale.value = Vec4{1.0f, 1.0f, 1.0f, ShardScale()};
  s.angle.value.y = RandomTurn();
  s.matrix.parentMatrix = &ModelBFrameNode[0];
  EgoNdPartRemove(&s.particle);
  EgoNdPartCreate(&s.particle, &s.matrix, kShardProgram);
}

void ShardGroupSpawnStep(bool respawn) {
  FreeModelMainBlock& m = M();
  if (m.spawnCounter <= 0 || m.secondsB < 0.1f) return;
  // Counting down before use turns the number left into an index. From 8, shard 7 at the far end
  // comes first and shard 0 last; a start above kShards would index past the group.
  --m.spawnCounter;
  m.secondsB = 0.0f;
  if (respawn) {
    ShardRespawn(m.spawnCounter);
  } else {
    ShardSpawn(m.spawnCounter);
  }
}

void ShardGroupRemove() {
  for (Shard& s : M().ShardGroup) {
    // The offset, scale and angle nodes are not detached here.
    EgoNodeDetach(&s.matrix);
    EgoNdPartRemove(&s.particle);
  }
}

// --- Model A's moves.
void ModelACreate() {
  Host::ExtraResourceBindPart(kFreeModelA, 1);
  ModelA = Host::ObjectCreate(kFreeModelA);
  Host::ActorPrepare(ModelA, 0);
  Host::ActorResetMotion(ModelA);
  Host::ActorSetHostDriven(ModelA, 0);
  // Hidden until the matrix is attached, so the model cannot show at a place other than its
  // node's.
  Host::ActorSetHidden(ModelA, 1);
  Host::ActorAttachMatrix(ModelA, &ModelAMatNode.world);
  Host::ActorSetHidden(ModelA, 0);
  Host::ActorStartMotionInSet(ModelA, 1, 178);
  Host::ActorSetMotionOption(ModelA, 0);
}

void ModelARises() {
  FreeModelMainBlock& m = M();
  ModelAAddersBuild();
  TrailGroupBuild();
  // The counter is shared with the shards, so it has to be cleared before copies are counted.
  // Zeroed seconds make the first copy wait its full 0.17 as well.
  m.spawnCounter = 0;
  m.frameCounter = 0;
  m.secondsB = 0.0f;
}

void ModelACopiesEnd() {
  FreeModelMainBlock& m = M();
  // OmdGroupRemove reads spawnCounter, which this routine leaves unchanged.
  OmdGroupRemove();
  TrailGroupRemove();
  m.secondsB = 0.0f;
  m.frameCounter = 0;
}

void ModelAStop() {
  FreeModelMainBlock& m = M();
  ModelAOffsetNode.value.y = 0.0f;
  // Clearing the velocity alone would not hold the model, as the acceleration would build it up
  // again. The spin goes on.
  m.ModelAAccelNode.value.y = 0.0f;
  m.ModelAVelocityNode.value.y = 0.0f;
}

// Leaves the adders alone, so a y velocity still running would carry the model away from the
// height set here; ModelAStop clears it.
void ModelAOverHome() {
  ModelAOffsetNode.value.x = EgoRootPosition.value.x;
  ModelAOffsetNode.value.y = EgoRootPosition.value.y - 200.0f;
  ModelAOffsetNode.value.z = EgoRootPosition.value.z;
  ModelAPosNode.b = &EgoRootPosition;
  ModelAMatNode.parentMatrix = &HomeMatNode;
}

void ModelAOnTheBone() {
  FreeModelMainBlock& m = M();
  EgoStdMatCreate(&m.BonePivotMatNode, &SceneRoot, &EgoRootMatrix, &CasterBoneNode, &CasterAngleNode, &EgoRootScale);
  ModelAMatNode.parentMatrix = &m.BonePivotMatNode;
  // The pivot matrix already carries the caster's angle, so the model's own turn restarts at 0
  // rather than adding to it.
  ModelAAngleNode.value.y = 0;
  m.ModelAVelocityNode.value.y = 0.0f;
  const Vec4& s = CasterScaleNode.value;
  // The offset grows with the caster: a scale of 2 on each axis gives (4, -634, 30). It is
  // computed once, so a later change of scale does not reach it.
  ModelAOffsetNode.value.x = s.x * 2.0f;
  ModelAOffsetNode.value.y = s.y * -317.0f;
  ModelAOffsetNode.value.z = s.z * 15.0f;
  ModelAPosNode.b = &EgoRootPosition;
}
