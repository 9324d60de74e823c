// Ego target group nodes.
#include "ego/ego_tgts.h"

#include "ego/ego_std.h"
#include "frame/host_table.h"

namespace {
// Builds groups of character records from index lists the host reports, and hands those records
// back on release. The simple groups fill an embedded array at set-up and do no more per frame
// than EgoNodeEvaluate; the extended group also places each character through its own matrix under
// a shared group matrix. Set-up must come first, because it stores the count that evaluation,
// scatter and release loop over. EgoTgtsScatterStart then moves the extended group from following
// stored offsets to falling, by changing flag bits that EgoTgtsEvaluateWith reads. The remaining
// functions produce a centre point, from a group's centre node or by averaging host positions.
void GroupRelease(EgoEvalContext* c) { EgoChrGroupRelease(c); }
// EgoChrs needs its own handler because its count lies behind 64 records. Read as an EgoTgts,
// which has 8, the count would come from inside the record array.
void ChrsRelease(EgoEvalContext* c) { EgoChrGroupRelease(static_cast<EgoChrs*>(c->object)); }
void GrpPosCentre(EgoEvalContext* c) { EgoGrpPosCentreEvaluate(c); }

// The host's count, or 0 for no list, cut at the group's records.
int32_t Capped(const void* list, int32_t count, int32_t capacity) {
  if (list == nullptr || count < 0) return 0;
  // With room for 8, a host count of 12 becomes 8 and the last four characters get no record.
  return count > capacity ? capacity : count;
}

// List entries are single bytes, so character indices run from 0 to 255. The count must already be
// capped to the array, since nothing here checks it.
void BuildRecords(EgoChr* records, EgoNodeHeader* parent, const uint8_t* list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    records[i].cls = &EgoChrClass;
    EgoChrInit({&records[i], parent, static_cast<int32_t>(list[i]), 0});
  }
}

void ReleaseRecords(EgoChr* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    EgoChrHandBack(&records[i]);
  }
}

// Clamps the stored count again at each use, so loops stay inside both records and offsets: -1
// gives 0 and 40 gives 32.
int32_t ExtCount(const EgoTgtsExt* g) {
  return g->count < 0 ? 0 : (g->count > kEgoGroupExtRecords ? kEgoGroupExtRecords : g->count);
}
}  // namespace

EGO_CLASS(EgoTgtsClass, "EgoTgts", EgoCtrlClass, ego_slot::StubEmpty, EgoNodeEvaluate);
EGO_CLASS(EgoTgtsReleasingClass, "EgoTgts", EgoCtrlClass, GroupRelease, EgoNodeEvaluate);
EGO_CLASS(EgoChrsClass, "EgoChrs", EgoCtrlClass, ChrsRelease, EgoNodeEvaluate);
EGO_CLASS(EgoGrpPosClass, "EgoGrpPos", EgoVecClass, ego_slot::StubEmpty, GrpPosCentre);

// --- Standard groups.
namespace {
// Links a group, takes the source's targets and builds up to `room` records.
template <class Group>
void TargetGroupInit(Group* g, const EgoTgtsRecord& r, int32_t room) {
  EgoNodeLink(g, r.parent);
  g->parameter = r.parameter;
  g->flags = r.flags;
  g->source = r.source;
  int32_t count = 0;
  // The group keeps the host's pointer and makes no copy of the list.
  g->list = static_cast<const uint8_t*>(Host::EffectGetTargets(r.source, &count));
  // The room is passed apart from the group type, so each caller must give the size of that type's
  // own record array.
  g->count = Capped(g->list, count, room);
  BuildRecords(g->records, r.parent, g->list, g->count);
}
}  // namespace

void EgoTgtsInit(const EgoTgtsRecord& r) { TargetGroupInit(static_cast<EgoTgts*>(r.node), r, kEgoGroupRecords); }

// The group comes from the first argument; r.node is not read in this form.
void EgoTgtsInitWide(EgoTgtsWide* g, const EgoTgtsRecord& r) { TargetGroupInit(g, r, kEgoGroupWideRecords); }

// The group stands in for the list argument because Capped only compares that pointer with null.
// The cap keeps the release loop inside the array.
void EgoChrGroupRelease(EgoTgtsWide* g) { ReleaseRecords(g->records, Capped(g, g->count, kEgoGroupWideRecords)); }

