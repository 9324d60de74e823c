// Ego screen blur and flash classes.
#include "ego/ego_blur.h"

#include "frame/host_table.h"

namespace {
// Maps the 0 to 128 colour scale to 0 to 1, so 64 becomes 0.5.
constexpr float kAlphaScale = 0.0078125f;  // 1/128

void Pass(float r, float g, float b, float a, float scale, float x, float y, float z, float w) {
  Host::ScreenPassBegin(0);
  Host::ScreenPassSetColor(r, g, b, a);
  Host::ScreenPassSetScale(scale, scale);
  Host::ScreenPassSetOffset(x, y, z, w);
}

void BufferState() {
  int32_t scratch = 0;
  Host::DisplayGetBufferState(&scratch);
}

void Put32(uint8_t* dest, uint32_t offset, uint32_t v) { __builtin_memcpy(dest + offset, &v, 4); }
void PutF(uint8_t* dest, uint32_t offset, float v) { __builtin_memcpy(dest + offset, &v, 4); }
// A 64-bit register word: value in the low half.
void Put64(uint8_t* dest, uint32_t offset, uint32_t v) {
  Put32(dest, offset, v);
  Put32(dest, offset + 4, 0);
}

void BlurQuadAt(EgdBlur2* n) {
  BufferState();
  BlurQuadParams p = {};
  p.color = &n->color;
  p.flags = 0;
  p.blend = 0x44;
  p.originX = 0;
  p.zoom = n->scale;
  // The packet starts 8 bytes past the cursor. With its 256 bytes that makes the 264 the cursor
  // moves by, after the draw call has taken the start of the block.
  p.dest = ParticleCursor + 8;
  p.context = 0;
  // A non-zero mode keeps the builder's default centre, so n->centre has no effect on the quad.
  p.centreMode = 1;
  BlurQuadBuild(&p);
  Host::PrimitiveListDraw(ParticleCursor, 16, 0, 0);
  ParticleCursor += 264;
}

// Runs after the colour step, so it sees this evaluation's colorProgress. With colour rate 0.5 and
// scale rate 0.1, the second evaluation ends the colour fade and the scale jumps to its target at
// scaleProgress 0.2.
void LinearScale(EgdBlur2* n) {
  if (n->scaleProgress >= 1.0f) {
    n->scale = n->targetScale;
  } else {
    n->scaleProgress += n->scaleRate;
    n->scale += n->scaleDelta * n->scaleRate;
    // The scale fade ends at the latest with the colour fade.
    if (n->colorProgress >= 1.0f) n->scale = n->targetScale;
  }
}

// Truncates, then clamps: 127.9 gives 127 and 300 gives 255. The value must fit an int32_t before
// the clamp.
uint32_t ChannelByte(float v) {
  const int32_t i = static_cast<int32_t>(v);
  return static_cast<uint32_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
}
}  // namespace

// --- EgdBlur
void EgdBlurEvaluateWith(EgoEvalContext* c, EgdBlurForm form) {
  EgoNodeEvaluate(c);
  // The drawing step runs on every call, also when the node is current.
  EgdBlur* n = static_cast<EgdBlur*>(c->object);
  if (n->alpha == 0) return;
  BufferState();
  if (form == EgdBlurForm::Command) {
    Host::CommandPacketWrite(ParticleCursor, 0, 0x1000, 0);
    ParticleCursor += 8;
    return;
  }
  // The zoom test guards the division below. Outside the AnyAlpha form an alpha of 1 draws
  // nothing.
  if (n->zoom > 0.0f && (form == EgdBlurForm::AnyAlpha || n->alpha > 1))
    Pass(1.0f, 1.0f, 1.0f, static_cast<float>(n->alpha) * kAlphaScale, 1.0f / n->zoom, 0.4990234375f,
         __builtin_bit_cast(float, 0x3F3B6276u), 0.0f, 0.0f);
}

