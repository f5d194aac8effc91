// The help of the command loop as the operator sees it, made from the command table: the rows
// from 5 on of each screen HE shows, for the loop's tests on the fake terminal and in a real one.
#pragma once

#include <string>
#include <vector>

#include "cmdloop/commands.h"

namespace test {

inline constexpr int kHelpFirstRow = 5;
inline constexpr const char* kHelpMore = "Press any key to continue (Q to quit)";  // row 21, col 20

// One screen of HE.
struct HelpScreen {
    std::vector<std::string> rows;  // rows 5 to 19 as they stand, blanks at the end cut
    bool more = false;              // a further screen follows behind kHelpMore
};

// The screens HE shows at diagnostic level `level`: the listed rows of the table in its order,
// two columns of 13 under their headings a screen.
inline std::vector<HelpScreen> helpScreens(int level) {
    constexpr int kPerColumn = 13;
    std::vector<std::string> entries;
    for (const COMMAND& row : commandTable) {
        if ((row.targets & 1) != 0 && (row.display != 0 || level >= 0))
            entries.push_back(std::string(row.cmd) + "      " + row.desc);
    }
    std::vector<HelpScreen> screens;
    for (std::size_t first = 0; first < entries.size(); first += 2 * kPerColumn) {
        HelpScreen screen;
        screen.rows.assign(2 + kPerColumn, "");
        auto put = [&](int row, std::size_t column, const std::string& text) {
            std::string& line = screen.rows[std::size_t(row)];
            if (line.size() < column) line.resize(column, ' ');
            line += text;
        };
        for (std::size_t i = first; i < entries.size() && i < first + 2 * kPerColumn; ++i) {
            const std::size_t column = i - first < kPerColumn ? 0 : 40;
            if (i - first == 0 || i - first == kPerColumn) {
                put(0, column, "Command Meaning");
                put(1, column, "----------------------------");
            }
            put(2 + int((i - first) % kPerColumn), column, entries[i]);
        }
        screen.more = first + 2 * kPerColumn < entries.size();
        screens.push_back(screen);
    }
    return screens;
}

}  // namespace test
