/* Added to the linker's own script for the plug-in DLLs: plug-in code has no
   exceptions and nothing registers unwind tables, so the tables that static
   runtime routines bring along are left out of the image. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) *(.eh_frame$*) }
}
INSERT AFTER .text;
