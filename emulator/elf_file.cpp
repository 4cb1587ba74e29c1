#include "emulator/elf_file.h"

#include <libelf.h>

#include <memory>
#include <stdexcept>

namespace {

template <typename Value>
Value find(const std::map<std::string, Value>& table, const std::string& name,
           const std::string& path) {
    const auto found = table.find(name);
    if (found == table.end()) {
        throw std::runtime_error(path + ": has no " + name);
    }
    return found->second;
}

}  // namespace

ElfFile::ElfFile(const std::filesystem::path& path) : path_(path) {
    const auto checked = [&](auto* pointer) {
        if (pointer == nullptr) {
            throw std::runtime_error(path_ + ": not a sound 32-bit ELF file; build it again");
        }
        return pointer;
    };

    Bytes file = read_file(path);
    elf_version(EV_CURRENT);
    const std::unique_ptr<Elf, decltype(&elf_end)> owner(
        elf_memory(reinterpret_cast<char*>(file.data()), file.size()), elf_end);
    Elf* const elf = checked(owner.get());

    const Elf32_Ehdr& header = *checked(elf32_getehdr(elf));
    entry_ = header.e_entry;

    for (const Elf32_Phdr& segment : std::span(checked(elf32_getphdr(elf)), header.e_phnum)) {
        if (segment.p_type == PT_LOAD && segment.p_filesz != 0) {
            const Elf_Data& data =
                *checked(elf_getdata_rawchunk(elf, segment.p_offset, segment.p_filesz, ELF_T_BYTE));
            const auto* first = static_cast<const uint8_t*>(data.d_buf);
            segments_.push_back({segment.p_paddr, Bytes(first, first + data.d_size)});
        }
    }

    for (Elf_Scn* each = elf_nextscn(elf, nullptr); each; each = elf_nextscn(elf, each)) {
        const Elf32_Shdr& section = *checked(elf32_getshdr(each));
        const char* name = checked(elf_strptr(elf, header.e_shstrndx, section.sh_name));
        sections_[name] = {section.sh_addr, section.sh_size};
        if (section.sh_type == SHT_SYMTAB) {
            const Elf_Data& data = *checked(elf_getdata(each, nullptr));
            const auto* first = static_cast<const Elf32_Sym*>(data.d_buf);
            for (const Elf32_Sym& symbol : std::span(first, data.d_size / sizeof *first)) {
                symbols_[checked(elf_strptr(elf, section.sh_link, symbol.st_name))] =
                    symbol.st_value;
            }
        }
    }
}

ElfFile::Section ElfFile::section(const std::string& name) const {
    return find(sections_, name, path_);
}

uint32_t ElfFile::symbol(const std::string& name) const {
    return find(symbols_, name, path_);
}
