// The memory map, written once. These are macros because the assembler and the linker script
// read this file too.
//
//   LOAD_ADDRESS    the image as the firmware loaded it; later the unpacked kernel
//   LINK_ADDRESS    the image after it has moved: code, texts, payload
//                   loader_data, at the next cache line
//                   the stack, growing down from stack_top
//   stack_top       the decoder's probabilities, growing up
#pragma once

#define LOAD_ADDRESS 0x80060000
#define LINK_ADDRESS 0x80a00000

// The room below the running loader. The loaded image has to fit in it to be copied out without
// overlap, and the kernel has to fit in it to be unpacked without overwriting the decoder.
#define LOAD_AREA_SIZE (LINK_ADDRESS - LOAD_ADDRESS)

#define CACHE_LINE_SIZE 32
#define LOADER_DATA_SIZE 32
#define STACK_SIZE 8192

// O32 has every caller reserve this much stack for the callee's four argument words.
#define HOME_AREA_SIZE 16

// Properties byte, 32-bit dictionary size, 64-bit unpacked size.
#define PAYLOAD_HEADER_SIZE 13
