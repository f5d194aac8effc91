/*
 * Keeps one queue of scripted keys, lines and end marks; readKey() and readLine() take from its
 * front once ready() finds that the front item's time has come on the platform clock. Either
 * reader accepts keys as well as lines, so a script works however the code under test reads.
 * Output is gathered as text, while rows and cursor are asked of the platform's screen model.
 */
#include "support/fake_terminal.h"

#include <cstring>

#include "platform/clock.h"

namespace test {

FakeTerminal::FakeTerminal(bool tty) : tty_(tty) {
    platform::setTerminal(this);
}

FakeTerminal::~FakeTerminal() {
    platform::setTerminal(nullptr);
}

void FakeTerminal::addKey(int code, bool extended, double at) {
    script_.push_back(Item{Item::KeyItem, platform::Key{code, extended}, {}, at});
}

void FakeTerminal::addKeys(const std::string& keys, double at) {
    for (char c : keys) addKey(static_cast<unsigned char>(c), false, at);
}

void FakeTerminal::addLine(const std::string& line, double at) {
    script_.push_back(Item{Item::LineItem, {}, line, at});
}

void FakeTerminal::endInput() {
    script_.push_back(Item{Item::End, {}, {}, 0.0});
}

std::string FakeTerminal::rowText(int r) const {
    std::string s = row(r);
    // In an all-blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

int FakeTerminal::cursorRow() const {
    int r = 0;
    int c = 0;
    platform::screenCursor(r, c);
    return r;
}

int FakeTerminal::cursorCol() const {
    int r = 0;
    int c = 0;
    platform::screenCursor(r, c);
    return c;
}

bool FakeTerminal::size(int& rows, int& cols) {
    if (!tty_) return false;
    rows = rows_;
    cols = cols_;
    return true;
}

void FakeTerminal::write(int fd, const char* data, std::size_t n) {
    (fd == 2 ? err_ : out_).append(data, n);
}

const FakeTerminal::Item* FakeTerminal::ready() const {
    if (script_.empty()) return nullptr;
    const Item& first = script_.front();
    // An item held back also holds back those behind it, even if their own time has come.
    if (first.at > 0.0 && platform::clock().now() < first.at) return nullptr;
    return &first;
}

bool FakeTerminal::keyWaiting() {
    return ready() != nullptr;
}

platform::Key FakeTerminal::readKey() {
    const Item* item = ready();
    // The end mark stays in the queue, so each later read meets it again.
    if (item == nullptr || item->kind == Item::End) return platform::Key{-1, false};
    if (item->kind == Item::KeyItem) {
        platform::Key k = item->key;
        script_.pop_front();
        return k;
    }
    // A line read key by key: its characters, then Enter.
    Item& line = script_.front();
    // The line "ab" gives a, b, then a line feed; it shrinks in place, so a readLine() after the
    // first key gets "b".
    if (line.line.empty()) {
        script_.pop_front();
        return platform::Key{'\n', false};
    }
    platform::Key k{static_cast<unsigned char>(line.line.front()), false};
    line.line.erase(0, 1);
    return k;
}

bool FakeTerminal::readLine(char* buf, std::size_t size) {
    const Item* item = ready();
    if (item == nullptr || item->kind == Item::End) return false;
    std::string text;
    if (item->kind == Item::LineItem) {
        text = item->line;
        script_.pop_front();
    } else {  // keys typed up to Enter
        // A line item, the end mark or a key not yet due also ends the text, without Enter.
        while (ready() != nullptr && script_.front().kind == Item::KeyItem) {
            int code = script_.front().key.code;
            script_.pop_front();
            if (code == '\n' || code == '\r') break;
            text += static_cast<char>(code);
        }
    }
    if (size == 0) return true;
    // A `size` of 4 turns "abcdef" into "abc"; the rest is lost, as its item has left the queue.
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return true;
}

}  // namespace test
