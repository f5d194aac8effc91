// The program face's request reader: the input is one line of standard input, answered on
// a scripted board. Its files stay in a directory of the target's own.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "rpc/server.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"
#include "support/temp_files.h"

namespace {

// A request the target leaves to the reader alone: a file outside its directory, a fill
// (whose range may cost 2^17 packets) or a store of a wide range.
bool leftUnanswered(const rpc::Json& value) {
    if (value.is_array()) {
        for (const rpc::Json& item : value)
            if (leftUnanswered(item)) return true;
        return false;
    }
    if (!value.is_object()) return false;
    const auto method = value.find("method");
    if (method != value.end() && *method == "fill") return true;
    const auto params = value.find("params");
    if (params == value.end() || !params->is_object()) return false;
    // A store of a wide range writes a file of gigabytes.
    if (method != value.end() && *method == "store_hex") {
        const auto start = params->find("start"), end = params->find("end");
        if (start != params->end() && end != params->end() && start->is_number_unsigned() &&
            end->is_number_unsigned() &&
            end->get<std::uint64_t>() > start->get<std::uint64_t>() + 4096)
            return true;
    }
    const auto file = params->find("file");
    return file != params->end() && file->is_string() &&
           file->get_ref<const std::string&>().find('/') != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::FakeTerminal term;
    static test::TempDir dir;
    static const int entered = chdir(dir.path().c_str());
    static const int nothing = open("/dev/null", O_WRONLY);
    (void)entered;
    term.clearOutput();
    const std::string line(reinterpret_cast<const char*>(data), size);
    const rpc::Line read = rpc::readLine(line);  // whatever the line, the reader answers it
    if (read.items.empty()) __builtin_trap();
    const rpc::Json value = rpc::Json::parse(line, nullptr, false);
    if (value.is_discarded() || leftUnanswered(value)) return 0;
    test::FakeLink link;
    rpc::Session session;
    rpc::Output output(nothing);
    rpc::answerLine(line, session, output);
    return 0;
}
