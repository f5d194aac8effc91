// The board reset from the host.
#include "link/reset.h"

#include <csignal>
#include <cstring>
#include <vector>

#include "frame/resetseq.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/shell_command.h"
#include "platform/shown_text.h"

namespace {

// Sets one line of the installed link; what failed, else "".
std::string setLine(ModemLine which, bool on) {
    return installedLink().setModemLine(which, on);
}

void sleepFor(int ms) {
    platform::clock().wait(nullptr, 0, ms / 1000.0);
}

std::string runStep(const ResetStep& step) {
    switch (step.kind) {
        case ResetStep::Kind::Dtr:
            return setLine(ModemLine::Dtr, step.on);
        case ResetStep::Kind::Rts:
            return setLine(ModemLine::Rts, step.on);
        case ResetStep::Kind::Break: {
            std::string failed = setLine(ModemLine::Break, true);
            if (!failed.empty()) return failed;
            sleepFor(step.ms);
            return setLine(ModemLine::Break, false);
        }
        case ResetStep::Kind::Wait:
            sleepFor(step.ms);
            return "";
    }
    return "";
}

std::string runSequence(const char* sequence, const char* line) {
    std::vector<ResetStep> steps;
    std::string why;
    if (!parseResetSequence(sequence, steps, why))
        return "quendar: --reset '" + platform::shownText(sequence) + "': " + why + "\n";
    for (const ResetStep& step : steps) {
        const std::string failed = runStep(step);
        if (!failed.empty())
            return "quendar: reset step '" + resetStepText(step) + "' failed on " +
                   platform::shownText(line) + ": " + failed + "\n";
    }
    return "";
}

// How the command ended, when it failed: "status 3", "ended by SIGKILL".
std::string endOf(const platform::ShellResult& r) {
    if (!r.ran) return r.output;
    if (r.signal != 0) {
        const char* name = sigabbrev_np(r.signal);
        return std::string("ended by ") +
               (name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(r.signal));
    }
    return "status " + std::to_string(r.status);
}

std::string runCommand(const char* command, const char* line) {
    const platform::ShellResult r = platform::runShellCommand(command, "QUENDAR_LINE", line);
    if (r.ran && r.signal == 0 && r.status == 0) return "";
    std::string said = "quendar: the reset command failed (" + endOf(r) +
                       (r.ran && r.output.empty() ? ", no output" : "") +
                       "): " + platform::shownText(command) + "\n";
    if (!r.ran) return said;
    // Its output, set in under the line that names it, each line as the screen shows text.
    std::size_t from = 0;
    while (from < r.output.size()) {
        std::size_t end = r.output.find('\n', from);
        if (end == std::string::npos) end = r.output.size();
        said += "  " + platform::shownText(r.output.substr(from, end - from)) + "\n";
        from = end + 1;
    }
    return said;
}

}  // namespace

bool resetAsked(const ARGS* a) {
    return a->resetSequence[0] != '\0' || a->resetCommand[0] != '\0';
}

std::string resetNotice(const ARGS* a) {
    const std::string how =
        a->resetCommand[0] != '\0' ? "reset command" : platform::shownText(a->resetSequence);
    return "\nResetting target system (" + how + ") ...";
}

std::string resetBoard(const ARGS* a, const char* line) {
    if (a->resetCommand[0] != '\0') return runCommand(a->resetCommand, line);
    if (a->resetSequence[0] != '\0') return runSequence(a->resetSequence, line);
    return "";
}