namespace {
// The participants form with up to `room` records.
template <class Group>
void ParticipantsInit(Group* g, const EgoTgtsRecord& r, int32_t room) {
  EgoNodeLink(g, r.parent);
  g->parameter = r.parameter;
  g->flags = r.flags;
  g->source = r.source;
  int32_t count = 0;
  const uint8_t* first = static_cast<const uint8_t*>(Host::EffectGetTargets(r.source, &count));
  const bool has_first = first != nullptr && count > 0;
  // The first target's index is copied out before the second host call reuses count. List indices
  // are never negative, so -1 marks the lack of a target.
  const int32_t first_index = has_first ? static_cast<int32_t>(first[0]) : -1;
  count = 0;
  g->list = static_cast<const uint8_t*>(Host::EffectGetParticipants(r.source, &count));
  g->count = Capped(g->list, count, room);
  BuildRecords(g->records, r.parent, g->list, g->count);
  // No main record when there is no target or it is not among the records.
  g->main = nullptr;
  // Only the capped records are searched, so a first target cut off by the room leaves main null.
  // If the index occurs twice, the earlier record wins.
  for (int32_t i = 0; i < g->count; ++i)
    if (g->records[i].character == first_index) {
      g->main = &g->records[i];
      break;
    }
}
}  // namespace

void EgoTgtsInitParticipants(const EgoTgtsRecord& r) {
  ParticipantsInit(static_cast<EgoTgtsMain*>(r.node), r, kEgoGroupRecords);
}

void EgoTgtsInitParticipantsWide(EgoTgtsMainWide* g, const EgoTgtsRecord& r) {
  ParticipantsInit(g, r, kEgoGroupParticipantRecords);
}

void EgoTgtsInitList(const EgoTgtsRecord& r) {
  // The cast is unchecked: r.node must really be an EgoTgts64, or 64 records would be written into
  // a smaller node.
  EgoTgts64* g = static_cast<EgoTgts64*>(r.node);
  EgoNodeLink(g, r.parent);
  g->parameter = r.parameter;
  g->flags = r.flags;
  g->source = r.source;
  int32_t count = 0;
  g->list = static_cast<const uint8_t*>(Host::CharacterListGet(r.source, &count, 1));
  g->count = Capped(g->list, count, kEgoGroupListRecords);
  BuildRecords(g->records, r.parent, g->list, g->count);
}

void EgoChrsInit(const EgoChrsRecord& r) {
  EgoChrs* g = r.node;
  EgoNodeLink(g, r.parent);
  g->word = r.word;
  g->group = r.group;
  int32_t count = 0;
  // The list is needed only while the records are built, so this group stores no pointer to it.
  const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(r.group, &count));
  g->count = Capped(list, count, kEgoGroupListRecords);
  BuildRecords(g->records, r.parent, list, g->count);
}

void EgoChrGroupRelease(EgoChrs* g) { ReleaseRecords(g->records, Capped(g, g->count, kEgoGroupListRecords)); }

void EgoChrGroupRelease(EgoNodeHeader* node) {
  // Only the EgoTgts layout fits this cast. EgoTgtsMain has a pointer between its records and its
  // count, so the count would be misread.
  EgoTgts* g = static_cast<EgoTgts*>(node);
  ReleaseRecords(g->records, Capped(g, g->count, kEgoGroupRecords));
}

void EgoChrGroupRelease(EgoEvalContext* c) { EgoChrGroupRelease(static_cast<EgoNodeHeader*>(c->object)); }

