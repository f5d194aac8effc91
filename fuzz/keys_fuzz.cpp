// The keys: the input is what a terminal sends, typed into a pseudo-terminal and read by the
// key decoder, each key pressed in the line editor at the command prompt (with a history and
// the mnemonics' and paths' completion) and, after each Enter, at a file prompt. A few bytes
// that end any sequence follow the input, so no key waits for the gap that ends a lone Esc.
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmdloop/completion.h"
#include "cmdloop/lineedit.h"
#include "platform/posix_terminal.h"
#include "platform/screen.h"
#include "support/fake_terminal.h"
#include "support/pty.h"
#include "support/temp_files.h"

namespace {

// More than a pseudo-terminal's input buffer would hold unread.
constexpr std::size_t kMaxTyped = 2048;
// A CSI's final byte: ends an Esc, a sequence and a mouse report's three bytes.
constexpr char kSequenceEnd[] = "AAAA";

// The slave as a terminal in raw mode whose special keys are off, so every byte typed reaches
// the decoder and none flushes the input.
void rawSlave(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) std::abort();
    cfmakeraw(&t);
    t.c_lflag |= NOFLSH;
    t.c_cc[VINTR] = t.c_cc[VQUIT] = t.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (tcsetattr(fd, TCSANOW, &t) != 0) std::abort();
}

// Waits until the slave holds all `n` bytes typed (the pseudo-terminal hands them on behind
// the write).
void awaitTyped(int slave, std::size_t n) {
    for (;;) {
        int waiting = 0;
        if (ioctl(slave, FIONREAD, &waiting) != 0) std::abort();
        if (std::size_t(waiting) >= n) return;
        sched_yield();
    }
}

// The keyboard of the whole run: opening a pseudo-terminal and closing it again took a fifth
// of an input's time.
const test::Pty& keyboard() {
    static const test::Pty pty;
    return pty;
}

// The screen the line editor draws on, as a terminal; what it sends is not kept, since nothing
// reads it here.
class Screen : public test::FakeTerminal {
  public:
    Screen() : FakeTerminal(true) {}
    void write(int /*fd*/, const char* /*data*/, std::size_t /*n*/) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    if (!keyboard().ok()) std::abort();
    rawSlave(keyboard().slave());
    // A few names for Tab's paths: a file, a folder with a file, a hidden one, one Tab never
    // offers (a blank in it), one too long for the file prompt, and a folder of more names than
    // the message rows show. Typed paths stay in this directory (no input holds a slash).
    static const test::TempDir dir;
    if (chdir(dir.path().c_str()) != 0) std::abort();
    test::writeText("demo.ser", "");
    test::writeText("demo.bin", "");
    test::writeText(".hidden", "");
    test::writeText("demo two.ser", "");
    test::writeText(std::string(60, 'd') + ".ser", "");
    if (mkdir("images", 0755) != 0 || mkdir("archive", 0755) != 0) std::abort();
    test::writeText("images/app.ser", "");
    for (int i = 0; i < 40; ++i) test::writeText("archive/app" + std::to_string(i) + ".ser", "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxTyped) return -1;
    // Tab lists the folder a path names: a typed slash could name /proc, /usr/bin or /work,
    // thousands of names that change between runs. Tab itself still adds one after a folder.
    if (std::memchr(data, '/', size) != nullptr) return -1;
    const test::Pty& pty = keyboard();
    // Each input starts with nothing typed, whatever the one before it left.
    if (tcflush(pty.slave(), TCIFLUSH) != 0) std::abort();
    platform::PosixTerminal keys(pty.slave(), pty.slave(), pty.slave());
    (void)keys.keyFd();  // key mode before anything is typed
    const std::string typed = std::string(reinterpret_cast<const char*>(data), size) + kSequenceEnd;
    pty.type(typed);
    awaitTyped(pty.slave(), typed.size());

    Screen screen;
    int rows = 0;
    int cols = 0;
    platform::screenTakeOver(rows, cols);
    const std::vector<std::string> history = {"DS", "RM 809800 10", "BU images/app.ser"};
    const Completer commands("Enter Command : ", true);
    const Completer files("Enter file name : ", false);
    bool commandPrompt = true;
    auto editor = std::make_unique<LineEditor>(3, 16, 79, &history, &commands);
    while (keys.keyWaiting()) {
        const platform::Key key = keys.readKey();
        if (key.code < 0) break;
        const LineEditor::Outcome o = editor->press(key);
        if (editor->text().size() > 79 || editor->cursor() > editor->text().size()) std::abort();
        if (o == LineEditor::Outcome::Editing) continue;
        commandPrompt = !commandPrompt;
        editor = std::make_unique<LineEditor>(3, commandPrompt ? 16 : 20, commandPrompt ? 79 : 50,
                                              commandPrompt ? &history : nullptr,
                                              commandPrompt ? &commands : &files);
    }
    platform::screenRelease();
    return 0;
}
