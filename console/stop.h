#pragma once

// What follows a program's last words. Interrupts are off, so only a reset leads out of it.
[[noreturn, gnu::always_inline]] inline void stop() {
    for (;;) {
        asm volatile("");  // C++ lets a compiler drop a loop that does nothing
    }
}
