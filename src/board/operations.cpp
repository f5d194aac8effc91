// The queries, the memory operations and the program transfers as typed operations.
#include "board/operations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "board/ofpfile.h"
#include "board/query.h"
#include "board/transfer.h"
#include "board/xmit.h"

namespace board {

namespace {

constexpr char kStatusCommError[] = "Status - comm error - press any key to continue";
constexpr char kWriteError[] = "Write error - press any key to continue";
constexpr char kMiscCommError[] = "Misc - comm error - press any key to continue";

// A WRITE_MEMORY packet with no data yet at `address`.
PACKET writePacket(std::uint32_t address) {
    PACKET pack{};
    pack.head.command = WRITE_MEMORY;
    pack.head.blockNum = 0;
    pack.head.aux = address;
    return pack;
}

// One bare packet of `command` with `aux`, acknowledged within `wait`.
Result<Done> singlePacket(BOOT_COMMAND_TYPE command, std::uint32_t aux, float wait,
                          std::int16_t debug) {
    PACKET pack{};
    pack.head.length = kPacketHeadBytes;
    pack.head.command = std::int8_t(command);
    pack.head.blockNum = 0;
    pack.head.aux = aux;
    if (!xmitPacket(&pack, wait, debug)) return exchangeFailure(kMiscCommError);
    return Done{};
}

// The image `file` read whole before the board is touched: nothing when it is whole or cannot
// be opened (the transfer then says so in its own words); a short or garbled one refused with
// `refusal`, the reader's message and where the image goes wrong.
std::optional<Failure> imageRefusal(const char* file, OfpUse use, const char* refusal,
                                    std::uint32_t* words) {
    OfpFault fault;
    if (inspectOfpFile(file, use, words, &fault) != -2) return std::nullopt;
    return failureOf(FailureKind::BadImage, refusal, fault.message, fault.where);
}

// Why an image the transfer could not open was not opened: "Cannot open NAME: why"; nothing
// for the empty name of a name the prompt refused as too long.
std::string cannotOpenNote(const char* file) {
    if (file[0] == '\0') return {};
    return fileNote("Cannot open", file, ofpOpenProblem(file));
}

// The load's face, passed on, and whether any section began.
class SectionWatch : public TransferProgress {
  public:
    explicit SectionWatch(TransferProgress& face) : face_(face) {}
    void sectionBegins(std::int16_t section, std::int64_t packets, std::int32_t address) override {
        began_ = true;
        face_.sectionBegins(section, packets, address);
    }
    void loadPacketAnswered(std::int64_t n, bool acknowledged) override {
        face_.loadPacketAnswered(n, acknowledged);
    }
    void programStarted() override { face_.programStarted(); }
    // True once a section began.
    bool began() const { return began_; }

