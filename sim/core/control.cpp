#include "sim/core/control.h"

#include <sstream>

namespace qsim {

namespace {

constexpr struct {
    ControlInput input;
    const char* name;
} kInputs[] = {
    {ControlInput::Dtr, "dtr"}, {ControlInput::Rts, "rts"}, {ControlInput::Break, "break"}};

}  // namespace

const char* controlInputName(ControlInput input) {
    for (const auto& i : kInputs)
        if (i.input == input) return i.name;
    return "?";
}

bool parseControlInput(const std::string& name, ControlInput& out) {
    for (const auto& i : kInputs) {
        if (name != i.name) continue;
        out = i.input;
        return true;
    }
    return false;
}

bool parseControlLine(const std::string& line, ControlCommand& out) {
    std::istringstream words(line);
    std::string first, second, extra;
    words >> first >> second >> extra;
    if (!extra.empty()) return false;
    if (first == "reset" && second.empty()) {
        out = ControlCommand{true, ControlInput::Dtr, false};
        return true;
    }
    ControlInput input;
    if (!parseControlInput(first, input) || (second != "0" && second != "1")) return false;
    out = ControlCommand{false, input, second == "1"};
    return true;
}

void ControlLines::feed(const char* data, std::size_t n, std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < n; ++i) {
        if (data[i] == '\n') {
            if (!overlong_) lines.push_back(partial_);
            partial_.clear();
            overlong_ = false;
            continue;
        }
        if (overlong_) continue;
        partial_ += data[i];
        if (partial_.size() > kMaxControlLine) {
            // No command is this long: hand it on once, cut, and drop the rest of the line.
            partial_.resize(kMaxControlLine);
            lines.push_back(partial_);
            partial_.clear();
            overlong_ = true;
        }
    }
}

}  // namespace qsim
