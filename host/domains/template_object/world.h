// The template object's part of the world: the template program the host
// object runs for a data-only effect, what it does once the program is
// done, and the host data that selects the effect's branches.
#pragma once

#include <cstdint>
#include <vector>

#include "host/world_file.h"

namespace host {

struct TemplateWorld {
  // One element of the host's template program: bound, attached and then
  // stepped (or killed) in its phase until its program ends.
  struct ElementPlan {
    int set = 0;           // kind-8 item of the object's package; -1: a program set of no package
    int program = 0;       // index in the set's program list
    uint32_t key = 0;      // slot key (byte 0x1e x 65536 + u16 0x1a); 0: 0x10000 + element number + 1
    int start_frame = 1;   // frame in which it is bound and attached
    int phase = 0;         // 0 calc, 1 draw, 2 third pass: the phase that attaches and steps it
    int kill_frame = -1;   // from this frame on the host marks it done (state 3) and asks for its release
    int part_index = -1;   // >= 0: after the attach, overlay word 25 with this object index
    template <class V>
    void Fields(V& v) {
      v("set", set, {.value = {-1, 65535}});
      v("program", program, {.value = {0, 65535}});
      v("key", key);
      v("start_frame", start_frame, {.value = kFrames});
      v("phase", phase, {.value = {0, 2}});
      v("kill_frame", kill_frame, {.value = kFramesOrNone});
      v("part_index", part_index, {.value = {-1, 65535}});
    }
  };
  std::vector<ElementPlan> elements;  // empty: three elements per program set
  enum class Op { SaveReleaseAll, ReleaseAll, ClearProgramSlots, RestoreSaved };
  // What the host object does once every element is done; then the effect is over.
  std::vector<Op> finale = {Op::SaveReleaseAll, Op::RestoreSaved, Op::ClearProgramSlots, Op::ReleaseAll};
  struct PacketChange {
    int frame;      // frame of the change
    int phase;      // -1: before the frame's calls; 0 to 2: during that phase
    int32_t value;  // written to object 0x58
    template <class V>
    void Fields(V& v) {
      v("frame", frame, {.value = kFrames});
      v("phase", phase, {.value = {-1, 2}});
      v("value", value);
    }
  };
  std::vector<PacketChange> packets;
  int32_t packet_id = 0;       // value behind HostPacketId
  uint32_t host_block[16] = {};  // words behind HostBlockSource
  uint8_t flag_mode = 0;       // TemplateFlagRecord mode byte (0x10)
  uint16_t mode = 0;           // TemplateModeRecord 16-bit mode (0x40)
  int sine_table_bit = -1;     // 0 or 1: the SineTable lies where bit 0x10 of its address is so;
                               // -1: where the host data puts it
  bool alt_package = false;    // the host offers an alternative package (HostBlock word 5 and
                               // mode record 0xa8)
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("elements", elements);
    v("finale", finale, {.items = 16});
    v("packets", packets);
    v("packet_id", packet_id);
    v("host_block", host_block);
    v("flag_mode", flag_mode);
    v("mode", mode);
    v("sine_table_bit", sine_table_bit, {.value = {-1, 1}});
    v("alt_package", alt_package);
  }
};

}  // namespace host
