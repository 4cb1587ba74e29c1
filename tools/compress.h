// LZMA encoding, by liblzma.
#pragma once

#include "tools/host.h"

// The defaults are the payload's. MIPS code comes in four-byte words, which lp 2 and pb 2 suit.
struct LzmaSettings {
    uint32_t lc = 1;
    uint32_t lp = 2;
    uint32_t pb = 2;
    bool end_marker = false;
};

// The range-coded stream alone. liblzma takes lc + lp up to 4.
Bytes compress(ByteView data, const LzmaSettings& settings = {});

// The 13-byte header that declares `unpacked_size`, then `stream`.
Bytes make_payload(ByteView stream, uint64_t unpacked_size, const LzmaSettings& settings = {});
