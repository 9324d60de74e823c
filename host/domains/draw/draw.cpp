#include "host/domains/draw/draw.h"

#include <cstddef>
#include <cstring>

#include "frame/prim_formats.h"

namespace host {
namespace {

using R = Routine;
constexpr uint32_t kCursorWord = 0x34;  // the draw records name the work cursor here

}  // namespace

void Draw::Install() {
  InstallPackets();
  InstallTextures();
  InstallModels();
  InstallHooks();
  InstallRecordedModels();
  InstallModelHooks();
  InstallPasses();
  InstallLights();
}

void Draw::Packet(std::string_view routine, const GuestBytes& buffer, std::vector<uint32_t> words) {
  std::vector<uint8_t> bytes(buffer.size());
  if (buffer) buffer.CopyOut(0, bytes.data(), bytes.size());
  packets.push_back({host().frame(), std::string(routine), buffer.address(), std::move(bytes), std::move(words)});
}

// A draw record names the work cursor at +0x34; the host answers the cursor
// after what it wrote there.
Result Draw::Cursor(std::string_view routine, const GuestBytes& record, size_t used, std::vector<uint32_t> words) {
  if (!record) {
    host().Finding(std::string(routine) + " without a record" + At());
    return Result::Ptr(nullptr);
  }
  const uint32_t cursor = record.U32(kCursorWord);
  Packet(routine, record, std::move(words));
  if (cursor == 0) {
    host().Finding(std::string(routine) + " with no work cursor at +0x34" + At());
    return Result::Ptr(nullptr);
  }
  return Result::Address(cursor + static_cast<uint32_t>(used));
}

void Draw::InstallPackets() {
  // A primitive list: an 8-byte head and n 16-byte words.
  Own<R::PrimitiveListDraw>([this](const args::PrimitiveListDraw& a) {
    const size_t n = a.count > 0 && a.count < 4096 ? static_cast<size_t>(a.count) : 0;
    Packet("PrimitiveListDraw", a.cursor ? a.cursor.Sub(0, 8 + 16 * n) : GuestBytes(),
           {static_cast<uint32_t>(a.count), static_cast<uint32_t>(a.a), static_cast<uint32_t>(a.b)});
  });
  // A record handed over between a push and its pop (100 bytes, kept as
  // the buffer held them), each call under the lock; a pop names the record
  // pushed last.
  Own<R::RecordPush>([this](const args::RecordPush& a) {
    HostCore& h = host();
    if (h.data().lock_flag != 1) h.Finding("RecordPush with the lock int at " + std::to_string(h.data().lock_flag) + At());
    if (!a.record) {
      h.Finding("RecordPush without a record" + At());
      return;
    }
    Packet("RecordPush", a.record, {});
    pushed_records.push_back(a.record.address());
  });
  Own<R::RecordPop>([this](const args::RecordPop& a) {
    HostCore& h = host();
    if (h.data().lock_flag != 1) h.Finding("RecordPop with the lock int at " + std::to_string(h.data().lock_flag) + At());
    if (pushed_records.empty() || pushed_records.back() != a.record.address()) {
      h.Finding("RecordPop of a record that was not pushed last" + At());
      return;
    }
    pushed_records.pop_back();
    Packet("RecordPop", a.record, {});
  });
  // The host writes the 8-byte command at the buffer.
  Own<R::CommandPacketWrite>([this](const args::CommandPacketWrite& a) {
    const uint32_t code = static_cast<uint32_t>(a.code), value = static_cast<uint32_t>(a.value),
                   count = static_cast<uint32_t>(a.count);
    if (a.cursor) {
      a.cursor.Put32(0, code | count << 16);
      a.cursor.Put32(4, value);
    }
    Packet("CommandPacketWrite", a.cursor, {code, value, count});
  });
  // A colour object of 16 bytes at the cursor; the answer is the cursor after it.
  Own<R::ColorObjectUpdate>([this](const args::ColorObjectUpdate& a) {
    const GuestBytes& p = a.cursor;
    if (!p) {
      host().Finding("ColorObjectUpdate without a buffer" + At());
      return Result::Address(0);
    }
    const uint32_t words[4] = {0x00000010u, static_cast<uint32_t>(a.colour), static_cast<uint32_t>(a.blend),
                               static_cast<uint32_t>(a.level)};
    p.CopyIn(0, words, sizeof words);
    Packet("ColorObjectUpdate", p, {words[1], words[2], words[3]});
    return Result::Address(p.address() + 16);
  });
  Own<R::MeshDrawPacket>([this](const args::MeshDrawPacket& a) {
    return Cursor("MeshDrawPacket", a.record, 0x40, {a.drawWord, a.record.address()});
  });
  Own<R::DrawRecordSubmit>([this](const args::DrawRecordSubmit& a) -> Result {
    // A replay of a recorded model draw names the buffer DrawRecordModel
    // filled and carries no work cursor; the host answers nothing.
    if (a.record && a.record.U32(offsetof(ModelReplayRecord, tag)) == kModelReplayTag) {
      if (a.drawWord == 0) host().Finding("DrawRecordSubmit of a model replay without its draw record" + At());
      Packet("DrawRecordSubmit", a.record, {a.drawWord, Addr(a.world), a.view, a.projection});
      return Result::Ptr(nullptr);
    }
    // A model pass's 92-byte record (size word 0x5c) with no work cursor
    // draws into the buffer named as the first argument.
    std::optional<GuestBytes> record;
    if (a.record) {
      record = host().guest().ArgumentBytes(R::DrawRecordSubmit, "record", a.record.address(), 0x5c, false);
      if (!record) return Result::Ptr(nullptr);
    }
    const std::vector<uint32_t> words = {a.drawWord, a.record.address(), Addr(a.world), a.view, a.projection};
    if (record && record->U32(0) == 0x5c && record->U32(kCursorWord) == 0 && a.drawWord != 0) {
      Packet("DrawRecordSubmit", *record, words);
      return Result::Ptr(nullptr);
    }
    return Cursor("DrawRecordSubmit", record.value_or(GuestBytes()), 0x60, words);
  });
}

void Draw::InstallTextures() {
  HostCore& h = host();
  Own<R::TexturePageResolve>([this, &h](const args::TexturePageResolve& a) {
    ++page_resolves;
    if (!a.out) {
      h.Finding("TexturePageResolve without a page record");
      return 0;
    }
    const int32_t found = h.world().draw.texture_found;
    if (found == 0) return 0;
    const int32_t page[4] = {a.id, a.page, a.width, a.height};
    a.out.CopyIn(0, page, sizeof page);
    return found;
  });
  // Each page record's last resolve, whichever model answered it.
  h.WatchResults(R::TexturePageResolve, [this, &h](const uint32_t* w, const Result& r) {
    resolves_[w[6]] = {h.frame(), static_cast<int32_t>(r.lo) != 0};
  });
  Own<R::DrawPrimitiveRaw>([this, &h](const args::DrawPrimitiveRaw& a) {
    if (h.data().lock_flag != 1)
      h.Finding("DrawPrimitiveRaw with the lock int at " + std::to_string(h.data().lock_flag));
    raw_primitives.push_back({h.frame(), a.a, a.b, a.c, a.d,
                              {static_cast<uint8_t>(a.r), static_cast<uint8_t>(a.g), static_cast<uint8_t>(a.blue)}});
  });
  Own<R::DrawTexturedShape>([this, &h](const args::DrawTexturedShape& a) {
    ++shapes_drawn;
    if (h.data().lock_flag != 1)
      h.Finding("DrawTexturedShape with the lock int at " + std::to_string(h.data().lock_flag));
    // The page record must come from a resolve of this frame that found the page.
    auto it = resolves_.find(a.page);
    const bool resolved = it != resolves_.end() && it->second.first == h.frame() && it->second.second;
    if (!resolved) h.Finding("DrawTexturedShape with a page record TexturePageResolve did not fill in this frame");
    if (!a.m) h.Finding("DrawTexturedShape without a matrix");
  });
  // Texture pages: a descriptor names a page and its size; TextureUpload
  // copies an image of the plug-in into the page, TextureUploadB either
  // takes a palette by handle or copies the page back into an image of the
  // plug-in. Pages never uploaded read as zero.
  auto descriptor = [this](uint32_t d, int32_t page, int32_t format, int32_t width, int32_t height) {
    if (d == 0) {
      host().Finding("a texture descriptor call without a descriptor" + At());
      return;
    }
    descriptors_[d] = TextureDesc{page, format, width, height};
  };
  Own<R::TextureDescSet>(
      [descriptor](const args::TextureDescSet& a) { descriptor(a.descriptor, a.page, a.format, a.width, a.height); });
  Own<R::TextureDescSetB>(
      [descriptor](const args::TextureDescSetB& a) { descriptor(a.descriptor, a.page, a.format, a.width, a.height); });
  Own<R::TextureUpload>([this](const args::TextureUpload& a) {
    auto [desc, image] = PageImage("TextureUpload", a.descriptor, a.image, false);
    if (desc == nullptr) return;
    std::vector<uint8_t>& page = pages[desc->page];
    page.resize(image.size());
    image.CopyOut(0, page.data(), page.size());
    ++uploads;
  });
  Own<R::TextureUploadB>([this, &h](const args::TextureUploadB& a) {
    // A palette by handle: its 1024 bytes (a host record, as the plug-in may
    // have changed it, or what the handle names).
    if (const void* palette = h.Resolve(a.pixels)) {
      const std::optional<GuestBytes> bytes = h.guest().Bytes(
          Addr(palette), 1024, [&] { return "TextureUploadB: the palette of handle " + std::to_string(a.pixels); });
      if (bytes) bytes->CopyOut(0, uploaded_palettes.emplace_back(1024).data(), 1024);
      return;
    }
    auto [desc, image] = PageImage("TextureUploadB", a.descriptor, a.pixels, true);
    if (desc == nullptr) return;
    std::vector<uint8_t>& page = pages[desc->page];
    page.resize(image.size());
    image.CopyIn(0, page.data(), page.size());
    ++read_backs;
  });
}

// The descriptor a page image call names and the image's bytes (format 4:
// four bytes a texel); no descriptor, with a finding, when it was never set
// or the image is no memory of the plug-in of that size that the host may
// read (or write, where it reads the page back into it).
std::pair<const Draw::TextureDesc*, GuestBytes> Draw::PageImage(std::string_view routine, uint32_t d, uint32_t image,
                                                                bool write) {
  HostCore& h = host();
  auto it = descriptors_.find(d);
  if (it == descriptors_.end()) {
    h.Finding(std::string(routine) + " with a descriptor no TextureDescSet set" + At());
    return {nullptr, {}};
  }
  const TextureDesc& desc = it->second;
  const size_t bytes = static_cast<size_t>(desc.width) * static_cast<size_t>(desc.height) * 4;
  const uintptr_t at = image;
  const GuestMemory& guest = h.guest();
  const bool in_image = at != 0 && bytes != 0 && guest.InImage(at) && guest.InImage(at + bytes - 1) &&
                        (write ? guest.MayWrite(at, bytes) : guest.MayRead(at, bytes));
  const Allocation* area = at != 0 ? h.FindAllocation(at, true) : nullptr;
  const bool in_area = area != nullptr && at + bytes <= area->address + area->size;
  if (bytes == 0 || (!in_image && !in_area)) {
    h.Finding(std::string(routine) + " of " + std::to_string(bytes) + " bytes at " + h.Describe(image) +
              ", which is no memory of the plug-in" + At());
    return {nullptr, {}};
  }
  // An area the host handed out holds what the host knows of it.
  if (!in_image) return {&desc, guest.HostBytes(at, bytes)};
  return {&desc, *(write ? guest.WritableBytes(at, bytes) : guest.Bytes(at, bytes))};
}

void Draw::InstallModels() {
  HostCore& h = host();
  Own<R::DrawSetPass>([this](const args::DrawSetPass& a) { draw_passes.push_back(a.pass); });
  Own<R::ActorDrawBegin>([this](const args::ActorDrawBegin&) { draw_begun = 1; });
  Own<R::ActorDrawEnd>([this](const args::ActorDrawEnd&) { draw_begun = 0; });
  // Mode 0 puts the host back to its normal draw, which also closes an actor
  // draw the other mode left open.
  Own<R::DrawSetMode>([this, &h](const args::DrawSetMode& a) {
    h.world().draw.draw_mode = a.mode;
    if (a.mode == 0) draw_begun = 0;
  });
  Own<R::ModelDrawParamA>(
      [this](const args::ModelDrawParamA& a) { draw_params[host().PlainName(a.model)][0] = a.value; });
  Own<R::ModelDrawParamB>(
      [this](const args::ModelDrawParamB& a) { draw_params[host().PlainName(a.model)][1] = a.value; });
  // C and D change nothing the host draws or answers.
  Own<R::ModelDrawParamC>([](const args::ModelDrawParamC&) {});
  Own<R::ModelDrawParamD>([](const args::ModelDrawParamD&) {});
  // The values go to the model's morph; a call on no model is a finding.
  Own<R::ModelApplyValues>([this, &h](const args::ModelApplyValues& a) {
    if (a.model == 0) h.Finding("ModelApplyValues on no model" + At());
    ++model_value_applies;
  });
  // A part of a recorded model transformed with the effect's parameters
  // (its vertex pointer at byte 56 must be set).
  Own<R::MeshTransformPart>([this, &h](const args::MeshTransformPart& a) {
    if (a.part == 0 || !a.params || a.params.U32(56) == 0)
      h.Finding("MeshTransformPart without a part, parameters or vertices" + At());
    part_transforms.push_back({h.frame(), a.part});
  });
  Own<R::ModelQueryValue>([&h](const args::ModelQueryValue&) { return h.world().draw.model_query_value; });
  Own<R::ModelSetShaderValue>([this, &h](const args::ModelSetShaderValue& a) {
    ShaderValue v{h.frame(), host().PlainName(a.model), a.name ? a.name->str() : std::string(), {}};
    const GuestBytes* p[4] = {&a.a, &a.b, &a.c, &a.d};
    for (int i = 0; i < 4; ++i) v.v[i] = *p[i] ? p[i]->F32(0) : 0.0f;
    shader_values.push_back(v);
  });
  Own<R::ModelSetShaderSampler>([this](const args::ModelSetShaderSampler& a) {
    sampler_object = host().PlainName(a.model);
    sampler_name = a.name ? a.name->str() : std::string();
    sampler_page = a.page;
  });
}

void Draw::InstallHooks() {
  HostCore& h = host();
  Own<R::DrawHookAdd>([this, &h](const args::DrawHookAdd& a) {
    if (a.routine == 0) {
      h.Finding("DrawHookAdd of a null routine");
      return -1;
    }
    const int32_t handle = next_hook_++;
    hooks.push_back({handle, a.routine, {a.a, static_cast<uint32_t>(a.b), static_cast<uint32_t>(a.c)}, h.frame()});
    return handle;
  });
  Own<R::DrawHookRemove>([this, &h](const args::DrawHookRemove& a) {
    for (auto it = hooks.begin(); it != hooks.end(); ++it)
      if (it->handle == a.handle) {
        hooks.erase(it);
        return;
      }
    h.Finding("DrawHookRemove of handle " + std::to_string(a.handle) + ", which is not registered");
  });
}

void Draw::InstallPasses() {
  HostCore& h = host();
  Own<R::RenderPassAdd>([this, &h](const args::RenderPassAdd& a) -> void* {
    if (a.routine == 0) {
      h.Finding("RenderPassAdd of a null routine" + At());
      return nullptr;
    }
    void* handle = h.Record(16, "render-pass:" + std::to_string(next_pass_++));
    passes.push_back({Addr(handle),
                      a.routine,
                      {static_cast<uint32_t>(a.a), static_cast<uint32_t>(a.b), static_cast<uint32_t>(a.c)},
                      h.frame()});
    return handle;
  });
  Own<R::RenderPassEnable>([this](const args::RenderPassEnable& a) { passes_enabled = a.on != 0; });
  Own<R::RenderPassRemove>([this, &h](const args::RenderPassRemove& a) {
    for (auto it = passes.begin(); it != passes.end(); ++it)
      if (it->handle == static_cast<uint32_t>(a.handle)) {
        passes.erase(it);
        return;
      }
    h.Finding("RenderPassRemove of handle " + std::to_string(a.handle) + ", which is not registered" + At());
  });
}

// The host draws, calling every registered draw hook with the words it was
// registered with, then, while they are enabled, every render pass (a hook
// or pass may remove itself or others).
// (The dispatcher let in only routines that lie in code.)
void Draw::AfterFrame(const void*) {
  static constexpr GuestSite kHook{"a draw hook"}, kPass{"a render pass"};
  for (const DrawHook& hook : std::vector<DrawHook>(hooks)) {
    bool still = false;
    for (const DrawHook& other : hooks) still = still || other.handle == hook.handle;
    if (still && !CallPlugin(kHook, hook.routine, hook.args[0], hook.args[1], hook.args[2]) && GuestStopped()) return;
  }
  for (const RenderPass& pass : std::vector<RenderPass>(passes)) {
    bool still = false;
    for (const RenderPass& other : passes) still = still || other.handle == pass.handle;
    if (still && passes_enabled && !CallPlugin(kPass, pass.routine, pass.args[0], pass.args[1], pass.args[2]) &&
        GuestStopped())
      return;
  }
  // Then it draws the models that carry a draw hook.
  DrawHookedModels();
}

void Draw::EndChecks() {
  HostCore& h = host();
  ModelEndChecks();
  for (const DrawHook& hook : hooks)
    h.Finding("draw hook " + std::to_string(hook.handle) + " added in frame " + std::to_string(hook.frame) +
              " was never removed");
  for (const RenderPass& pass : passes)
    h.Finding("render pass " + h.Describe(pass.handle) + " added in frame " + std::to_string(pass.frame) +
              " was never removed");
  if (draw_begun > 0) h.Finding("ActorDrawBegin without its ActorDrawEnd");
  if (!pushed_records.empty()) h.Finding(std::to_string(pushed_records.size()) + " pushed records were never popped");
  if (!h.world().draw.check_given_back) return;
  for (const auto& [name, ab] : draw_params)
    if (ab[0] != -1 || ab[1] != -1) h.Finding("the draw settings of " + name + " were left changed");
}

}  // namespace host
