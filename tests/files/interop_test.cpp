// Hex files and the common tools, both ways: what dumpLink writes, srec_cat (checksums checked,
// any warning a failure), srec_cmp, python3-intelhex and GNU objcopy read as the same bytes at
// the same addresses; what they write, getLink reads into the right addresses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "hex_support.h"
#include "support/temp_files.h"

namespace {

using hextest::Span;

struct Result {
    int status;          // exit status; -1 when the command did not exit normally
    std::string output;  // standard output and standard error
};

class InteropTest : public ::testing::Test {
  protected:
    // Runs `command` through the shell in the test's directory.
    Result run(const std::string& command) {
        const std::string out = dir.path("tool.out");
        const int raw = std::system(
            ("cd '" + dir.path() + "' && { " + command + " ; } >'" + out + "' 2>&1").c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::readText(out)};
    }
    // The tool must be there: scripts/setup.sh installs it.
    void need(const std::string& tool) {
        ASSERT_EQ(run("command -v " + tool).status, 0)
            << tool << " is missing: scripts/setup.sh installs it";
    }
    void writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        test::writeText(dir.path(name), std::string(bytes.begin(), bytes.end()));
    }
    std::vector<std::uint8_t> readBytes(const std::string& name) {
        const std::string text = test::readText(dir.path(name));
        return {text.begin(), text.end()};
    }

    test::TempDir dir;
};

// A store as the store command writes it: runs of up to 512 bytes from `from`, the first and
// the last marked.
std::vector<Span> storeRuns(std::uint32_t from, const std::vector<std::uint8_t>& bytes) {
    std::vector<Span> runs;
    for (std::size_t at = 0; at < bytes.size(); at += 512) {
        const std::size_t n = bytes.size() - at < 512 ? bytes.size() - at : 512;
        runs.push_back(
            {from + std::uint32_t(at), {bytes.begin() + long(at), bytes.begin() + long(at + n)}});
    }
    return runs;
}

// Two stores in one file, as a store file's readers may meet it: 0xFF00..0x10EFF across the
// first 64K boundary, then a jump to 0x2FFF0..0x3002F across the third.
class WrittenByDumpLink : public InteropTest {
  protected:
    void SetUp() override {
        auto runs = storeRuns(kLow, low);
        const auto high = storeRuns(kHigh, this->high);
        runs.insert(runs.end(), high.begin(), high.end());
        test::writeText(dir.path("ours.hex"), hextest::dump(runs));
        writeBytes("low.bin", low);
        writeBytes("high.bin", this->high);
    }
    static constexpr std::uint32_t kLow = 0xFF00, kHigh = 0x2FFF0;
    const std::vector<std::uint8_t> low = hextest::pattern(0x1000, 1);
    const std::vector<std::uint8_t> high = hextest::pattern(0x40, 2);
};

TEST_F(WrittenByDumpLink, SrecCatReadsItWithoutAWord) {
    need("srec_cat");
    for (const auto& [from, bytes] : {std::pair{kLow, low}, std::pair{kHigh, high}}) {
        std::ostringstream cmd;
        cmd << std::hex << "srec_cat ours.hex -intel -crop 0x" << from << " 0x"
            << from + bytes.size() << " -offset -0x" << from << " -o part.bin -binary";
        const Result r = run(cmd.str());
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");  // no warning either
        EXPECT_EQ(readBytes("part.bin"), bytes) << std::hex << from;
    }
}

TEST_F(WrittenByDumpLink, SrecCmpFindsTheSameBytesAtTheSameAddresses) {
    need("srec_cat");
    need("srec_cmp");
    const Result made =
        run("srec_cat low.bin -binary -offset 0xFF00 high.bin -binary -offset 0x2FFF0 "
            "-o want.srec -motorola");
    ASSERT_EQ(made.status, 0) << made.output;
    const Result same = run("srec_cmp ours.hex -intel want.srec -motorola");
    EXPECT_EQ(same.status, 0) << same.output;
    // And it would tell: one byte less is a difference.
    const Result other =
        run("srec_cat low.bin -binary -offset 0xFF00 high.bin -binary -offset 0x2FFF0 "
            "-crop 0 0x3002F -o short.srec -motorola && srec_cmp ours.hex -intel short.srec "
            "-motorola");
    EXPECT_NE(other.status, 0);
}

