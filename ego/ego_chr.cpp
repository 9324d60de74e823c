// Ego character and bone nodes.
#include "ego/ego_chr.h"

#include "frame/fmath.h"
#include "ego/ego_mat.h"
#include "ego/ego_std.h"
#include "frame/host_table.h"
#include "frame/wrappers.h"

namespace {
// Drives a host character or actor object from a node of the evaluation tree, and reads positions,
// angles and scales from the host into source nodes. Setup links the node and saves the object's
// placement and yaw; the operations call the host at once and leave flags and counters behind,
// which the evaluation acts on once per frame stamp and the release reads to undo changes. The
// flags word also selects the form, so it must be set before an operation is called. Source nodes
// run the generic pass first, then fetch the host value and adjust it with their own fields.
void ChrRelease(EgoEvalContext* c) { EgoChrRelease(c); }
void ChrEvaluate(EgoEvalContext* c) { EgoChrEvaluate(c); }
void BonePos(EgoEvalContext* c) { EgoBonePosEvaluate(c); }
void ChrAng(EgoEvalContext* c) { EgoChrAngEvaluate(c); }
void ChrPos(EgoEvalContext* c) { EgoChrPosEvaluate(c); }
void ChrPos2(EgoEvalContext* c) { EgoChrPos2Evaluate(c); }
void ChrScl(EgoEvalContext* c) { EgoChrSclEvaluate(c); }

bool IsModel(const EgoChr* n) { return EgoChrIsModel(n); }

// 3 pi / 2 and pi as the node code keeps them, in single precision.
void Hide(EgoChr* n) {
  if (IsModel(n)) {
    Host::ActorSetHidden(n->object, 1);
  } else {
    Host::CharacterSetVisible(n->character, 0);
  }
}

// Levels of the two attachments of a battle character.
void AttachmentsLevel(int32_t character, int32_t level) {
  for (int32_t which = 0; which < 2; ++which) {
    void* a = Host::CharacterGetAttachment(character, which);
    // A character may lack either attachment, so a null result is skipped and the other one is
    // still set.
    if (a != nullptr) Host::ActorSetLevel(a, level);
  }
}

// Works back from the end point: position = end + (start - end) / totalFrames * framesLeft. With
// totalFrames and framesLeft both 10, the first step leaves 9 and lands a tenth of the way along;
// the last leaves 0 and lands on end itself, with no accumulated rounding. totalFrames must not be
// 0.
void TimedMove(EgoChr* n) {
  if (n->delay > 0) {
    --n->delay;
    return;
  }
  if (n->framesLeft > 0) {
    --n->framesLeft;
    Vec4 d;
    Host::VecSub(&d, &n->start, &n->end);
    Host::VecDivide(&d, &d, n->totalFrames);
    Host::VecScale(&d, &d, static_cast<float>(n->framesLeft));
    Vec4 p;
    Host::VecAdd(&p, &n->end, &d);
    Host::CharacterSetPosition(n->character, &p);
    return;
  }
  // Reached one evaluation after the final step. Until the flag is cleared, the else-if chain in
  // EgoChrEvaluate keeps an easing or falling move waiting.
  n->flags = static_cast<uint16_t>(n->flags & ~kEgoChrTimedMove);
}

// Covers a fixed share of what is left, starting from the host's current position. With easeRate
// 0.25 and 8 units to go, it moves 2, then 1.5, then 1.125. The flag is not cleared here, so the
// node keeps following end if that changes.
void EasingMove(EgoChr* n) {
  Vec4 p;
  Host::CharacterGetPosition(n->character, &p);
  Vec4 step;
  Host::VecSub(&step, &n->end, &p);
  Host::VecScale(&step, &step, n->easeRate);
  // Keeps a difference in w between the two points out of the new position.
  step.w = 0.0f;
  Host::VecAdd(&p, &p, &step);
  Host::CharacterSetPosition(n->character, &p);
}

void Fall(EgoChr* n) {
  float v = n->fallSpeed - n->gravity;
  v = v >= 0.0f ? v - (v - n->drag) * n->drag : v + (v - n->drag) * n->drag;
  n->fallSpeed = v;
  Vec4 p;
  Host::CharacterGetPosition(n->character, &p);
  // Smaller y is higher, so a positive speed lifts the character and a negative one brings it
  // down; this is also why contact is tested with p.y >= ground.
  p.y -= v;
  float ground = FrameCharacterHeight(n->character);
  if (Host::CharacterHasLargeFlag(n->character) != 0) ground += Host::CharacterGetFactor(n->character);
  if (p.y >= ground) {
    // Counts contacts, the final landing included: 1 lands at the first contact, 2 bounces once
    // and then lands. It must start at 1 or more, because 0 wraps to 65535 and the character goes
    // on bouncing.
    n->bouncesLeft = static_cast<uint16_t>(n->bouncesLeft - 1);
    if (n->bouncesLeft != 0) {
      n->fallSpeed = n->bounceSpeed * n->bounceFactor;
      // Takes the first step of the bounce at once, so the character is above the ground before
      // the next contact test. Each bounce starts at the same speed, since neither factor is
      // changed here.
      p.y = ground - n->fallSpeed;
    } else {
      Host::CharacterRestoreSetting(n->character, n->savedSetting);
      n->flags = static_cast<uint16_t>(n->flags & ~kEgoChrFalling);
      p.y = ground;
    }
  }
  Host::CharacterSetPosition(n->character, &p);
}
}  // namespace

