// The board and the session driven in-process, with a clock the test advances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/packet.h"
#include "sim/client/simclient.h"
#include "sim/core/options.h"
#include "sim/core/session.h"
#include "sim/core/state.h"
#include "test_words.h"

namespace qsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Harness {
    Board board = boardDefaults();
    Session s;
    std::int64_t t = 1'000'000'000;
    Bytes sent;  // bytes queued since the last clear (a flush clears too)
    std::vector<OutChunk> chunks;
    std::vector<std::string> trace;
    bool stateChanged = false;

    explicit Harness(SessionConfig cfg = {}) { s.cfg = std::move(cfg); }

    void take(SessionOutput& o) {
        if (o.flush) sent.clear();
        for (OutChunk& c : o.chunks) {
            sent.insert(sent.end(), c.bytes.begin(), c.bytes.end());
            chunks.push_back(c);
        }
        trace.insert(trace.end(), o.trace.begin(), o.trace.end());
        stateChanged |= o.stateChanged;
    }
    void feed(const Bytes& bytes) {
        for (std::uint8_t b : bytes) {
            SessionOutput o;
            t += 1000;
            sessionTick(s, board, t, o);
            sessionByte(s, board, b, t, o);
            take(o);
        }
    }
    void idle(std::int64_t ns) {
        t += ns;
        SessionOutput o;
        sessionTick(s, board, t, o);
        take(o);
    }
    Bytes wakeUp() {
        sent.clear();
        feed({'C', 'X', 'C', 'X', 'C'});
        return sent;
    }
    // One packet and what it drew once the line has been quiet.
    Bytes ask(const Bytes& packet) {
        sent.clear();
        feed(packet);
        idle(kQuietGapNs);
        return sent;
    }
    Bytes read(int cmd, int n, std::uint32_t addr) { return ask(packetBytes(cmd, n, addr)); }
    // One line of the control input, 1 ms after the last event.
    void control(const std::string& line) {
        t += 1'000'000;
        SessionOutput o;
        sessionControl(s, board, line, t, o);
        take(o);
    }
};

Bytes ackThen(const Bytes& data) {
    // The vector is made one byte longer than the data and filled with ACK, then all but its first
    // byte are overwritten. Empty data therefore gives a lone ACK.
    Bytes b(data.size() + 1, ACK);
    std::copy(data.begin(), data.end(), b.begin() + 1);
    return b;
}

Bytes statusBytes(const OFP_STATUS& s) {
    // The record is compared as it lies in memory, byte order and any padding included, because
    // the answer carries that same image: 96 bytes, 97 with the ACK.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&s);
    return {p, p + sizeof s};
}

