// The program images the loop's program tests work with, and the RAM test screen they take
// as proof that the board answers again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "loop_session.h"
#include "support/images.h"

namespace e2e {

constexpr std::uint32_t kCodeAddr = 0x401000;  // where the simulated board stores a program
constexpr std::uint32_t kProgramWords = 300;   // burnt as 3 packets, verified as 3 blocks
constexpr std::uint32_t kSpoil = 0x00010000;

// The program images in the test's directory, for quendar in tmux (LoopSession) or the loop
// in-process on the fake clock (LoopInProcess).
template <class Session>
class ProgramOn : public Session {
  protected:
    void SetUp() override {
        Session::SetUp();
        if (this->IsSkipped()) return;
        image = test::burnImage(kProgramWords);
        test::writeImage(this->dir.path("p.ser"), image, true);
        test::writeImage(this->dir.path("p.bin"), image, false);
    }
    // A copy of the image as `name` with `n` program words spoiled from word `first` on, and
    // word `also` as well when given.
    std::string spoiled(const std::string& name, std::uint32_t first, std::uint32_t n,
                        std::uint32_t also = kProgramWords) {
        std::vector<test::Section> copy = image;
        for (std::uint32_t i = first; i < first + n; ++i) copy[4].words[i] ^= kSpoil;
        if (also < kProgramWords) copy[4].words[also] ^= kSpoil;
        test::writeImage(this->dir.path(name), copy, true);
        return name;
    }
    // The listing entry of a spoiled program word i.
    std::string entry(std::uint32_t i) const {
        const std::uint32_t w = image[4].words[i];
        char text[40];
        std::snprintf(text, sizeof text, "%06X    %08X %08X", unsigned(kCodeAddr + i),
                      unsigned(w ^ kSpoil), unsigned(w));
        return text;
    }
    std::vector<test::Section> image;
};

// The screen of "RT 1 809800 4" on a board without RAM failures.
inline Screen ramTestScreen() {
    Screen s;
    s.prompt()
        .at(5, 5, "RAM Test Results")
        .at(7, 5, "Test Type: 1  Start Address: 00809800  # Words: 16")
        .at(8, 5, "# of Failures: 0");
    return s;
}

// The screen of "RT 1 809800 4" whose answer did not come: its title alone, and the message.
inline Screen failedRamTestScreen() {
    Screen s;
    s.prompt("RT 1 809800 4")
        .at(5, 5, "RAM Test Results")
        .at(21, 10, "Status - comm error - press any key to continue");
    return s;
}

}  // namespace e2e