// Slot 0 releases and slot 1 evaluates. The small wrappers are needed because EgoHandlerCount
// deduces the type of each argument, which fails for an overloaded name such as EgoChrRelease.
EGO_CLASS(EgoChrClass, "EgoChr", EgoCtrlClass, ChrRelease, ChrEvaluate);
EGO_CLASS(EgoBonePosClass, "EgoBonePos", EgoVecClass, ego_slot::StubEmpty, BonePos);
EGO_CLASS(EgoChrAngClass, "EgoChrAng", EgoIVecClass, ego_slot::StubEmpty, ChrAng);
EGO_CLASS(EgoChrPosClass, "EgoChrPos", EgoVecClass, ego_slot::StubEmpty, ChrPos);
EGO_CLASS(EgoChrPos2Class, "EgoChrPos2", EgoVecClass, ego_slot::StubEmpty, ChrPos2);
EGO_CLASS(EgoChrSclClass, "EgoChrScl", EgoVecClass, ego_slot::StubEmpty, ChrScl);

// --- EgoChr
void EgoChrEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  // A second pull within the same frame stops here, so countdowns, moves and motion restarts
  // advance once per frame stamp however many nodes ask.
  if (!c->changed) return;
  EgoChr* n = static_cast<EgoChr*>(c->object);
  // The matrix node need not be a child of this one, so the generic pass may not reach it. EgoPull
  // reads the class through the pointer, so matrix must be valid while the flag is set.
  if (n->flags & kEgoChrDrawMatrix) EgoPull(n->matrix, c->frame);

  if (n->flags & kEgoChrMotionWatch) {
    const int32_t done =
        IsModel(n) ? Host::ActorIsMotionPlaying(n->object) : Host::CharacterMotionDone(n->character);
    if (done != 0) {
      // A looping motion is started again and stays watched. Otherwise the watch ends here, and a
      // battle character falls back to its idle motion while a model is left as it is.
      if (n->flags & kEgoChrLoopMotion) {
        if (IsModel(n)) {
          Host::ActorStartMotion(n->object, n->motion);
        } else {
          Host::CharacterStartMotion(n->character, n->motion);
        }
      } else {
        if (!IsModel(n)) Host::CharacterStartMotion(n->character, kEgoChrIdleMotion);
        n->flags = static_cast<uint16_t>(n->flags & ~kEgoChrMotionWatch);
      }
    }
  }

  // Tested before the decrement, so a countdown of 30 hides the object on the 31st evaluation and
  // 0 hides it on the next one. Later evaluations find it below 0 and do not hide again.
  if ((n->flags & kEgoChrHideAtZero) && n->hideCountdown == 0) Hide(n);
  // Counted on every evaluation, below 0 too (wrapping, never trapping).
  n->hideCountdown = static_cast<int32_t>(static_cast<uint32_t>(n->hideCountdown) - 1u);

  if (IsModel(n)) return;
  // One move runs per evaluation: timed before easing before falling. A lower one waits with its
  // state unchanged while a higher flag is set.
  if (n->flags & kEgoChrTimedMove) {
    TimedMove(n);
  } else if (n->flags & kEgoChrEasing) {
    EasingMove(n);
  } else if (n->flags & kEgoChrFalling) {
    Fall(n);
  }
}

