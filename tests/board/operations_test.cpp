// The board's operations on the fake link: the data they give, and the kind and message of
// every failure the exchange and the files can give them.
#include "board/operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/ofpfile.h"
#include "board/xmit.h"
#include "support/fake_link.h"
#include "support/fake_terminal.h"
#include "support/images.h"
#include "support/temp_files.h"

namespace {

using board::FailureKind;
using test::kAckByte;
using test::kNakByte;

class OperationsTest : public ::testing::Test {
  protected:
    void TearDown() override { sel_bin_file = 0; }

    test::FakeTerminal term;
    test::FakeLink link;
    test::TempDir dir;
    TransferProgress quiet;
    MEM_MAP map{};  // no entry: every address four bytes wide
};

TEST_F(OperationsTest, AQueryGivesTheBoardsAnswer) {
    link.status.width = 4;
    link.status.promAvail = 1234;
    const auto status = board::readStatus(-1);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->promAvail, 1234);

    link.memory = {{0x1000, 0x11}, {0x1001, 0x22}, {0x1002, 0x33}};
    const auto words = board::readMemory(0x1000, 3, -1);
    ASSERT_TRUE(words.ok());
    EXPECT_EQ(words.value(), (std::vector<std::uint32_t>{0x11, 0x22, 0x33}));
}

// Each way the exchange fails names its kind; the message is the loop's for the operation.
TEST_F(OperationsTest, EachExchangeFaultHasItsKind) {
    struct Case {
        const char* name;
        std::vector<test::AnswerByte> ack;
        FailureKind kind;
    } cases[] = {
        {"nak", {{kNakByte, 0.0}}, FailureKind::Nak},
        {"silence", {}, FailureKind::NoAnswer},
        {"spoiled", {{kAckByte, 0.0, true}}, FailureKind::Spoiled},
    };
    int packet = 0;
    for (const Case& c : cases) {
        // The failed exchange leaves the line out of step: the status query that brings it
        // back is the next packet, answered in full.
        link.script[++packet] = c.ack;
        const auto written = board::writeMemory(0x2000, 7, -1);
        ASSERT_FALSE(written.ok()) << c.name;
        EXPECT_EQ(written.failure().kind, c.kind) << c.name;
        EXPECT_EQ(written.failure().message, "Write error - press any key to continue") << c.name;
        ++packet;
    }
}

TEST_F(OperationsTest, AnAnswerWithBytesBehindItIsOutOfStep) {
    link.script[1] = {{kAckByte, 0.0}};
    for (int i = 0; i < int(sizeof(OFP_STATUS)) + 1; ++i) link.script[1].push_back({0, 0.0});
    const auto status = board::readStatus(-1);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().kind, FailureKind::OutOfStep);
    EXPECT_EQ(status.failure().message, "Status - comm error - press any key to continue");
}

TEST_F(OperationsTest, ALineThatStaysOutOfStepGivesThePacketUp) {
    link.script[1] = {{kNakByte, 0.0}};
    for (int i = 2; i < 2 + kStepTries; ++i) link.script[i] = {{kNakByte, 0.0}};
    ASSERT_FALSE(board::boot(-1).ok());
    const auto erased = board::erase(OFP_STATUS{}, -1);
    ASSERT_FALSE(erased.ok());
    EXPECT_EQ(erased.failure().kind, FailureKind::OutOfStep);
    EXPECT_EQ(erased.failure().message, "Misc - comm error - press any key to continue");
}

TEST_F(OperationsTest, AFailedFillTellsWhereItStoppedAndTheWordsBeforeIt) {
    link.script[2] = {{kNakByte, 0.0}};  // the second packet of 128 words
    std::uint32_t next = 0;
    const auto filled = board::fillMemory(board::Fill{0x100, 0x100 + 299, 4, 5}, next, -1);
    ASSERT_FALSE(filled.ok());
    EXPECT_EQ(filled.failure().kind, FailureKind::Nak);
    EXPECT_EQ(filled.failure().wordsMoved, 128u);
    EXPECT_EQ(next, 0x100u + 256u);  // past the refused packet: the board may have taken some

    const auto tooLarge = board::fillMemory(board::Fill{0, 0xFFFFFFFF, 1, 0}, next, -1);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.failure().kind, FailureKind::TooLarge);
    EXPECT_EQ(link.sent.size(), 2u);  // the too large one sent nothing
}

