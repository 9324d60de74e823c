// Effect 0585: the caster is dressed in a scrolling texture overlay while the
// scene's lights pulse and fade, sparks trail behind one of its bones and a
// particle program burns on a frame above it. The main program first turns
// eight pairs of scene options off one by one, plays two sounds, hides the
// caster's side and starts motion 218; once that motion has ended (and at
// least 550 calls have passed) it shows the side again and gives the caster
// back. Every sub-task is an item of the one task list.
#include "effects/spell_0585/spell0585.h"

#include "effects/families/ego_member.h"
#include "effects/families/ego_slot_tasks.h"
#include "ego/ego.h"
#include "frame/bytes.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace {

constexpr int32_t kMotion = 218;
constexpr int32_t kSideGroup = 9;     // hidden while the overlay runs
constexpr int32_t kLitGroup = 11;     // lit by the model lighting meanwhile
constexpr int32_t kSparkBone = 250;
constexpr int32_t kOverlayTexture = 10;  // kind-2 item
constexpr int32_t kOverlayMinimum = 0x60000;
constexpr int32_t kOverlayMode = 2;

// --- Package: eleven texture pairs, three sounds, the spark frames (kind
// 9), the program set (one program).
EGO_SINGLE_RESOURCES(585, PackageCounts({{2, 11}, {3, 11}, {6, 3}, {9, 1}}), 1, 0x100000);

// The scene options the start switches on, in order.
constexpr int32_t kStartOptions[] = {21, 22, 31, 32, 33, 34, 35, 36, 37, 38};

// Per option task: switched off at its spawn and 120 calls later.
struct OptionRow {
  uint16_t first, second;
};
constexpr OptionRow kOptionRows[Spell0585Main::kOptionTasks] = {{51, 31}, {52, 32}, {53, 33}, {54, 34},
                                                                 {55, 35}, {56, 36}, {57, 37}, {58, 38}};

// Light targets: colours of lights 3, 2, 1 and 0, and light 2's direction.
constexpr Vec4 kLightTargets[4] = {
    {0.3f, 0.3f, 0.3f, 0.3f}, {0.45f, 0.15f, 0.1f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
constexpr int32_t kLightOrder[4] = {3, 2, 1, 0};
constexpr Vec4 kLightTargetDirection = {0.5f, -1.0f, 0.0f, 1.0f};

constexpr uint32_t kSparkColour = 0x80808000u;
constexpr Vec4 kSparkOffset = {0.0f, 10.0f, 0.0f, 1.0f};

constinit EgoChrOvrDrawRecord OverlayDrawRecord = {};

// Every character of a host group.
template <class F>
void ForGroup(int32_t group, F f) {
  int32_t count = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(group, &count));
  if (list == nullptr) return;
  for (int32_t i = 0; i < count; ++i) f(static_cast<int32_t>(list[i]));
}

uint32_t Alpha(uint32_t colour) { return colour >> 24; }
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00ffffffu) | (alpha & 0xffu) << 24; }

// --- Option tasks.
void Spell0585OptionProgram(EgoTaskContext* c) {
  Spell0585Option& o = *static_cast<Spell0585Option*>(c->data);
  switch (o.step) {
    case 0:
      o.countdown = 119;
      o.step = 1;
      [[fallthrough]];
    case 1:
      if (o.countdown > 0) break;
      Host::SceneDisableOption(kOptionRows[o.row].second);
      ego_slots::Finish(&o);
      break;
    default:
      break;
  }
  --o.countdown;
}

void Spell0585OptionSpawn(Spell0585Option* o, int32_t row) {
  o->row = row;
  Host::SceneDisableOption(kOptionRows[row].first);
  ego_slots::Spawn(o, &Spell0585OptionProgram);
}

// --- The sound task.
void Spell0585SoundProgram(EgoTaskContext* c) {
  Spell0585Sound& s = *static_cast<Spell0585Sound*>(c->data);
  switch (s.step) {
    case 0:
      s.countdown = 20;
      s.step = 1;
      [[fallthrough]];
    case 1:
      if (s.countdown > 0) break;
      Host::SceneDisableOption(21);
      Host::SceneDisableOption(22);
      ego_slots::Finish(&s);
      break;
    default:
      break;
  }
  --s.countdown;
}