// Undoes only what the flags and saved values record, so both must still be intact when this runs.
// The flags are left as they were.
void EgoChrRelease(EgoChr* n) {
  if (!IsModel(n)) {
    if (n->savedSetting != -1) Host::CharacterRestoreSetting(n->character, n->savedSetting);
    Host::CharacterSetState(n->character, n->endState);
  }
  if (n->flags & kEgoChrDrawMatrix) Host::ActorAttachMatrix(n->object, nullptr);
  Host::ActorSetPlacement(n->object, 7, n->savedPlacement[0], n->savedPlacement[1], n->savedPlacement[2]);
  Host::ActorSetYaw(n->object, n->savedYaw);
  if (n->flags & kEgoChrLevelSet) {
    Host::ActorReset(n->object);
    Host::ActorSetLevel(n->object, 0);
    if (!IsModel(n)) AttachmentsLevel(n->character, 0);
  }
}

void EgoChrRelease(EgoEvalContext* c) { EgoChrRelease(static_cast<EgoChr*>(c->object)); }

// Detaching first takes the node out of its parent's ring, so later passes over that tree no
// longer reach it and cannot apply its changes again.
void EgoChrHandBack(EgoChr* n) {
  EgoNodeDetach(n);
  EgoChrRelease(n);
}

// Replaces the whole flags word, which drops any watch, move or matrix flag from earlier use.
// Countdown, move and motion fields are not set here and must be filled before their flags are
// raised.
void EgoChrInit(const EgoChrInitRecord& r) {
  EgoChr* n = r.node;
  EgoNodeLink(n, r.parent);
  n->flags = r.flags;
  n->character = r.character;
  n->savedSetting = -1;
  n->endState = 0;
  // The flags are stored by now and pick the actor. The placement and yaw saved below are read
  // from this same object, and the release writes them back to it.
  n->object = (n->flags & kEgoChrModel) ? Host::CharacterGetActorAlt(r.character) : Host::CharacterGetActor(r.character);
  Host::ActorGetPlacement(n->object, &n->savedPlacement[0], &n->savedPlacement[1], &n->savedPlacement[2]);
  n->savedYaw = Host::ActorGetYaw(n->object);
}

void EgoChrCreate(EgoChr* node, EgoNodeHeader* parent, int32_t character) {
  node->cls = &EgoChrClass;
  EgoChrInit({node, parent, character, 0});
}

// --- Operations.
void EgoChrStartMotionWith(EgoChr* n, int32_t motion, const EgoChrMotionForm& form) {
  if (IsModel(n)) {
    if (form.resetModel) Host::ActorResetMotion(n->object);
    Host::ActorStartMotion(n->object, motion);
  } else {
    Host::CharacterStartMotion(n->character, motion);
  }
  // Kept so that the evaluation can restart the same motion when it loops.
  n->motion = motion;
  n->flags = static_cast<uint16_t>(n->flags | kEgoChrMotionWatch | (form.loop ? kEgoChrLoopMotion : 0));
}

void EgoChrStartMotion(EgoChr* node, int32_t motion) { EgoChrStartMotionWith(node, motion, kEgoChrMotionStandard); }

void EgoChrMotionDone(EgoChrMotionDoneRecord* r) {
  EgoChr* n = r->node;
  r->result = IsModel(n) ? Host::ActorIsMotionPlaying(n->object) : Host::CharacterMotionDone(n->character);
}

void EgoChrShow(EgoChr* n) {
  if (IsModel(n)) {
    Host::ActorSetHidden(n->object, 0);
  } else {
    Host::CharacterSetVisible(n->character, 1);
  }
}

void EgoChrHide(EgoChr* n) { Hide(n); }

void EgoChrShowAndApply(const EgoChrShowRecord& r) {
  EgoChr* n = r.node;
  // Made visible before the fade begins, since the object may have been hidden earlier.
  EgoChrShow(n);
  if (IsModel(n)) {
    Host::ActorFadeTo(n->object, r.alpha, r.frames);
  } else {
    Host::CharacterFade(n->character, r.alpha, r.frames);
  }
  // Only a fade to exactly 0 arms the countdown; the hiding itself happens in EgoChrEvaluate, so
  // the node must go on being evaluated until then.
  if (r.alpha == 0.0f) {
    n->hideCountdown = r.frames;
    n->flags = static_cast<uint16_t>(n->flags | kEgoChrHideAtZero);
  }
}

