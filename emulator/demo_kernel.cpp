// What the build packs when it is given no kernel.

extern "C" [[noreturn, gnu::section(".entry")]] void demo_kernel() {
    for (;;) {
    }
}
