// quendar-sim's state file reader on any text; a state it accepts must come out the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/core/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qsim::Board b = qsim::boardDefaults();
    std::string err;
    if (!qsim::parseState(std::string(reinterpret_cast<const char*>(data), size), b, err)) return 0;
    qsim::Board again = qsim::boardDefaults();
    if (!qsim::parseState(qsim::stateText(b), again, err)) std::abort();
    if (qsim::stateText(again) != qsim::stateText(b)) std::abort();
    return 0;
}
