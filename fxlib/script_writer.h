// Writing scripts in C++: named opcodes with their operands and labels for
// jumps and calls, turned at compile time into the exact instruction layout
// as constant data with absolute addresses.
//
//   SCRIPT(IntroScript,
//          script::Label("top"),
//          script::Native(&ShakeStart),
//          script::Loop(3),
//            script::Call("burst"),
//            script::Wait(10),
//          script::EndLoop(),
//          script::End(),
//          script::Label("burst"),
//          script::SoundPlay(2, &Package, script::Halves(64, 256)),
//          script::Return());
//
// defines `IntroScript` (constinit data); IntroScript.First() is its first
// instruction. The operand count of every opcode is checked against its
// size, and every label must be defined exactly once; a mistake is a compile
// error (a call to a routine that is not constexpr, named after the fault).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fxlib/script.h"

namespace script {

namespace detail {
void OperandCountDoesNotMatchOpcode();
void LabelNotDefined();
void LabelDefinedTwice();
void ValueDoesNotFitSixteenBits();

constexpr bool SameText(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}
}  // namespace detail

// One operand word: a number, an address, a routine, or a label of the same
// script.
struct Operand {
  enum Kind : uint8_t { Number, Address, Routine, LabelRef } kind = Number;
  uint32_t number = 0;
  const void* address = nullptr;
  ScriptNative routine = nullptr;
  const char* label = nullptr;

  constexpr Operand(int32_t v) : kind(Number), number(static_cast<uint32_t>(v)) {}
  constexpr Operand(uint32_t v) : kind(Number), number(v) {}
  constexpr Operand(const void* p) : kind(Address), address(p) {}
  constexpr Operand(const ScriptWord* p) : kind(Address), address(p) {}
  constexpr Operand(ScriptNative r) : kind(Routine), routine(r) {}

 private:
  friend constexpr Operand To(const char* label);
  constexpr Operand() = default;
};

// An operand naming a label of the script being written.
constexpr Operand To(const char* label) {
  Operand o;
  o.kind = Operand::LabelRef;
  o.label = label;
  return o;
}

// Two 16-bit halves in one operand word: `low` at the lower address.
constexpr uint32_t Halves(int32_t low, int32_t high) {
  return (static_cast<uint32_t>(low) & 0xffffu) | ((static_cast<uint32_t>(high) & 0xffffu) << 16);
}

// One item of a script: an instruction or a label.
struct Item {
  bool is_label = false;
  const char* label = nullptr;
  uint16_t opcode = 0;
  uint16_t argument = 0;
  uint8_t count = 0;
  Operand operand[5] = {Operand(0), Operand(0), Operand(0), Operand(0), Operand(0)};

