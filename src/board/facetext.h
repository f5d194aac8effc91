// The texts that the console face and the screen face of the transfers both show.
#pragma once

#include <cstdint>
#include <cstdio>

// The burn's total line, "Total packets: %5llu", into `line`.
inline void burnTotalLine(char (&line)[48], std::uint64_t packets) {
    std::snprintf(line, sizeof line, "Total packets: %5llu",
                  static_cast<unsigned long long>(packets));
}

// A load section's line, "Section: %2d  total packets: %5lld", into `line`.
inline void sectionLine(char (&line)[48], std::int16_t section, std::int64_t packets) {
    std::snprintf(line, sizeof line, "Section: %2d  total packets: %5lld", int(section),
                  static_cast<long long>(packets));
}

// The burn's final message.
inline const char* burnVerdict(bool complete) {
    return complete ? "Burn complete" : "Burn aborted";
}

// The load's final message, once the run packet went out.
inline constexpr char kProgramStarted[] = "Load complete - Program started";