void Spell0585SoundSpawn(Spell0585Sound* s) {
  Host::SceneDisableOption(50);
  EgoSeCreate(&s->sound, &EgoRootMatrix, 1);
  s->sound.flags = 7;  // start pending, not positional
  s->sound.delay = 0;
  ego_slots::Spawn(s, &Spell0585SoundProgram);
}

// --- The overlay task.
// The scroll accelerations that steps 1, 2 and 3 set as they end, and the
// calls until the step after the next one may run.
struct OverlayPhase {
  int32_t accelU, accelV, calls;
};
constexpr OverlayPhase kOverlayPhases[3] = {{-5000, -500, 60}, {10000, 1000, 30}, {0, 0, 240}};

// From step 1, 2 or 3 to the next with its phase.
void NextPhase(Spell0585Overlay& o) {
  const OverlayPhase& ph = kOverlayPhases[o.step - 1];
  o.accelU = ph.accelU;
  o.accelV = ph.accelV;
  o.countdown = ph.calls;
  ++o.step;
}

void Spell0585OverlayProgram(EgoTaskContext* c) {
  Spell0585Overlay& o = *static_cast<Spell0585Overlay*>(c->data);
  EgoChrOvrShape& n = o.node;
  switch (o.step) {
    case 0:
      o.speedU = 200000;
      o.speedV = 0;
      o.accelU = 20000;
      o.accelV = 2000;
      o.step = 1;
      [[fallthrough]];
    case 1:
      n.colour = WithAlpha(n.colour, Alpha(n.colour) + 4);
      if (Alpha(n.colour) != 80) break;
      NextPhase(o);
      break;
    case 2:
    case 3:
      if (o.countdown > 0) break;
      NextPhase(o);
      break;
    case 4:
      if (o.countdown > 0) break;
      o.step = 5;
      break;
    case 5:
      n.colour = WithAlpha(n.colour, Alpha(n.colour) - 4);
      if (Alpha(n.colour) != 0) break;
      o.step = 10;
      [[fallthrough]];
    case 10:
      n.flags |= kEgoChrOvrRemove;  // the node leaves ScreenRoot at its next evaluation
      o.countdown = 2;
      o.step = 11;
      break;
    case 11:
      if (o.countdown > 0) break;
      ego_slots::Finish(&o);
      break;
    default:
      break;
  }
  n.scrollU -= o.speedU;
  n.scrollV -= o.speedV;
  o.speedU += o.accelU;
  o.speedV += o.accelV;
  --o.countdown;
}

void Spell0585OverlaySpawn(Spell0585Overlay* o, EgoChr* caster, EgoMat* casterMatrix) {
  EgoChrOvrInit({&o->node, &ScreenRoot, caster, casterMatrix, Host::ResourceGetItem(EgoPackage, 2, kOverlayTexture)});
  EgoChrOvrShapeSetupRecord setup = {&o->node, &OverlayDrawRecord, kOverlayMinimum, kOverlayMode,
                                     static_cast<int32_t>(*DrawContextWord), 1};
  EgoChrOvrSetup(&setup);
  o->caster = caster;
  o->node.colour = 0x008c2040u;  // R 0x40, G 0x20, B 0x8c, alpha 0
  o->speedU = 0;
  ego_slots::Spawn(o, &Spell0585OverlayProgram);
}

// --- The light task.
void LightOutput(const Spell0585Light& l) {
  for (int k = 0; k < 4; ++k) {
    const float f = k == 0 ? l.f1 : l.f2;
    const Vec4& s = l.saved[k];
    const Vec4& d = l.delta[k];
    const Vec4 c = {s.x + d.x * f, s.y + d.y * f, s.z + d.z * f, s.w + d.w * f};
    Host::SceneLightVectorSetB(kLightOrder[k], &c);
  }
  const float keep = 1.0f - l.f2;
  const Vec4& a = l.savedDirection;
  const Vec4& b = l.targetDirection;
  Vec4 d = {a.x * keep + b.x * l.f2, a.y * keep + b.y * l.f2, a.z * keep + b.z * l.f2, a.w * keep + b.w * l.f2};
  Host::VecNormalize(&d, &d);
  Host::SceneLightVectorSetC(2, &d);
}

