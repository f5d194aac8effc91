// Named files: only a regular file is opened as one, and no open blocks.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/temp_files.h"

namespace {

struct WriteCase {
    const char* what;
    int flags;
    const char* problem;  // null: the open succeeds
};

class OpenWritable : public testing::TestWithParam<WriteCase> {};

// Each name of the table exists in the fixture's folder as what its name says.
TEST_P(OpenWritable, RefusesWhatIsNoFileWithoutBlocking) {
    test::TempDir dir;
    const std::string file = dir.path("file");
    ASSERT_EQ(::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
    ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.path("dir").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(file.c_str(), dir.path("link").c_str()), 0);

    const WriteCase& c = GetParam();
    const std::string name = c.what[0] == '/' ? c.what : dir.path(c.what);
    errno = 0;
    const int fd = platform::openWritable(name.c_str(), c.flags, 0600);
    if (c.problem == nullptr) {
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(::write(fd, "x", 1), 1);
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        ::close(fd);
    } else {
        EXPECT_EQ(fd, -1);
        EXPECT_STREQ(platform::openProblem(errno), c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OpenWritable,
    testing::Values(WriteCase{"file", O_WRONLY | O_TRUNC, nullptr},
                    WriteCase{"new", O_WRONLY | O_CREAT | O_EXCL, nullptr},
                    WriteCase{"link", O_WRONLY | O_APPEND, nullptr},
                    WriteCase{"link", O_WRONLY | O_APPEND | O_NOFOLLOW, "is a symbolic link"},
                    WriteCase{"file", O_WRONLY | O_CREAT | O_EXCL, "File exists"},
                    WriteCase{"fifo", O_WRONLY | O_CREAT, "not a regular file"},
                    WriteCase{"fifo", O_RDWR, "not a regular file"},
                    WriteCase{"dir", O_WRONLY, "is a directory"},
                    WriteCase{"/dev/null", O_WRONLY | O_TRUNC, "not a regular file"},
                    WriteCase{"no/such/dir/x", O_WRONLY | O_CREAT, "no such file"}));

}  // namespace
