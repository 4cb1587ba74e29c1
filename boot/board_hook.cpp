// For a board's porter to fill in: whatever has to happen before the first character is printed,
// such as routing the UART's pins or quieting a watchdog.
//
// The hook runs at the link address, with interrupts off and the loader's stack, and may call
// console_printf. It can have constants and locals; the link refuses any other variable. No library
// is linked, so whatever makes the compiler call memset, memcpy or libgcc fails the link too.

#include "boot/boot.h"

void board_setup_hook(uint32_t /*a0*/, uint32_t /*a1*/, uint32_t /*a2*/, uint32_t /*a3*/) {}