// --- The extended group.
namespace {
// The first n records' characters, with their ground contacts cleared and,
// where the form keeps them, their heights above the ground.
void ExtRecordsBuild(EgoTgtsExt* g, EgoNodeHeader* parent, int32_t n, const EgoTgtsExtForm& form) {
  for (int32_t i = 0; i < n; ++i) {
    EgoTgtRecord& t = g->records[i];
    t.chr.cls = &EgoChrClass;
    EgoChrInit({&t.chr, parent, static_cast<int32_t>(g->list[i]), 0});
    t.contacts = 0;
    t.landed = 0;
    // The offset is stored only for the form whose later ground test reads it. A position y of 10
    // over a height of 12 stores -2.
    if (form.heightOffsetGround) {
      float x, y, z;
      Host::ActorGetPosition(t.chr.object, &x, &y, &z);
      t.heightOffset = y - Host::ActorGetHeightY(t.chr.object);
    }
  }
}

// The centre: the mean target position (the origin for an empty group);
// the alternative-centre form reads the characters' alternative positions
// and leaves out models.
Vec4 ExtCentre(EgoTgtsExt* g, int32_t n, const EgoTgtsExtForm& form) {
  Vec4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t read = 0;
  for (int32_t i = 0; i < n; ++i) {
    EgoChr& chr = g->records[i].chr;
    Vec4 p = {0.0f, 0.0f, 0.0f, 1.0f};
    if (form.altCentre) {
      // A skipped model does not raise read, so it does not weigh on the mean: three records with
      // one model divide by 2. If all are models, the result is the origin, as for an empty group.
      if (chr.flags & kEgoChrModel) continue;
      Host::CharacterGetAltPosition(chr.character, &p);
    } else {
      Host::ActorGetPosition(chr.object, &p.x, &p.y, &p.z);
    }
    sum.x += p.x;
    sum.y += p.y;
    sum.z += p.z;
    ++read;
  }
  if (read == 0) return Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  const float k = static_cast<float>(read);
  return Vec4{sum.x / k, sum.y / k, sum.z / k, 1.0f};
}

// Each record's own frame in the group's: its position as an offset from the
// group's frame (kept to follow), its scale and facing; the character drawn
// with it.
void ExtRecordFramesBuild(EgoTgtsExt* g, EgoNodeHeader* parent, int32_t n) {
  Mat4 transpose;
  // Reads the group's world matrix, so that matrix must have been evaluated before this function
  // runs.
  Host::MatTranspose(&transpose, &g->groupMatrix.world);
  for (int32_t i = 0; i < n; ++i) {
    EgoTgtRecord& t = g->records[i];
    EgoChr& chr = t.chr;
    EgoVecInit(&t.position, parent);
    Host::ActorGetPosition(chr.object, &t.position.value.x, &t.position.value.y, &t.position.value.z);
    t.position.value.w = 1.0f;
    // The offset is kept apart from the position node, because the node's value is overwritten
    // from it on each following evaluation.
    Host::VecTransform(&g->offsets[i], &transpose, &t.position.value);

    EgoVecInit(&t.scale, parent);
    Host::CharacterGetScale(chr.character, &t.scale.value);
    // The host's actor scale counts in thousandths here: 1000 becomes 1.0.
    t.scale.value.w = Host::ActorGetScale(chr.object) * 0.001f;

    EgoIVecInit(&t.facing, parent);
    int32_t angles[3];
    EgoChrFacingAngle(&chr, angles);
    // Only the middle angle is kept, so the record starts with no turn about the other two axes.
    t.facing.value = EgoIVec4{0, angles[1], 0, 0};

    // The matrix takes its inputs from this record's own nodes and its parent from the group.
    // EgoTgtsScatterStart later replaces that parent.
    EgoStdMatInit({&t.matrix, parent, &g->groupMatrix, &t.position, &t.facing, &t.scale});
    EgoChrAttachMatrix(&chr, &t.matrix);
  }
}
}  // namespace

void EgoTgtsGroupSetupWith(const EgoTgtsExtRecord& r, const EgoTgtsExtForm& form) {
  EgoTgtsExt* g = r.node;
  EgoNodeLink(g, r.parent);
  g->parameter = r.parameter;
  g->source = r.source;
  // Following is switched on whatever the caller passes: flags of 1 are stored as 3.
  g->flags = static_cast<uint8_t>(r.flags | kEgoTgtsFollowOffsets);
  int32_t count = 0;
  g->list = static_cast<const uint8_t*>(Host::EffectGetTargets(r.source, &count));
  g->count = Capped(g->list, count, kEgoGroupExtRecords);
  const int32_t n = g->count;
  // The records come before the centre because ExtCentre reads positions through them.
  ExtRecordsBuild(g, r.parent, n, form);

  // The group's frame at the centre, unturned and at unit scale, evaluated
  // at once for the records' offsets.
  EgoVecInit(&g->centre, r.parent);
  g->centre.value = ExtCentre(g, n, form);
  EgoVecInit(&g->unit, r.parent);
  g->unit.value = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  EgoIVecInit(&g->zero, r.parent);
  g->zero.value = EgoIVec4{0, 0, 0, 0};
  EgoStdMatInit({&g->groupMatrix, r.parent, &EgoRootMatrix, &g->centre, &g->zero, &g->unit});
  {
    EgoEvalContext c = {&g->groupMatrix, 0, 0, {0, 0}};
    EgoStdMatEvaluate(&c);
  }
  ExtRecordFramesBuild(g, r.parent, n);
}