TEST(SimSession, WorkedStatusExampleGetsAckAndTheRecord) {
    Harness h;
    ASSERT_EQ(h.wakeUp(), Bytes{ACK});
    // Written out by hand so that the test doesn't lean on packetBytes(). The first four bytes are
    // the checksum, low byte first: 0xFFFFFFEC is minus 20, and 20 is length 12 plus command 8,
    // the only other bytes that are not zero.
    Bytes got = h.ask({0xEC, 0xFF, 0xFF, 0xFF, 0x0C, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(got, ackThen(statusBytes(currentStatus(h.board))));
    // The handshake has left two entries in the trace by now, so the packet's own line is at index
    // 2.
    EXPECT_EQ(h.trace[2], "rx 1 GET_STATUS(8) len=12 blk=0 aux=0x00000000 sum=ok data=");
}

TEST(SimSession, BadPacketsGetOneNakAndTheNextPacketWorks) {
    Bytes good = packetBytes(GET_STATUS, 0, 0);
    Bytes badSum = good;
    badSum[0] ^= 1;
    Bytes tooShort = good;
    // A packet's header alone is 12 bytes, so 11 can't be a length.
    tooShort[4] = 11;
    Bytes tooLong = packetBytes(WRITE_MEMORY, 0, 0, Bytes(512, 1));
    // The length is stored low byte first: 13 + 2 * 256 = 525, one more than the longest packet,
    // 12 bytes of header and 512 of data.
    tooLong[4] = 13;  // 525
    tooLong[5] = 2;
    Bytes cut = packetBytes(WRITE_MEMORY, 0, 0x100, Bytes(512, 7));
    cut.resize(100);
    Bytes strayFirst = good;
    strayFirst.insert(strayFirst.begin(), 0x42);
    Bytes wrongLength = packetBytes(WRITE_MEMORY, 0, 0x100, Bytes(40, 7));
    // The packet is really 12 + 40 = 52 bytes long. Claiming 24 makes the session judge it after
    // 24 bytes, and the other 28 must neither be taken for a new packet nor draw a second NAK.
    wrongLength[4] = 24;  // the rest lands as its remains
    struct Case {
        const char* name;
        Bytes bad;
    } cases[] = {{"checksum", badSum},        {"length 11", tooShort},
                 {"length 525", tooLong},     {"cut short", cut},
                 {"stray first", strayFirst}, {"length too small", wrongLength}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so that leftovers of one bad packet can't help or harm the
        // next.
        Harness h;
        h.wakeUp();
        EXPECT_EQ(h.ask(c.bad), Bytes{NAK});
        EXPECT_EQ(h.ask(good), ackThen(statusBytes(currentStatus(h.board))));
        EXPECT_EQ(h.board.status.active, -1);  // nothing of the bad packet was carried out
    }
}

TEST(SimSession, NakWaitsForTheLineToGoQuiet) {
    Harness h;
    h.wakeUp();
    Bytes bad = packetBytes(GET_STATUS, 0, 0);
    bad[1] ^= 1;
    h.sent.clear();
    h.feed(bad);
    // The next byte fed comes 1000 ns later, still 1000 ns short of the gap, so the NAK is still
    // held back when the wait starts again.
    h.idle(kQuietGapNs - 2000);
    EXPECT_TRUE(h.sent.empty());
    h.feed({1, 2, 3});  // more remains restart the wait
    h.idle(kQuietGapNs - 2000);
    EXPECT_TRUE(h.sent.empty());
    // This brings the silence since the last byte to exactly kQuietGapNs, which is enough: the gap
    // counts as reached, not only as passed.
    h.idle(2000);
    EXPECT_EQ(h.sent, Bytes{NAK});
    // The trace gives bytes in hexadecimal, so 15 is the NAK. The bad packet took number 1, which
    // is why a fault can be aimed at it.
    EXPECT_EQ(h.trace.back(), "tx 1 bytes=15");
}

TEST(SimSession, MemoryRoundTripsAtWordAddresses) {
    Harness h;
    h.wakeUp();
    const std::uint32_t d = h.board.status.dStartAddr;  // data EEPROM, width 1
    struct Case {
        const char* name;
        // How far apart two words are depends on the memory's width. At width 4 one address holds
        // a whole word and the second is at +1; at width 1 an address holds one byte and the
        // second is at +4, so d + 8 is followed by d + 12. RAM wraps from 0xFFFFFF to 0.
        std::uint32_t addr, second;  // where a block's first and second word are
    } cases[] = {{"RAM", 0x1000, 0x1001},
                 {"RAM at the top", 0xFFFFFF, 0x000000},
                 {"program EEPROM, width 4", 0x400010, 0x400011},
                 {"data EEPROM, width 1", d + 8, d + 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = words(0x11223344, 3);
        EXPECT_EQ(h.ask(packetBytes(WRITE_MEMORY, 0, c.addr, data)), Bytes{ACK});
        EXPECT_EQ(h.read(READ_MEMORY, 3, c.addr), ackThen(data));
        // Dropping the first four bytes leaves words two and three. Reading them from `second`
        // proves the address step, which the plain round trip above can't: a wrong step used by
        // both write and read would cancel out there.
        Bytes tail(data.begin() + 4, data.end());
        EXPECT_EQ(h.read(READ_MEMORY, 2, c.second), ackThen(tail));
    }
    // Addresses are 24 bits: the top byte of aux is not part of them.
    EXPECT_EQ(h.read(READ_MEMORY, 1, 0x7F001000), ackThen(words(0x11223344, 1)));
}

TEST(SimSession, SerialEepromIsApartFromMemory) {
    Harness h;
    h.wakeUp();
    // Both memories get different words at the same address 0x20. If they shared storage, the
    // second write would show in the first read below.
    EXPECT_EQ(h.ask(packetBytes(WRITE_SERIAL_EEPROM, 0, 0x20, words(0xA0A0A0A0, 2))), Bytes{ACK});
    EXPECT_EQ(h.ask(packetBytes(WRITE_MEMORY, 0, 0x20, words(0x01020304, 2))), Bytes{ACK});
    EXPECT_EQ(h.read(READ_SERIAL_EEPROM, 2, 0x20), ackThen(words(0xA0A0A0A0, 2)));
    EXPECT_EQ(h.read(READ_MEMORY, 2, 0x20), ackThen(words(0x01020304, 2)));
    EXPECT_EQ(h.read(READ_SERIAL_EEPROM, 1, 0x22), ackThen(Bytes(4, 0xFF)));  // erased
    // Word 8191 is the last one, so a read of two from there is refused as a whole and not cut
    // down to one.
    EXPECT_EQ(h.read(READ_SERIAL_EEPROM, 2, 8191), Bytes{NAK});               // past its 8192 words
    EXPECT_EQ(h.ask(packetBytes(WRITE_SERIAL_EEPROM, 0, 8192, words(1, 1))), Bytes{NAK});
}

TEST(SimSession, ReadCountsOutsideOneTo128AreRefused) {
    Harness h;
    h.wakeUp();
    EXPECT_EQ(h.read(READ_MEMORY, 0, 0), Bytes{NAK});
    EXPECT_EQ(h.read(READ_MEMORY, 129, 0), Bytes{NAK});
    EXPECT_EQ(h.read(READ_SERIAL_EEPROM, 0, 0), Bytes{NAK});
    // 128 words are 512 bytes, the most data a packet carries, plus the ACK.
    EXPECT_EQ(h.read(READ_MEMORY, 128, 0).size(), 1u + 512u);
}

// Sends a burn as the host does: BURN_FIRST with min(B, 512) bytes, BURN_NEXT 512, BURN_LAST
// the rest (possibly none), at least two packets.
void burn(Harness& h, const Bytes& image) {
    // Rounds up to whole packets, but never below two, since a burn needs both a first and a last.
    // One word (4 bytes) goes as 4 + 0, 128 words as 512 + 0, and 257 words (1028 bytes) as 512 +
    // 512 + 4.
    std::size_t total = std::max<std::size_t>(2, (image.size() + 511) / 512);
    std::size_t at = 0;
    for (std::size_t i = 1; i <= total; ++i) {
        std::size_t n =
            i == total ? image.size() - at : std::min<std::size_t>(512, image.size() - at);
        int cmd = i == 1 ? BURN_FIRST : i == total ? BURN_LAST : BURN_NEXT;
        Bytes data(image.begin() + long(at), image.begin() + long(at + n));
        // In a helper, ASSERT leaves only the helper: the test that called it goes on, already
        // marked as failed.
        ASSERT_EQ(h.ask(packetBytes(cmd, 0, 0, data)), Bytes{ACK}) << "packet " << i;
        at += n;
    }
}

TEST(SimSession, BurnStoresTheWordsAndUpdatesTheRecord) {
    for (int width : {4, 1, 2}) {
        // The counts lie on both sides of the packet borders: 128 words fill the first packet and
        // leave the last one empty, 129 put one word into the last, 256 fill two and 257 need a
        // BURN_NEXT.
        for (int n : {1, 128, 129, 256, 257}) {
            SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(n) + " words");
            Harness h;
            h.board.status.width = width;
            h.wakeUp();
            // The first word carries the count, so every length has its own build_ID, which the
            // record takes from the first word of the image.
            Bytes image = words(0xC0DE0000u + std::uint32_t(n), n);
            burn(h, image);
            EXPECT_TRUE(h.stateChanged);
            OFP_STATUS s = currentStatus(h.board);
            EXPECT_EQ(s.active, 1);
            EXPECT_EQ(s.start, h.board.status.codeAddr);
            EXPECT_EQ(s.size, n);
            EXPECT_EQ(s.build_ID, 0xC0DE0000u + std::uint32_t(n));
            EXPECT_EQ(s.sChecksum, crc32(0, image.data(), image.size()));
            EXPECT_EQ(s.checksum, s.sChecksum);
            // Read back as verify does: 128 words at a time, 128 * 4 / width addresses apart.
            Bytes back;
            std::uint32_t addr = s.start;
            for (int left = n; left > 0; left -= 128) {
                int k = std::min(left, 128);
                Bytes got = h.read(READ_MEMORY, k, addr);
                // This has to stop the test: the lines below step over the ACK, which an empty
                // answer doesn't have.
                ASSERT_EQ(got.size(), 1u + 4u * k);
                back.insert(back.end(), got.begin() + 1, got.end());
                // 128 words are 512 bytes: 128 addresses at width 4, 256 at width 2 and 512 at
                // width 1.
                addr += std::uint32_t(k * 4 / width);
            }
            EXPECT_EQ(back, image);
        }
    }
}

TEST(SimBoard, ChecksumIsTheStandardCrc32) {
    const char check[] = "123456789";
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits. The length 9
    // leaves out the string's closing zero.
    EXPECT_EQ(crc32(0, reinterpret_cast<const std::uint8_t*>(check), 9), 0xCBF43926u);
    // Continuing a CRC gives the CRC of the whole.
    std::uint32_t part = crc32(0, reinterpret_cast<const std::uint8_t*>(check), 4);
    EXPECT_EQ(crc32(part, reinterpret_cast<const std::uint8_t*>(check) + 4, 5), 0xCBF43926u);
}

TEST(SimSession, SecondBurnGetsTheNextProgramNumber) {
    Harness h;
    h.wakeUp();
    burn(h, words(1, 10));
    burn(h, words(2, 3));
    EXPECT_EQ(h.board.status.active, 2);
    // The record describes the latest burn alone: 3 words, not 13.
    EXPECT_EQ(h.board.status.size, 3);
}

TEST(SimSession, BurnPacketsOutOfOrderAreRefused) {
    Harness h;
    h.wakeUp();
    EXPECT_EQ(h.ask(packetBytes(BURN_NEXT, 0, 0, words(1, 128))), Bytes{NAK});
    EXPECT_EQ(h.ask(packetBytes(BURN_LAST, 0, 0)), Bytes{NAK});
    // A completed burn closes the sequence, so the BURN_NEXT after it is as much out of place as
    // one with no burn before it.
    burn(h, words(1, 4));
    EXPECT_EQ(h.ask(packetBytes(BURN_NEXT, 0, 0, words(1, 128))), Bytes{NAK});
    EXPECT_EQ(h.ask(packetBytes(BURN_FIRST, 0, 0, Bytes(6, 1))), Bytes{NAK});  // not whole words
    // A new handshake (a reset of the board) abandons a burn in progress.
    EXPECT_EQ(h.ask(packetBytes(BURN_FIRST, 0, 0, words(1, 4))), Bytes{ACK});
    EXPECT_EQ(h.wakeUp(), Bytes{ACK});
    EXPECT_EQ(h.ask(packetBytes(BURN_LAST, 0, 0)), Bytes{NAK});
}

TEST(SimSession, BurnLargerThanTheEepromIsRefused) {
    Harness h;
    h.board.status.totalBytes = 0x4000 + 1024;  // 256 words after the boot loader
    h.wakeUp();
    // The two packets fill the 256 words exactly and are both accepted. The limit is checked as
    // the data comes in, so the single word in BURN_LAST is what goes over it.
    EXPECT_EQ(h.ask(packetBytes(BURN_FIRST, 0, 0, words(1, 128))), Bytes{ACK});
    EXPECT_EQ(h.ask(packetBytes(BURN_NEXT, 0, 0, words(1, 128))), Bytes{ACK});
    EXPECT_EQ(h.ask(packetBytes(BURN_LAST, 0, 0, words(1, 1))), Bytes{NAK});
}

TEST(SimSession, CurrentChecksumFollowsTheEepromStoredOneStays) {
    Harness h;
    h.wakeUp();
    burn(h, words(5, 20));
    std::uint32_t stored = h.board.status.sChecksum;
    // Overwrites the fourth of the 20 burned words. `sChecksum` was fixed by the burn, while
    // currentStatus() works `checksum` out from what the EEPROM holds now, so only the latter
    // moves.
    h.ask(packetBytes(WRITE_MEMORY, 0, h.board.status.start + 3, words(0, 1)));
    OFP_STATUS s = currentStatus(h.board);
    EXPECT_EQ(s.sChecksum, stored);
    EXPECT_NE(s.checksum, stored);
}

TEST(SimSession, EraseClearsTheProgramButNotTheBootLoader) {
    Harness h;
    h.wakeUp();
    h.ask(packetBytes(WRITE_MEMORY, 0, h.board.status.startAddr, words(0xB007, 1)));
    burn(h, words(7, 300));
    // The burn has set the flag and take() never clears it, so without this line the check after
    // the erase would prove nothing.
    h.stateChanged = false;
    EXPECT_EQ(h.ask(packetBytes(ERASE_EEPROM, 0, 0)), Bytes{ACK});
    EXPECT_TRUE(h.stateChanged);
    OFP_STATUS s = currentStatus(h.board);
    EXPECT_EQ(s.active, -1);
    EXPECT_EQ(s.size, 0);
    // The program's words are at offsets 0 to 299, so this reads its last word and the one after
    // it; both must be in the erased state.
    EXPECT_EQ(h.read(READ_MEMORY, 2, h.board.status.codeAddr + 299), ackThen(Bytes(8, 0xFF)));
    EXPECT_EQ(h.read(READ_MEMORY, 1, h.board.status.startAddr), ackThen(words(0xB007, 1)));
}

TEST(SimSession, EraseFromInsideAPageKeepsTheWordsBeforeIt) {
    Harness h;
    h.board.status.codeAddr = 0x400801;  // byte offset 0x2004: inside a stored page
    h.wakeUp();
    h.ask(packetBytes(WRITE_MEMORY, 0, 0x400800, words(0xAA, 3)));
    EXPECT_EQ(h.ask(packetBytes(ERASE_EEPROM, 0, 0)), Bytes{ACK});
    // Only the word at 0x400800 lies before the code address and stays. The two after it are
    // erased, which gives 4 bytes of data and 8 of 0xFF.
    Bytes expect = words(0xAA, 1);
    expect.resize(12, 0xFF);
    EXPECT_EQ(h.read(READ_MEMORY, 3, 0x400800), ackThen(expect));
}

TEST(SimSession, RamTestReportsItsFailuresAndFillsTheFailBuffer) {
    Harness h;
    h.board.ramFailures = 3;
    h.wakeUp();
    // Here the count field picks the test pattern, and aux carries two things: the start address
    // in its low 24 bits and, in its top byte, the power of two of the words to test, so 4 means
    // 16 words, as `param3` confirms.
    Bytes got = h.read(RAM_TEST, 3, 4u << 24 | 0x123456);
    ASSERT_EQ(got.size(), 41u);
    TEST_STATUS r;
    std::memcpy(&r, got.data() + 1, sizeof r);
    EXPECT_EQ(r.result, 3);
    EXPECT_EQ(r.param1, 3);
    EXPECT_EQ(r.param2, 0x123456);
    EXPECT_EQ(r.param3, 16);
    EXPECT_EQ(r.aux1, 0x809C00);
    // The fail buffer takes three words for each failure: address, expected pattern and what was
    // read. Three failures make nine words.
    EXPECT_EQ(r.aux2, 9);
    Bytes buffer = h.read(READ_MEMORY, 3, 0x809C00);
    std::uint32_t rec[3];
    std::memcpy(rec, buffer.data() + 1, 12);
    EXPECT_EQ(rec[0], 0x123456u);    // failing address
    EXPECT_EQ(rec[1], 0xAAAAAAAAu);  // pattern 3
    EXPECT_EQ(rec[2], 0xAAAAAAABu);  // one stuck bit

    h.board.ramFailures = 100;  // never more failures than words tested
    // A top byte of 2 asks for 4 words, so the 100 failures set above are held to 4.
    got = h.read(RAM_TEST, 1, 2u << 24);
    std::memcpy(&r, got.data() + 1, sizeof r);
    EXPECT_EQ(r.result, 4);
    EXPECT_EQ(h.read(RAM_TEST, 0, 0), Bytes{NAK});
    EXPECT_EQ(h.read(RAM_TEST, 7, 0), Bytes{NAK});
}

TEST(SimSession, SingleCommandsAreRecorded) {
    Harness h;
    h.wakeUp();
    EXPECT_EQ(h.ask(packetBytes(SET_PAGE_MAP, 0, 0xFFFF8001)), Bytes{ACK});
    EXPECT_EQ(h.ask(packetBytes(LOAD_RAM, 0, 0x2000, words(9, 2))), Bytes{ACK});
    EXPECT_EQ(h.ask(packetBytes(RUN_PROGRAM, 0, 0x2000)), Bytes{ACK});
    EXPECT_EQ(h.ask(packetBytes(BOOT_DEFAULT, 0, 0)), Bytes{ACK});
    EXPECT_EQ(h.ask(packetBytes(99, 0, 0)), Bytes{NAK});
    EXPECT_EQ(h.board.pageMap, 0xFFFF8001u);
    EXPECT_EQ(h.board.runAddr, 0x2000u);
    EXPECT_EQ(h.board.runs, 1);
    EXPECT_EQ(h.board.boots, 1);
    // LOAD_RAM stores where READ_MEMORY reads, and running the program or booting leaves the words
    // in place.
    EXPECT_EQ(h.read(READ_MEMORY, 2, 0x2000), ackThen(words(9, 2)));
}

TEST(SimSession, HandshakePatternsAfterTheAckBelongToIt) {
    Harness h;
    EXPECT_EQ(h.wakeUp(), Bytes{ACK});
    h.idle(100'000'000);
    // The repeated pattern must be swallowed in silence. If it were taken for the start of a
    // packet, a NAK would turn up here or in front of the status answer below.
    EXPECT_TRUE(h.wakeUp().empty());  // the host had not read the ACK yet
    EXPECT_EQ(h.read(GET_STATUS, 0, 0).size(), 97u);
    EXPECT_EQ(h.wakeUp(), Bytes{ACK});  // after a packet it is a new handshake
    // After 100 ms a pattern still belonged to the old handshake; after 1.1 s it is a new one.
    h.idle(1'100'000'000);
    EXPECT_EQ(h.wakeUp(), Bytes{ACK});  // and after a pause
}

// Nobody reset the board when its client left: the next one may send packets at once, and
// its pattern (even right after the last one) is a handshake of its own.
TEST(SimSession, AClosedLineLeavesTheBoardAsItWas) {
    Harness h;
    SessionOutput o;
    sessionHangup(h.s, h.board, o);
    h.take(o);
    EXPECT_TRUE(h.read(GET_STATUS, 0, 0).empty()) << "never woken: still asleep";
    EXPECT_EQ(h.wakeUp(), Bytes{ACK});
    sessionHangup(h.s, h.board, o);
    h.take(o);
    EXPECT_TRUE(o.flush);
    EXPECT_EQ(h.read(GET_STATUS, 0, 0).size(), 97u);
    sessionHangup(h.s, h.board, o);
    h.take(o);
    EXPECT_EQ(h.wakeUp(), Bytes{ACK});
    // A bad packet cut off by the close is forgotten, not answered to the next client.
    h.feed({0x01, 0x02, 0x03, 0x04, 0x00, 0x10});
    sessionHangup(h.s, h.board, o);
    h.take(o);
    EXPECT_EQ(h.read(GET_STATUS, 0, 0).size(), 97u);
}

TEST(SimSession, WakeAfterWaitsForThePatternToKeepComing) {
    SessionConfig cfg;
    cfg.wakeAfterNs = 500'000'000;
    Harness h(cfg);
    // Each round adds 100 ms, so the fifth pattern starts about 400 ms after the first and is
    // still ignored. The sixth starts just past 500 ms and gets the ACK. Pauses of 100 ms don't
    // start the count again.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(h.wakeUp().empty()) << i;
        h.idle(100'000'000);
    }
    EXPECT_EQ(h.wakeUp(), Bytes{ACK});
}

// The reset input: a board held in reset answers no pattern and no packet; a reset restarts
// its boot loader, which waits for the pattern again, with every memory as it was.
TEST(SimReset, AHeldBoardAnswersOnlyOnceReset) {
    SessionConfig cfg;
    cfg.held = true;
    Harness h(cfg);
    EXPECT_TRUE(h.wakeUp().empty());
    EXPECT_TRUE(h.read(GET_STATUS, 0, 0).empty());
    EXPECT_EQ(h.trace.front(), "rx CXCXC ignored=held");
    h.control("reset");
    EXPECT_EQ(h.trace.back(), "reset by=command ms=1051.017");
    EXPECT_EQ(h.wakeUp(), Bytes{ACK});
    // From the first reset on, a pattern's line tells its time.
    EXPECT_EQ(h.trace[h.trace.size() - 2], "rx CXCXC ms=1051.022");
    EXPECT_EQ(h.read(GET_STATUS, 0, 0).size(), 97u);
    h.control("reset");  // an awake board is reset too: packets go unanswered until a pattern
    EXPECT_TRUE(h.read(GET_STATUS, 0, 0).empty());
    EXPECT_EQ(h.wakeUp(), Bytes{ACK});
}

TEST(SimReset, TheResetInputHoldsTheBoardWhileOneAndItsReleaseResetsIt) {
    struct Case {
        ControlInput input;
        const char* set;
        const char* release;
        const char* by;
    };
    for (const Case& c : {Case{ControlInput::Rts, "rts 1", "rts 0", "reset by=rts"},
                          Case{ControlInput::Dtr, " dtr\t1\r", "dtr 0", "reset by=dtr"},
                          Case{ControlInput::Break, "break 1", "break 0", "reset by=break"}}) {
        SCOPED_TRACE(c.set);
        SessionConfig cfg;
        cfg.resetOnInput = true;
        cfg.resetInput = c.input;
        Harness h(cfg);
        h.control(c.input == ControlInput::Rts ? "dtr 1" : "rts 1");  // not the reset input
        EXPECT_EQ(h.wakeUp(), Bytes{ACK});
        burn(h, words(0x5150, 300));
        // Held with an answer queued and a packet half in: both go, the program burned before
        // stays.
        h.sent.clear();
        h.feed(packetBytes(GET_STATUS, 0, 0));
        h.control(c.set);
        EXPECT_TRUE(h.sent.empty()) << "the answer not yet sent went with the reset";
        const Bytes half = packetBytes(WRITE_MEMORY, 0, 0x300, words(0xBAD, 4));
        h.feed(Bytes(half.begin(), half.begin() + 10));
        EXPECT_TRUE(h.wakeUp().empty());
        h.control("reset");  // a pulse while the input still holds the board changes nothing
        EXPECT_TRUE(h.wakeUp().empty());
        h.control(c.release);
        EXPECT_EQ(h.trace.back().substr(0, std::strlen(c.by)), c.by);
        EXPECT_EQ(h.wakeUp(), Bytes{ACK});
        EXPECT_EQ(h.read(READ_MEMORY, 1, 0x300), ackThen(words(0, 1)));
        EXPECT_EQ(currentStatus(h.board).build_ID, 0x5150u);
        EXPECT_EQ(currentStatus(h.board).checksum, currentStatus(h.board).sChecksum);
    }
}

// Each change of an input is traced with its time; a setting that changes nothing is not, and
// a line that is no command is traced and does nothing.
TEST(SimReset, TheTraceShowsEachInputChangeAndEachReset) {
    Harness h;
    h.control("dtr 1");
    h.control("dtr 1");
    h.control("break 1");
    h.control("break 0");
    h.control("rts 2");
    h.control("reset now");
    h.control("");
    h.control("reset");
    EXPECT_EQ(h.trace,
              (std::vector<std::string>{"in dtr=1 ms=1001.000", "in break=1 ms=1003.000",
                                        "in break=0 ms=1004.000", "in bad=7274732032 ms=1005.000",
                                        "in bad=7265736574206E6F77 ms=1006.000",
                                        "in bad= ms=1007.000", "reset by=command ms=1008.000"}));
    EXPECT_EQ(h.wakeUp(), Bytes{ACK}) << "without --reset-on no input holds the board";
}

// The control stream in any pieces: whole lines, a line over two reads, an overlong line
// handed on once, cut, and the line after it whole.
TEST(SimReset, ControlLinesAreCutAtEachNewline) {
    ControlLines cut;
    std::vector<std::string> lines;
    const std::string stream =
        "dtr 1\nrts" + std::string(" 0\n") + std::string(200, 'x') + "\nreset\n\npartial";
    for (std::size_t at = 0; at < stream.size(); at += 7)
        cut.feed(stream.data() + at, std::min<std::size_t>(7, stream.size() - at), lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"dtr 1", "rts 0", std::string(kMaxControlLine, 'x'),
                                               "reset", ""}));
}

