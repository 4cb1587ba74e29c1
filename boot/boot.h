// The routines of the boot sequence.
#pragma once

#include <stdint.h>

extern "C" {

// Start-up jumps here, at the link address, with the four words that the boot firmware passed.
// It ends in the kernel, or in a message and a halt.
[[noreturn]] void boot_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

// Runs before anything else in boot_main. The kernel gets the firmware's words whatever this does.
void board_setup_hook(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

// Takes the next byte at loader_data's payload cursor. It does not look for the payload's end:
// only the header is read this way, and the link makes sure that the header is there.
uint32_t payload_read_byte();

// Makes instruction fetches see what was stored in the `size` bytes from `start`, a KSEG0 address
// of any alignment. It does nothing for size 0, and does not end with a SYNC.
void cache_sync_range(uint32_t start, uint32_t size);
}