  private:
    TransferProgress& face_;
    bool began_ = false;
};

}  // namespace

Failure failureOf(FailureKind kind, std::string message, std::string note, std::string secondNote,
                  std::uint64_t wordsMoved) {
    return Failure{kind, std::move(message), std::move(note), std::move(secondNote), wordsMoved};
}

std::string fileNote(const char* what, const char* file, const char* why) {
    return std::string(what) + " " + file + ": " + why;
}

const char* failureKindName(FailureKind kind) {
    switch (kind) {
        case FailureKind::NoAnswer:
            return "no-answer";
        case FailureKind::Nak:
            return "nak";
        case FailureKind::OutOfStep:
            return "out-of-step";
        case FailureKind::Spoiled:
            return "spoiled-byte";
        case FailureKind::LostLine:
            return "lost-line";
        case FailureKind::FileRefused:
            return "file-refused";
        case FailureKind::BadImage:
            return "bad-image";
        case FailureKind::TooLarge:
            return "too-large";
        case FailureKind::NoProgram:
            return "no-program";
        case FailureKind::FileError:
            return "file-error";
        case FailureKind::Refused:
            return "refused";
    }
    return "refused";
}

Failure exchangeFailure(const char* message) {
    FailureKind kind = FailureKind::NoAnswer;
    switch (lastExchangeFault()) {
        case ExchangeFault::Nak:
            kind = FailureKind::Nak;
            break;
        case ExchangeFault::Spoiled:
            kind = FailureKind::Spoiled;
            break;
        case ExchangeFault::OutOfStep:
            kind = FailureKind::OutOfStep;
            break;
        case ExchangeFault::LostLine:
            kind = FailureKind::LostLine;
            break;
        case ExchangeFault::BadLength:
            kind = FailureKind::Refused;
            break;
        case ExchangeFault::None:
        case ExchangeFault::Silence:
            break;
    }
    return failureOf(kind, message);
}

Result<OFP_STATUS> readStatus(std::int16_t debug) {
    OFP_STATUS status{};
    if (!GetStatus(&status, sizeof status, debug)) return exchangeFailure(kStatusCommError);
    return status;
}

const char* ramTestRefusal(const RamTest& test) {
    if (test.pattern < 1 || test.pattern > 6) return "Invalid pattern type.";
    if (test.addressBits < 0 || test.addressBits > 19) return "Invalid memory size.";
    return nullptr;
}

Result<TEST_STATUS> ramTest(const RamTest& test, std::int16_t debug) {
    if (const char* refusal = ramTestRefusal(test)) return failureOf(FailureKind::Refused, refusal);
    TEST_STATUS answer{};
    if (!GetRAMtest(&answer, test.address, std::int16_t(test.pattern), test.addressBits, debug))
        return exchangeFailure(kStatusCommError);
    return answer;
}

Result<std::vector<std::uint32_t>> readMemory(std::uint32_t address, std::uint16_t count,
                                              std::int16_t debug) {
    constexpr char kExamineError[] = "Examine - comm error - press any key to continue";
    if (count < 1 || count > kMaxReadWords) return failureOf(FailureKind::Refused, kExamineError);
    std::vector<std::uint32_t> words(count);
    if (!GetDataBlock(READ_MEMORY, words.data(), std::int16_t(count), address, debug))
        return exchangeFailure(kExamineError);
    return words;
}

Result<Done> writeMemory(std::uint32_t address, std::uint32_t word, std::int16_t debug) {
    PACKET pack = writePacket(address);
    pack.head.length = kPacketHeadBytes + 4;
    pack.data[0] = word;
    if (!xmitPacket(&pack, ackWait(WRITE_MEMORY), debug)) return exchangeFailure(kWriteError);
    return Done{};
}

std::uint64_t fillWords(const Fill& fill) {
    if (fill.end < fill.start) return 1;
    return (fill.end - fill.start) / wordSpan(fill.width) + std::uint64_t{1};
}

Fill alignedFill(const MEM_MAP* map, std::uint32_t start, std::uint32_t end, std::uint32_t word) {
    // The width of the entry that holds the start as typed: aligned down, the start may lie
    // outside that entry, and the fill must step as the alignment did.
    Fill fill;
    fill.width = widthAt(map, start);
    const std::uint32_t alignMask = ~(wordSpan(fill.width) - 1);
    fill.start = start & alignMask;
    // Below in the full 32 bits: FFFFFFFF is the top of the address space, not -1.
    fill.end = std::max(end & alignMask, fill.start);
    fill.word = word;
    return fill;
}

Result<Done> fillMemory(const Fill& fill, std::uint32_t& next, std::int16_t debug) {
    const std::uint64_t words = fillWords(fill);
    next = fill.start;
    if (words > kMaxFillWords) return failureOf(FailureKind::TooLarge, "Fill range too large.");
    auto remaining = static_cast<std::int32_t>(words * 4);
    PACKET pack = writePacket(next);
    for (int i = 0; i < kPacketDataBytes / 4; ++i) pack.data[i] = fill.word;
    while (remaining > 0) {
        const std::int32_t n = std::min<std::int32_t>(kPacketDataBytes, remaining);
        pack.head.length = static_cast<std::int16_t>(n + kPacketHeadBytes);
        pack.head.aux = next;
        const bool acknowledged = xmitPacket(&pack, ackWait(WRITE_MEMORY), debug) != 0;
        // Past the packet's words also when it was refused: the board may have taken some.
        next += static_cast<std::uint32_t>(n / fill.width);
        remaining -= n;
        if (!acknowledged) {
            Failure f = exchangeFailure(kWriteError);
            f.wordsMoved = (words * 4 - static_cast<std::uint64_t>(remaining) - n) / 4;
            return f;
        }
    }
    return Done{};
}

Result<Done> setPageMap(std::uint32_t flags, std::int16_t debug) {
    // The flags travel as a 16-bit value widened with its sign.
    const auto aux = std::uint32_t(std::int32_t(std::int16_t(flags & 0xFFFF)));
    return singlePacket(SET_PAGE_MAP, aux, ackWait(SET_PAGE_MAP), debug);
}

Result<Done> boot(std::int16_t debug) {
    return singlePacket(BOOT_DEFAULT, 0, ackWait(BOOT_DEFAULT), debug);
}

Result<Done> erase(const OFP_STATUS& status, std::int16_t debug) {
    // A type 1 EEPROM takes its long wait to erase before it answers.
    const PacketCommand& command = *packetCommand(ERASE_EEPROM);
    return singlePacket(ERASE_EEPROM, 0, status.type == 1 ? command.longAckWait : command.ackWait,
                        debug);
}

Result<Burned> burnProgram(const char* file, const OFP_STATUS& status, TransferProgress& progress,
                           std::int16_t debug) {
    constexpr char kRefused[] = "Burn refused - nothing burned - press any key to continue";
    std::uint32_t words = 0;
    if (auto refusal = imageRefusal(file, OfpUse::Burn, kRefused, &words)) return *refusal;
    // The record is the board's only when it answered a status query (width 0: it never did).
    if (status.width != 0 && !programFits(words, &status)) {
        char reason[81];
        std::snprintf(reason, sizeof reason, "The program is %lu words, the program area holds %ld",
                      static_cast<unsigned long>(words), long(status.promAvail));
        return failureOf(FailureKind::TooLarge, kRefused, reason);
    }
    const std::int16_t result = burnOfp(file, progress, debug);
    if (result < 0)
        return failureOf(FailureKind::FileRefused,
                         "Burn - file not found - press any key to continue", cannotOpenNote(file));
    if (result > 0) return exchangeFailure("Burn error - press any key to continue");
    return Burned{words};
}

Result<Verified> verifyProgram(const char* file, OFP_STATUS& status, TransferProgress& progress,
                               std::int16_t debug) {
    if (auto refusal =
            imageRefusal(file, OfpUse::Burn,
                         "Verify refused - nothing compared - press any key to continue", nullptr))
        return *refusal;
    if (!GetStatus(&status, sizeof status, debug)) return exchangeFailure("Status error.");
    // Only -1: a board without boot loader (-2) is verified.
    if (status.active == -1) return failureOf(FailureKind::NoProgram, "No program in memory.");
    const std::int16_t result = verifyOfp(file, &status, progress, debug);
    if (result == -1)
        return failureOf(FailureKind::FileRefused, "File not found.", cannotOpenNote(file));
    if (result == -2) return exchangeFailure("Comm error.");
    return Verified{result};
}

Result<Done> loadAndRun(const char* file, TransferProgress& progress, std::int16_t debug) {
    if (auto refusal =
            imageRefusal(file, OfpUse::Load,
                         "Run refused - nothing loaded - press any key to continue", nullptr))
        return *refusal;
    SectionWatch watch(progress);
    const std::int16_t result = loadRamAndRunOfp(file, watch, debug);
    if (result < 0)
        return failureOf(FailureKind::FileRefused,
                         "Run - file not found - press any key to continue", cannotOpenNote(file));
    constexpr char kCommError[] = "Run - comm error - press any key to continue";
    // Nothing loaded is no exchange's fault: the image held no section.
    if (result > 0)
        return watch.began() ? exchangeFailure(kCommError)
                             : failureOf(FailureKind::Refused, kCommError);
    return Done{};
}

}  // namespace board