void Spell0585LightProgram(EgoTaskContext* c) {
  Spell0585Light& l = *static_cast<Spell0585Light*>(c->data);
  switch (l.step) {
    case 0:
      l.repeat = 2;
      l.step = 1;
      [[fallthrough]];
    case 1:
      l.f1 += 0.2f;
      if (l.f1 < 1.0f) break;
      l.f1 = 1.0f;
      l.step = 2;
      break;
    case 2:
      l.f1 -= 0.05f;
      if (l.f1 > 0.0f) break;
      l.f1 = 0.0f;
      if (l.repeat != 0) {
        --l.repeat;
        l.step = 1;
      } else {
        l.step = 50;
      }
      break;
    case 50:
      l.step = 51;
      [[fallthrough]];
    case 51:
      l.f1 += 0.02f;
      l.f2 += 0.02f;
      if (l.f2 < 1.0f) break;
      l.f1 = 1.0f;
      l.f2 = 1.0f;
      l.step = 10;
      break;
    case 10:
      l.countdown = 240;
      l.step = 11;
      [[fallthrough]];
    case 11:
      if (l.countdown > 0) break;
      l.step = EgoProgramEnd;
      break;
    case EgoProgramEnd:
      l.f1 -= 0.02f;
      l.f2 -= 0.02f;
      if (l.f2 > 0.0f) break;
      l.f1 = 0.0f;
      l.f2 = 0.0f;
      ego_slots::Finish(&l);
      break;
    default:
      break;
  }
  LightOutput(l);
  --l.countdown;
}

void Spell0585LightSpawn(Spell0585Light* l) {
  for (int k = 0; k < 4; ++k) {
    Host::SceneLightVectorGet(kLightOrder[k], &l->saved[k]);
    const Vec4& s = l->saved[k];
    const Vec4& t = kLightTargets[k];
    l->delta[k] = Vec4{t.x - s.x, t.y - s.y, t.z - s.z, t.w - s.w};
  }
  Host::SceneLightDirectionGet(2, &l->savedDirection);
  Host::VecNormalize(&l->savedDirection, &l->savedDirection);
  Host::VecNormalize(&l->targetDirection, &kLightTargetDirection);
  l->f1 = 0.0f;
  l->f2 = 0.0f;
  ego_slots::Spawn(l, &Spell0585LightProgram);
}

// --- The spark task.
// Bone 250's matrix applied to the spark offset.
Vec4 EmitPoint(const EgoChr* caster) {
  const Mat4* bone = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(caster->object, kSparkBone));
  // Without a bone matrix from the host the bone stands at the origin.
  const Mat4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  Vec4 p;
  Host::VecTransform(&p, bone != nullptr ? bone : &identity, &kSparkOffset);
  return p;
}

uint64_t SpriteKey(const Spell0585Sprite& s) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(s.frame));
}

// One batch of 5 to 8 sprites along the way the bone went since the last
// call; the first batch that would pass the capacity ends the emission.
void Emit(Spell0585Spark& k, const Vec4& p) {
  const int32_t n = (Host::RandomInt() & 3) + 5;
  if (k.count + n > Spell0585Spark::kSprites) {
    k.step = 11;
    return;
  }
  const float fn = static_cast<float>(n);
  const Vec4 d = {(k.previous.x - p.x) / fn, (k.previous.y - p.y) / fn, (k.previous.z - p.z) / fn, 0.0f};
  Spell0585Sprite* s = &k.sprites[k.count];
  for (int32_t j = n; j >= 1; --j, ++s) {
    const float f = Host::RandomFloat() - 0.99f;
    const uint16_t r = static_cast<uint16_t>(Host::RandomInt());
    s->frame[0] = 0;
    s->frame[1] = r;
    s->angle = r;
    const float offset[3] = {kSparkOffset.x, kSparkOffset.y, kSparkOffset.z};
    for (int i = 0; i < 3; ++i)
      s->velocity[i] = ((Host::RandomFloat() - 0.99f) * 0.5f + 0.8f) * (offset[i] * f) * 0.7f * 0.25f;
    s->size = (f * 0.75f + 0.15f) * 1.6f * 0.5f;
    const float fj = static_cast<float>(j);
    s->position = Vec4{p.x + d.x * fj, p.y + d.y * fj, p.z + d.z * fj, 1.0f};
  }
  k.count += n;
}

