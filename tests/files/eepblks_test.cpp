// EEPROM block files: the head, the name, the comment list, and loads of every length.
#include "files/eepblks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "hex_support.h"
#include "support/fake_terminal.h"
#include "support/temp_files.h"

namespace {

EEP_BLOCK block(std::int16_t size, const char* ext = ".blk") {
    EEP_BLOCK b{};
    b.num = 3;
    b.size = size;
    b.start = 0x600000;
    b.type = 0;
    std::strncpy(b.ext, ext, sizeof b.ext);
    return b;
}

FILE_NAMES commentList(std::initializer_list<const char*> names) {
    FILE_NAMES cm{};
    for (const char* n : names) std::strcpy(cm.name[cm.nNames++], n);
    return cm;
}

// Saves run in a directory of the test's own, the block files' home.
class EepFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override { std::filesystem::current_path(home); }

    // saveEep, with the name it gave; the time stamp must lie between the clock before and
    // after, and the name be that of its 8-second step or, when that was taken, of a later one.
    std::string save(const EEP_BLOCK& b, const char* comment, const std::vector<std::uint8_t>& data,
                     const FILE_NAMES& cm, std::int16_t expect = 0) {
        char name[kEepNameSize] = "unset";
        const std::uint32_t before = std::uint32_t(std::time(nullptr));
        EXPECT_EQ(saveEep(&b, comment, data.data(), &cm, -1, name), expect);
        const std::uint32_t after = std::uint32_t(std::time(nullptr));
        if (expect == 0) {
            const std::string file = test::readText(name);
            std::uint32_t stamp = 0;
            for (int i = 3; i >= 0; --i) stamp = stamp << 8 | std::uint8_t(file.at(std::size_t(i)));
            EXPECT_GE(stamp, before);
            EXPECT_LE(stamp, after);
            char want[kEepNameSize];
            eepFileName(want, stamp, b.ext);
            EXPECT_EQ(std::strlen(name), std::strlen(want));
            EXPECT_EQ(name[0], 'I');
            EXPECT_GE(std::strtoul(std::string(name + 1, 7).c_str(), nullptr, 16), stamp >> 3);
            EXPECT_STREQ(name + 8, want + 8);
        }
        return name;
    }

    test::TempDir dir;
    std::filesystem::path home;
    const FILE_NAMES none{};
};

TEST(EepFileName, SevenDigitsOfTheStampOverEight) {
    char name[kEepNameSize];
    eepFileName(name, 0x12345678, ".blk");
    EXPECT_STREQ(name, "I2468ACF.blk");
    eepFileName(name, 7, ".e2");
    EXPECT_STREQ(name, "I0000000.e2");
    eepFileName(name, 0xFFFFFFFF, "1234567890");  // longest stamp, extension cut
    EXPECT_STREQ(name, "I1FFFFFFF1234567");
}

TEST_F(EepFileTest, HeadCommentAndData) {
    const auto words = hextest::pattern(12);
    const std::string file = test::readText(save(block(3), "8 chars!", words, none));
    ASSERT_EQ(file.size(), 524u);
    EXPECT_EQ(file.substr(4, 8), "8 chars!");
    EXPECT_EQ(file.substr(12, 500), std::string(500, '\0'));
    EXPECT_EQ(file.substr(512), std::string(words.begin(), words.end()));
}

TEST_F(EepFileTest, CommentsFromTheList) {
    const FILE_NAMES two = commentList({"first comment", "second comment"});
    const FILE_NAMES one = commentList({"only comment"});
    const std::string longest(600, 'c');
    struct Case {
        const char* comment;
        const FILE_NAMES* cm;
        std::string head;  // bytes 4.. up to the first zero
    };
    const Case cases[] = {
        {"!1", &two, "second comment"},
        {"!0", &two, "first comment"},
        {"!1", &one, "!1"},  // no entry 1
        {"!9", &two, "!9"},
        {"!a", &two, "!a"},                       // not a digit
        {"!1 and more", &two, "second comment"},  // the first two characters pick
        {"1!", &two, "1!"},
        {"", &two, ""},
        {nullptr, &two, ""},
        {longest.c_str(), &none, std::string(507, 'c')},  // cut to the field, its zero kept
    };
    for (const Case& c : cases) {
        const std::string file = test::readText(save(block(1), c.comment, {1, 2, 3, 4}, *c.cm));
        ASSERT_EQ(file.size(), 516u);
        EXPECT_EQ(file.substr(4, c.head.size()), c.head) << (c.comment ? c.comment : "none");
        EXPECT_EQ(file.substr(4 + c.head.size(), 508 - c.head.size()),
                  std::string(508 - c.head.size(), '\0'))
            << (c.comment ? c.comment : "none");
    }
}

