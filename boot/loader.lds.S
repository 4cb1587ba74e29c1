/* The loader as it lies at its link address. The raw image is .text, .rodata and .payload with
 * zeros between them; everything above exists only in RAM. */

#include "boot/memory_map.h"

OUTPUT_ARCH(mips)
ENTRY(startup)

SECTIONS
{
    /* The firmware enters the image at its first byte, and start-up copies from there. The
     * assembler asks for each file's code at a multiple of 16; instructions need only 4. */
    .text LINK_ADDRESS : SUBALIGN(4) {
        *(.startup)
        *(.text .text.*)
    }

    /* The console's NUL word and fatal line, then the boot sequence's texts. Whatever a porter's
     * hook adds comes last. */
    .rodata ALIGN(16) : {
        *(.rodata.console_texts)
        *(.rodata.boot_texts)
        *(.rodata .rodata.*)
    }

    /* Read a byte at a time, and nothing follows it: its end is the raw image's end. */
    .payload ALIGN(4) : {
        payload_start = .;
        *(.payload)
        payload_end = .;
    }

    /* Start-up copies and maintains whole cache lines up to here, then zeroes this block. */
    .loader_data ALIGN(CACHE_LINE_SIZE) (NOLOAD) : {
        *(.bss.loader_data)
    }

    /* The probability area begins at stack_top. The payload's header decides its size, so the
     * link reserves nothing for it. */
    .stack (NOLOAD) : {
        . += STACK_SIZE;
        stack_top = .;
    }

    /* Notes for an operating system's program loader; the firmware has no use for them. */
    /DISCARD/ : { *(.MIPS.abiflags .reginfo .pdr .gnu.attributes .comment .note.*) }

    /* These two are traps: they catch what has no place above, and must stay empty. */
    .writable : { *(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* .scommon COMMON) }
    .stray : { INPUT_SECTION_FLAGS(SHF_ALLOC) *(*) }
}

ASSERT(startup == LINK_ADDRESS,
       "startup is not the image's first byte: keep it first, and alone, in section .startup")
ASSERT(SIZEOF(.writable) == 0,
       "writable data besides loader_data, which nothing would set up: make it const or a local")
ASSERT(SIZEOF(.stray) == 0,
       "stray section (a static constructor?): remove it, or give it a place in boot/loader.lds.S")
ASSERT(SIZEOF(.payload) >= PAYLOAD_HEADER_SIZE,
       "the payload is shorter than its 13-byte header: run make clean and build again")
ASSERT(loader_data == ADDR(.loader_data) && SIZEOF(.loader_data) == LOADER_DATA_SIZE,
       "start-up zeroes LOADER_DATA_SIZE bytes at loader_data: make the two agree")
ASSERT(LOAD_ADDRESS < LINK_ADDRESS,
       "the kernel is unpacked below the loader: keep LOAD_ADDRESS under LINK_ADDRESS")
ASSERT(LINK_ADDRESS % CACHE_LINE_SIZE == 0,
       "start-up maintains whole cache lines: make LINK_ADDRESS a multiple of CACHE_LINE_SIZE")