// Every sprite as a camera-facing square turned by its angle, then moved.
void DrawSprites(Spell0585Spark& k) {
  Mat4 m;
  SpriteDrawParams d;
  __builtin_memset(&d, 0, sizeof d);
  for (int i = 0; i < 4; ++i) d.color[i] = static_cast<uint8_t>(kSparkColour >> (8 * i));
  d.matrix = &m;
  d.depthMatrix = &m;
  d.workBuffer = ParticleCursor;
  for (int32_t i = 0; i < k.count; ++i) {
    Spell0585Sprite& s = k.sprites[i];
    Vec4 v;
    Host::VecTransform(&v, &EgoViewCopy, &s.position);
    const float c = EgoCos(s.angle) * s.size, sn = EgoSin(s.angle) * s.size;
    m = Mat4{{c, sn, 0, 0, -sn, c, 0, 0, 0, 0, s.size, 0, v.x, v.y, v.z, v.w}};
    FrameSequencePlayOnce(s.frame, k.cue, &d);
    s.position.x += s.velocity[0];
    s.position.y += s.velocity[1];
    s.position.z += s.velocity[2];
    s.velocity[1] += 0.03f;
  }
  ParticleCursor = static_cast<uint8_t*>(d.workBuffer);
}

void Spell0585SparkProgram(EgoTaskContext* c) {
  Spell0585Spark& k = *static_cast<Spell0585Spark*>(c->data);
  const Vec4 p = EmitPoint(k.caster);
  switch (k.step) {
    case 0:
      k.countdown = 242;
      k.step = 1;
      [[fallthrough]];
    case 1:
      if (k.countdown > 0) break;
      k.step = 10;
      [[fallthrough]];
    case 10:
      Emit(k, p);
      [[fallthrough]];
    case 11:
      DrawSprites(k);
      break;
    case EgoProgramEnd:
      for (int32_t i = 0; i < k.count; ++i) {
        HostLock lock;
        Host::PrimCacheRelease(SpriteKey(k.sprites[i]));
      }
      ego_slots::Finish(&k);
      return;
    default:
      break;
  }
  k.previous = p;
  --k.countdown;
}

void Spell0585SparkSpawn(Spell0585Spark* k, EgoChr* caster) {
  k->caster = caster;
  k->previous = EmitPoint(caster);
  k->cue = Host::ResourceGetItem(EgoPackage, 9, 0);
  k->count = 0;
  ego_slots::Spawn(k, &Spell0585SparkProgram);
}

// --- The main program.
void Setup(Spell0585Main& m) {
  m.caster.cls = &EgoChrClass;
  EgoChrInit({&m.caster, &SceneRoot, EgoCasterId, 0});
  EgoVecInit(&m.casterPoint, &SceneRoot);
  Host::ActorGetPosition(m.caster.object, &m.casterPoint.value.x, &m.casterPoint.value.y, &m.casterPoint.value.z);
  m.casterPoint.value.w = 1.0f;
  EgoIVecInit(&m.casterTurn, &SceneRoot);
  m.casterTurn.value = EgoIVec4{0, EgoChrFacingAngle(&m.caster), 0, 0};
  EgoVecInit(&m.casterScale, &SceneRoot);
  EgoChrGetScale({&m.caster, &m.casterScale.value.x});
  EgoStdMatInit({&m.casterMatrix, &SceneRoot, &EgoRootMatrix, &m.casterPoint, &m.casterTurn, &m.casterScale});
  EgoVecCreate(&m.effectPoint, Vec4{0.0f, -30.0f, 5.0f, 1.0f});
  EgoIVecInit(&m.effectTurn, &SceneRoot);
  m.effectTurn.value = EgoIVec4{0, 0, 0, 0};
  EgoScaleCreate(&m.effectScale, 8.0f);
  EgoSeCreate(&m.sound0, &EgoRootMatrix, 0);
  m.sound0.flags = 7;  // start pending, not positional
  m.sound0.delay = 0;
  EgoStdMatInit({&m.effectMatrix, &SceneRoot, &m.casterMatrix, &m.effectPoint, &m.effectTurn, &m.effectScale});
  ForGroup(kLitGroup, [](int32_t id) { Host::ModelSetLighting(Host::CharacterGetActor(id), 1); });
}

void Finish(Spell0585Main& m) {
  m.spark.step = EgoProgramEnd;
  ForGroup(kSideGroup, [](int32_t id) { Host::CharacterSetVisible(id, 1); });
  ForGroup(kLitGroup, [](int32_t id) { Host::ModelSetLighting(Host::CharacterGetActor(id), 0); });
  EgoChrHandBack(&m.caster);
  EgoTaskUnlink(&m.item);
}

