// The world as a file: JSON that sets the test host's world by section and
// field name ({"battle": {"hits": {"2": 2}}}). Fields left out keep their
// defaults; a map or list given replaces the default one. Every field has a
// range, declared in its domain's Fields list (below); a value outside it is
// refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct World;

// The most bytes a world file may hold: far more than any world needs (the
// default world with its ranges is some 26 KiB).
inline constexpr size_t kWorldFileMaxBytes = size_t{1} << 20;

// The world as such a file, every section and field in order with its value,
// then "ranges": the same sections and fields, each with a description of
// what it may hold. A file read back may keep the ranges as printed (or any
// part of them) or leave them out.
std::string WorldFileText(const World& world);

// Sets *world from the file's text, in time linear in its length. Text
// longer than kWorldFileMaxBytes or not JSON (a NUL byte anywhere included), a key given twice in one
// object, a map key not written plainly ("02" for 2), an unknown section or
// field, a wrong type or a value out of its field's range is refused with a
// one-line message naming the field by its dotted path in *error
// ("battle.targets.0: must lie from 0 to 63, not -1"), and *world is left
// as it was.
bool ReadWorldFile(const std::string& text, World* world, std::string* error);

// How long reading a world file from a pipe may wait: for a writer, where
// the pipe has none when it is opened (a named pipe that nothing opened, or
// a writer still starting), and for the whole text, from the opening on.
struct PipeWaits {
  int writer_ms = 2000;
  int text_ms = 20000;
};

// Reads the world file at `path` into *world: a regular file or a pipe (a
// named one, or /dev/fd/N from a shell's process substitution); a directory,
// a device or a socket is refused before it is opened. One larger than
// kWorldFileMaxBytes is refused before it is read whole (a pipe as much as a
// file), a pipe that no writer sends to within waits.writer_ms or does not
// end within waits.text_ms is refused, and no read waits longer. Refusals
// are one line naming the file.
bool LoadWorldFile(const std::string& path, World* world, std::string* error, const PipeWaits& waits = {});

// `changes` applied on top of `base`, where `changes` is written as changes
// to the host's plain defaults (World{}), as a test writes its world: every
// field that `changes` holds at its plain default takes base's value, every
// other field keeps the one `changes` gives it. A value of `base` outside
// its field's range is a mistake that is thrown (std::logic_error).
World WorldOver(const World& base, const World& changes);

// The ranges of the fields, as the Fields lists declare them:
//
//   v("caster", caster, {.value = kCharacter});
//   v("targets", targets, {.value = kCharacter, .items = 32});
//   v("hits", hits, {.key = kCharacter, .value = kCount});
//   v("points", points, {.key = kCharacter, .key2 = {0, 255}});
//
// `key` bounds the keys of a map and the items of a set (for a pair, its
// first half); `key2` the second half of such a pair, or the keys of the maps
// a map holds; `value` every other number the field holds (the field itself,
// each item of a list, each value of a map, each half of a pair, each
// element of a fixed list); `items` the most items of every list, set and
// map in the field. What a range leaves out takes the default of its type:
// an integer its type's range, a float any finite float, a key 0 to its
// type's largest, at most kItems items; a string holds at most kStringBytes
// bytes. The fields of an object (a Place, a list's elements) have ranges of
// their own. A bound given for what the field does not hold is a mistake
// that WorldFileText reports (std::logic_error).
struct Bound {
  int64_t lo = 1, hi = 0;  // lo > hi: not given
  constexpr bool Given() const { return lo <= hi; }
};
inline constexpr size_t kItems = 256;
inline constexpr size_t kStringBytes = 128;
struct Range {
  Bound key, key2, value;
  size_t items = kItems;
};

// A battle character's index: CharacterExists answers for these, the host's
// character lists hold them (one byte each, 255 ending the list).
inline constexpr Bound kCharacter{0, 63};
// What a place or a yaw stands for: a battle character (0 to 63), an object
// the effect made (64 to 127: the host keeps 64 of them) or a character's
// attachment (CharactersWorld::AttachmentCharacter: 128 to 319).
inline constexpr Bound kCharacterNumber{0, 319};
// A frame, or a number of frames: no play is longer than fxplay's cap.
inline constexpr Bound kFrames{0, 1000000};
// A frame or a number of frames, or -1 (never, or unset, as its field says).
inline constexpr Bound kFramesOrNone{-1, 1000000};
// A count of calls, updates or answers the host gives: never negative.
inline constexpr Bound kCount{0, 1000000};

}  // namespace host
