/*
 * Runs the command loop inside the test's own process against a simulated board. start() does what
 * precedes the loop, from the board and working directory to the status and memory map. finish()
 * then runs cmdLoop to its end on the input typed in between, while the terminal keeps the screen
 * at each request for a key or line. The expected screens are compared by index only after the
 * loop returns, so a test must call finish() for them to count.
 */
#include "loop_in_process.h"

#include <unistd.h>

#include <climits>

#include "board/ofpfile.h"
#include "board/query.h"
#include "cmdloop/cmdloop.h"
#include "frame/startup.h"
#include "frame/uttime1.h"
#include "link/comm.h"
#include "platform/clock.h"

namespace e2e {

// The screen is kept before the pause and the read, so it shows what the previous input led to.
platform::Key OperatorTerminal::readKey() {
    asked.push_back(screen());
    if (pause > 0.0) platform::clock().wait(nullptr, 0, pause);
    return FakeTerminal::readKey();
}

bool OperatorTerminal::readLine(char* buf, std::size_t size) {
    asked.push_back(screen());
    return FakeTerminal::readLine(buf, size);
}

std::string OperatorTerminal::screen() const {
    std::string s;
    for (int r = 0; r < platform::kScreenRows; ++r) s += rowText(r) + "\n";
    return s;
}

// The working directory belongs to the whole process, so it is put back for later tests; home_ is
// still empty if start() failed before reading it.
void LoopInProcess::TearDown() {
    Reset_IO(0);
    if (!home_.empty()) (void)!chdir(home_.c_str());
}

void LoopInProcess::start(const std::vector<std::string>& options,
                          const std::vector<std::string>& arguments) {
    board = std::make_unique<SimInProcess>(options);
    ASSERT_TRUE(board->ok()) << board->error();
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    home_ = cwd;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    // Borrows the strings' characters, so `arguments` must outlive the parsing.
    std::vector<const char*> argv{"quendar", "-lin-process"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    Config_IO(&args);
    extractArgs(&args, std::int16_t(argv.size()), argv.data());
    sel_bin_file = args.sel_bin_file;
    // quendar's start after the handshake: a moment for the boot loader, then its status.
    ASSERT_EQ(Init_IO(&args), 1) << term.out();
    _dostime_t begun;
    _dos_gettime(&begun);
    wait_since(begun, 0.2f);
    (void)GetStatus(&status, sizeof status, args.debug);
    seedMemMap(&args.mem, &status);
}

std::int16_t LoopInProcess::finish() {
    term.endInput();
    term.asked.clear();  // nothing typed is read before the loop's first prompt
    char heading[kHeadingSize];
    buildHeading(heading, args.header);
    const std::int16_t result =
        cmdLoop(heading, args.batchFile[0] != '\0' ? 1 : 0, args.batchFile, &status, &args.mem,
                &args.eepBlks, &args.fNames, &args.comments, args.debug);
    // If the loop asked three times, asked[0] to asked[2], this becomes asked[3], the screen after
    // the input that ended it.
    term.asked.push_back(term.screen());  // as the loop left it
    for (const auto& [after, screen] : expected_) {
        // asked[0] is the first prompt, before anything typed.
        if (after >= term.asked.size()) {
            ADD_FAILURE() << "the loop ended before input " << after;
            continue;
        }
        EXPECT_EQ(term.asked[after], screen.text()) << "after input " << after;
    }
    return result;
}

}  // namespace e2e
