// The keyboard on the installed terminal; the screen is brought up to date before each wait.
#include "platform/keyboard.h"

#include "platform/screen.h"
#include "platform/terminal.h"

namespace platform {

bool keyWaiting() {
    screenRefresh();
    screenFlush(false);
    return terminal().keyWaiting();
}

int keyFd() {
    screenRefresh();
    screenFlush(false);
    return terminal().keyFd();
}

Key readKey() {
    screenRefresh();
    screenFlush(true);
    return terminal().readKey();
}

bool typingOnTerminal() {
    Terminal& t = terminal();
    return t.inputIsTerminal() && t.outputIsTerminal();
}

bool readLine(char* buf, std::size_t size) {
    screenRefresh();
    screenFlush(true);
    Terminal& t = terminal();
    if (!t.readLine(buf, size)) return false;
    screenEcho(buf, t.echoesLines());
    screenFlush(false);
    return true;
}

}  // namespace platform
