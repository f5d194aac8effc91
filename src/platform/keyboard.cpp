// The keyboard on the installed terminal; the screen is brought up to date before each wait.
#include "platform/keyboard.h"

#include "platform/screen.h"
#include "platform/terminal.h"

namespace platform {

bool operatorAtKeys() {
    return terminal().inputIsTerminal();
}

bool keyWaiting() {
    screenRefresh();
    screenFlush(false);
    return !operatorAtKeys() || terminal().keyWaiting();
}

int keyFd() {
    screenRefresh();
    screenFlush(false);
    return terminal().keyFd();
}

Key readKey() {
    screenRefresh();
    screenFlush(true);  // the screen stands in a log as it was at the wait, also when it passes
    if (!operatorAtKeys()) return Key{kNoOperatorKey, false};
    return terminal().readKey();
}

Key readNewKey() {
    screenRefresh();
    screenFlush(true);
    if (!operatorAtKeys()) return Key{kNoOperatorKey, false};
    terminal().holdTypedAhead();
    return terminal().readKey();
}

bool typingOnTerminal() {
    return terminal().editsLines();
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
