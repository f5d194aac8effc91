// quendar in a real terminal (tmux at 80x25): what the operator sees of a console burn, and
// the terminal handed back intact on every way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "e2e_support.h"
#include "support/images.h"

namespace {

class InTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (e2e::runProgram({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    }
    void startSim(const std::vector<std::string>& options = {}) {
        sim = std::make_unique<e2e::Sim>(dir.path(""), options);
        ASSERT_TRUE(sim->ok()) << sim->error();
    }
    // Runs quendar with `args` in the terminal; afterwards the shell shows its exit status
    // and the terminal's modes as quendar left them.
    void run(const std::string& args) {
        // One echo, so the status and the modes show up together.
        const std::string command = "'" + std::string(e2e::quendarPath()) + "' " + args +
                                    "; s=$?; m=$(stty -a | tr ' ' '\\n' | "
                                    "grep -x -e '-*icanon' -e '-*echo' | tr '\\n' ' '); "
                                    "echo \"exit=$s modes: $m\"; sleep 600";
        ASSERT_TRUE(term.start(command));
    }
    test::TempDir dir;
    e2e::Tmux term{dir.path("")};
    std::unique_ptr<e2e::Sim> sim;
};

TEST_F(InTerminal, ConsoleBurnCountsInPlaceAndHandsTheTerminalBack) {
    startSim();
    const std::string image = dir.path("prog.ser");
    test::writeImage(image, test::burnImage(1500), true);
    run("-l" + sim->line() + " -p" + image);
    ASSERT_TRUE(term.waitFor("exit=", 30)) << term.screen();
    const std::string screen = term.screen();
    EXPECT_NE(screen.find("exit=0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Total packets:    12\n         sent:    12\nBurn complete"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("sent:"), screen.rfind("sent:")) << "the counter scrolled\n" << screen;
    EXPECT_NE(screen.find("modes: icanon echo"), std::string::npos) << screen;
}

// A key that ends the handshake, as tmux names it.
class HandshakeKey : public InTerminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(HandshakeKey, EndsWithStatusOneAndRestoresTheTerminal) {
    startSim({"--fault", "deaf"});
    run("-l" + sim->line());
    ASSERT_TRUE(term.waitFor("Reset target system now ...", 10)) << term.screen();
    term.keys(GetParam());
    ASSERT_TRUE(term.waitFor("exit=", 5)) << term.screen();
    const std::string screen = term.screen();
    EXPECT_NE(screen.find("exit=1"), std::string::npos) << screen;
    EXPECT_NE(screen.find("modes: icanon echo"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(CtrlCAndEsc, HandshakeKey, ::testing::Values("C-c", "Escape"),
                         [](const auto& info) {
                             return std::string(info.param[0] == 'C' ? "CtrlC" : "Esc");
                         });

}  // namespace
