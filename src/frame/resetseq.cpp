// A reset sequence as --reset writes it.
#include "frame/resetseq.h"

namespace {

constexpr char kStepForms[] = "dtr, -dtr, rts, -rts, break:MS or wait:MS";

// MS of "break:MS" or "wait:MS": digits only, 1 to kResetStepMaxMs; false for anything else.
bool milliseconds(const std::string& digits, int& ms) {
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    ms = std::stoi(digits);
    return ms >= 1 && ms <= kResetStepMaxMs;
}

// One step's text into `step`; false, with `why`, when it is none.
bool parseStep(const std::string& text, ResetStep& step, std::string& why) {
    struct Line {
        const char* text;
        ResetStep::Kind kind;
        bool on;
    };
    static const Line kLines[] = {
        {"dtr", ResetStep::Kind::Dtr, true},
        {"-dtr", ResetStep::Kind::Dtr, false},
        {"rts", ResetStep::Kind::Rts, true},
        {"-rts", ResetStep::Kind::Rts, false},
    };
    for (const Line& l : kLines) {
        if (text == l.text) {
            step = {l.kind, l.on, 0};
            return true;
        }
    }
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    if (colon != std::string::npos && (name == "break" || name == "wait")) {
        int ms = 0;
        if (!milliseconds(text.substr(colon + 1), ms)) {
            why = "'" + text + "': " + name + " takes a number of milliseconds from 1 to " +
                  std::to_string(kResetStepMaxMs);
            return false;
        }
        step = {name == "break" ? ResetStep::Kind::Break : ResetStep::Kind::Wait, true, ms};
        return true;
    }
    why = (text.empty() ? std::string("an empty step") : "'" + text + "' is no step") +
          "; the steps are " + kStepForms + ", comma apart";
    return false;
}

}  // namespace

bool parseResetSequence(const std::string& text, std::vector<ResetStep>& steps, std::string& why) {
    steps.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        ResetStep step{};
        if (!parseStep(text.substr(from, comma - from), step, why)) {
            steps.clear();
            return false;
        }
        steps.push_back(step);
        if (comma == std::string::npos) return true;
        from = comma + 1;
    }
}

std::string resetStepText(const ResetStep& step) {
    switch (step.kind) {
        case ResetStep::Kind::Dtr:
            return step.on ? "dtr" : "-dtr";
        case ResetStep::Kind::Rts:
            return step.on ? "rts" : "-rts";
        case ResetStep::Kind::Break:
            return "break:" + std::to_string(step.ms);
        case ResetStep::Kind::Wait:
            return "wait:" + std::to_string(step.ms);
    }
    return "";
}
