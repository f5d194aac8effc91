#include "cmdloop/tally.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/shown_text.h"

namespace {

// The tally of the loop that runs now; the loop's messages reach it from any handler.
CommandTally* gInstalled = nullptr;

constexpr char kKeyPrompt[] = "press any key to continue";

// `message` without the key prompt it ends in (and the blanks and dashes before that), which
// means nothing once no one is at the keyboard.
std::size_t withoutKeyPrompt(const char* message) {
    // "Burn error - press any key to continue" has 38 characters; taking off the prompt's 25
    // leaves 13, and trimming blanks and dashes leaves the 10 of "Burn error". Case is ignored, so
    // "Press" matches too.
    std::size_t n = std::strlen(message);
    const std::size_t k = sizeof kKeyPrompt - 1;
    if (n >= k && strncasecmp(message + n - k, kKeyPrompt, k) == 0) {
        n -= k;
        while (n > 0 && (message[n - 1] == ' ' || message[n - 1] == '-')) --n;
    }
    return n;
}

}  // namespace

CommandTally::CommandTally() : before_(gInstalled) {
    gInstalled = this;
}

CommandTally::~CommandTally() {
    // Tallies must end in the reverse order of their creation, or the pointer could return to one
    // already destroyed.
    gInstalled = before_;
}

void CommandTally::commandBegins(const LoopInput::LinePlace& place) {
    ++commands_;
    currentFailed_ = false;
    std::snprintf(current_.source, sizeof current_.source, "%s", place.batch ? place.batch : "");
    current_.number = place.number;
    std::snprintf(current_.text, sizeof current_.text, "%s", place.text);
}

void CommandTally::commandFailed(const char* message, const char* detail) {
    if (currentFailed_) return;
    currentFailed_ = true;
    const int shown = static_cast<int>(withoutKeyPrompt(message));
    if (detail != nullptr)
        std::snprintf(currentMessage_, sizeof currentMessage_, "%.*s (%s)", shown, message, detail);
    else
        std::snprintf(currentMessage_, sizeof currentMessage_, "%.*s", shown, message);
    // The message above is stored for every failed command, since runningFailure hands it out;
    // only the first failure goes on to be copied for the report.
    if (failures_++ > 0) return;
    first_ = current_;
    std::memcpy(firstMessage_, currentMessage_, sizeof firstMessage_);
}

void CommandTally::report() const {
    if (failures_ == 0) return;
    char where[96];
    if (first_.number == 0)
        std::snprintf(where, sizeof where, "the start-up batch (-b)");
    else if (first_.source[0] == '\0')
        std::snprintf(where, sizeof where, "line %u of standard input", first_.number);
    else
        std::snprintf(where, sizeof where, "line %u of %s", first_.number, first_.source);
    // The batch's name, its line and a message naming a file are outside text.
    platform::errPrintf("quendar: %u of %u commands failed; the first, %s: \"%s\": %s\n", failures_,
                        commands_, platform::shownText(where).c_str(),
                        platform::shownText(first_.text).c_str(),
                        platform::shownText(firstMessage_).c_str());
}

void noteFailure(const char* message, const char* detail) {
    if (gInstalled != nullptr) gInstalled->commandFailed(message, detail);
}
