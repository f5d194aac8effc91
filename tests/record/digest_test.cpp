// The SHA-256 of a file against the standard's test vectors, and names that are no file.
#include "record/digest.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_files.h"

namespace {

TEST(FileSha256, TheStandardsVectors) {
    struct Case {
        std::string content;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // More than one read's block: the digest runs over the whole file.
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.size());
        const std::string path = dir.path("file");
        test::writeText(path, c.content);
        char hex[kSha256HexSize];
        ASSERT_TRUE(fileSha256(path.c_str(), hex));
        EXPECT_STREQ(hex, c.digest);
    }
}

TEST(FileSha256, ANameThatIsNoRegularFileHasNone) {
    test::TempDir dir;
    auto names = test::notRegularFiles(dir);
    names.emplace_back(dir.path("absent"), "no such file");
    for (const auto& [name, why] : names) {
        SCOPED_TRACE(name + ": " + why);
        char hex[kSha256HexSize] = "x";
        EXPECT_FALSE(fileSha256(name.c_str(), hex));
        EXPECT_STREQ(hex, "");
    }
}

}  // namespace
