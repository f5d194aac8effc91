// ser2net run in the foreground on 127.0.0.1 for the tests and the benchmarks.
#include "support/ser2net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/spawn.h"

extern char** environ;

namespace test {
namespace {

// True when something listens on `port` of 127.0.0.1. Read from the kernel's table, not by
// connecting: a connection would make the server open the line for it.
bool listening(int port) {
    std::ifstream tcp("/proc/net/tcp");
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::string row;
    while (std::getline(tcp, row)) {
        std::istringstream fields(row);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        if (address == local && state == "0A") return true;
    }
    return false;
}

}  // namespace

std::string ser2netPath() {
    const char* path = std::getenv("PATH");
    const std::string dirs = std::string(path != nullptr ? path : "") + ":/usr/sbin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/ser2net";
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    (void)bind(s, reinterpret_cast<sockaddr*>(&a), len);
    (void)getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

Ser2net::Ser2net(const std::string& dir, const std::string& device)
    : rawPort_(freePort()), telnetPort_(freePort()) {
    const std::string config = dir + "/ser2net.yaml";
    // Configured as the README tells a user: nodelay sends each byte from the line at once, as
    // quendar's own bytes go; chardelay: false keeps the server from holding every answer
    // back (by default for two characters' time and more) to gather bytes after it.
    auto connection = [&](const char* name, const std::string& accepter, int port) {
        return "connection: &" + std::string(name) + "\n    accepter: " + accepter + ",127.0.0.1," +
               std::to_string(port) + "\n    connector: serialdev," + device +
               ",9600n81,local\n    options:\n      chardelay: false\n";
    };
    std::ofstream(config) << connection("raw", "tcp(nodelay)", rawPort_)
                          << connection("rfc2217", "telnet(rfc2217),tcp(nodelay)", telnetPort_);
    const std::string path = ser2netPath();
    pid_ = test::spawnProgram({path, "-n", "-d", "-c", config, "-P", dir + "/ser2net.pid"},
                              dir + "/ser2net.log", true);
    for (int i = 0; i < 250 && pid_ > 0 && !(listening(rawPort_) && listening(telnetPort_)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

Ser2net::~Ser2net() {
    kill();
}

bool Ser2net::ok() const {
    return pid_ > 0 && listening(rawPort_) && listening(telnetPort_);
}

std::string Ser2net::url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(scheme == "socket" ? rawPort_ : telnetPort_);
}

void Ser2net::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace test
