// The effect info block: a data block that only the host reads, through
// overlay word 7. The plug-in carries it byte for byte; this builds its head
// and the relations between its areas from their sizes. The lists, the byte
// stream and the areas are host data and are carried as zero bytes, except
// the effect-number text and the build-time text.
//
// Offsets stored in the block (except the two size words of the first line)
// are relative to byte 0x10, the end of its head.
#pragma once

#include <stdint.h>

#include "frame/bytes.h"

struct InfoBlockDesc {
  char number[4];                 // "0307", "0000" or another effect's number
  uint16_t count_a = 1;           // first list, 8-byte entries
  uint16_t count_b = 1;           // second list, 4-byte entries
  uint16_t count_c = 1;           // third list, 4-byte entries
  uint16_t count_d = 1;           // fourth list, 4-byte entries
  uint16_t count_e = 1;           // fifth list, 4-byte entries
  uint32_t stream_length = 64;    // byte stream, at least 1 byte
  uint32_t area4_size = 228;      // holds the build time at bytes 8 to 23
  uint32_t area6_size = 656;
  uint32_t closing_size = 428;    // closing table, mostly 0xff bytes
  uint32_t marker = 0xffff;       // 0xffff or 0xffffffff
};

struct InfoBlockLayout {
  uint32_t list1, list2, list3, stream, area4, area5, area6, list4, list5, closing, length;
};

// Relative positions of every area (absolute = 0x10 + relative).
constexpr InfoBlockLayout InfoBlockLayoutOf(const InfoBlockDesc& d) {
  using frame_bytes::RoundUp;
  InfoBlockLayout l{};
  l.list1 = 0x7c;
  l.list2 = l.list1 + 8u * d.count_a;
  l.list3 = l.list2 + 4u * d.count_b;
  l.stream = l.list3 + 4u * d.count_c;
  l.area4 = RoundUp(l.stream + d.stream_length, 64);
  l.area5 = l.area4 + d.area4_size;
  l.area6 = l.area5 + 64;
  l.list4 = l.area6 + d.area6_size;
  l.list5 = l.list4 + 4u * d.count_d;
  l.closing = RoundUp(l.list5 + 4u * d.count_e, 16);
  l.length = 0x10 + l.closing + d.closing_size;
  return l;
}

template <uint32_t Size>
struct alignas(16) InfoBlockImage {
  uint8_t bytes[Size];
};

namespace info_block_detail {
void InfoBlockNeedsABuildTimeOf15Bytes();
constexpr char Digit(int v) { return static_cast<char>('0' + v); }
// "MM/DD HH:MM:SS" from the compiler's date ("Mmm dd yyyy") and time.
constexpr void BuildTime(const char* date, const char* time, char out[16]) {
  constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  int month = 0;
  for (int m = 0; m < 12; ++m)
    if (date[0] == kMonths[3 * m] && date[1] == kMonths[3 * m + 1] && date[2] == kMonths[3 * m + 2]) month = m + 1;
  out[0] = Digit(month / 10);
  out[1] = Digit(month % 10);
  out[2] = '/';
  out[3] = date[4] == ' ' ? '0' : date[4];
  out[4] = date[5];
  out[5] = ' ';
  for (int i = 0; i < 8; ++i) out[6 + i] = time[i];
  out[14] = 0;
  out[15] = 0;
}
}  // namespace info_block_detail

// The description of effect `id`'s block with the other fields at their
// defaults: InfoBlockOf(307) names "0307".
constexpr InfoBlockDesc InfoBlockOf(int id) {
  using info_block_detail::Digit;
  return {.number = {Digit(id / 1000), Digit(id / 100 % 10), Digit(id / 10 % 10), Digit(id % 10)}};
}

// Size is InfoBlockLayoutOf(D).length; the description travels as a plain argument.
template <uint32_t Size>
constexpr InfoBlockImage<Size> BuildInfoBlock(const InfoBlockDesc& D, const char* date = __DATE__,
                                              const char* time = __TIME__) {
  using frame_bytes::Put16;
  using frame_bytes::Put32;
  const InfoBlockLayout l = InfoBlockLayoutOf(D);
  if (l.length != Size) info_block_detail::InfoBlockNeedsABuildTimeOf15Bytes();
  InfoBlockImage<Size> img{};
  uint8_t* b = img.bytes;
  Put32(b, 0x00, 3);
  Put32(b, 0x04, 0x10);
  Put32(b, 0x08, l.closing + 0x10);
  Put32(b, 0x0c, l.length);
  Put32(b, 0x10, D.stream_length);
  Put32(b, 0x18, 0x70);
  Put32(b, 0x1c, 0x74);
  Put32(b, 0x20, l.closing);
  Put32(b, 0x24, 1);
  Put32(b, 0x28, D.marker);
  Put32(b, 0x30, l.area6);
  Put32(b, 0x38, l.list4);
  Put32(b, 0x3c, l.area5);
  Put32(b, 0x40, l.stream);
  Put16(b, 0x44, 1);
  Put16(b, 0x46, 1);
  Put32(b, 0x48, 0x3c);
  Put16(b, 0x4c, 2);
  Put16(b, 0x4e, D.count_a);
  Put16(b, 0x50, D.count_b);
  Put16(b, 0x52, D.count_c);
  Put16(b, 0x54, D.count_d);
  Put16(b, 0x56, D.count_e);
  Put32(b, 0x60, l.list1);
  Put32(b, 0x64, l.list2);
  Put32(b, 0x68, l.list3);
  Put32(b, 0x6c, l.list4);
  Put32(b, 0x70, l.list5);
  Put32(b, 0x7c, l.area4);
  for (int i = 0; i < 4; ++i) b[0x84 + i] = static_cast<uint8_t>(D.number[i]);
  if (D.area4_size < 24) info_block_detail::InfoBlockNeedsABuildTimeOf15Bytes();
  char when[16] = {};
  info_block_detail::BuildTime(date, time, when);
  for (int i = 0; i < 16; ++i) b[0x10 + l.area4 + 8 + i] = static_cast<uint8_t>(when[i]);
  for (uint32_t i = 0x10 + l.closing; i < l.length; ++i) b[i] = 0xff;
  return img;
}

// Defines an info block: EFFECT_INFO_BLOCK(InfoBlock, kInfo);
#define EFFECT_INFO_BLOCK(name, desc) \
  constinit InfoBlockImage<InfoBlockLayoutOf(desc).length> name = \
      BuildInfoBlock<InfoBlockLayoutOf(desc).length>(desc)