// A second save within the same 8-second step, and a file that already has the step's name
// (a link to another file, a FIFO no one reads, too), never replace or open anything: each
// save takes the next free name.
TEST_F(EepFileTest, ASaveNeverReplacesAFile) {
    for (;;) {
        const std::uint32_t step = std::uint32_t(std::time(nullptr)) >> 3;
        char taken[kEepNameSize], linked[kEepNameSize], fifo[kEepNameSize];
        eepFileName(taken, step << 3, ".blk");
        eepFileName(linked, (step + 1) << 3, ".blk");
        eepFileName(fifo, (step + 2) << 3, ".blk");
        ASSERT_EQ(mkfifo(fifo, 0600), 0);
        test::writeText(taken, "kept");
        test::writeText(dir.path("target"), "kept too");
        std::filesystem::create_symlink(dir.path("target"), linked);
        const std::string a = save(block(2), "one", hextest::pattern(8, 1), none);
        const std::string b = save(block(1), "two", hextest::pattern(4, 2), none);
        if (std::uint32_t(std::time(nullptr)) >> 3 != step) {  // the step turned: try again
            for (const auto& e : std::filesystem::directory_iterator(dir.path("")))
                std::filesystem::remove(e.path());
            continue;
        }
        EXPECT_EQ(test::readText(taken), "kept");
        EXPECT_EQ(test::readText(dir.path("target")), "kept too");
        char next[kEepNameSize];
        eepFileName(next, (step + 3) << 3, ".blk");
        EXPECT_EQ(a, next);
        eepFileName(next, (step + 4) << 3, ".blk");
        EXPECT_EQ(b, next);
        EXPECT_EQ(test::readText(a).substr(4, 3), "one");
        EXPECT_EQ(test::readText(a).size(), 520u);
        EXPECT_EQ(test::readText(b).substr(4, 3), "two");
        break;
    }
}

TEST_F(EepFileTest, EmptyAndNegativeBlocksSaveTheHeadAlone) {
    EXPECT_EQ(test::readText(save(block(0), nullptr, {}, none)).size(), 512u);
    EXPECT_EQ(test::readText(save(block(-5), nullptr, {}, none)).size(), 512u);
}

TEST_F(EepFileTest, FilesThatCannotBeWritten) {
    // An extension that leads into no directory: the file cannot be created.
    std::string name = save(block(1, ".x/y"), "c", {1, 2, 3, 4}, none, -1);
    EXPECT_NE(name.find(".x/y"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(name));

    // A write that fails (the file size limit stands in for a full disk): the half file does
    // not stay.
    {
        const test::FileSizeLimit full(1024);
        name = save(block(512, ".ful"), "c", hextest::pattern(2048), none, -2);
    }
    EXPECT_NE(name.find(".ful"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(EepFileTest, Diagnostics) {
    test::FakeTerminal term;
    const EEP_BLOCK blk = block(3);
    const auto data = hextest::pattern(12);
    char name[kEepNameSize];
    std::vector<std::uint8_t> buf(kEepBufBytes);
    std::int16_t size;
    saveEep(&blk, nullptr, data.data(), &none, 2, name);
    loadEep(name, &size, buf.data(), 2);
    EXPECT_EQ(term.out(), "");
    saveEep(&blk, nullptr, data.data(), &none, 3, name);
    loadEep(name, &size, buf.data(), 3);
    EXPECT_EQ(term.out(), "saveEep: " + std::string(name) + " : 12 bytes\n" +
                              "loadEep: " + std::string(name) + " : 12 bytes read\n");
}

TEST_F(EepFileTest, Loads) {
    struct Case {
        const char* name;
        std::size_t fileBytes;
        std::int16_t result;
        std::int16_t size;
    };
    const Case cases[] = {
        {"head and 40 bytes", 512 + 40, 0, 40},
        {"head and a full buffer", 512 + 2048, 0, 2048},
        {"head and one word more than the buffer", 512 + 2052, -3, 2048},
        {"head and 3000 bytes", 512 + 3000, -3, 2048},
        {"the head alone", 512, 0, 0},
        {"shorter than the head", 100, 0, 0},
        {"empty", 0, 0, 0},
        {"an odd byte count", 512 + 5, 0, 5},
    };
    const auto bytes = hextest::pattern(512 + 3000, 7);
    for (const Case& c : cases) {
        const std::string path = dir.path("load.blk");
        test::writeText(path, std::string(bytes.begin(), bytes.begin() + long(c.fileBytes)));
        // The buffer is exactly the size the load may fill, so a sanitizer sees an overrun.
        std::vector<std::uint8_t> buf(kEepBufBytes, 0xEE);
        std::int16_t size = 1234;
        EXPECT_EQ(loadEep(path.c_str(), &size, buf.data(), -1), c.result) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + c.size, bytes.begin() + 512)) << c.name;
        EXPECT_TRUE(std::all_of(buf.begin() + c.size, buf.end(), [](auto b) { return b == 0xEE; }))
            << c.name;
    }
}

TEST_F(EepFileTest, LoadsThatFail) {
    std::vector<std::uint8_t> buf(kEepBufBytes);
    std::int16_t size = 77;
    EXPECT_EQ(loadEep(dir.path("absent.blk").c_str(), &size, buf.data(), -1), -1);
    // Only a regular file is read: a directory, a device that never ends, a FIFO no one
    // writes to (which must not block the load).
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, int> notFiles[] = {
        {dir.path(""), EISDIR}, {"/dev/zero", EINVAL}, {fifo, EINVAL}};
    for (const auto& [name, why] : notFiles) {
        errno = 0;
        EXPECT_EQ(loadEep(name.c_str(), &size, buf.data(), -1), -1) << name;
        EXPECT_EQ(errno, why) << name;
    }
    EXPECT_EQ(size, 77);
}

TEST_F(EepFileTest, SaveThenLoadGivesBackTheBytes) {
    for (std::int16_t words : {1, 300, 512}) {
        const auto data = hextest::pattern(std::size_t(words) * 4, unsigned(words));
        const std::string name = save(block(words), "round trip", data, none);
        std::vector<std::uint8_t> buf(kEepBufBytes);
        std::int16_t size = -1;
        ASSERT_EQ(loadEep(name.c_str(), &size, buf.data(), -1), 0);
        ASSERT_EQ(size, words * 4);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin())) << words;
    }
}

}  // namespace