void EgoTgtsEvaluateWith(EgoEvalContext* c, const EgoTgtsExtForm& form) {
  EgoNodeEvaluate(c);
  // The fall below advances one step per run, so leaving here when nothing changed keeps the
  // motion from being stepped.
  if (!c->changed) return;
  EgoTgtsExt* g = static_cast<EgoTgtsExt*>(c->object);
  const int32_t n = ExtCount(g);
  // While this bit is set, anything else written to a position is lost at the next evaluation. The
  // scatter clears it so that falling can move y.
  if (g->flags & kEgoTgtsFollowOffsets)
    for (int32_t i = 0; i < n; ++i) Host::VecCopy(&g->records[i].position.value, &g->offsets[i]);
  if (!(g->flags & kEgoTgtsFalling)) return;
  for (int32_t i = 0; i < n; ++i) {
    EgoTgtRecord& t = g->records[i];
    if (t.landed & 1) continue;
    EgoChr& chr = t.chr;
    // Gravity is added before the speed is used: a speed of -10 with gravity 2 moves the target by
    // -8 in this step.
    t.fallSpeed += g->gravity;
    float x, yy, z;
    Host::ActorGetPosition(chr.object, &x, &yy, &z);
    const float h = Host::ActorGetHeightY(chr.object);
    float y = t.position.value.y;
    float ground;
    if (t.contacts == 0) {
      // Y grows downward, so the first contact comes half a body height above h: h of 0 and a body
      // height of 100 put the ground at -50.
      ground = h - Host::CharacterGetBodyHeight(chr.character) * 0.5f;
    } else if (form.heightOffsetGround) {
      const bool large = Host::CharacterHasLargeFlag(chr.character) != 0 ||
                         Host::CharacterGetKind(chr.character) == kEgoTgtsLargeKind;
      ground = large ? h + t.heightOffset : h;
    } else {
      ground = Host::CharacterHasLargeFlag(chr.character) != 0 ? h + Host::CharacterGetFactor(chr.character) : h;
    }
    // Only a target moving down can touch the ground. With y -20, speed 15 and ground -10, the
    // step would reach -5, so it counts as contact.
    if (t.fallSpeed >= 0.0f && y + t.fallSpeed >= ground) {
      if (t.contacts >= 1) {
        // The second contact ends the motion: y is set exactly on the ground, and the landed bit
        // makes later evaluations skip this record.
        y = ground;
        t.landed = static_cast<uint16_t>(t.landed | 1);
      } else {
        // y keeps its value; without speed there is nothing to divide by.
        if (t.fallSpeed > 0.0f) y = ground - ((ground - y) / t.fallSpeed) * t.fallSpeed;
        // The first contact turns the speed upward and keeps 22 percent of it: 50 becomes -11.
        t.fallSpeed *= -0.22f;
        t.contacts = 1;
        int32_t angles[3];
        EgoChrFacingAngle(&chr, angles);
        t.facing.value.x = angles[0];
        t.facing.value.y = angles[1];
        t.facing.value.z = angles[2];
        // Runs once per target for each scatter, because contacts is now 1 and later steps take
        // the other branches.
        Host::BattleHit(EgoCasterId, chr.character, 0);
      }
    } else {
      if (t.contacts == 0)
        t.facing.value.y = static_cast<int32_t>(static_cast<uint32_t>(t.facing.value.y) + static_cast<uint32_t>(t.spin));
      y += t.fallSpeed;
    }
    t.position.value.y = y;
  }
}

void EgoTgtsGroupRelease(EgoTgtsExt* g) {
  const int32_t n = ExtCount(g);
  for (int32_t i = 0; i < n; ++i) {
    EgoTgtRecord& t = g->records[i];
    // The character is handed back first, while the matrix it was attached to is still linked.
    EgoChrHandBack(&t.chr);
    EgoNodeDetach(&t.matrix);
  }
}

void EgoTgtsGroupRelease(EgoEvalContext* c) { EgoTgtsGroupRelease(static_cast<EgoTgtsExt*>(c->object)); }

