// What the transfers report to the progress they are given, apart from any face: the events
// follow the packets and their answers, and verify stops where the progress says.
#include "board/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/ofpfile.h"
#include "board/transfer.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"
#include "support/images.h"

namespace {

using test::patternSection;

// Keeps every event as a line of text; stops a verify at difference `stopAt` (from 1).
class Recorder : public TransferProgress {
  public:
    void burnBegins(std::uint64_t packets) override { add("burn of " + std::to_string(packets)); }
    void burnPacketAnswered(std::uint64_t n, std::uint64_t dataBytes, bool acked) override {
        add("burn packet " + std::to_string(n) + " " + std::to_string(dataBytes) +
            (acked ? " ACK" : " no ACK"));
    }
    void burnEnds(bool complete) override { add(complete ? "burn complete" : "burn aborted"); }
    void sectionBegins(std::int16_t section, std::int64_t packets, std::int32_t address) override {
        // The casts match the variadic format: %d, %lld and %X read fixed argument types, while
        // the parameters come as std::int16_t, std::int64_t and std::int32_t. The address prints
        // in hex without padding, so 0x4000 gives "at 4000".
        char line[64];
        std::snprintf(line, sizeof line, "section %d of %lld at %X", int(section),
                      static_cast<long long>(packets), unsigned(address));
        add(line);
    }
    void loadPacketAnswered(std::int64_t n, bool acked) override {
        add("load packet " + std::to_string(n) + (acked ? " ACK" : " no ACK"));
    }
    void programStarted() override { add("started"); }
    void verifyBegins() override { add("verify"); }
    // Only the address is kept; the two other values go unnamed and unused, so the expected events
    // say where a word differs and not how.
    bool differenceFound(std::uint32_t address, std::uint32_t, std::uint32_t) override {
        char line[32];
        std::snprintf(line, sizeof line, "differs at %X", unsigned(address));
        add(line);
        // The count goes up before it is compared, so stopAt = 2 answers true for the first
        // difference and false for the second. With stopAt at 0 the comparison never matches while
        // counting up from 0, and the verify runs to its end.
        return ++differences != stopAt;
    }

    std::vector<std::string> events;
    int stopAt = 0;
    int differences = 0;

  private:
    void add(const std::string& e) { events.push_back(e); }
};

class ProgressTest : public ::testing::Test {
  protected:
    // sel_bin_file is a global that outlives the fixture, so it goes back to 0 here and no test
    // starts with what an earlier one left in it.
    void TearDown() override { sel_bin_file = 0; }
    // Each call writes to the same path in the test's own directory, so a later image replaces the
    // earlier one. Use the returned name before asking for the next image.
    std::string image(const std::vector<test::Section>& sections) {
        const std::string name = dir.path("i.bin");
        test::writeImage(name, sections, false);
        return name;
    }
    // Nothing of any face reached the console or the screen.
    void expectNothingShown() {
        EXPECT_EQ(term.out(), "");
        for (int r = 0; r < 25; ++r) EXPECT_EQ(term.rowText(r), "") << r;
    }

    test::FakeTerminal term;
    test::TempDir dir;
    Recorder progress;
};

TEST_F(ProgressTest, BurnReportsEveryAnsweredPacketAndHowItEnded) {
    struct Case {
        // The number doubles as the key into the link's script, which counts packets from 1.
        int refused;  // packet without ACK, 0 for none
        std::vector<std::string> events;
    };
    // 300 words are 1200 bytes, which go out as 512 + 512 + 176, hence three packets with a short
    // last one. A refusal of packet 2 must leave no trace of packet 3.
    const Case cases[] = {
        {0,
         {"burn of 3", "burn packet 1 512 ACK", "burn packet 2 512 ACK", "burn packet 3 176 ACK",
          "burn complete"}},
        {2, {"burn of 3", "burn packet 1 512 ACK", "burn packet 2 512 no ACK", "burn aborted"}},
    };
    for (const Case& c : cases) {
        // A new link for each case starts the packet count at 1 again and carries over neither the
        // script nor the refused answer of the case before.
        test::FakeLink link;
        if (c.refused != 0) link.script[c.refused] = {{test::kNakByte, 0.0}};
        // The recorder belongs to the fixture and is shared by the cases, so its events must be
        // emptied before each transfer.
        progress.events.clear();
        EXPECT_EQ(burnOfp(image(test::burnImage(300)).c_str(), progress, -1),
                  c.refused != 0 ? 1 : 0);
        EXPECT_EQ(progress.events, c.events) << c.refused;
    }
    expectNothingShown();
}

TEST_F(ProgressTest, LoadReportsSectionsPacketsAndTheStart) {
    struct Case {
        int refused;
        std::vector<std::string> events;
    };
    // The 300-word section takes packets 1 to 3 and the 2-word section packet 4, which makes the
    // run packet number 5. Packet numbers in the events start again at 1 with each section, while
    // the link's script keeps counting through.
    const Case cases[] = {
        {0,
         {"section 1 of 3 at 809800", "load packet 1 ACK", "load packet 2 ACK", "load packet 3 ACK",
          "section 2 of 1 at 4000", "load packet 1 ACK", "started"}},
        // No further section, no run packet.
        {2, {"section 1 of 3 at 809800", "load packet 1 ACK", "load packet 2 no ACK"}},
        // A refused run packet: every section loaded, no start.
        {5,
         {"section 1 of 3 at 809800", "load packet 1 ACK", "load packet 2 ACK", "load packet 3 ACK",
          "section 2 of 1 at 4000", "load packet 1 ACK"}},
    };
    for (const Case& c : cases) {
        test::FakeLink link;
        if (c.refused != 0) link.script[c.refused] = {{test::kNakByte, 0.0}};
        progress.events.clear();
        const std::string name = image({patternSection(0x809800, 300), patternSection(0x4000, 2)});
        EXPECT_EQ(loadRamAndRunOfp(name.c_str(), progress, -1), c.refused != 0 ? 1 : 0);
        EXPECT_EQ(progress.events, c.events) << c.refused;
    }
    expectNothingShown();
}

TEST_F(ProgressTest, VerifyStopsWhereTheProgressSays) {
    test::FakeLink link;
    const std::vector<test::Section> sections = test::burnImage(300);
    OFP_STATUS status{};
    status.start = 0x400100;
    status.width = 2;
    // Width 2 gives each 4-byte word two addresses, so word i lies at start + 2 * i. Words 1, 101
    // and 201 get their lowest bit flipped: word 1 is at 0x400102 and word 101 at 0x400100 + 202 =
    // 0x4001CA.
    for (std::uint32_t i = 0; i < 300; ++i)
        link.memory[status.start + 2 * i] = sections[4].words[i] ^ (i % 100 == 1 ? 1u : 0u);
    link.readStep = 2;
    progress.stopAt = 2;
    // The result counts the differences up to and including the one that stopped the verify. Both
    // lie in the first block of 128 words; word 201 belongs to the second, which must never be
    // asked for.
    EXPECT_EQ(verifyOfp(image(sections).c_str(), &status, progress, -1), 2);
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{"verify", "differs at 400102", "differs at 4001CA"}));
    EXPECT_EQ(link.sent.size(), 1u) << "no block after the stop";
    expectNothingShown();
}

}  // namespace
