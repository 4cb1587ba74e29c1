#include "tools/compress.h"

#include <lzma.h>

#include <stdexcept>

namespace {

constexpr uint32_t preset = 9;
constexpr uint32_t dictionary_size = 8 << 20;

void append_little_endian(Bytes& bytes, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

Bytes compress(ByteView data, const LzmaSettings& settings) {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, preset);
    options.dict_size = dictionary_size;
    options.lc = settings.lc;
    options.lp = settings.lp;
    options.pb = settings.pb;
    // Of liblzma's encoders, only the raw one with this filter can leave the end marker out.
    options.ext_flags = settings.end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    // Incompressible data grows by under two percent.
    Bytes stream(data.size() + data.size() / 2 + 128);
    size_t size = 0;
    const lzma_ret result = lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(),
                                                   stream.data(), &size, stream.size());
    if (result != LZMA_OK) {
        throw std::runtime_error("liblzma could not encode: code " + std::to_string(result));
    }
    stream.resize(size);
    return stream;
}

Bytes make_payload(ByteView stream, uint64_t unpacked_size, const LzmaSettings& settings) {
    Bytes payload;
    append_little_endian(payload, settings.lc + 9 * settings.lp + 45 * settings.pb, 1);
    append_little_endian(payload, dictionary_size, 4);
    append_little_endian(payload, unpacked_size, 8);
    payload.insert(payload.end(), stream.begin(), stream.end());
    return payload;
}
