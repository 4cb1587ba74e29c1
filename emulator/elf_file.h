// What the board and the tests need from a 32-bit ELF file, read with libelf.
#pragma once

#include <map>
#include <string>

#include "tools/host.h"

class ElfFile {
public:
    struct Segment {
        uint32_t address;
        Bytes bytes;
    };
    struct Section {
        uint32_t address;
        uint32_t size;
    };

    explicit ElfFile(const std::filesystem::path& path);

    uint32_t entry() const { return entry_; }
    const std::vector<Segment>& segments() const { return segments_; }

    // Both throw if there is none of that name.
    Section section(const std::string& name) const;
    uint32_t symbol(const std::string& name) const;

private:
    std::string path_;
    uint32_t entry_;
    std::vector<Segment> segments_;
    std::map<std::string, Section> sections_;
    std::map<std::string, uint32_t> symbols_;
};