// The corrupt fault flips one bit and names that byte as sent with a parity error, so the
// line can show it as its kind of line does.
TEST(SimSession, CorruptNamesTheByteWithTheParityError) {
    Harness clean;
    clean.wakeUp();
    const Bytes good = clean.read(GET_STATUS, 0, 0);
    // With data, the spoiled byte is the middle one of the 96, at 1 + 48 = 49 because the ACK
    // comes first. BOOT_DEFAULT is answered by the ACK alone, so there it is byte 0.
    for (const auto& [packet, spoiled] : {std::pair{packetBytes(GET_STATUS, 0, 0), 1 + 48},
                                          std::pair{packetBytes(BOOT_DEFAULT, 0, 0), 0}}) {
        SessionConfig cfg;
        cfg.faults = {{FaultKind::Corrupt, 1}};
        Harness h(cfg);
        h.wakeUp();
        // Drops the handshake's ACK, so that the packet's answer is the only chunk.
        h.chunks.clear();
        const Bytes got = h.ask(packet);
        ASSERT_EQ(h.chunks.size(), 1u);
        EXPECT_EQ(h.chunks[0].spoiled, spoiled);
        const std::uint8_t sound = spoiled == 0 ? ACK : good[std::size_t(spoiled)];
        EXPECT_EQ(got.at(std::size_t(spoiled)), sound ^ 1);
    }
}

