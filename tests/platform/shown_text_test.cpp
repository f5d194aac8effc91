// Outside text as quendar shows it: nothing in it reaches the terminal as a control.
#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ShownCase {
    const char* what;
    std::string outside;
    std::string shown;
};

class ShownText : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownText, ShowsControlsAsTheScreenDoes) {
    EXPECT_EQ(platform::shownText(GetParam().outside), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownText,
    testing::Values(ShownCase{"plain", "BU demo.ser", "BU demo.ser"},
                    ShownCase{"erase and title", "\033[2J\033]0;owned\a", "?[2J?]0;owned?"},
                    ShownCase{"line ends and tab", "a\r\nb\tc", "a??b?c"},
                    ShownCase{"nul and delete", std::string("a\0b\x7f", 4), "a?b?"},
                    ShownCase{"utf-8 names kept",
                              "pr\xc3\xbc"
                              "fung-\xe6\xb5\x8b.ser",
                              "pr\xc3\xbc"
                              "fung-\xe6\xb5\x8b.ser"},
                    ShownCase{"four-byte character kept", "\xf0\x9f\x94\xa5", "\xf0\x9f\x94\xa5"},
                    ShownCase{"encoded c1 csi",
                              "\xc2\x9b"
                              "2J",
                              "?2J"},
                    ShownCase{"raw c1 csi",
                              "\x9b"
                              "2J",
                              "?2J"},
                    ShownCase{"raw c1 after a cut character", "\xe6\x9bx", "\xe6?x"},
                    ShownCase{"latin-1 letter kept", "caf\xe9", "caf\xe9"},
                    ShownCase{"overlong escape", "\xc0\x9b", "\xc0?"},
                    ShownCase{"nbsp kept",
                              "a\xc2\xa0"
                              "b",
                              "a\xc2\xa0"
                              "b"}),
    [](const testing::TestParamInfo<ShownCase>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (c == ' ' || c == '-') c = '_';
        }
        return name;
    });

}  // namespace
