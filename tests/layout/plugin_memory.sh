#!/usr/bin/env bash
# plugin_memory.sh ROOT: fails on a read of plug-in memory in host/ that does
# not go through the module that owns it (host/core/guest_memory.h): the raw
# word readers (Get32, Get16, GetS16, ImageWord), a read the sanitizer is
# told to skip (no_sanitize, FX_IMAGE_READ), a check of an address kept apart
# from its read (Readable, Writable, ArgReadable, ArgWritable, Callable with
# an address), and a cast address read at once (*reinterpret_cast<...>(...),
# reinterpret_cast<...>(...)[...], memcpy, memchr or strnlen from one). Each
# is named by file and line, with where the read goes instead. Comments are
# left out.
set -u
root=${1:?usage: plugin_memory.sh ROOT}
cd "$root" || exit 2
[ -d host ] || { echo "plugin_memory.sh: $root holds no host/ folder"; exit 2; }
find host -name '*.h' -o -name '*.cpp' | sort | perl -e '
  # A cast whose argument may hold one level of parentheses (static_cast<T>(x)).
  my $cast = qr/reinterpret_cast<[^<>;]*(?:<[^<>;]*>[^<>;]*)*>\((?:[^();]|\([^();]*\))*\)/;
  my @rules = (
    [qr/\b(?:Get32|Get16|GetS16|ImageWord)\s*\(/, "a raw read"],
    [qr/\bno_sanitize\b|\bFX_IMAGE_READ\b/, "a read the sanitizer skips"],
    [qr/\b(?:Readable|Writable|ArgReadable|ArgWritable|Callable)\s*\(\s*[^)\s]/, "a check apart from its read"],
    [qr/\*\s*$cast|$cast\s*\[|\b(?:memcpy|memchr|strnlen)\s*\([^;]*?(?:,\s*)?$cast/, "a cast address read at once"],
  );
  my $status = 0;
  while (my $file = <STDIN>) {
    chomp $file;
    next if $file =~ m{^host/core/guest_memory[_.]};
    open(my $in, "<", $file) or die "$file: $!";
    my @lines = map { s{//.*$}{}r } <$in>;
    close $in;
    for my $n (0 .. $#lines) {
      for my $rule (@rules) {
        next unless $lines[$n] =~ $rule->[0];
        print "$file:", $n + 1, ": reads plug-in memory directly ($rule->[1]): read it through GuestMemory",
              " (host/core/guest_memory.h), which checks the address first and names what it read\n";
        $status = 1;
        last;
      }
    }
  }
  exit $status;
'
