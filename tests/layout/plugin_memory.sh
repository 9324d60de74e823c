#!/usr/bin/env bash
# plugin_memory.sh ROOT: fails on a raw form of reaching plug-in memory in
# host/ that does not go through the module that owns it
# (host/core/guest_memory.h, with its checked views):
# - a raw read: the word readers (Get32, Get16, GetS16, ImageWord), a read
#   the sanitizer is told to skip (no_sanitize, FX_IMAGE_READ), a check of an
#   address kept apart from its read (Readable, Writable, ArgReadable,
#   ArgWritable, Callable with an address), a cast address read at once
#   (*reinterpret_cast<...>(...), reinterpret_cast<...>(...)[...], memcpy,
#   memchr or strnlen from one);
# - a cast of an address number to a pointer, read at once or kept in a
#   variable: reinterpret_cast of a number (a static_cast to an integer, an
#   integer's braces, a literal, or a name the file declares as an integer);
# - a raw write helper: a free Put8, Put16, Put32, PutF32, PutVec4 or
#   PutIdentity (the views' own Put members are how writes go);
# - an unchecked view maker: Checked, CheckedWritable, CheckedText, and
#   GuestBytes::Mapped outside the loader.
# Each is named by file and line, with where the access goes instead.
# Comments are left out. The places where a raw form stands by design are
# let through, each for the reason the list below gives (and the run names
# the ones it met).
set -u
root=${1:?usage: plugin_memory.sh ROOT}
cd "$root" || exit 2
[ -d host ] || { echo "plugin_memory.sh: $root holds no host/ folder"; exit 2; }
find host -name '*.h' -o -name '*.cpp' | sort | perl -e '
  # Where a raw form stands by design: a file pattern, a pattern of the line
  # (^: any line) and why.
  my @let_through = (
    [qr{^host/core/guest_memory(?:_arguments|_views)?\.(?:h|cpp)$}, qr/^/,
     "the module that checks every address: it alone turns what it checked into views"],
    [qr{^host/core/guest_call\.(?:h|cpp)$}, qr/^/,
     "the guard of plug-in calls, which enters plug-in code and hands its answer back as the type the caller names"],
    [qr{^host/loader/}, qr/^/,
     "the loader, which maps the image before the host knows it (its reads bounded by the mapping, GuestBytes::Mapped)"],
    [qr{^host/core/memory\.cpp$}, qr/^/,
     "the host'"'"'s own allocator, which turns the addresses of its own arena and records into pointers"],
    [qr{^host/}, qr/\bmmap\s*\(\s*reinterpret_cast<void\s*\*>/,
     "a hint of where fresh pages of the host'"'"'s are mapped, which nothing reads through"],
    [qr{^host/domains/tasks/task_models\.cpp$}, qr/reinterpret_cast<Fn>/,
     "a host routine called through its table word as the plug-in calls it: the host'"'"'s own code"],
  );
  # A cast whose argument may hold one level of parentheses (static_cast<T>(x)).
  my $cast = qr/reinterpret_cast<[^<>;]*(?:<[^<>;]*>[^<>;]*)*>\((?:[^();]|\([^();]*\))*\)/;
  my $int_type = qr/(?:std::)?(?:u?int(?:ptr|8|16|32|64)_t|size_t|unsigned(?:\s+int)?|int)/;
  my @rules = (
    [qr/\b(?:Get32|Get16|GetS16|ImageWord)\s*\(/, "reads plug-in memory directly (a raw read)",
     "read it through GuestMemory (host/core/guest_memory.h), which checks the address first and names what it read"],
    [qr/\bno_sanitize\b|\bFX_IMAGE_READ\b/, "reads plug-in memory directly (a read the sanitizer skips)",
     "read it through GuestMemory (host/core/guest_memory.h), which checks the address first and names what it read"],
    [qr/\b(?:Readable|Writable|ArgReadable|ArgWritable|Callable)\s*\(\s*[^)\s]/,
     "reads plug-in memory directly (a check apart from its read)",
     "read it through GuestMemory (host/core/guest_memory.h), which checks the address first and names what it read"],
    [qr/\*\s*$cast|$cast\s*\[|\b(?:memcpy|memchr|strnlen)\s*\([^;]*?(?:,\s*)?$cast/,
     "reads plug-in memory directly (a cast address read at once)",
     "read it through GuestMemory (host/core/guest_memory.h), which checks the address first and names what it read"],
    ["number cast", "makes a pointer of an address number (a cast kept or read)",
     "keep the address as a number and reach it through a view: the call'"'"'s Args<R>, a GuestMemory accessor with the finding of what it reads, or HostBytes for memory the host made"],
    [qr/(?<![.>\w])(?:\w+::)*(?:Put8|Put16|Put32|PutF32|PutVec4|PutIdentity)\s*\(/,
     "writes plug-in memory directly (a raw write helper)",
     "write through a view (GuestBytes::Put32, GuestFloats::Put or Store) that a check or HostBytes made"],
    [qr/\b(?:Checked|CheckedWritable|CheckedText)\s*\(|\bGuestBytes::Mapped\s*\(/,
     "makes a view of an extent nothing checked (an unchecked view maker)",
     "take the views the check of arguments makes (Args<R>), a GuestMemory accessor'"'"'s, or HostBytes for memory the host made"],
  );
  my $status = 0;
  my %met;
  while (my $file = <STDIN>) {
    chomp $file;
    open(my $in, "<", $file) or die "$file: $!";
    my @lines = map { s{//.*$}{}r } <$in>;
    close $in;
    # The names declared as integers (variables, parameters, constants) in
    # the definition at hand: since the last line that starts in column 0.
    my %ints;
    my $number_cast = sub {
      my ($line) = @_;
      while ($line =~ /reinterpret_cast<\s*([^<>;]*(?:<[^<>;]*>[^<>;]*)*)>\(\s*/g) {
        my ($to, $arg) = ($1, substr($line, pos($line)));
        next if $to =~ /^\s*(?:const\s+)?u?intptr_t\s*$/;
        return 1 if $arg =~ /^(?:static_cast<\s*(?:const\s+)?$int_type\s*>|$int_type\s*[{(]|0x[0-9a-fA-F]+|\d)/;
        return 1 if $arg =~ /^(\w+)\s*(?:[-+*\/%)])/ && $ints{$1};
      }
      return 0;
    };
    LINE: for my $n (0 .. $#lines) {
      %ints = () if $lines[$n] =~ /^[^\s}#]/;
      $ints{$1} = 1 while $lines[$n] =~ /\b$int_type\s+(?:const\s+)?(\w+)\s*(?=[=;,)\[{])/g;
      for my $rule (@rules) {
        my $hit = ref $rule->[0] ? $lines[$n] =~ $rule->[0] : $number_cast->($lines[$n]);
        next unless $hit;
        for my $let (@let_through) {
          if ($file =~ $let->[0] && $lines[$n] =~ $let->[1]) {
            $met{$let->[2]} = 1;
            next LINE;
          }
        }
        print "$file:", $n + 1, ": $rule->[1]: $rule->[2]\n";
        $status = 1;
        next LINE;
      }
    }
  }
  print "let through: $_\n" for grep { $met{$_} } map { $_->[2] } @let_through;
  exit $status;
'
