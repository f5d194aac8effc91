// The small tools as a user runs them: mkofp's names, addresses and notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/images.h"

namespace {

e2e::Run mkofp(const std::vector<std::string>& args) {
    std::vector<std::string> command = {e2e::mkofpPath()};
    command.insert(command.end(), args.begin(), args.end());
    return e2e::runProgram(command, 20);
}

// The kind follows the file's own name, as quendar reads it: a directory's ".ser" or ".bin"
// does not count.
TEST(Mkofp, TheKindFollowsTheFilesOwnName) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path("a.serial"));
    std::filesystem::create_directories(dir.path("b.binary"));
    const std::string raw = dir.path("a.serial/prog.bin");
    const std::string hex = dir.path("b.binary/prog.ser");
    ASSERT_EQ(mkofp({raw, "1000:1"}).status, 0);
    ASSERT_EQ(mkofp({hex, "1000:1"}).status, 0);
    EXPECT_EQ(std::filesystem::file_size(raw), 4u * 3 + 4);  // size, address, word, zero size
    EXPECT_GT(std::filesystem::file_size(hex), 2u * (4 * 3 + 4));
    const e2e::Run neither = mkofp({dir.path("a.serial/prog"), "1000:1"});
    EXPECT_EQ(neither.status, 2);
    EXPECT_NE(neither.err.find("name must contain .ser or .bin"), std::string::npos) << neither.err;
}

TEST(Mkofp, RefusesAnAddressBeyondTheWordAddressSpace) {
    test::TempDir dir;
    const e2e::Run top = mkofp({dir.path("p.bin"), "ffffff:1"});
    EXPECT_EQ(top.status, 0) << top.err;
    const e2e::Run beyond = mkofp({dir.path("q.bin"), "1000000:1"});
    EXPECT_NE(beyond.status, 0);
    EXPECT_NE(beyond.err.find("address 1000000 is above FFFFFF"), std::string::npos) << beyond.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("q.bin")));
}

TEST(Mkofp, CountsItsSectionsInItsNote) {
    test::TempDir dir;
    EXPECT_NE(mkofp({dir.path("p.bin"), "1000:1"}).err.find("note: 1 section;"), std::string::npos);
    EXPECT_NE(mkofp({dir.path("p.bin"), "1000:1", "2000:1"}).err.find("note: 2 sections;"),
              std::string::npos);
}

}  // namespace