TEST_F(OperationsTest, ARamTestOutsideItsRangesIsRefusedUnsent) {
    const board::RamTest bad[] = {{0, 0, 4}, {7, 0, 4}, {1, 0, -1}, {1, 0, 20}};
    for (const board::RamTest& t : bad) {
        const auto tested = board::ramTest(t, -1);
        ASSERT_FALSE(tested.ok());
        EXPECT_EQ(tested.failure().kind, FailureKind::Refused);
    }
    EXPECT_TRUE(link.sent.empty());
    link.ramTest.result = 3;
    const auto tested = board::ramTest({2, 0x800, 4}, -1);
    ASSERT_TRUE(tested.ok());
    EXPECT_EQ(tested->result, 3);
}

TEST_F(OperationsTest, ABurnIsRefusedBeforeAnyPacketForWhatItCannotBurn) {
    const std::string image = dir.path("p.bin");
    test::writeImage(image, test::burnImage(300), false);
    const std::string cut = dir.path("cut.bin");
    test::writeImage(cut, test::burnImage(300), false, false);
    test::writeText(cut, test::readText(cut).substr(0, 200));
    OFP_STATUS small{};
    small.width = 4;
    small.promAvail = 299;
    struct Case {
        const char* name;
        std::string file;
        OFP_STATUS status;
        FailureKind kind;
    } cases[] = {
        {"too large", image, small, FailureKind::TooLarge},
        {"short image", cut, OFP_STATUS{}, FailureKind::BadImage},
        {"no file", dir.path("absent.bin"), OFP_STATUS{}, FailureKind::FileRefused},
    };
    for (const Case& c : cases) {
        const auto burned = board::burnProgram(c.file.c_str(), c.status, quiet, -1);
        ASSERT_FALSE(burned.ok()) << c.name;
        EXPECT_EQ(burned.failure().kind, c.kind) << c.name;
        EXPECT_FALSE(burned.failure().message.empty()) << c.name;
    }
    EXPECT_TRUE(link.sent.empty());
    const auto burned = board::burnProgram(image.c_str(), OFP_STATUS{}, quiet, -1);
    ASSERT_TRUE(burned.ok());
    EXPECT_EQ(burned->words, 300u);
}

TEST_F(OperationsTest, AVerifyOfABoardWithoutProgramSaysSo) {
    const std::string image = dir.path("p.bin");
    test::writeImage(image, test::burnImage(10), false);
    link.status.active = -1;
    link.status.width = 4;
    OFP_STATUS status{};
    const auto verified = board::verifyProgram(image.c_str(), status, quiet, -1);
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.failure().kind, FailureKind::NoProgram);
    EXPECT_EQ(status.width, 4);  // refreshed from the board first
}

TEST_F(OperationsTest, AnImageWithoutSectionsRunsNothingAndIsNoExchangesFault) {
    const std::string image = dir.path("empty.bin");
    test::writeImage(image, {}, false);
    link.script[1] = {{kNakByte, 0.0}};
    ASSERT_FALSE(board::writeMemory(0, 0, -1).ok());  // an earlier exchange that failed
    const auto ran = board::loadAndRun(image.c_str(), quiet, -1);
    ASSERT_FALSE(ran.ok());
    EXPECT_EQ(ran.failure().kind, FailureKind::Refused);
}

TEST_F(OperationsTest, AHexLoadMovesItsWordsAndAMissingFileIsRefused) {
    const std::string hex = dir.path("m.hex");
    test::writeText(hex, ":0800000001000000020000000000F5\n:00000001FF\n");
    board::HexCursor cursor;
    const auto loaded = board::loadHexFile(hex.c_str(), 0x3000, &map, cursor, quiet, -1);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(cursor.words, 2u);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].aux(), 0x3000u);
    EXPECT_EQ(link.sent[0].dataWord(1), 2u);

    const auto missing =
        board::loadHexFile(dir.path("none.hex").c_str(), 0, &map, cursor, quiet, -1);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure().kind, FailureKind::FileRefused);
    EXPECT_EQ(missing.failure().note.rfind("Cannot open ", 0), 0u);
}

TEST_F(OperationsTest, ABlockFileOfAnotherSizeIsNoBlockOfThisOne) {
    test::TempDir cwd;
    EEP_BLOCK block{};
    block.num = 1;
    block.start = 0x100;
    block.size = 4;
    block.type = 1;
    const std::string file = dir.path("b.blk");
    test::writeText(file, std::string(512, '\0') + std::string(12, 'x'));
    const auto burned = board::burnEepBlock(file.c_str(), block, &map, quiet, -1);
    ASSERT_FALSE(burned.ok());
    EXPECT_EQ(burned.failure().kind, FailureKind::FileError);
    EXPECT_EQ(burned.failure().message, "File size incorrect.");
    EXPECT_TRUE(link.sent.empty());

    block.size = kEepBufWords + 1;
    char name[kEepNameSize] = {};
    const auto saved = board::saveEepBlock(block, nullptr, nullptr, &map, quiet, -1, name);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().kind, FailureKind::Refused);
}

}  // namespace
