#!/usr/bin/perl
# Rewrites a COFF object in place so that every per-object data section
# (.data$NAME, as -fdata-sections names them) whose contents are all zero and
# that carries no relocation becomes an uninitialised section .bss$NAME: the
# linker then places it in the image's .bss, which takes no room in the file
# and which the loader fills with zeros. Size and alignment stay as they are.
# The compiler gives zero-initialised objects sections of their own with
# contents in this object format, while the ELF build keeps them in .bss.
# Usage: zero-data-to-bss.pl OBJECT
use strict;
use warnings;

my $path = shift or die "usage: $0 OBJECT\n";
open(my $fh, '+<:raw', $path) or die "$path: $!\n";
local $/;
my $obj = <$fh>;
die "$path: too short for a COFF object\n" if length($obj) < 20;

my ($machine, $nsect, undef, $symptr, $nsym, $opthdr) = unpack('v v V V V v', $obj);
# Only the plain 32-bit x86 object form is rewritten; anything else is left.
exit 0 unless $machine == 0x14c;
my $strtab = $symptr + 18 * $nsym;

use constant {
  CNT_INITIALIZED_DATA   => 0x00000040,
  CNT_UNINITIALIZED_DATA => 0x00000080,
  LNK_COMDAT             => 0x00001000,
  ALIGN_MASK             => 0x00F00000,
  MEM_READ               => 0x40000000,
  MEM_WRITE              => 0x80000000,
};

my $changed = 0;
for my $i (0 .. $nsect - 1) {
  my $h = 20 + $opthdr + 40 * $i;
  my $raw_name = substr($obj, $h, 8);
  my ($size, $rawptr, $nreloc, $flags) =
      (unpack('V', substr($obj, $h + 16, 4)), unpack('V', substr($obj, $h + 20, 4)),
       unpack('v', substr($obj, $h + 32, 2)), unpack('V', substr($obj, $h + 36, 4)));
  # The name lies in the header (up to 8 bytes) or, as "/offset", in the string table.
  my ($name_at, $name_room);
  if ($raw_name =~ m{^/(\d+)}) {
    $name_at = $strtab + $1;
    my $end = index($obj, "\0", $name_at);
    next if $end < 0;
    $name_room = $end - $name_at;
  } else {
    $name_at = $h;
    $name_room = 8;
  }
  my $name = substr($obj, $name_at, $name_room);
  $name =~ s/\0.*//s;
  next unless $name =~ /^\.data\$(.+)$/;
  next unless $flags & CNT_INITIALIZED_DATA;
  next if $nreloc != 0 || $size == 0 || $rawptr == 0;
  next if substr($obj, $rawptr, $size) =~ /[^\0]/;

  # ".bss$NAME" is one byte shorter than ".data$NAME": it fits in place.
  my $new_name = ".bss\$$1";
  substr($obj, $name_at, $name_room) = pack("a$name_room", $new_name);
  my $new_flags = ($flags & (ALIGN_MASK | LNK_COMDAT)) | CNT_UNINITIALIZED_DATA | MEM_READ | MEM_WRITE;
  substr($obj, $h + 20, 4) = pack('V', 0);
  substr($obj, $h + 36, 4) = pack('V', $new_flags);
  $changed = 1;
}

if ($changed) {
  seek($fh, 0, 0) or die "$path: $!\n";
  print $fh $obj or die "$path: $!\n";
}
close($fh) or die "$path: $!\n";