// --- EgdBlur2
void EgdBlur2EvaluateWith(EgoEvalContext* c, const EgdBlur2Form& form) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgdBlur2* n = static_cast<EgdBlur2*>(c->object);
  if (form.pull) {
    EgoPull(n->centre, c->frame);
    EgoPull(n->matrix, c->frame);
  }
  // A node that is not drawn still moves its colour and scale below. What is drawn are the values
  // from before this evaluation's step.
  const bool draw = (!form.needActive || (n->flags & kEgdBlur2Active)) && n->color.w > 0.0f;
  if (draw) {
    const Vec4& p = n->centre->value;
    if (form.quad) {
      BlurQuadAt(n);
      if (form.pass)
        Pass(n->color.x * kAlphaScale, n->color.y * kAlphaScale, n->color.z * kAlphaScale, n->color.w * kAlphaScale,
             1.0f + n->colorRate, p.x, p.y, p.z, 1.0f);
    } else {
      BufferState();
      if (n->scale > 0.0f)
        Pass(n->color.x * kAlphaScale, n->color.y * kAlphaScale, n->color.z * kAlphaScale, n->color.w * kAlphaScale,
             1.0f / n->scale, p.x, p.y, p.z, 1.0f);
    }
  }

  // With easedByFlags any set flag selects easing; otherwise only the eased bit does.
  const bool eased = form.easedByFlags ? n->flags != 0 : (n->flags & kEgdBlur2Eased) != 0;
  float* col = &n->color.x;
  const float* tgt = &n->targetColor.x;
  const float* dl = &n->colorDelta.x;
  if (eased) {
    if (!form.scaleOnly)
      for (int i = 0; i < 4; ++i) col[i] += (tgt[i] - col[i]) * n->colorRate;
    n->scale += (n->targetScale - n->scale) * n->scaleRate;
    return;
  }
  if (!form.scaleOnly) {
    if (n->colorProgress >= 1.0f) {
      n->color = n->targetColor;
    } else {
      for (int i = 0; i < 4; ++i) col[i] += dl[i] * n->colorRate;
      n->colorProgress += n->colorRate;
      // The snap removes any overshoot in the same evaluation: at rate 0.3 the fourth step reaches
      // 1.2 and the colour is set to the target.
      if (n->colorProgress >= 1.0f) n->color = n->targetColor;
    }
  }
  LinearScale(n);
}

void EgdBlurFadeStart(EgdBlur2* n, float colorRate, float scaleRate) {
  n->flags &= ~kEgdBlur2Eased;
  n->colorRate = colorRate;
  n->scaleRate = scaleRate;
  float* d = &n->colorDelta.x;
  const float* t = &n->targetColor.x;
  const float* col = &n->color.x;
  // The targets must already be written, because the linear steps add these differences scaled by
  // the rate.
  for (int i = 0; i < 4; ++i) d[i] = t[i] - col[i];
  n->scaleDelta = n->targetScale - n->scale;
  n->flags |= kEgdBlur2Active;
  // Both counters go back to zero; left at 1.0 from an earlier fade, the next evaluation would
  // jump straight to the targets.
  n->scaleProgress = 0.0f;
  n->colorProgress = 0.0f;
}

// --- EgoFlash
void EgoFlashEvaluateWith(EgoEvalContext* c, EgoFlashForm form) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoFlash* n = static_cast<EgoFlash*>(c->object);
  // The detach waits for the evaluation after the last pass has ended, so the final frame is still
  // drawn.
  if (n->passCount == 0) {
    if (n->flags & kEgoFlashDetach) EgoNodeDetach(n);
    return;
  }
  // The margin accepts a sum of rates that rounding leaves just short of 1.0.
  auto pass_over = [n]() { return n->progress >= 0.999f; };
  if (form == EgoFlashForm::Object) {
    n->progress += n->rate;
    // Packs x into the lowest byte and w into the highest: 255, 128, 0, 64 gives 0x400080FF. This
    // form does not move the colour by delta.
    const uint32_t word = ChannelByte(n->color.x) | ChannelByte(n->color.y) << 8 | ChannelByte(n->color.z) << 16 |
                          ChannelByte(n->color.w) << 24;
    ParticleCursor = static_cast<uint8_t*>(
        Host::ColorObjectUpdate(ParticleCursor, static_cast<int32_t>(word), static_cast<int32_t>(n->blend & 0xff), 128));
  } else {
    float* col = &n->color.x;
    const float* d = &n->delta.x;
    for (int i = 0; i < 4; ++i) col[i] += d[i] * n->rate;
    n->progress += n->rate;
    // The end colour is set before drawing, so the last frame of the pass shows it exactly and the
    // node then keeps it.
    if (form == EgoFlashForm::HoldEnd && pass_over()) {
      Host::VecCopy(&n->color, &n->endColor);
      --n->passCount;
      n->progress = 0.0f;
    }
    const int32_t bits = Host::PrimBlendBits(static_cast<int32_t>(n->blend));
    // The first three channels are full at 255, the fourth at 128.
    Host::ScreenFadeRect(n->color.x / 255.0f, n->color.y / 255.0f, n->color.z / 255.0f, n->color.w * kAlphaScale, bits);
    if (form == EgoFlashForm::HoldEnd) return;
  }
  if (pass_over()) {
    // End minus delta is the start colour again, so a further pass repeats the same fade: with
    // start 20 and end 100, delta is 80 and the colour returns to 20.
    Host::VecSub(&n->color, &n->endColor, &n->delta);
    --n->passCount;
    n->progress = 0.0f;
  }
}

