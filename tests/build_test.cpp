// What make delivers, when it builds again, and what it refuses.

#include <unistd.h>

#include "tests/support.h"

namespace {

using testing::AllOf;
using testing::ContainsRegex;
using testing::HasSubstr;

// Each file is read whole, so == on two results compares content in a fixed order, never dates.
std::vector<Bytes> delivered_files(const fs::path& directory) {
    return {read_file(directory / "loader.elf"), read_file(directory / "loader.bin"),
            read_file(directory / "loader-linked.elf")};
}

TEST(Build, EndsBySayingWhereTheImageIsAndHowLargeItsPiecesAre) {
    const CommandResult build = make_with_kernel(scratch_file("kernel.bin", sample_data(4321)));
    const Image image(output_directory());

    EXPECT_THAT(build.output, HasSubstr("Image: " + (output_directory() / "loader.elf").string()));
    // The code line has to follow the payload line directly, and $ ties it to the end of the
    // output, so anything that make printed afterwards would fail the match. Both of those sizes
    // are taken from the built files, while 4321 is the length of the sample.
    EXPECT_THAT(build.output,
                ContainsRegex("kernel +4321 bytes.*\n +payload +" +
                              std::to_string(image.payload().size()) + " bytes\n +code +" +
                              std::to_string(image.linked.section(".text").size) + " bytes\n$"));
}

// The limit that each refusal has to quote, 0x9a0000, is 10092544, so large.bin is one byte over
// it. noise.bin is 0x10000 bytes under it, but random data does not shrink, so there it is the
// payload that finds no room.
TEST(Build, RefusesABadKernelAndLeavesTheLastGoodImageAlone) {
    const struct {
        fs::path kernel;
        std::string fault;
        std::string remedy;
    } rows[] = {
        {scratch() / "missing.bin", "No such file", "Set KERNEL"},
        {scratch(), "not a regular file", "Set KERNEL"},
        {scratch_file("empty.bin", {}), "empty", "Build the kernel again"},
        {scratch_file("vmlinux", bytes_of("\177ELF\1\2\1")), "ELF file", "objcopy -O binary"},
        {scratch_file("large.bin", Bytes(largest_kernel + 1)), "10092545 bytes", "smaller"},
        {scratch_file("noise.bin", random_bytes(largest_kernel - 0x10000)), "overlap", "smaller"},
    };
    // A good build has to come first: it fills the output directory, and the bytes read next are
    // what each refused build is held against.
    build_image(sample_data(100));
    const std::vector<Bytes> before = delivered_files(output_directory());

    for (const auto& [kernel, fault, remedy] : rows) {
        SCOPED_TRACE(kernel);
        const CommandResult build = make_with_kernel(kernel);
        EXPECT_NE(build.status, 0);
        EXPECT_THAT(build.output, AllOf(HasSubstr(kernel.string() + ": "), HasSubstr(fault),
                                        HasSubstr("0x9a0000"), HasSubstr(remedy)));
        EXPECT_TRUE(delivered_files(output_directory()) == before);
    }
}

TEST(Build, RefusesAKernelThatItMayNotRead) {
    demo_image();  // builds the tool
    const fs::path kernel = scratch_file("secret.bin", sample_data(100));
    fs::permissions(kernel, fs::perms::none);

    // Root can read anything, until it gives that power up.
    const std::string drop = getuid() == 0 ? "setpriv --bounding-set=-all --inh-caps=-all " : "";
    // The tool is started directly, so that it alone runs without root's capabilities. The
    // bounding set is emptied because root would otherwise regain them on exec. For other users
    // the prefix is empty and the file's mode is enough.
    const CommandResult pack = shell(drop + quoted(output_directory() / "obj/host/pack_kernel") +
                                     " " + quoted(kernel) + " " + quoted(scratch() / "payload"));
    EXPECT_NE(pack.status, 0);
    EXPECT_THAT(pack.output, HasSubstr(kernel.string() + ": Permission denied"));
}

TEST(Build, FollowsTheKernelsContentAndPathWhateverItsDate) {
    // Dates the kernel 1000 hours back, so that it looks older than what an earlier call built. A
    // rebuild decided by dates alone would then be skipped.
    const auto payload_with = [](const std::string& name, const Bytes& content) {
        const fs::path kernel = scratch_file(name, content);
        fs::last_write_time(kernel, fs::file_time_type::clock::now() - std::chrono::hours(1000));
        EXPECT_EQ(make_with_kernel(kernel).status, 0);
        return Image(output_directory()).payload();
    };
    // The second build changes only the content of a.bin; the third returns to the first content
    // under another path. That path is full of characters special to make or the shell, and the
    // equal payload shows that the right file was still read.
    const Bytes first = payload_with("a.bin", Bytes(100, 1));
    EXPECT_NE(payload_with("a.bin", Bytes(100, 2)), first);
    EXPECT_EQ(payload_with("it's $(error b) `false`; #%\".bin", Bytes(100, 1)), first);

    // This build only switches back to a.bin. The next has nothing left to do, so its output
    // starts with the closing report.
    make_with_kernel(scratch() / "a.bin");
    EXPECT_THAT(make_with_kernel(scratch() / "a.bin").output, testing::StartsWith("Image: "));
}

TEST(Build, GivesTheSameBytesInAnyDirectoryAndFollowsAChangedHeader) {
    const SourceCopy copy("elsewhere");
    ASSERT_EQ(copy.make().status, 0);
    ASSERT_EQ(make("").status, 0);
    // Equal bytes from two source trees show that neither tree's path gets into the files.
    EXPECT_TRUE(delivered_files(copy.root / "build") == delivered_files(output_directory()));

    // The copy is already built, so the second make has to notice by itself that the header
    // changed.
    copy.replace("boot/memory_map.h", "0x80060000", "0x80010000");
    copy.replace("boot/memory_map.h", "0x80a00000", "0x81000000");
    ASSERT_EQ(copy.make().status, 0);
    const Image moved(copy.root / "build");
    EXPECT_EQ(moved.wrapper.entry(), 0x80010000);

    Board board;
    board.load(moved.wrapper);
    // Execution starts at the new entry and stops at boot_main. By then the raw image has to stand
    // at 0x81000000, which shows that both new addresses were followed.
    EXPECT_THAT(board.run(0x80010000, moved["boot_main"]), Stopped(Stop::arrived));
    EXPECT_EQ(board.read(0x81000000, moved.raw.size()), moved.raw);
}

// Each row breaks one rule: an instruction ahead of startup, a zeroed or an initialised variable,
// a constructor's table entry, or a payload that .incbin, with skip 0 and count 12, cuts one byte
// short of its header.
TEST(Link, FailsInWordsWhenTheLayoutIsBroken) {
    const std::string data = "LoaderData loader_data;";
    const struct {
        std::string file, from, to, complaint;
    } rows[] = {
        {"boot/startup.S", "startup:", "nop\nstartup:", "not the image's first byte"},
        {"boot/boot_main.cpp", data, data + "int counter;", "writable data"},
        {"boot/boot_main.cpp", data, data + "int counter = 1;", "writable data"},
        {"boot/boot_main.cpp", data, data + "[[gnu::constructor]] void early() { asm(\"\"); }",
         "stray section"},
        {"boot/payload_bytes.S", "PAYLOAD_FILE", "PAYLOAD_FILE, 0, 12", "13-byte header"},
    };
    const SourceCopy copy("broken");
    for (const auto& [file, from, to, complaint] : rows) {
        SCOPED_TRACE(to);
        copy.replace(file, from, to);
        const CommandResult build = copy.make();
        EXPECT_NE(build.status, 0);
        EXPECT_THAT(build.output, HasSubstr(complaint));
        EXPECT_FALSE(fs::exists(copy.root / "build/loader.elf"));
        // Swapping the texts back restores the source, so that the next row is broken in one way
        // only.
        copy.replace(file, to, from);
    }
}

}  // namespace
