// The layout of the raw image and of its ELF wrapper.

#include <iomanip>
#include <regex>

#include "tests/support.h"

namespace {

using testing::Each;
using testing::HasSubstr;

// The outer remainder keeps a value that is already a multiple unchanged: 64 to a multiple of 32
// adds 32 % 32 = 0, while 33 adds 31.
uint32_t round_up(uint32_t value, uint32_t multiple) {
    return value + (multiple - value % multiple) % multiple;
}

// The width is a minimum, filled with zeros: 5033 in six digits is 0013a9, and a longer number is
// not cut.
std::string digits(uint32_t value, int width) {
    std::ostringstream text;
    text << std::hex << std::setfill('0') << std::setw(width) << value;
    return text.str();
}

// readelf's account of the file, with each run of blanks as one.
std::string readelf(const fs::path& file) {
    // The C locale keeps the wording untranslated, and -W keeps each header on one line, as the
    // expected texts need.
    const CommandResult result = shell("LC_ALL=C readelf -W -h -l -S -s " + quoted(file));
    EXPECT_EQ(result.status, 0);
    return std::regex_replace(result.output, std::regex(" +"), " ");
}

// Works out from the size of the raw image where each part of the wrapper has to be, then checks
// readelf's view and the bytes themselves. For 100 bytes the section names start at 0x10064, the
// symbols at 0x10088, their names at 0x100e8 and the section headers at 0x1013c.
void expect_wrapper_of(const Bytes& raw, const fs::path& path) {
    using namespace std::string_view_literals;
    const uint32_t size = raw.size();
    const uint32_t shstrtab = 0x10000 + size;
    // The names take 33 bytes and the symbol table has to be aligned to 4. Its six entries of 16
    // bytes make 96, and the 81 bytes of symbol names are padded to 84, which keeps the section
    // headers aligned too.
    const uint32_t symtab = round_up(shstrtab + 33, 4);
    const uint32_t strtab = symtab + 96;
    const uint32_t section_headers = strtab + 84;

    const std::string report = readelf(path);
    for (const std::string& line : std::vector<std::string>{
             "Magic: 7f 45 4c 46 01 02 01 00 00 00 00 00 00 00 00 00",
             "Type: EXEC",
             "Machine: MIPS R3000\n Version: 0x1\n Entry point address: 0x80060000",
             "Start of program headers: 52 ",
             "Start of section headers: " + std::to_string(section_headers) + " ",
             "Flags: 0x0\n Size of this header: 52 ",
             "Size of program headers: 32 (bytes)\n Number of program headers: 1\n",
             "Size of section headers: 40 (bytes)\n Number of section headers: 5\n",
             "Section header string table index: 2\n",
             "LOAD 0x010000 0x80060000 0x80060000 0x" + digits(size, 5) + " 0x" + digits(size, 5) +
                 " R E 0x10000\n",
             "[ 0] NULL 00000000 000000 000000 00 0 0 0\n",
             "[ 1] .text PROGBITS 80060000 010000 " + digits(size, 6) + " 00 AX 0 0 1\n",
             "[ 2] .shstrtab STRTAB 00000000 " + digits(shstrtab, 6) + " 000021 00 0 0 1\n",
             "[ 3] .symtab SYMTAB 00000000 " + digits(symtab, 6) + " 000060 10 4 2 4\n",
             "[ 4] .strtab STRTAB 00000000 " + digits(strtab, 6) + " 000051 00 0 0 1\n",
             "0: 00000000 0 NOTYPE LOCAL DEFAULT UND \n",
             "1: 80060000 0 SECTION LOCAL DEFAULT 1 .text\n",
             "2: 80060000 0 NOTYPE GLOBAL DEFAULT 1 startup\n",
             "3: " + digits(size, 8) + " 0 NOTYPE GLOBAL DEFAULT ABS _binary_loader_bin_size\n",
             "4: 80060000 0 NOTYPE GLOBAL DEFAULT 1 _binary_loader_bin_start\n",
             "5: " + digits(load_address + size, 8) +
                 " 0 NOTYPE GLOBAL DEFAULT 1 _binary_loader_bin_end\n",
         }) {
        EXPECT_THAT(report, HasSubstr(line));
    }

    const Bytes file = read_file(path);
    // Five section headers of 40 bytes end the file. A wrong size stops the test here, because the
    // spans below index the file by the computed offsets.
    ASSERT_EQ(file.size(), section_headers + 200);
    const auto span = [&](uint32_t from, uint32_t to) { return Bytes(&file[from], &file[to]); };
    // The ELF header and the one program header end at 52 + 32 = 0x54. From there to the segment
    // at 0x10000 the file has to be zero.
    EXPECT_THAT(span(0x54, 0x10000), Each(0));
    EXPECT_EQ(span(0x10000, shstrtab), raw);
    // The sv suffix keeps the embedded NULs, the first of which would otherwise end the text at
    // once.
    EXPECT_EQ(span(shstrtab, shstrtab + 33), bytes_of("\0.symtab\0.strtab\0.shstrtab\0.text\0"sv));
    EXPECT_THAT(span(shstrtab + 33, symtab), Each(0));
    EXPECT_EQ(span(strtab, section_headers),
              bytes_of("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"
                       "_binary_loader_bin_end\0\0\0\0"sv));
}

TEST(Wrapper, HoldsTheDeliveredRawImage) {
    const Image image = build_image(sample_data(5000));
    expect_wrapper_of(image.raw, output_directory() / "loader.elf");
}

TEST(Wrapper, KeepsItsTablesAlignedForAnImageOfAnyLength) {
    demo_image();  // builds the tool
    // Four lengths in a row give each remainder by 4, so the gap before the symbol table is 3, 2,
    // 1 and 0 bytes.
    for (const size_t size : {100, 101, 102, 103}) {
        SCOPED_TRACE(size);
        const Bytes raw = random_bytes(size);
        const fs::path wrapper = scratch() / "wrapper.elf";
        ASSERT_EQ(shell(quoted(output_directory() / "obj/host/wrap_image") + " " +
                        quoted(scratch_file("raw.bin", raw)) + " " + quoted(wrapper) + " kernel")
                      .status,
                  0);
        expect_wrapper_of(raw, wrapper);
    }
}

TEST(RawImage, EndsWithThePayloadAndIsFollowedByLoaderDataAtTheNextCacheLine) {
    const Image image = build_image(sample_data(0x012345));
    // Symbols of the linked file count from the link address, where the image runs, and not from
    // the address it is loaded at.
    const uint32_t end = link_address + image.raw.size();

    EXPECT_EQ(image["startup"], link_address);
    EXPECT_EQ(image["payload_end"], end);
    EXPECT_EQ(image["loader_data"], round_up(end, 32));

    // Only the header is compared. Its last eight bytes are the unpacked size with the lowest byte
    // first, so 0x012345 appears as 0x45, 0x23, 0x01 and five zeros.
    Bytes header = image.payload();
    header.resize(13);
    EXPECT_EQ(header, (Bytes{0x6d, 0, 0, 0x80, 0, 0x45, 0x23, 0x01, 0, 0, 0, 0, 0}));
}

TEST(RawImage, HoldsTheNulWordAndTheTextsAndNothingElseBetweenCodeAndPayload) {
    const Image& image = demo_image();
    const uint32_t code_size = image.linked.section(".text").size;

    // The code is followed by NULs up to a multiple of 16, where the texts begin.
    std::string expected(round_up(code_size, 16) - code_size, '\0');
    for (const std::string text :
         {"", "fatal error in lp_Print!", "\n\nQuorvel kernel loader for AR7XXX/AR9XXX\n",
          "Self-decompressing LZMA boot image\n", "Incorrect LZMA stream properties!\n",
          "\nSystem halted!\n", "Decompressing kernel... ", "failed, ", "data error!\n", "done!\n",
          "Starting kernel at %08x...\n\n"}) {
        // Adds one to four NULs, so that a text is always terminated and the next starts on a
        // word: "failed, " has 8 characters and gets four, "done!\n" has 6 and gets two. The empty
        // text yields the NUL word.
        expected += text + std::string(4 - text.size() % 4, '\0');
    }
    // The comparison covers the whole stretch from the end of the code to payload_start, so a text
    // added, changed or reordered in the loader has to be matched in the list above.
    EXPECT_EQ(std::string(&image.raw[code_size], &image.raw[image.offset_of("payload_start")]),
              expected);
}

}  // namespace
