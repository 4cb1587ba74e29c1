#include "boot/loader_data.h"

[[gnu::section(".bss.loader_data")]] LoaderData loader_data;

// Start-up jumps here. There is no decoder yet, so there is nothing to do but stop.
extern "C" [[noreturn]] void boot_main() {
    for (;;) {
    }
}
