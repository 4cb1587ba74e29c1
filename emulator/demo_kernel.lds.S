/* A kernel is a raw binary that is entered at its first byte. */

#include "boot/memory_map.h"

ENTRY(demo_kernel)

SECTIONS
{
    .text LOAD_ADDRESS : { *(.entry) *(.text .text.*) *(.rodata .rodata.*) }
    /DISCARD/ : { *(*) }
}
