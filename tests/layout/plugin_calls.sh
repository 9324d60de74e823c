#!/usr/bin/env bash
# plugin_calls.sh ROOT: fails on a call into plug-in code in host/ that does
# not go through the guarded call (host/core/guest_call.h): the result of a
# reinterpret_cast called at once (an address cast to a routine and called),
# a loaded plug-in's exports called (plugin.init(...), plugin->get_table(...)),
# an overlay table's words called (table->CalcRoutine(), ExtraRoutines[0]()),
# and a variable or parameter of a plug-in routine's type called
# (OverlayRoutine calc = ...; calc()). Each is named by file and line, with
# where the call goes instead. Comments are left out.
set -u
root=${1:?usage: plugin_calls.sh ROOT}
cd "$root" || exit 2
[ -d host ] || { echo "plugin_calls.sh: $root holds no host/ folder"; exit 2; }
find host -name '*.h' -o -name '*.cpp' | sort | perl -e '
  # A cast whose argument may hold one level of parentheses (static_cast<T>(x)).
  my $cast = qr/reinterpret_cast<[^<>;]*(?:<[^<>;]*>[^<>;]*)*>\((?:[^();]|\([^();]*\))*\)\s*\(/;
  my $exports = qr/(?:\.|->)(?:init|get_table)\s*\(/;
  my $words = qr/(?:\.|->)(?:StartRoutine|EndRoutine|CalcRoutine|DrawRoutine|Slot[0-9]Routine)\s*\(|ExtraRoutines\[[^]]*\]\s*\(/;
  my $types = qr/(?:OverlayRoutine|OverlayStart|Ppp[A-Za-z]*Callback|InitFn|GetTableFn)/;
  my $status = 0;
  sub report {
    my ($file, $line, $what) = @_;
    print "$file:$line: calls plug-in code directly$what: call it through CallPlugin (host/core/guest_call.h),",
          " which checks the address, runs it on a stack of its own and catches its faults\n";
    $status = 1;
  }
  while (my $file = <STDIN>) {
    chomp $file;
    next if $file =~ m{^host/core/guest_call\.};
    open(my $in, "<", $file) or die "$file: $!";
    my @lines = map { s{//.*$}{}r } <$in>;
    close $in;
    # Names declared with such a type (a function that answers one is no such name).
    my %names;
    for (@lines) { $names{$1} = 1 while /\b$types\s+([A-Za-z_]\w*)\s*[^(\sA-Za-z0-9_]/g; }
    for my $n (0 .. $#lines) {
      my $code = $lines[$n];
      if ($code =~ $cast || $code =~ $exports || $code =~ $words) {
        report($file, $n + 1, "");
        next;
      }
      for my $name (sort keys %names) {
        (my $rest = $code) =~ s/\b$types\s+$name\b//g;
        if ($rest =~ /(?:^|[^A-Za-z0-9_.:>])$name\s*\(/) {
          report($file, $n + 1, " ($name)");
          last;
        }
      }
    }
  }
  exit $status;
'
