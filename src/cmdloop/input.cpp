// The loop's input lines and their tokens.
#include "cmdloop/input.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdloop/layout.h"
#include "cmdloop/lineedit.h"
#include "frame/screenio.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/shown_text.h"

// Answers prompts one token at a time from a held line. getInput takes the next token of
// input_data and calls readInputLine when none is left, so several answers typed on one line pass
// by the prompts they belong to. A new line comes from the active batch, else from the line editor
// on a terminal, else from a plain read of standard input. getFName and askAddress build on
// getInput, and the scan functions turn tokens into numbers.
LoopInput::~LoopInput() {
    closeBatchFile();
}

bool LoopInput::tokenLeft() const {
    for (const char* p = input_data; *p; ++p) {
        if (*p != ' ') return true;
    }
    return false;
}

bool LoopInput::readInputLine(const char* display, std::int16_t row) {
    clearBlock(static_cast<std::uint8_t>(row), 0, static_cast<std::uint8_t>(row), kLastColumn,
               kNormal);
    print(display, row, 0, kNormal);
    const auto behind = static_cast<std::int16_t>(std::strlen(display));
    gotoXy(row, behind);
    if (batchFileActive && nextBatchLine(input_data, sizeof input_data)) {
        keepLinePlace(LineSource::Batch);
        // The screen stands as at a typed line's wait, so a log has the last command's rows
        // before this prompt.
        platform::screenFlush(true);
        print(input_data, row, behind, kNormal);  // the batch line stands where a typed one would
        platform::conFlush();                     // and shows while its command runs
        return true;
    }
    if (platform::typingOnTerminal()) return editInputLine(display, row);
    if (!platform::readLine(input_data, sizeof input_data)) {
        input_data[0] = '\0';
        inputEnded = true;
        endedAt = display;
        return false;
    }
    keepLinePlace(LineSource::Keyboard);
    // A line that ran past its row was echoed by the terminal over rows the screen model
    // never drew (and a long one scrolled it): draw the whole screen again.
    if (std::strlen(display) + std::strlen(input_data) >= platform::kScreenCols) {
        platform::screenChanged();
        platform::screenRefresh();
    }
    return true;
}

bool LoopInput::editInputLine(const char* display, std::int16_t row) {
    const bool commandPrompt = row == kCommandRow;
    if (commandPrompt && !historyOpened_) {  // a piped run never touches the file
        const std::string path = History::standardPath();
        const std::string why = history_.open(path);
        if (!why.empty()) {  // the loop goes on, its lines kept for this run only
            const std::string note = "History not kept, " + why + ": " + path;
            print(platform::shownText(note).c_str(), kLastRow, 0, kNormal);
        }
        historyOpened_ = true;
    }
    const Completer completer(display, commandPrompt);
    LineEditor editor(row, static_cast<std::int16_t>(std::strlen(display)), sizeof input_data - 1,
                      commandPrompt ? &history_.lines() : nullptr, &completer);
    std::string line;
    if (!editor.read(line)) {
        input_data[0] = '\0';
        inputEnded = true;
        return false;
    }
    std::memcpy(input_data, line.c_str(), line.size() + 1);
    if (commandPrompt) history_.add(line);
    return true;
}

// "RM 100 4" gives "RM" and leaves "100 4". Further blanks stay for the next call to skip, or for
// takeRestOfLine to hand over.
std::size_t LoopInput::takeToken(char* answer, std::size_t size) {
    const char* p = input_data;
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    const std::size_t length = static_cast<std::size_t>(end - p);
    if (size > 0) {
        const std::size_t kept = length < size ? length : size - 1;
        std::memcpy(answer, p, kept);
        answer[kept] = '\0';
    }
    if (*end == ' ') ++end;
    // Source and target overlap, hence memmove; the one byte more is the closing zero.
    std::memmove(input_data, end, std::strlen(end) + 1);
    return length;
}

// A line entered empty or blank is an answer too: the result is true with an empty `answer` and
// length 0, and the prompt is not repeated.
bool LoopInput::getInput(const char* display, char* answer, std::size_t size, std::int16_t row,
                         std::size_t* length) {
    if (!tokenLeft() && !readInputLine(display, row)) {
        if (size > 0) answer[0] = '\0';
        if (length) *length = 0;
        return false;
    }
    const std::size_t n = takeToken(answer, size);
    if (length) *length = n;
    return true;
}

bool LoopInput::getFName(const char* query, char* ans, std::size_t size, std::int16_t row,
                         const FILE_NAMES* fn) {
    std::size_t length = 0;
    if (!getInput(query, ans, size, row, &length)) return false;
    if (length >= size) {  // a cut name could open another file
        ans[0] = '\0';
        return false;
    }
    if (fn->nNames > 0 && ans[0] == '$') {
        // Only one digit counts: "$2" is name 2, "$12" is name 1, and "$" or "$x" is name 0. An
        // index fn does not hold leaves the typed text as the answer.
        const int index = ans[1] >= '0' && ans[1] <= '9' ? ans[1] - '0' : 0;
        if (index < fn->nNames) {
            const char* name = fn->name[index];
            if (std::strlen(name) >= size) {
                ans[0] = '\0';
                return false;
            }
            std::strcpy(ans, name);
        }
    }
    return true;
}

void LoopInput::takeRestOfLine(char* text) {
    std::strcpy(text, input_data);
    dropInputLine();
}

// The batch, the line counters and the history are left as they are.
void LoopInput::resetInput() {
    input_data[0] = '\0';
    inputEnded = false;
    endedAt = "";
}

// Must run before a token is taken, since takeToken shortens input_data.
void LoopInput::keepLinePlace(LineSource source) {
    std::strcpy(lineRead, input_data);
    lineSource = source;
    if (source == LineSource::Keyboard) ++keyboardLines;
    if (source == LineSource::Batch) ++batchLines;
}

LoopInput::LinePlace LoopInput::linePlace() const {
    switch (lineSource) {
        case LineSource::Keyboard:
            return {lineRead, keyboardLines, nullptr};
        case LineSource::Batch:
            return {lineRead, batchLines, batch_filename};
        case LineSource::StartUp:
            break;
    }
    return {lineRead, 0, nullptr};
}

// Text behind the number is ignored, and the value wraps to 16 bits: "12x" gives 12, "40000" gives
// -25536.
bool scanDecimal(const char* token, std::int16_t& value) {
    char* end = nullptr;
    const long long v = std::strtoll(token, &end, 10);
    if (end == token) return false;
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
    return true;
}

// The low 32 bits are kept as they are, so "FFFFFFFF" gives -1.
bool scanHex(const char* token, std::int32_t& value) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(token, &end, 16);
    if (end == token) return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
    return true;
}

void LoopInput::askAddress(const char* prompt, std::int32_t& address, std::int16_t row) {
    char answer[50];
    getInput(prompt, answer, row);
    // An empty answer, the end of input and text that is not hexadecimal keep `address` as well,
    // because scanHex then leaves it unchanged.
    if (answer[0] != '.') scanHex(answer, address);
}