TEST(SimSession, FaultsApplyToTheNakOfABadPacketToo) {
    Bytes bad = packetBytes(GET_STATUS, 0, 0);
    bad[0] ^= 1;
    struct Case {
        FaultKind kind;
        Bytes answer;
    } cases[] = {{FaultKind::Silent, {}},
                 {FaultKind::Hangup, {}},
                 {FaultKind::Stray, {kWrongByte, NAK}},
                 {FaultKind::Corrupt, {NAK ^ 1}}};
    for (const Case& c : cases) {
        SessionConfig cfg;
        cfg.faults = {{c.kind, 1}};
        Harness h(cfg);
        h.wakeUp();
        EXPECT_EQ(h.ask(bad), c.answer) << int(c.kind);
    }
}

TEST(SimSession, LateAnswerComesAfterTheHostsTwoWaits) {
    SessionConfig cfg;
    cfg.faults = {{FaultKind::Late, 1}};
    cfg.latencyNs = 3'000'000;
    Harness h(cfg);
    h.wakeUp();
    h.chunks.clear();
    std::int64_t sentAt = h.t;
    h.read(GET_STATUS, 0, 0);
    ASSERT_EQ(h.chunks.size(), 1u);
    // The fault doesn't hold the chunk back but stamps it with the earliest time it may go out:
    // beyond two waits of 3 s and the 3 ms of latency. The comparison is strict because `sentAt`
    // was taken before the packet's bytes moved the clock.
    EXPECT_GT(h.chunks[0].notBefore - sentAt, 2 * 3'000'000'000LL + 3'000'000);
    EXPECT_EQ(h.chunks[0].bytes.size(), 97u);
}

TEST(SimSession, AnswersWaitForTheBoardsWorkAndTheTurnaround) {
    SessionConfig cfg;
    cfg.latencyNs = 3'000'000;
    cfg.burnNs = 20'000'000;
    cfg.eraseNs = 100'000'000;
    struct Case {
        Bytes packet;
        std::int64_t delay;
    } cases[] = {{packetBytes(GET_STATUS, 0, 0), 3'000'000},
                 {packetBytes(BURN_FIRST, 0, 0, words(1, 4)), 23'000'000},
                 {packetBytes(BURN_LAST, 0, 0), 23'000'000},
                 {packetBytes(ERASE_EEPROM, 0, 0), 103'000'000}};
    // One harness for all the cases, in this order, because BURN_LAST is only accepted after
    // BURN_FIRST.
    Harness h(cfg);
    h.wakeUp();
    for (const Case& c : cases) {
        h.chunks.clear();
        // feed() and not ask(), whose idle() would move `h.t` on. The delay counts from the
        // packet's last byte and is the board's work plus the latency: 20 + 3 = 23 ms for a burn
        // packet, 3 ms alone for a status query.
        h.feed(c.packet);
        ASSERT_EQ(h.chunks.size(), 1u);
        EXPECT_EQ(h.chunks[0].notBefore - h.t, c.delay) << int(c.packet[6]);
    }
}

TEST(SimState, RoundTripsTheBoard) {
    Harness h;
    h.wakeUp();
    burn(h, words(3, 200));
    h.ask(packetBytes(WRITE_SERIAL_EEPROM, 0, 5, words(0x5E, 1)));
    h.ask(packetBytes(SET_PAGE_MAP, 0, 0x12));
    Board back = boardDefaults();
    std::string err;
    ASSERT_TRUE(parseState(stateText(h.board), back, err)) << err;
    // Compares the stored records and not currentStatus(), so a checksum worked out afresh can't
    // hide a field that the text lost.
    EXPECT_EQ(statusBytes(back.status), statusBytes(h.board.status));
    EXPECT_EQ(back.programCount, 1);
    EXPECT_EQ(back.pageMap, 0x12u);
    Bytes a(800), b(800);
    memoryRead(h.board, h.board.status.start, a.data(), 800);
    memoryRead(back, back.status.start, b.data(), 800);
    EXPECT_EQ(a, b);
    std::uint8_t w[4];
    ASSERT_TRUE(serialRead(back, 5, w, 4));
    EXPECT_EQ(Bytes(w, w + 4), words(0x5E, 1));
}

TEST(SimState, RefusesWhatIsNotAState) {
    std::string good = stateText(boardDefaults());
    // Cuts the text at its last "end", as a write broken off halfway would; the closing word is
    // what shows that a state is complete.
    std::string noEnd = good.substr(0, good.rfind("end"));
    std::string badField = good;
    badField.replace(badField.find("width="), 6, "wodth=");
    std::string shortPage = good + "page ram 0x0 00\n";
    const std::string cases[] = {"", "hello\n", noEnd, badField, good + "junk\n", shortPage};
    for (const std::string& text : cases) {
        Board b = boardDefaults();
        std::string err;
        EXPECT_FALSE(parseState(text, b, err)) << text.substr(0, 40);
        EXPECT_FALSE(err.empty());
    }
}

TEST(SimOptions, ParsesEveryOption) {
    const char* argv[] = {"quendar-sim",
                          "--link",
                          "/tmp/x",
                          "--state=/tmp/s",
                          "--status",
                          "width=1",
                          "--status",
                          "active=-2",
                          "--status",
                          "map=0x8001",
                          "--wake-after",
                          "1.5",
                          "--ram-failures",
                          "4",
                          "--pace",
                          "--burn-ms",
                          "20",
                          "--latency-ms",
                          "3",
                          "--fault",
                          "nak@2",
                          "--fault",
                          "deaf",
                          "--trace",
                          "/tmp/t",
                          "--held",
                          "--control",
                          "/tmp/c",
                          "--reset-on",
                          "break"};
    SimOptions o;
    std::string err;
    ASSERT_TRUE(parseSimOptions(int(std::size(argv)), argv, o, err)) << err;
    EXPECT_EQ(o.link, "/tmp/x");
    EXPECT_EQ(o.statePath, "/tmp/s");
    ASSERT_EQ(o.status.size(), 3u);
    EXPECT_EQ(o.status[1].second, 0xFFFFFFFEu);
    EXPECT_EQ(o.status[2].second, 0x8001u);
    EXPECT_EQ(o.session.wakeAfterNs, 1'500'000'000);
    EXPECT_EQ(o.ramFailures, 4);
    EXPECT_TRUE(o.pace);
    EXPECT_EQ(o.session.burnNs, 20'000'000);
    EXPECT_EQ(o.session.latencyNs, 3'000'000);
    ASSERT_EQ(o.session.faults.size(), 1u);
    EXPECT_EQ(o.session.faults[0].packet, 2);
    EXPECT_TRUE(o.session.deaf);
    EXPECT_EQ(o.tracePath, "/tmp/t");
    EXPECT_TRUE(o.session.held);
    EXPECT_EQ(o.controlPath, "/tmp/c");
    EXPECT_TRUE(o.session.resetOnInput);
    EXPECT_EQ(o.session.resetInput, ControlInput::Break);
}

// A value glued with '=' or as the next argument, and an unambiguous prefix of a name.
TEST(SimOptions, ValuesGluedOrApart) {
    const char* argv[] = {"quendar-sim", "--link=/tmp/x", "--lat", "3", "--fault=nak@2",
                          "--",          nullptr};
    SimOptions o;
    std::string err;
    // The closing null is not counted, as with main()'s argc. "--lat" can only mean --latency-ms,
    // and a "--" with nothing after it is accepted.
    ASSERT_TRUE(parseSimOptions(int(std::size(argv)) - 1, argv, o, err)) << err;
    EXPECT_EQ(o.link, "/tmp/x");
    EXPECT_EQ(o.session.latencyNs, 3'000'000);
    ASSERT_EQ(o.session.faults.size(), 1u);
    const char* version[] = {"quendar-sim", "--version"};
    ASSERT_TRUE(parseSimOptions(2, version, o, err));
    EXPECT_TRUE(o.version);
}

TEST(SimOptions, HelpFitsAnEightyColumnTerminal) {
    std::string text = simUsage();
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(end - start, 80u) << text.substr(start, end - start);
}

TEST(SimOptions, RefusesBadOptionsAndValues) {
    const std::vector<std::vector<const char*>> cases = {{"--bogus"},
                                                         {"--link"},
                                                         {"--status", "wdth=1"},
                                                         {"--status", "width"},
                                                         {"--status", "width=1x"},
                                                         {"--status", "width=0x100000000"},
                                                         {"--wake-after", "-1"},
                                                         {"--wake-after", "soon"},
                                                         {"--ram-failures", "-3"},
                                                         {"--burn-ms", "1e3"},
                                                         {"--fault", "nak@0"},
                                                         {"--fault", "nak"},
                                                         {"--fault", "boom@3"},
                                                         {"--fault", "nak@2", "--fault", "late@2"},
                                                         {"--pace=1"},
                                                         {"--held=1"},
                                                         {"--control", ""},
                                                         {"--control", "c", "--reset-on", "cts"},
                                                         {"--reset-on", "rts"},
                                                         {"--held"},
                                                         {"--st", "x"},
                                                         {"-x"},
                                                         {"stray"},
                                                         {"--pace", "--", "stray"}};
    for (const auto& args : cases) {
        std::vector<const char*> argv{"quendar-sim"};
        argv.insert(argv.end(), args.begin(), args.end());
        SimOptions o;
        std::string err;
        EXPECT_FALSE(parseSimOptions(int(argv.size()), argv.data(), o, err)) << args[0];
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace qsim
