// Wraps the raw image in the ELF executable that the boot firmware loads. The file is written
// here because the linker cannot be told to put its sections in this order.

#include <elf.h>

#include <stdexcept>
#include <string_view>

#include "boot/memory_map.h"
#include "tools/host.h"

namespace {

using namespace std::string_view_literals;

constexpr uint32_t image_offset = 0x10000;  // also the segment's alignment
static_assert(LOAD_ADDRESS % image_offset == 0,
              "ELF wants a segment's offset and address to agree: make LOAD_ADDRESS a multiple of "
              "0x10000, or lower image_offset to a power of two that divides it");

enum Section : uint16_t { none, text, shstrtab, symtab, strtab, section_count };

constexpr auto section_names = "\0.symtab\0.strtab\0.shstrtab\0.text\0"sv;
constexpr auto symbol_names =
    "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0"sv;

constexpr uint32_t local_symbols = 2;
constexpr uint32_t symbols_size = 6 * sizeof(Elf32_Sym);

constexpr uint32_t round_up(uint32_t value, uint32_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Where each piece after the image lies in the file.
struct Layout {
    uint32_t image_size;
    uint32_t shstrtab = image_offset + image_size;
    uint32_t symtab = round_up(shstrtab + section_names.size(), 4);
    uint32_t strtab = symtab + symbols_size;
    uint32_t section_headers = round_up(strtab + symbol_names.size(), 4);
};

class BigEndianFile {
public:
    void halves(std::initializer_list<uint16_t> values) { append_each(values); }
    void words(std::initializer_list<uint32_t> values) { append_each(values); }
    void append(const auto& range) { bytes_.insert(bytes_.end(), range.begin(), range.end()); }
    void zero_up_to(uint32_t offset) { bytes_.resize(offset); }
    const Bytes& bytes() const { return bytes_; }

private:
    template <typename Value>
    void append_each(std::initializer_list<Value> values) {
        for (const Value value : values) {
            for (int byte = sizeof value - 1; byte >= 0; --byte) {
                bytes_.push_back(static_cast<uint8_t>(value >> (8 * byte)));
            }
        }
    }

    Bytes bytes_;
};

void write_file_header(BigEndianFile& file, const Layout& at) {
    file.append(Bytes{ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT});
    file.zero_up_to(EI_NIDENT);
    file.halves({ET_EXEC, EM_MIPS});
    file.words({EV_CURRENT, LOAD_ADDRESS, sizeof(Elf32_Ehdr), at.section_headers, /*flags*/ 0});
    file.halves({sizeof(Elf32_Ehdr), sizeof(Elf32_Phdr), /*segments*/ 1, sizeof(Elf32_Shdr),
                 section_count, shstrtab});
}

void write_program_header(BigEndianFile& file, const Layout& at) {
    file.words({PT_LOAD, image_offset, LOAD_ADDRESS, LOAD_ADDRESS, at.image_size, at.image_size,
                PF_R | PF_X, image_offset});
}

void write_symbols(BigEndianFile& file, const Layout& at) {
    const auto symbol = [&](std::string_view name, uint32_t value, uint8_t info, uint16_t section) {
        file.words({static_cast<uint32_t>(symbol_names.find(name)), value, /*size*/ 0});
        file.append(Bytes{info, STV_DEFAULT});
        file.halves({section});
    };
    constexpr uint8_t global = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);
    symbol("", 0, 0, SHN_UNDEF);
    symbol("", LOAD_ADDRESS, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), text);
    symbol("startup", LOAD_ADDRESS, global, text);
    symbol("_binary_loader_bin_size", at.image_size, global, SHN_ABS);
    symbol("_binary_loader_bin_start", LOAD_ADDRESS, global, text);
    symbol("_binary_loader_bin_end", LOAD_ADDRESS + at.image_size, global, text);
}

void write_section_headers(BigEndianFile& file, const Layout& at) {
    const auto name = [](std::string_view wanted) -> uint32_t {
        return section_names.find(wanted);
    };
    // name, type, flags, address, offset, size, link, info, alignment, entry size
    file.words({0, SHT_NULL, 0, 0, 0, 0, 0, 0, 0, 0});
    file.words({name(".text"), SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, LOAD_ADDRESS, image_offset,
                at.image_size, 0, 0, 1, 0});
    file.words(
        {name(".shstrtab"), SHT_STRTAB, 0, 0, at.shstrtab, section_names.size(), 0, 0, 1, 0});
    file.words({name(".symtab"), SHT_SYMTAB, 0, 0, at.symtab, symbols_size, strtab, local_symbols,
                4, sizeof(Elf32_Sym)});
    file.words({name(".strtab"), SHT_STRTAB, 0, 0, at.strtab, symbol_names.size(), 0, 0, 1, 0});
}

Bytes wrap(const Bytes& image) {
    const Layout at{static_cast<uint32_t>(image.size())};
    BigEndianFile file;
    write_file_header(file, at);
    write_program_header(file, at);
    file.zero_up_to(image_offset);
    file.append(image);
    file.append(section_names);
    file.zero_up_to(at.symtab);
    write_symbols(file, at);
    file.append(symbol_names);
    file.zero_up_to(at.section_headers);
    write_section_headers(file, at);
    return file.bytes();
}

// Start-up copies forwards and runs from the source while it does, so the two may not overlap.
void check_self_copy(const Bytes& image, const std::string& kernel_name) {
    const uint32_t image_area = round_up(image.size(), CACHE_LINE_SIZE);
    if (image_area > LOAD_AREA_SIZE) {
        throw std::runtime_error(kernel_name + ": compresses too little: the image would take " +
                                 std::to_string(image_area) + " bytes.\n  Above " +
                                 std::to_string(LOAD_AREA_SIZE) + " (" + hex(LOAD_AREA_SIZE) +
                                 ") bytes it would overlap its own copy at start-up.\n" +
                                 "  Pack a smaller kernel or one that is not already compressed,\n"
                                 "  or raise LINK_ADDRESS in boot/memory_map.h.");
    }
}

}  // namespace

int main(int argc, char** argv) {
    return run_program(argc, argv, {"RAW_IMAGE", "WRAPPER", "KERNEL_NAME"}, [](const auto& given) {
        const Bytes image = read_file(given[0]);
        check_self_copy(image, given[2]);
        write_file(given[1], wrap(image));
        return 0;
    });
}
