// What the link tests share: a pseudo-terminal whose master end the test plays as the board,
// a console that keeps what was printed, and a serial line that counts what the driver asks.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "link/conf.h"
#include "link/drv.h"
#include "link/io.h"
#include "platform/console.h"
#include "platform/serial.h"
#include "support/fake_terminal.h"
#include "support/pty.h"

namespace linktest {

// The POSIX line with a count of the openings and programmings the driver asked for.
class CountingLine : public platform::SerialLine {
  public:
    CountingLine() : real_(platform::serialLine()) { platform::setSerialLine(this); }
    ~CountingLine() override { platform::setSerialLine(nullptr); }
    CountingLine(const CountingLine&) = delete;
    CountingLine& operator=(const CountingLine&) = delete;

    int open(const char* device) override {
        ++opens;
        return real_.open(device);
    }
    int configure(const platform::LineSettings& s) override {
        ++configures;
        last = s;
        return real_.configure(s);
    }
    long read(void* buf, std::size_t n) override { return real_.read(buf, n); }
    long write(const void* buf, std::size_t n) override { return real_.write(buf, n); }
    void dropOutput() override { real_.dropOutput(); }
    int fd() const override { return real_.fd(); }
    void close() override { real_.close(); }

    int opens = 0;
    int configures = 0;
    platform::LineSettings last{};

  private:
    platform::SerialLine& real_;
};

// Plays the board on the master end in a thread of its own: after the n-th complete wake-up
// pattern (from 1) it sends answer(n), after delay(n).
class Board {
  public:
    using Answer = std::function<std::string(int)>;
    Board(int master, Answer answer, std::function<double(int)> delay = nullptr)
        : master_(master), answer_(std::move(answer)), delay_(std::move(delay)) {
        thread_ = std::thread([this] { run(); });
    }
    ~Board() { (void)received(); }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    int patterns() const { return patterns_; }
    // Everything received, once the board has stopped.
    std::string received() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return got_;
    }

  private:
    void run() {
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[256];
            ssize_t k = ::read(master_, buf, sizeof buf);
            if (k <= 0) return;
            got_.append(buf, static_cast<std::size_t>(k));
            while (got_.size() >= scanned_ + 5) {
                if (got_.compare(scanned_, 5, "CXCXC") != 0) {
                    ++scanned_;
                    continue;
                }
                scanned_ += 5;
                int n = ++patterns_;
                if (delay_) {
                    std::this_thread::sleep_for(std::chrono::duration<double>(delay_(n)));
                }
                std::string a = answer_(n);
                if (!a.empty()) (void)!::write(master_, a.data(), a.size());
            }
        }
    }

    int master_;
    Answer answer_;
    std::function<double(int)> delay_;
    std::atomic<bool> stop_{false};
    std::atomic<int> patterns_{0};
    std::string got_;
    std::size_t scanned_ = 0;
    std::thread thread_;
};

// A pseudo-terminal as the port, COM1's settings naming it, the console kept in `term`.
class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        config_for_com1(&com, -1);
        std::snprintf(com.device, sizeof com.device, "%s", pty.slaveName().c_str());
    }
    void TearDown() override { RS232end(); }

    // Everything printed so far: the cursor's row is ended with a line feed to get it out.
    std::string printed() {
        platform::conPrintf("\n");
        return term.out();
    }

    // Seconds since the test's mark.
    double since(std::chrono::steady_clock::time_point t0) const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    test::FakeTerminal term;
    test::Pty pty;
    COM_PORT_TYPE com{};
};

// A LinkTest whose line is already open with COM1's settings.
class OpenLinkTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        ASSERT_NE(config_rs232(&com), 0) << RS232why();
    }
};

}  // namespace linktest
