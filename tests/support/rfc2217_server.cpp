// The RFC 2217 server script run in the foreground for the tests and the benchmarks.
#include "support/rfc2217_server.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/spawn.h"

namespace test {

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string rfc2217ServerMissing() {
    const pid_t pid = spawnProgram({QUENDAR_PYTHON3, "-c", "import serial.rfc2217"});
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return std::string(QUENDAR_PYTHON3) + " cannot be run";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::string(QUENDAR_PYTHON3) +
               " has no serial module (scripts/setup.sh installs python3-serial)";
    return "";
}

Rfc2217Server::Rfc2217Server(const std::string& dir, const std::string& line,
                             const std::string& control)
    : log_(dir + "/rfc2217_server.log") {
    pid_ = spawnProgram(
        {QUENDAR_PYTHON3, QUENDAR_RFC2217_SERVER, "--line", line, "--control", control}, log_,
        true);
    const std::string said = "rfc2217_server: listening on ";
    for (int i = 0; i < 250 && pid_ > 0; ++i) {
        const std::string text = fileText(log_);
        const std::size_t at = text.find(said);
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            port_ = std::stoi(text.substr(at + said.size()));
            return;
        }
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;  // ended: the log says why
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Rfc2217Server::~Rfc2217Server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::string Rfc2217Server::url() const {
    return "rfc2217://127.0.0.1:" + std::to_string(port_);
}

std::string Rfc2217Server::log() const {
    return fileText(log_);
}

}  // namespace test
