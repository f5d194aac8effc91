// A file written whole or not at all: the name keeps its old file until the new one is
// complete, through a full disk, a discarded store and a signal's way out, and no new file
// is left beside it.
#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_files.h"

namespace {

using Names = std::vector<std::string>;

class WholeFileTest : public testing::Test {
  protected:
    // Writes `text` through a WholeFile onto `name`; whether it was committed.
    static bool store(const std::string& name, const std::string& text) {
        platform::WholeFile f;
        if (!f.open(name.c_str())) return false;
        std::fputs(text.c_str(), f.stream());
        return f.commit();
    }

    test::TempDir dir;
};

TEST_F(WholeFileTest, TheNewFileTakesTheNameOnlyOnCommit) {
    const std::string name = dir.path("out.hex");
    test::writeText(name, "old\n");
    platform::WholeFile f;
    ASSERT_TRUE(f.open(name.c_str())) << std::strerror(errno);
    std::fputs("new\n", f.stream());
    ASSERT_EQ(std::fflush(f.stream()), 0);
    EXPECT_EQ(test::readText(name), "old\n");  // written, not yet committed
    const Names whileWriting = test::namesIn(dir.path());
    ASSERT_EQ(whileWriting.size(), 2u);
    EXPECT_EQ(whileWriting[0].substr(0, 9), ".out.hex.");
    EXPECT_EQ(whileWriting[0].size(), 15u);
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(test::readText(name), "new\n");
    EXPECT_EQ(test::namesIn(dir.path()), Names{"out.hex"});
}

TEST_F(WholeFileTest, ADiscardedOrUnfinishedFileLeavesTheNameAsItWas) {
    const std::string old = dir.path("old.bat"), fresh = dir.path("fresh.bat");
    test::writeText(old, "MC\r\n");
    for (const std::string& name : {old, fresh}) {
        platform::WholeFile f;
        ASSERT_TRUE(f.open(name.c_str()));
        std::fputs("half", f.stream());
        f.discard();
    }
    {
        platform::WholeFile dropped;  // gone without a commit
        ASSERT_TRUE(dropped.open(old.c_str()));
        std::fputs("half", dropped.stream());
    }
    EXPECT_EQ(test::readText(old), "MC\r\n");
    EXPECT_EQ(test::namesIn(dir.path()), Names{"old.bat"});
}

TEST_F(WholeFileTest, AFullDiskFailsTheCommitAndKeepsTheOldFile) {
    const std::string name = dir.path("out.hex");
    test::writeText(name, "old whole file\n");
    {
        const test::FileSizeLimit full(4);
        errno = 0;
        EXPECT_FALSE(store(name, std::string(5000, 'x')));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(test::readText(name), "old whole file\n");
    EXPECT_EQ(test::namesIn(dir.path()), Names{"out.hex"});
}

TEST_F(WholeFileTest, ASignalsWayOutRemovesTheUnfinishedFile) {
    const std::string name = dir.path("out.hex");
    test::writeText(name, "old\n");
    platform::WholeFile f;
    ASSERT_TRUE(f.open(name.c_str()));
    std::fputs("half", f.stream());
    platform::removeUnfinishedFile();
    EXPECT_EQ(test::namesIn(dir.path()), Names{"out.hex"});
    EXPECT_EQ(test::readText(name), "old\n");
    f.discard();
    platform::removeUnfinishedFile();  // nothing under way: nothing removed
    EXPECT_EQ(test::namesIn(dir.path()), Names{"out.hex"});
}

// A link keeps leading to the file, which is replaced in the folder the link leads to.
TEST_F(WholeFileTest, ALinkIsWrittenThroughAndStaysALink) {
    ASSERT_EQ(::mkdir(dir.path("real").c_str(), 0700), 0);
    const std::string target = dir.path("real/map.bat"), link = dir.path("map.bat");
    test::writeText(target, "old\n");
    ASSERT_EQ(::symlink("real/map.bat", link.c_str()), 0);
    ASSERT_TRUE(store(link, "new\n"));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::readText(target), "new\n");
    EXPECT_EQ(test::namesIn(dir.path("real")), Names{"map.bat"});
}

TEST_F(WholeFileTest, AReplacedFileKeepsItsModeAndANewOneTakesTheUmasks) {
    const std::string kept = dir.path("private.hex"), made = dir.path("made.hex");
    test::writeText(kept, "old\n");
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    const mode_t before = ::umask(022);
    const bool stored = store(kept, "new\n") && store(made, "new\n");
    ::umask(before);
    ASSERT_TRUE(stored);
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

struct Refusal {
    const char* what;  // a name in the fixture's folder
    int error;
};

class WholeFileRefusal : public WholeFileTest, public testing::WithParamInterface<Refusal> {};

// What is no regular file is refused without being opened, and nothing is made beside it.
TEST_P(WholeFileRefusal, RefusesWithWhyAndMakesNothing) {
    ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.path("dir").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("nowhere", dir.path("dangling").c_str()), 0);
    const Names before = test::namesIn(dir.path());
    platform::WholeFile f;
    errno = 0;
    EXPECT_FALSE(f.open(dir.path(GetParam().what).c_str()));
    EXPECT_EQ(errno, GetParam().error) << std::strerror(errno);
    EXPECT_EQ(f.stream(), nullptr);
    EXPECT_EQ(test::namesIn(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Names, WholeFileRefusal,
                         testing::Values(Refusal{"fifo", EINVAL}, Refusal{"dir", EISDIR},
                                         Refusal{"dangling", ELOOP},
                                         Refusal{"no/such/file", ENOENT}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

}  // namespace
