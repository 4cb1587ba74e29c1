#pragma once

#include <stdint.h>

#include "boot/memory_map.h"
#include "lzma/decoder.h"

// Every variable of the loader that is not a local. Start-up zeroes it.
struct LoaderData {
    uint8_t* kernel_load_address;
    uint32_t kernel_size;
    uint32_t payload_bytes_left;
    const uint8_t* payload_read_ptr;
    lzma_decode_state decoder;
};
static_assert(sizeof(LoaderData) == LOADER_DATA_SIZE);

extern "C" LoaderData loader_data;