void EgoTgtsScatterStart(const EgoTgtsScatterRecord& r) {
  EgoTgtsExt* g = r.group;
  // Clears following and sets falling in one step, leaving the other bits alone: 3 becomes 5.
  g->flags = static_cast<uint8_t>((g->flags & ~kEgoTgtsFollowOffsets) | kEgoTgtsFalling);
  const int32_t n = ExtCount(g);
  for (int32_t i = 0; i < n; ++i) {
    EgoTgtRecord& t = g->records[i];
    const int32_t k = Host::RandomInt();
    // Models skip this and start from whatever their position node already holds.
    if (!(t.chr.flags & kEgoChrModel)) Host::CharacterGetHomePosition(t.chr.character, &t.position.value);
    t.position.value.w = 1.0f;
    const float rf = Host::RandomFloat();
    t.facing.value.z = static_cast<int32_t>(static_cast<uint32_t>(t.facing.value.z) + 0x8000u);
    // Under the root the position is used as it stands; under the group matrix it would still be
    // taken relative to the group's frame.
    t.matrix.parentMatrix = &EgoRootMatrix;
    t.fallSpeed = r.fallSpeed;
    // Bit 1 of k picks the direction and the low 12 bits the size: k of 5 gives 5, k of 6 gives
    // -6.
    t.spin = (1 - (k & 2)) * (k & 0xfff);
    t.contacts = 0;
    // Smaller y is higher. A draw of 0.99 subtracts exactly 100, and each 0.01 above or below that
    // changes the amount by 3.
    t.position.value.y -= (rf - 0.99f) * 300.0f + 100.0f;
  }
  g->gravity = r.gravity;
}

// --- Group positions.
void EgoGrpPosCentreEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoGrpPos* n = static_cast<EgoGrpPos*>(c->object);
  if (n->group == nullptr) return;
  EgoPull(n->group, c->frame);
  // The group's evaluation does not recompute its centre, so this position does not follow falling
  // targets.
  Host::VecCopy(&n->value, &n->group->centre.value);
  n->value.w = 1.0f;
}

void EgoGrpPosInitWith(EgoGrpPos* node, EgoNodeHeader* parent, EgoTgtsExt* group) {
  // A class stored beforehand is kept, which lets a node use the point form instead of the centre
  // form.
  if (node->cls == nullptr) node->cls = &EgoGrpPosClass;
  EgoNodeLink(node, parent);
  node->group = group;
}

void EgoTgtsPointCentre(const EgoTgtsPointCentreRecord& r) {
  Vec4 o;
  // The origin is copied before anything is written, so out may be the same storage. Both must
  // hold four floats.
  Host::VecCopy(&o, reinterpret_cast<const Vec4*>(r.origin));
  Vec4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
  const int32_t n = ExtCount(r.group);
  for (int32_t i = 0; i < n; ++i) {
    Vec4 p;
    Host::ActorGetPointPosition(r.group->records[i].chr.object, 17, &p);
    // Offsets from the origin are averaged, then added back: origin 100 with points 110 and 120
    // gives 100 + 30 / 2 = 115.
    sum.x += p.x - o.x;
    sum.y += p.y - o.y;
    sum.z += p.z - o.z;
  }
  Vec4* out = reinterpret_cast<Vec4*>(r.out);
  if (n > 0) {
    const float k = static_cast<float>(n);
    *out = Vec4{o.x + sum.x / k, o.y + sum.y / k, o.z + sum.z / k, 1.0f};
  } else {
    *out = Vec4{o.x, o.y, o.z, 1.0f};
  }
}

int32_t TargetsCentre(float* out, const float* origin) {
  Vec4 o;
  Host::VecCopy(&o, reinterpret_cast<const Vec4*>(origin));
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  int32_t n = 0;
  const int32_t count = EgoTargetCount < kEgoMaxTargets ? EgoTargetCount : kEgoMaxTargets;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = static_cast<int32_t>(EgoTargetIds[i]);
    // Dead targets add neither to the sums nor to n, so the mean covers the living ones only and a
    // return of 0 means that out is just the origin.
    if (Host::CharacterIsAlive(id) == 0) continue;
    Vec4 h;
    Host::CharacterGetHomePosition(id, &h);
    sx += h.x - o.x;
    sy += h.y - o.y;
    sz += h.z - o.z;
    ++n;
  }
  Vec4* v = reinterpret_cast<Vec4*>(out);
  if (n > 0) {
    const float k = 1.0f / static_cast<float>(n);
    *v = Vec4{o.x + sx * k, o.y + sy * k, o.z + sz * k, 1.0f};
  } else {
    *v = Vec4{o.x, o.y, o.z, 1.0f};
  }
  return n;
}
