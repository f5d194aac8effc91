// The command line: the input is the arguments, separated by zero bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/args.h"
#include "support/fake_terminal.h"

// Splits the input into an argument list behind a fixed program name, fills an ARGS with
// Config_IO, lets extractArgs parse the list into it, and prints the usage.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::FakeTerminal term;
    term.clearOutput();

    std::vector<std::string> args{"quendar"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());

    ARGS a{};
    Config_IO(&a);
    // The count is 16 bits wide: 40000 arguments would turn into -25536, so it stops at 32767.
    extractArgs(&a, static_cast<std::int16_t>(argv.size() > 32767 ? 32767 : argv.size()),
                argv.data());
    printUsage(&a);
    return 0;
}