// One step; true when it changed the step without a wait, so that the new
// step runs in the same call.
bool MainStep(Spell0585Main& m) {
  auto wait = [&m](int32_t frames, int32_t next) {
    m.countdown = frames;
    m.step = next;
    return false;
  };
  switch (m.step) {
    case 0:
      Setup(m);
      m.step = 40;
      return true;
    case 40:
      Spell0585OptionSpawn(&m.options[0], 0);
      return wait(30, 41);
    case 41: case 42: case 43: case 44: case 45: case 46:
      if (m.countdown > 0) return false;
      Spell0585OptionSpawn(&m.options[m.step - 40], m.step - 40);
      return wait(30, m.step + 1);
    case 47:
      if (m.countdown > 0) return false;
      Spell0585OptionSpawn(&m.options[7], 7);
      return wait(50, 48);
    case 48:
      if (m.countdown > 0) return false;
      Spell0585SoundSpawn(&m.sound);
      return wait(70, 10);
    case 10:
      if (m.countdown > 0) return false;
      Spell0585OverlaySpawn(&m.overlay, &m.caster, &m.casterMatrix);
      Spell0585LightSpawn(&m.light);
      ForGroup(kSideGroup, [](int32_t id) { Host::CharacterSetVisible(id, 0); });
      Host::CharacterStartMotion(EgoCasterId, kMotion);
      return wait(100, 11);
    case 11:
      if (m.countdown > 0) return false;
      EgoSeCreate(&m.sound2, &m.effectMatrix, 2);
      EgoSeStartNow(&m.sound2);  // positional
      Spell0585ProgramSetEdit();
      EgoNdPartCreate(&m.particle, &m.effectMatrix, 0);
      Spell0585SparkSpawn(&m.spark, &m.caster);
      return wait(120, 12);
    case 12:
      if (m.countdown > 0) return false;
      m.step = EgoProgramEnd;
      return true;
    case EgoProgramEnd:
      if (Host::CharacterMotionDone(EgoCasterId) == 0) return false;
      Finish(m);
      return false;
    default:
      return false;
  }
}

void Spell0585MainProgram(EgoTaskContext* c) {
  Spell0585Main& m = *static_cast<Spell0585Main*>(c->data);
  while (MainStep(m)) {
  }
  ++m.frames;
  --m.countdown;
}

constexpr EgoStartForm StartForm() {
  EgoStartForm f = EGO_SINGLE_FORM(&Spell0585Record.item, &Spell0585MainProgram, 2);
  f.sceneOptions = kStartOptions;
  f.sceneOptionCount = sizeof kStartOptions / sizeof kStartOptions[0];
  return f;
}
constinit EgoStartForm kStart = StartForm();

}  // namespace

constinit Spell0585Main Spell0585Record = {};

// The program set as the host lays it out: the 16-bit program count at 10,
// the address of the program array at 24. A program: its 16-bit step count
// at 6 and 8-byte step entries from 16, each beginning with the offset of
// the step's block; a block: its key count (16 bits) at 2, the offset of its
// 8-byte keys from the block at 4, its type in the low 14 bits of the word
// at 16.
void Spell0585ProgramSetEdit() {
  using frame_bytes::Get16;
  using frame_bytes::Get32;
  const uint8_t* set = static_cast<const uint8_t*>(EgoProgramSet);
  if (set == nullptr) return;
  const int32_t programs = Get16(set, 10);
  const uint8_t* list = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get32(set, 24)));
  for (int32_t i = 0; i < programs; ++i) {
    uint8_t* program = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Get32(list, 4 * i)));
    if (program == nullptr) continue;
    const int32_t steps = static_cast<int16_t>(Get16(program, 6));
    for (int32_t s = 0; s < steps; ++s) {
      uint8_t* block = program + Get16(program, 16 + 8 * s);
      if ((Get16(block, 16) & 0x3fff) != 0x3700) continue;
      uint8_t* keys = block + Get32(block, 4);
      const int32_t count = static_cast<int16_t>(Get16(block, 2));
      for (int32_t k = 0; k < count; ++k) {
        uint8_t* key = keys + 8 * k;
        key[0] = 0;
        key[1] = 0;
        key[2] = 0;
        key[4] = 0x44;
      }
    }
  }
}

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::StateWait, kEgoFrameBegin);
