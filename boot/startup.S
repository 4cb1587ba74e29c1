// The image's first byte, where the boot firmware jumps. In order:
//
//   1. put coprocessor 0 into a known state, with interrupts off;
//   2. find out where we are running;
//   3. unless that is the link address, copy the image there and make the caches coherent;
//   4. zero loader_data, set the stack pointer, and jump to boot_main at its link address.
//
// Until that jump there is no stack and the code may run anywhere, so every branch is relative.
// a0 to a3 are the firmware's words for the kernel: nothing here touches them.

#include "boot/cache_ops.h"
#include "boot/memory_map.h"

#define CP0_COUNT    $9
#define CP0_COMPARE  $11
#define CP0_STATUS   $12
#define CP0_CAUSE    $13
#define CP0_WATCH_LO $18
#define CP0_WATCH_HI $19

#define STATUS_CU0   0x10000000
#define STATUS_MODE  0x0000001f         // KSU, ERL, EXL, IE: all clear is kernel mode, interrupts off

        .set    noreorder               // Delay slots are filled by hand, and indented.
        .section .startup, "ax"
        .balign 4
        .globl  startup
        .type   startup, @function
startup:
        mtc0    $zero, CP0_WATCH_LO
        mtc0    $zero, CP0_WATCH_HI
        mtc0    $zero, CP0_CAUSE

        // The other bits of Status, BEV among them, are the firmware's to choose.
        mfc0    $t0, CP0_STATUS
        li      $t1, STATUS_CU0 | STATUS_MODE
        or      $t0, $t1
        xori    $t0, STATUS_MODE
        mtc0    $t0, CP0_STATUS
        ehb

        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb

        // la gives the label's link address, bal the address at which it really is.
        la      $t0, position
        bal     position
         nop
position:
        subu    $t0, $ra, $t0           // t0: how far we are from the link address
        la      $t2, loader_data        // t2: the end of the image area, from here on
        beqz    $t0, in_place
         nop

        // The kernel is unpacked over the place where the firmware loaded us, so move out first.
        li      $t1, LINK_ADDRESS
        addu    $t0, $t1
copy_word:
        lw      $t3, 0($t0)
        sw      $t3, 0($t1)
        addiu   $t1, 4
        slt     $t3, $t1, $t2
        bnez    $t3, copy_word
         addiu  $t0, 4

        // The copy went through the data cache, which instruction fetches do not see. The link
        // makes the image area a whole number of lines, and at least one.
        li      $t1, LINK_ADDRESS
sync_line:
        cache   HIT_WRITEBACK_INVALIDATE_D, 0($t1)
        cache   HIT_INVALIDATE_I, 0($t1)
        addiu   $t1, CACHE_LINE_SIZE
        bne     $t1, $t2, sync_line
         nop
        sync

in_place:
        addiu   $t1, $t2, LOADER_DATA_SIZE
zero_word:
        addiu   $t2, 4
        bne     $t2, $t1, zero_word
         sw     $zero, -4($t2)

        la      $sp, stack_top - HOME_AREA_SIZE
        la      $t0, boot_main
        jr      $t0
         nop
        .size   startup, . - startup
