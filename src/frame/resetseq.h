// A reset sequence as --reset writes it: modem-line and break steps, comma apart, run in order
// on the line before the wake-up ("-dtr,rts,wait:50,-rts").
#pragma once

#include <string>
#include <vector>

// The longest hold or wait a step may ask for, in milliseconds.
inline constexpr int kResetStepMaxMs = 60000;

// One step: a modem line raised or dropped, a break held, or a wait.
struct ResetStep {
    enum class Kind { Dtr, Rts, Break, Wait };
    Kind kind;
    bool on;  // Dtr, Rts: raised (true) or dropped
    int ms;   // Break: held this long; Wait: this long; 0 for the lines
};

// The steps of `text`, in order; false when it holds none or a step it cannot use, and then
// `why` names that step and what the steps may be.
bool parseResetSequence(const std::string& text, std::vector<ResetStep>& steps, std::string& why);
// The step as a sequence writes it ("-dtr", "break:250").
std::string resetStepText(const ResetStep& step);