  constexpr int Words() const { return is_label ? 0 : 1 + count; }
};

constexpr Item Label(const char* name) {
  Item it;
  it.is_label = true;
  it.label = name;
  return it;
}

constexpr uint16_t Arg16(int32_t v) {
  if (v < -32768 || v > 0xffff) detail::ValueDoesNotFitSixteenBits();
  return static_cast<uint16_t>(v);
}

// Any opcode with its argument and operands.
template <class... O>
constexpr Item Instruction(ScriptOp op, int32_t argument, O... operands) {
  const int code = static_cast<int>(op);
  if (static_cast<int>(sizeof...(O)) != (kScriptOpSize[code] - 4) / 4) detail::OperandCountDoesNotMatchOpcode();
  Item it;
  it.opcode = static_cast<uint16_t>(code);
  it.argument = Arg16(argument);
  it.count = static_cast<uint8_t>(sizeof...(O));
  int k = 0;
  ((it.operand[k++] = Operand(operands)), ...);
  return it;
}

// Control opcodes.
constexpr Item Wait(int32_t frames) { return Instruction(ScriptOp::Wait, frames); }
constexpr Item WaitForever() { return Instruction(ScriptOp::Wait, kScriptForever); }
constexpr Item Jump(const char* label) { return Instruction(ScriptOp::Jump, 0, To(label)); }
constexpr Item JumpTo(const ScriptWord* at) { return Instruction(ScriptOp::Jump, 0, at); }
constexpr Item JumpRegister(int32_t r) { return Instruction(ScriptOp::JumpRegister, r); }
constexpr Item Loop(int32_t count) { return Instruction(ScriptOp::Loop, count); }
constexpr Item LoopForever() { return Instruction(ScriptOp::Loop, kScriptForever); }
constexpr Item EndLoop() { return Instruction(ScriptOp::EndLoop, 0); }
constexpr Item Call(const char* label) { return Instruction(ScriptOp::Call, 0, To(label)); }
constexpr Item CallTo(const ScriptWord* at) { return Instruction(ScriptOp::Call, 0, at); }
constexpr Item Return() { return Instruction(ScriptOp::Return, 0); }
constexpr Item Native(ScriptNative routine) { return Instruction(ScriptOp::Native, 0, routine); }
constexpr Item WaitNative(ScriptNative routine) { return Instruction(ScriptOp::WaitNative, 0, routine); }
constexpr Item SetHook(ScriptNative routine) { return Instruction(ScriptOp::SetHook, 0, routine); }
constexpr Item ClearHook() { return Instruction(ScriptOp::SetHook, 0, 0); }
constexpr Item SetRegister(int32_t r, Operand value) { return Instruction(ScriptOp::SetRegister, r, value); }
constexpr Item MarkRegister(int32_t r) { return Instruction(ScriptOp::MarkRegister, r); }
constexpr Item End() { return Instruction(ScriptOp::End, 0); }
constexpr Item BranchIf(ScriptNative test, const char* label) {
  return Instruction(ScriptOp::BranchIf, 0, test, To(label));
}

// The host-action opcodes, by name: Name(argument, operands...) or, for the
// opcodes whose argument is unused, Name(operands...).
#define SCRIPT_OP(code, name, size, handler, kind) SCRIPT_WRITER_##kind(name, size)
#define SCRIPT_WRITER_Control(name, size)
#define SCRIPT_WRITER_Host(name, size)                                         \
  template <class... O>                                                        \
  constexpr Item name(O... a) {                                                \
    if constexpr (sizeof...(O) == (size - 4) / 4)                              \
      return Instruction(ScriptOp::name, 0, a...);                             \
    else                                                                       \
      return [](int32_t argument, auto... operands) {                          \
        return Instruction(ScriptOp::name, argument, operands...);             \
      }(a...);                                                                 \
  }
#include "fxlib/script_opcodes.def"
#undef SCRIPT_OP
#undef SCRIPT_WRITER_Control
#undef SCRIPT_WRITER_Host

template <size_t N>
constexpr size_t WordCount(const Item (&items)[N]) {
  size_t n = 0;
  for (const Item& it : items) n += static_cast<size_t>(it.Words());
  return n;
}

template <size_t Words>
struct Image {
  ScriptWord words[Words];
  constexpr const ScriptWord* First() const { return words; }
};

namespace detail {
template <size_t N>
constexpr int LabelWord(const Item (&items)[N], const char* label) {
  int at = 0, found = -1;
  for (const Item& it : items) {
    if (it.is_label && SameText(it.label, label)) {
      if (found >= 0) LabelDefinedTwice();
      found = at;
    }
    at += it.Words();
  }
  if (found < 0) LabelNotDefined();
  return found;
}
}  // namespace detail

// Lays the items out in `self` (the image being defined, for the addresses of
// its labels).
template <size_t Words, size_t N>
constexpr Image<Words> Build(const Image<Words>* self, const Item (&items)[N]) {
  Image<Words> img{};
  int at = 0;
  for (const Item& it : items) {
    if (it.is_label) {
      detail::LabelWord(items, it.label);  // defined once
      continue;
    }
    img.words[at].head = {it.opcode, it.argument};
    ++at;
    for (int k = 0; k < it.count; ++k, ++at) {
      const Operand& o = it.operand[k];
      switch (o.kind) {
        case Operand::Number: img.words[at].u = o.number; break;
        case Operand::Address: img.words[at].p = o.address; break;
        case Operand::Routine: img.words[at].native = o.routine; break;
        case Operand::LabelRef: img.words[at].to = &self->words[detail::LabelWord(items, o.label)]; break;
      }
    }
  }
  return img;
}

}  // namespace script

// Defines a script as constant-initialised data under `name`.
#define SCRIPT(name, ...)                                                            \
  constexpr script::Item name##_items[] = {__VA_ARGS__};                             \
  constinit script::Image<script::WordCount(name##_items)> name = script::Build(&name, name##_items)