void EgoChrApplyToModels(const EgoChrLevelRecord& r) {
  EgoChr* n = r.node;
  Host::ActorSetLevel(n->object, static_cast<int32_t>(r.level));
  if (!IsModel(n)) AttachmentsLevel(n->character, r.level);
  if (r.level != 0) {
    Host::ActorLock(n->object);
    // Tells the release to reset the object and return the levels to 0. Level 0 has already done
    // the latter, so it clears the flag instead.
    n->flags = static_cast<uint16_t>(n->flags | kEgoChrLevelSet);
  } else {
    n->flags = static_cast<uint16_t>(n->flags & ~kEgoChrLevelSet);
  }
}

void EgoChrGetScale(const EgoChrScaleRecord& r) {
  EgoChr* n = r.node;
  if (IsModel(n)) {
    r.out[0] = Host::ActorGetScaleX(n->object);
    r.out[1] = Host::ActorGetScaleY(n->object);
    r.out[2] = Host::ActorGetScaleZ(n->object);
  } else {
    Host::CharacterGetScale(n->character, r.out);
  }
  // Written last in both forms, so it replaces anything the calls above put in the fourth float. A
  // host scale of 1000 gives 1.0.
  r.out[3] = Host::ActorGetScale(n->object) * 0.001f;
}

// Half a turn is 32768 units, and the angle runs against the yaw: yaw 0 gives about 49152, pi / 2
// about 32768 and 3 pi / 2 about 0. The result is not wrapped, so 2 pi gives about -16384.
int32_t EgoFacingFromYaw(float yaw) { return static_cast<int32_t>((kThreeHalfPi - yaw) * 32768.0f / kPi); }

void EgoChrFacingAngle(EgoChr* n, int32_t* out) {
  float yaw = 0.0f;
  if (IsModel(n)) {
    yaw = Host::ActorGetYaw(n->object);
  } else {
    Host::CharacterGetYaw(n->character, &yaw);
  }
  out[0] = 0;
  out[1] = EgoFacingFromYaw(yaw);
  out[2] = 0;
}

void EgoChrFacingAngle(const EgoChrFacingRecord& r) { EgoChrFacingAngle(r.node, r.out); }

int32_t EgoChrFacingAngle(EgoChr* node) {
  int32_t out[3];
  EgoChrFacingAngle(node, out);
  return out[1];
}

void EgoChrGetRecord(EgoChr* n, float* out) {
  // In the model form out is not written, so the caller has to preset it if it reads it
  // afterwards.
  if (!IsModel(n)) Host::CharacterGetHomePosition(n->character, out);
}

void EgoChrSetRecord(EgoChr* n, const float* pos) {
  if (!IsModel(n)) Host::CharacterSetPosition(n->character, pos);
}

void EgoChrAttachMatrix(EgoChr* n, EgoMat* matrix, const Mat4* drawn) {
  Host::ActorAttachMatrix(n->object, drawn);
  n->matrix = matrix;
  // Makes each evaluation pull the matrix node before the other work, and makes the release detach
  // the matrix.
  n->flags = static_cast<uint16_t>(n->flags | kEgoChrDrawMatrix);
}

void EgoChrAttachMatrix(EgoChr* n, EgoMat* matrix) { EgoChrAttachMatrix(n, matrix, &matrix->world); }

// --- Source nodes.
void EgoChrPosInit(EgoChrPos* node) {
  EgoNodeLink(node, &SceneRoot);
  node->value.w = 1.0f;
  node->option = 0;
  node->cls = &EgoChrPosClass;
}

void EgoChrPosEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoChrPos* n = static_cast<EgoChrPos*>(c->object);
  if (n->option & 1) {
    Host::CharacterGetAltPosition(static_cast<int32_t>(n->character), &n->value);
  } else {
    Host::CharacterGetPosition(static_cast<int32_t>(n->character), &n->value);
  }
  // Set again after the host call, so that w is 1 whatever the call wrote there.
  n->value.w = 1.0f;
}

