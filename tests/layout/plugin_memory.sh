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
# - a pointer made of what may be an address number, read at once or kept:
#   a cast to a pointer type (reinterpret_cast, std::bit_cast, a C-style
#   cast, a functional cast through a pointer type's alias) of anything but
#   what the file shows to be a pointer of the host's (the address of an
#   object, this, a name the file or its header declares as a pointer or an
#   array, a smart pointer's or a container's get() or data(), each with an
#   offset added) -- a number, a member, an element, a call's result, an
#   auto variable, a cast to an integer;
# - a raw write helper: a free Put8, Put16, Put32, PutF32, PutVec4 or
#   PutIdentity (the views' own Put members are how writes go);
# - an unchecked view maker: Checked, CheckedWritable, CheckedText, and
#   GuestBytes::Mapped outside the loader.
# Each is named by file and line, with where the access goes instead. Every
# C++ source and header of host/ is read (.inc files and the like as well),
# its comments left out and its string and character literals blanked, a
# form split over lines taken whole. The places where a raw form stands by
# design are let through, each for the reason the list below gives (and the
# run names the ones it met).
set -u
root=${1:?usage: plugin_memory.sh ROOT}
cd "$root" || exit 2
[ -d host ] || { echo "plugin_memory.sh: $root holds no host/ folder"; exit 2; }
find host -type f -regextype posix-extended -regex '.*\.(h|hh|hpp|hxx|h\+\+|c|cc|cpp|cxx|c\+\+|inc|inl|ipp|tpp|tcc)' |
  LC_ALL=C sort | perl -e '
  use strict;
  use warnings;
  # Where a raw form stands by design: a file pattern, a pattern of the
  # lines the form stands on (^: any) and why.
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
  # A template argument list and a parenthesized expression, nested (each
  # a group of its own: the patterns that hold them name what they take).
  my $angles = qr/(<(?:[^<>;]|(?-1))*>)/;
  my $parens = qr/(\((?:[^();]|(?-1))*\))/;
  my $cast = qr/reinterpret_cast\s*$angles\s*$parens/;
  my $int_type = qr/(?:std::)?(?:u?int(?:ptr|8|16|32|64)_t|size_t|unsigned(?:\s+int)?|int)/;
  my $read_fix = "read it through GuestMemory (host/core/guest_memory.h), which checks the address first and names what it read";
  my $cast_what = "makes a pointer of an address number (a cast kept or read)";
  my $cast_fix = "keep the address as a number and reach it through a view: the call'"'"'s Args<R>, a GuestMemory accessor with the finding of what it reads, or HostBytes for memory the host made";
  my @rules = (
    [qr/\b(?:Get32|Get16|GetS16|ImageWord)\s*\(/, "reads plug-in memory directly (a raw read)", $read_fix],
    [qr/\bno_sanitize\b|\bFX_IMAGE_READ\b/, "reads plug-in memory directly (a read the sanitizer skips)", $read_fix],
    [qr/\b(?:Readable|Writable|ArgReadable|ArgWritable|Callable)\s*\(\s*[^)\s]/,
     "reads plug-in memory directly (a check apart from its read)", $read_fix],
    [qr/\*\s*$cast|$cast\s*\[|\b(?:memcpy|memchr|strnlen)\s*\([^;]*?$cast/,
     "reads plug-in memory directly (a cast address read at once)", $read_fix],
    ["pointer cast", $cast_what, $cast_fix],
    [qr/(?<![.>\w])(?:\w+::)*(?:Put8|Put16|Put32|PutF32|PutVec4|PutIdentity)\s*\(/,
     "writes plug-in memory directly (a raw write helper)",
     "write through a view (GuestBytes::Put32, GuestFloats::Put or Store) that a check or HostBytes made"],
    [qr/\b(?:Checked|CheckedWritable|CheckedText)\s*\(|\bGuestBytes::Mapped\s*\(/,
     "makes a view of an extent nothing checked (an unchecked view maker)",
     "take the views the check of arguments makes (Args<R>), a GuestMemory accessor'"'"'s, or HostBytes for memory the host made"],
  );

  # The text of a file as the rules read it: comments gone, literals blank,
  # every line where it stood.
  sub Code {
    my ($text) = @_;
    $text =~ s{
        (//[^\n]*)
      | (/\*.*?\*/)
      | (\bu?8?R"([^()\\\s]{0,16})\(.*?\)\4")
      | ("(?:\\.|[^"\\\n])*")
      | ((?<![\w'"'"'])'"'"'(?:\\.|[^'"'"'\\\n])+'"'"')
    }{
      my $all = $&;
      defined $1 || defined $2 ? $all =~ s/[^\n]/ /gr : ($all =~ tr/\n//) ? "\"\"" . ("\n" x ($all =~ tr/\n//)) : "\"\""
    }gsex;
    return $text;
  }
  sub Read {
    my ($file) = @_;
    open(my $in, "<", $file) or return "";
    local $/;
    my $text = <$in>;
    close $in;
    return $text;
  }

  my $status = 0;
  my %met;
  while (my $file = <STDIN>) {
    chomp $file;
    my $code = Code(Read($file));
    # What a stretch of code says of names: those it declares as pointers or
    # arrays, as integers or as auto (what that holds it does not say), and
    # the aliases of pointer types. A name is taken for what the definition
    # at hand (since the last line that starts in column 0) declares it, or
    # else for what the file and its header declare it.
    (my $header = $file) =~ s/\.(?:cpp|cc|cxx|c|inc|inl|ipp|tpp|tcc)$/.h/;
    my $whole = $code . ($header ne $file && -f $header ? "\n" . Code(Read($header)) : "");
    my %aliases;
    $aliases{$1} = 1 while $whole =~ /\busing\s+(\w+)\s*=[^;]*\*[^;]*;/g;
    $aliases{$1} = 1 while $whole =~ /\btypedef\b[^;]*?\(?\s*\*\s*(\w+)\s*\)?[^;]*;/g;
    my $alias = %aliases ? join("|", map { quotemeta } sort keys %aliases) : "(?!)";
    my $declared = sub {
      my ($text) = @_;
      my %kind;
      $kind{$1} = "pointer" while $text =~ /(?:[\w>]\*+|\*\s*const)\s*(\w+)\s*(?=[=;,)\[{:]|$)/mg;
      $kind{$1} = "pointer" while $text =~ /\b\w+\s+(\w+)\s*\[/g;
      $kind{$1} = "pointer" while $text =~ /\b(?:$alias)\s+(?:const\s+)?(\w+)\s*(?=[=;,){])/g;
      $kind{$1} = exists $kind{$1} ? "both" : "number" while $text =~ /\b$int_type\s+(?:const\s+)?(\w+)\s*(?=[=;,){])/g;
      $kind{$1} = exists $kind{$1} ? "both" : "number" while $text =~ /\bauto\s+(\w+)\s*=/g;
      return \%kind;
    };
    my $file_wide = $declared->($whole);
    my @tops = (0);  # where each line that starts in column 0 starts
    push @tops, $+[0] while $code =~ /\n(?=[^\s}#])/g;
    my $shows_pointer = sub {
      my ($arg, $at) = @_;
      $arg =~ s/^\s+|\s+$//g;
      while ($arg =~ /^$parens$/) { ($arg = substr($arg, 1, -1)) =~ s/^\s+|\s+$//g; }
      return 1 if $arg =~ /^&/ || $arg =~ /^(?:this|nullptr)$/;
      return 1 if $arg =~ /^(?:static|const)_cast\s*<[^<>;]*\*\s*>\s*$parens\s*$/;
      return 0 unless $arg =~ /^(?<head>(?:::)?\w+(?:\s*(?:::|\.|->)\s*\w+|\s*$parens|\s*\[[^\]]*\])*)\s*(?<rest>.*)$/s;
      my ($head, $rest) = ($+{head}, $+{rest});
      return 0 unless $rest eq "" || $rest =~ /^[-+]/;
      return 1 if $head =~ /(?:\.|->)\s*(?:get|data|c_str)\s*\(\s*\)$/;
      return 0 if $head =~ /[)\]]$/;
      my ($name) = $head =~ /(\w+)$/;
      my $start = 0;
      for my $top (@tops) {
        last if $top > $at;
        $start = $top;
      }
      my $kind = $declared->(substr($code, $start, $at - $start))->{$name} // $file_wide->{$name} // "";
      return $kind eq "pointer";
    };
    # The places of casts to pointer types whose argument the file does not
    # show to be a host pointer.
    my @number_casts;
    while ($code =~ /\b(?:reinterpret_cast|(?:std::)?bit_cast)\s*(?<to>$angles)\s*(?<arg>$parens)/g) {
      my ($to, $arg, $at) = ($+{to}, substr($+{arg}, 1, -1), $-[0]);
      next unless $to =~ /\*/ || $to =~ /^<\s*(?:const\s+)?(?:$alias)\s*>$/;
      push @number_casts, [$at, $+[0]] unless $shows_pointer->($arg, $at);
    }
    # C-style and functional casts: the operand runs to the end of the
    # expression it heads.
    my $c_type = qr/(?:(?:const|volatile|struct|unsigned|signed)\s+)*(?:::)?\w+(?:::\w+)*\s*(?:$angles\s*)?(?:const\s*)?\*[\s*]*(?:const\s*)?|[\w:\s]+\(\s*\*\s*\)\s*$parens|(?:const\s+)?(?:$alias)\s*/;
    while ($code =~ /(\(\s*(?:$c_type)\)|\b(?:$alias)(?=\s*\())\s*(?=[\w(&*])/g) {
      my ($at, $end) = ($-[0], $+[0]);
      my $before = substr($code, 0, $at);
      if (substr($code, $at, 1) eq "(") {
        next if $before =~ /(\w+|[)\]>])\s*$/ && !($1 =~ /^(?:return|case|else|do|throw|co_return|co_yield|and|or|not)$/);
      } else {
        next if $before =~ /(?:[\w:]|[.>]|->)\s*$/ && $before !~ /(?:return|case|else|throw)\s*$/;
      }
      my $operand = "";
      pos($code) = $end;
      $operand = $+{operand} if $code =~ /\G\s*(?<operand>(?:$parens|[^;,(){}\[\]]|\[[^\]]*\])*)/gc;
      pos($code) = $end;
      push @number_casts, [$at, $end] unless $shows_pointer->($operand, $at);
    }

    my %found;  # line -> [rule, the text of the lines the form stands on]
    my $line_of = sub { 1 + (substr($code, 0, $_[0]) =~ tr/\n//) };
    my $lines_at = sub {
      my ($from, $to) = @_;
      my $b = rindex($code, "\n", $from - 1) + 1;
      my $e = index($code, "\n", $to);
      return substr($code, $b, ($e < 0 ? length $code : $e) - $b);
    };
    for my $rule (@rules) {
      my @places;
      if (ref $rule->[0]) {
        push @places, [$-[0], $+[0]] while $code =~ /$rule->[0]/g;
      } else {
        @places = @number_casts;
      }
      for my $p (@places) {
        my $n = $line_of->($p->[0]);
        $found{$n} //= [$rule, $lines_at->(@$p)];
      }
    }
    LINE: for my $n (sort { $a <=> $b } keys %found) {
      my ($rule, $lines) = @{$found{$n}};
      for my $let (@let_through) {
        if ($file =~ $let->[0] && $lines =~ $let->[1]) {
          $met{$let->[2]} = 1;
          next LINE;
        }
      }
      print "$file:$n: $rule->[1]: $rule->[2]\n";
      $status = 1;
    }
  }
  print "let through: $_\n" for grep { $met{$_} } map { $_->[2] } @let_through;
  exit $status;
'
