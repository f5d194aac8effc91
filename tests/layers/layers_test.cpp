// The layering check, on a small table of its own.
#include "layers.h"

#include <gtest/gtest.h>

namespace {

// Runs the layering check on a small table held in a string, so the results do not depend on the
// real HACKING.md. The row after "## Building" is there to be ignored. The helper reads this
// table, expects no error from it, checks one file's text and returns the messages. Whole lists
// are compared, so a surplus message fails a case just as a missing one does. The last test gives
// faulty tables straight to readTable.
const char kHacking[] = R"(# Working on it

## The layers

| folder | library | what | may use |
|---|---|---|---|
| `src/platform/` | p | the PC | libc |
| `src/frame/` | f | shared | platform |
| `src/files/` | x | files | frame |
| `src/link/` | l | the line | frame, platform |
| `src/main.cpp` | the program | the start | every library |
| `sim/` | s | the board | `frame/records.h` and `board/packet.h` only |

## Building

| `src/board/` | t | not a row of the table | link |
)";

std::vector<std::string> check(const std::string& path, const std::string& text) {
    std::vector<std::string> errors;
    const std::vector<layers::Row> rows = layers::readTable(kHacking, "HACKING.md", errors);
    EXPECT_EQ(errors, std::vector<std::string>{});
    // The lambda stands in for the directory: line.h alone counts as beside the file, so no case
    // looks at the disk.
    layers::checkFile(
        rows, path, text, [](const std::string& name) { return name == "line.h"; }, errors);
    return errors;
}

TEST(Layers, IncludesAreHeldAgainstTheirFoldersRow) {
    struct Case {
        const char* what;
        const char* path;
        const char* text;
        const char* error;  // the one message, or nullptr
    } cases[] = {
        {"down", "src/link/io.cpp", "#include \"frame/uttime1.h\"\n#include <cstdio>\n", nullptr},
        {"own layer", "src/link/io.cpp", "#include \"link/drv.h\"\n", nullptr},
        {"upward, in a header", "src/frame/args.h", "// x\n#include \"link/comm.h\"\n",
         "src/frame/args.h:2: #include \"link/comm.h\" is not for src/frame/, which may use "
         "platform"},
        {"sideways", "src/link/comm.cpp", "\n\n  #  include \"files/hex.h\"\n",
         "src/link/comm.cpp:3: #include \"files/hex.h\" is not for src/link/, which may use "
         "frame, platform"},
        {"below a layer's own use", "src/files/hex.cpp", "#include \"platform/clock.h\"\n",
         "src/files/hex.cpp:1: #include \"platform/clock.h\" is not for src/files/, which may "
         "use frame"},
        {"the program", "src/main.cpp", "#include \"link/comm.h\"\n#include \"files/hex.h\"\n",
         nullptr},
        {"a named header", "sim/core/board.h", "#include \"frame/records.h\"\n", nullptr},
        {"another header of that layer", "sim/core/board.h", "#include \"frame/args.h\"\n",
         "sim/core/board.h:1: #include \"frame/args.h\" is not for sim/, which may use "
         "`frame/records.h` and `board/packet.h` only"},
        {"own folder below", "sim/core/session.cpp", "#include \"sim/core/board.h\"\n", nullptr},
        {"beside", "sim/main.cpp", "#include \"line.h\"\n", nullptr},
        {"not beside", "sim/main.cpp", "#include \"lines.h\"\n",
         "sim/main.cpp:1: #include \"lines.h\" is not for sim/, which may use `frame/records.h` "
         "and `board/packet.h` only"},
        {"no row", "tools/mkofp.cpp", "",
         "tools/mkofp.cpp:1: no row of the table of layers covers this file"},
        {"a table under another heading", "src/board/xmit.cpp", "#include \"link/comm.h\"\n",
         "src/board/xmit.cpp:1: no row of the table of layers covers this file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A nullptr leaves this list empty, so an allowed include must give no message at all.
        std::vector<std::string> want;
        if (c.error != nullptr) want.push_back(c.error);
        EXPECT_EQ(check(c.path, c.text), want);
    }
}

TEST(Layers, AWordOfTheTableThatNamesNoLayerIsAnError) {
    std::vector<std::string> errors;
    layers::readTable(
        "## The layers\n\n| folder | may use |\n|---|---|\n| `src/a/` | libc |\n"
        "| `src/b/` | a, plattform |\n",
        "HACKING.md", errors);
    EXPECT_EQ(errors, std::vector<std::string>{"HACKING.md:6: \"plattform\" in \"may use\" is "
                                               "neither a layer nor a `path`"});
    // readTable appends, so the message from the first table would otherwise still be in the list.
    errors.clear();
    layers::readTable("# Nothing here\n", "HACKING.md", errors);
    // This message has no line number, as there is no table line to point at.
    EXPECT_EQ(errors, std::vector<std::string>{"HACKING.md: no table under \"## The layers\""});
}

}  // namespace