void EgoChrPos2Init(const EgoChrPos2Record& r) {
  EgoChrPos2* n = r.node;
  n->cls = &EgoChrPos2Class;
  EgoNodeLink(n, r.parent);
  n->value.w = 1.0f;
  n->mode = kEgoChrPos2Aux;
  // Used only in mode kEgoChrPos2Point; the mode set above ignores it.
  n->point = 6;
  n->offset[0] = n->offset[1] = n->offset[2] = 0.0f;
  n->chr = r.chr;
}

void EgoChrPos2Evaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoChrPos2* n = static_cast<EgoChrPos2*>(c->object);
  // The character node is read but not pulled, so the result is the host's state at this moment in
  // the pass.
  EgoChr* chr = n->chr;
  const bool battle = !IsModel(chr);
  Vec4& v = n->value;
  switch (n->mode) {
    case kEgoChrPos2Actor:
      Host::ActorGetPosition(chr->object, &v.x, &v.y, &v.z);
      break;
    case kEgoChrPos2Aux:
      Host::ActorGetAuxPoint(chr->object, &v);
      break;
    case kEgoChrPos2Point:
      Host::ActorGetPointPosition(chr->object, n->point, &v);
      break;
    case kEgoChrPos2Alt:
      if (battle) Host::CharacterGetAltPosition(chr->character, &v);
      break;
    case kEgoChrPos2Ref:
      if (battle) Host::CharacterGetRefPosition(chr->character, &v);
      break;
    case kEgoChrPos2Home:
      if (battle) Host::CharacterGetHomePosition(chr->character, &v);
      break;
    case kEgoChrPos2Height:
      Host::ActorGetPosition(chr->object, &v.x, &v.y, &v.z);
      // Must follow the position call, which writes y as well.
      v.y = Host::ActorGetHeightY(chr->object);
      break;
    default:
      break;
  }
  v.x += n->offset[0];
  v.y += n->offset[1];
  v.z += n->offset[2];
}

void EgoChrAngInit(EgoChrAng* node) {
  EgoNodeLink(node, &SceneRoot);
  node->value = EgoIVec4{0, 0, 0, 0};
  node->offset = 0;
  node->cls = &EgoChrAngClass;
}

// On every pull, also when the node is already current.
void EgoChrAngEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  EgoChrAng* n = static_cast<EgoChrAng*>(c->object);
  float yaw = 0.0f;
  Host::CharacterGetYaw(static_cast<int32_t>(n->character), &yaw);
  // 154415.562 is 3 pi / 2 * 32768, so this is EgoFacingFromYaw with the sign turned. Subtracting
  // it below adds the facing to the offset: yaw 0 gives about -49152 here and offset + 49152 in y.
  // The unsigned subtraction wraps instead of overflowing.
  const int32_t facing = static_cast<int32_t>((yaw * 32768.0f - 154415.562f) / kPi);
  n->value.y = static_cast<int32_t>(static_cast<uint32_t>(n->offset) - static_cast<uint32_t>(facing));
}

void EgoChrSclInit(EgoChrScl* node) {
  EgoNodeLink(node, &SceneRoot);
  node->factor[0] = node->factor[1] = node->factor[2] = 1.0f;
  node->wValue = 1.0f;
  node->cls = &EgoChrSclClass;
}

void EgoChrSclEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoChrScl* n = static_cast<EgoChrScl*>(c->object);
  // Fetches a fresh scale each time, so the factors below apply once and do not build up from
  // frame to frame.
  Host::CharacterGetScale(static_cast<int32_t>(n->character), &n->value);
  n->value.x *= n->factor[0];
  n->value.y *= n->factor[1];
  n->value.z *= n->factor[2];
  n->value.w = n->wValue;
}

void EgoBonePosInit(const EgoBonePosRecord& r) {
  EgoBonePos* n = r.node;
  EgoNodeLink(n, r.parent);
  n->value.w = 1.0f;
  n->object = r.object;
  n->bone = r.bone;
  n->offset = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  n->cls = &EgoBonePosClass;
}

void EgoBonePosEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoBonePos* n = static_cast<EgoBonePos*>(c->object);
  Host::ActorGetBonePosition(n->object, n->bone, nullptr, &n->value);
  // Added to the position just read, so the offset does not accumulate. Its w is 0 after
  // initialisation and leaves the w of the value alone.
  Host::VecAdd(&n->value, &n->value, &n->offset);
}
