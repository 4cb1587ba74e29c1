#include "boot/boot.h"
#include "boot/loader_data.h"

uint32_t payload_read_byte() {
    --loader_data.payload_bytes_left;
    return *loader_data.payload_read_ptr++;
}
