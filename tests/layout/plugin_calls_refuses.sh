#!/usr/bin/env bash
# plugin_calls_refuses.sh CHECK: the check of calls into plug-in code passes
# guarded calls, casts that are not called and the guard's own code, and
# fails, naming file and line, on each way of calling plug-in code directly.
set -u
check=${1:?usage: plugin_calls_refuses.sh CHECK}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/host/core" "$tree/host/domains/draw"
cat > "$tree/host/domains/draw/draw.cpp" <<'CODE'
void Draw() {
  CallPlugin(kHook, hook.routine, hook.args[0]);
  if (!h.guest().MayCall(reinterpret_cast<uintptr_t>(routine))) return;
  p->init = reinterpret_cast<InitFn>(p->pe_->Export("InitMagicPRX"));
  const uint8_t b = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(word))[4];
  uint32_t in_words = CallPlugin<int>(site, table->CalcRoutine, record);
  if (OverlayRoutine draw = Checked(table->DrawRoutine)) CallPlugin(kDrawSite, draw);
  const auto e = std::end(v);
}
CODE
printf 'void Enter() { reinterpret_cast<void (*)()>(f.routine)(); }\n' > "$tree/host/core/guest_call.cpp"
bash "$check" "$tree" || { echo "refused guarded calls or casts that are not called"; exit 1; }
cat > "$tree/host/domains/draw/hooks.cpp" <<'CODE'
void Hooks() {
  reinterpret_cast<void (*)(uint32_t)>(static_cast<uintptr_t>(last))(model);
  return reinterpret_cast<Fn>(routine)(args...);
  plugin.init(host.Table());
  auto* t = plugin->get_table (0);
  table->StartRoutine(host.world().effect.handle);
  t->ExtraRoutines[0]();
  if (OverlayRoutine calc = Checked(table->CalcRoutine)) calc();
}
void Run(size_t instance, PppParticleCallback callback) { callback(p.record); }
CODE
out=$(bash "$check" "$tree") && { echo "passed direct calls into plug-in code"; exit 1; }
for n in 2 3 4 5 6 7 8 10; do
  grep -qE "^host/domains/draw/hooks.cpp:$n: calls plug-in code directly( \([a-z]+\))?: call it through CallPlugin" <<<"$out" ||
    { echo "missing line $n:"; echo "$out"; exit 1; }
done
[ "$(grep -c . <<<"$out")" = 8 ] || { echo "more than the eight calls:"; echo "$out"; exit 1; }
echo ok
