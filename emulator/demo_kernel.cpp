// What the build packs when it is given no kernel: it shows what it was handed, and stops. It
// carries its own copy of the console, and runs on the stack that the loader called it on.

#include "console/console.h"
#include "console/stop.h"

extern "C" [[noreturn, gnu::section(".entry")]] void demo_kernel(uint32_t a0, uint32_t a1,
                                                                 uint32_t a2, uint32_t a3) {
    console_printf("Demo kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n", a0, a1, a2, a3);
    stop();
}