void EgoFlashPass(EgoFlash* n, float rate) {
  // endColor and color must be set before this call, as the delta is taken from them once.
  Host::VecSub(&n->delta, &n->endColor, &n->color);
  n->passCount = 1;
  n->rate = rate;
  n->progress = 0.0f;
}

void EgoLerpStart(EgoFlash* n, float rate) {
  EgoFlashPass(n, rate);
  n->flags = static_cast<uint16_t>(n->flags | kEgoFlashDetach);
}

// --- The blur quad packet.
void BlurQuadBuild(BlurQuadParams* p) {
  uint8_t* d = p->dest;
  float cx = kBlurQuadCentreX, cy = kBlurQuadCentreY;
  if (p->centreMode == 0) {
    cx = p->centreX;
    cy = p->centreY;
  }
  const uint32_t f = p->flags & 1;
  // The shift needs 64 bits: with f = 0 the result is 0x2A8000000, stored below as 0xA8000000 and
  // 2.
  const uint64_t texture = (static_cast<uint64_t>(f | 0x2A80u) << 20) | (f << 14) | (f << 5);
  const uint32_t ctx = p->context;
  const float z = p->zoom;
  constexpr float k = 0.0009765625f;  // 1/1024
  // Scales the 512 x 416 area about the centre, which stays in place. With cx = 256 and zoom 0.5,
  // s runs from 128 / 1024 = 0.125 to 384 / 1024 = 0.375, so a zoom below 1 enlarges the picture.
  const float s0 = (cx - z * cx) * k, t0 = (cy - z * cy) * k;
  const float s1 = ((512.0f - cx) * z + cx) * k, t1 = ((416.0f - cy) * z + cy) * k;
  // Positions are in sixteenths of a pixel: 0x2000 is 512 x 16, and -8 is half a pixel.
  const int32_t x0 = static_cast<int32_t>(p->originX) - 8, x1 = x0 + 0x2000;

  Put64(d, 0x00, 0);
  Put32(d, 0x08, 0x000EEEEEu);
  Put32(d, 0x0c, 0);
  Put32(d, 0x10, static_cast<uint32_t>(texture));
  Put32(d, 0x14, static_cast<uint32_t>(texture >> 32));
  Put64(d, 0x18, 6 + ctx);
  Put64(d, 0x20, 0);
  Put64(d, 0x28, 0x47 + ctx);
  Put32(d, 0x30, p->blend);
  Put32(d, 0x34, 0);
  Put64(d, 0x38, 0x42 + ctx);
  Put64(d, 0x40, 0x61);
  Put64(d, 0x48, 0x14 + ctx);
  Put64(d, 0x50, 0);
  Put64(d, 0x58, 8 + ctx);
  Put64(d, 0x60, 0);
  Put32(d, 0x68, 0x24242412u);
  Put32(d, 0x6c, 4);
  PutF(d, 0x70, s0);
  PutF(d, 0x74, t0);
  PutF(d, 0x78, 1.0f);
  const float* col = &p->color->x;
  // Goes through int32_t because converting a negative float straight to unsigned is undefined.
  // Nothing is clamped here.
  for (uint32_t i = 0; i < 4; ++i) Put32(d, 0x80 + 4 * i, static_cast<uint32_t>(static_cast<int32_t>(col[i])));
  const struct {
    uint32_t st, pos;
    float s, t;
    int32_t x, y;
  } corners[4] = {{0, 0x90, s0, t0, x0, -8}, {0xa0, 0xb0, s1, t0, x1, -8}, {0xc0, 0xd0, s0, t1, x0, 0x19F8},
                  {0xe0, 0xf0, s1, t1, x1, 0x19F8}};
  for (const auto& v : corners) {
    // Offset 0 marks the first corner, whose s and t were already written at 0x70.
    if (v.st != 0) {
      PutF(d, v.st, v.s);
      PutF(d, v.st + 4, v.t);
    }
    Put32(d, v.pos, static_cast<uint32_t>(v.x));
    Put32(d, v.pos + 4, static_cast<uint32_t>(v.y));
    Put32(d, v.pos + 8, 0);
    Put32(d, v.pos + 12, 0);
  }
  // The last corner ends at 0xf0 + 16 = 256, so dest is left just past the packet.
  p->dest = d + 256;
}
