// The boot sequence: unpack the kernel and call it, or say why not and halt.

#include "boot/boot.h"
#include "boot/loader_data.h"
#include "boot/memory_map.h"
#include "console/console.h"
#include "console/stop.h"
#include "lzma/decoder.h"

// Placed by the linker script.
extern "C" const uint8_t payload_start[], payload_end[];
extern "C" uint32_t stack_top[];

[[gnu::section(".bss.loader_data")]] LoaderData loader_data;

namespace {

// The image stores these in the order written, each at a multiple of four.
#define TEXT [[gnu::section(".rodata.boot_texts"), gnu::no_reorder]] alignas(4) constexpr char
TEXT banner[] = "\n\nQuorvel kernel loader for AR7XXX/AR9XXX\n";
TEXT notice[] = "Self-decompressing LZMA boot image\n";
TEXT bad_properties[] = "Incorrect LZMA stream properties!\n";
TEXT halted[] = "\nSystem halted!\n";
TEXT decompressing[] = "Decompressing kernel... ";
TEXT failed[] = "failed, ";
TEXT data_error[] = "data error!\n";
TEXT done[] = "done!\n";
TEXT starting[] = "Starting kernel at %08x...\n\n";
#undef TEXT

using Kernel = void (*)(uint32_t, uint32_t, uint32_t, uint32_t);

[[noreturn]] void halt(const char* reason) {
    console_printf(reason);
    console_printf(halted);
    stop();
}

uint32_t read_little_endian_word() {
    uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        word |= payload_read_byte() << shift;
    }
    return word;
}

// Leaves the cursor at the stream. False if the header is not one that we can unpack from.
bool take_header() {
    loader_data.payload_read_ptr = payload_start;
    loader_data.payload_bytes_left = payload_end - payload_start;

    uint8_t properties[lzma::properties_size];
    for (uint8_t& byte : properties) {
        byte = payload_read_byte();
    }
    loader_data.kernel_size = read_little_endian_word();
    read_little_endian_word();  // the size's high word

    // A larger kernel would be unpacked over the decoder itself.
    const bool fits = loader_data.kernel_size != 0 && loader_data.kernel_size <= LOAD_AREA_SIZE;
    return fits && lzma_read_properties(&loader_data.decoder, properties, sizeof properties) ==
                       lzma::Result::success;
}

// The counts are not looked at: an image whose stream ends early with a marker still boots.
bool unpack_kernel() {
    uint32_t consumed;
    uint32_t produced;
    loader_data.decoder.probabilities = stack_top;
    return lzma_decode_stream(&loader_data.decoder, loader_data.payload_read_ptr,
                              loader_data.payload_bytes_left, &consumed,
                              loader_data.kernel_load_address, loader_data.kernel_size,
                              &produced) == lzma::Result::success;
}

}  // namespace

void boot_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
    board_setup_hook(a0, a1, a2, a3);
    console_printf(banner);
    console_printf(notice);

    loader_data.kernel_load_address = reinterpret_cast<uint8_t*>(LOAD_ADDRESS);
    if (!take_header()) {
        halt(bad_properties);
    }

    console_printf(decompressing);
    if (!unpack_kernel()) {
        console_printf(failed);
        halt(data_error);
    }
    console_printf(done);

    const auto entry = reinterpret_cast<uint32_t>(loader_data.kernel_load_address);
    cache_sync_range(entry, loader_data.kernel_size);
    console_printf(starting, entry);
    reinterpret_cast<Kernel>(entry)(a0, a1, a2, a3);
    stop();
}