TEST_F(WrittenByDumpLink, PythonIntelHexReadsTheSameSegments) {
    const std::string python = QUENDAR_PYTHON3;
    ASSERT_EQ(run("'" + python + "' -c 'import intelhex'").status, 0)
        << python << " has no intelhex module: scripts/setup.sh installs python3-intelhex";
    test::writeText(dir.path("segments.py"),
                    "import sys\n"
                    "from intelhex import IntelHex\n"
                    "ih = IntelHex(sys.argv[1])\n"  // raises on a bad checksum or record
                    "for start, end in ih.segments():\n"
                    "    print('%x %s' % (start, ih.tobinstr(start, end - 1).hex()))\n");
    const Result r = run("'" + python + "' segments.py ours.hex");
    ASSERT_EQ(r.status, 0) << r.output;
    auto hex = [](const std::vector<std::uint8_t>& bytes) {
        std::string s;
        char two[3];
        for (std::uint8_t b : bytes) {
            std::snprintf(two, sizeof two, "%02x", b);
            s += two;
        }
        return s;
    };
    EXPECT_EQ(r.output, "ff00 " + hex(low) + "\n2fff0 " + hex(high) + "\n");
}

TEST_F(WrittenByDumpLink, ObjcopyReadsTheSameImage) {
    need("objcopy");
    need("objdump");
    const Result r = run("objcopy -I ihex -O binary ours.hex image.bin");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    // The image runs from the lowest address to the highest, the gap between filled with 0.
    std::vector<std::uint8_t> want(kHigh + high.size() - kLow, 0);
    std::copy(low.begin(), low.end(), want.begin());
    std::copy(high.begin(), high.end(), want.begin() + (kHigh - kLow));
    EXPECT_EQ(readBytes("image.bin"), want);
    const Result sections = run("objdump -h ours.hex");
    EXPECT_NE(sections.output.find(" 0000ff00 "), std::string::npos) << sections.output;
}

class ReadByGetLink : public InteropTest {
  protected:
    void SetUp() override { writeBytes("data.bin", data); }
    const std::vector<std::uint8_t> data = hextest::pattern(300, 3);
};

TEST_F(ReadByGetLink, ObjcopyWithSegmentAndStartRecords) {
    need("objcopy");
    struct Case {
        const char* name;
        std::uint32_t at;
        const char* types;  // record types the file must hold, so the case tests what it says
    };
    const Case cases[] = {
        {"extended segment addresses (02) across 64K, segment start (03)", 0x1FF80, "0203"},
        {"extended linear addresses (04) across 64K, linear start (05)", 0x20FF00, "0405"},
    };
    for (const Case& c : cases) {
        std::ostringstream cmd;
        cmd << std::hex << "objcopy -I binary -O ihex --change-addresses 0x" << c.at
            << " --set-start 0x" << c.at + 4 << " data.bin obj.hex";
        const Result r = run(cmd.str());
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string file = test::readText(dir.path("obj.hex"));
        for (int i = 0; c.types[i]; i += 2)
            EXPECT_NE(file.find(std::string("0000") + c.types[i] + c.types[i + 1]),
                      std::string::npos)
                << c.name << ": no record of type " << c.types[i] << c.types[i + 1];
        EXPECT_EQ(hextest::contents(file), (std::vector<Span>{{c.at, data}})) << c.name;
    }
}

TEST_F(ReadByGetLink, SrecCatWith32ByteRecordsPast64K) {
    need("srec_cat");
    const Result r = run("srec_cat data.bin -binary -offset 0xFF00 -o sc.hex -intel -obs=32");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string file = test::readText(dir.path("sc.hex"));
    EXPECT_NE(file.find("\n:20FFE000"), std::string::npos) << file;
    EXPECT_NE(file.find(":020000040001F9"), std::string::npos) << file;
    EXPECT_EQ(hextest::contents(file), (std::vector<Span>{{0xFF00, data}}));
}

TEST_F(ReadByGetLink, IntelHexWith255ByteRecordsAndLfLineEnds) {
    const std::string python = QUENDAR_PYTHON3;
    test::writeText(dir.path("write.py"),
                    "from intelhex import IntelHex\n"
                    "ih = IntelHex()\n"
                    "ih.frombytes(open('data.bin', 'rb').read(), offset=0xFFF0)\n"
                    "ih.write_hex_file('ih.hex', byte_count=255)\n");
    const Result r = run("'" + python + "' write.py");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string file = test::readText(dir.path("ih.hex"));
    EXPECT_NE(file.find("\n:FF"), std::string::npos) << file;
    EXPECT_EQ(file.find('\r'), std::string::npos);
    EXPECT_EQ(hextest::contents(file), (std::vector<Span>{{0xFFF0, data}}));
}

}  // namespace
