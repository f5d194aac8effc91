// The board's operations as every face calls them: typed parameters in, a typed result out
// (the data, the words moved, the differences, the status record) or the failure with its
// kind and the message the command loop shows for it. Nothing here draws; a transfer's
// progress goes to the TransferProgress it is given.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "board/memmap.h"
#include "board/packet.h"
#include "board/progress.h"
#include "files/eepblks.h"
#include "frame/args.h"
#include "frame/records.h"

namespace board {

// An operation that takes a memory map (`map`) needs one: an empty map steps four bytes an
// address everywhere.

// Why an operation failed.
enum class FailureKind {
    NoAnswer,     // the board did not answer, or not in time
    Nak,          // the board refused a packet
    OutOfStep,    // the line could not be brought back in step
    Spoiled,      // a byte of the answer came with a parity or framing error
    LostLine,     // the line went away
    FileRefused,  // the file cannot be opened (missing, no regular file, forbidden)
    BadImage,     // the program image is short or garbled
    TooLarge,     // the program or the range does not fit
    NoProgram,    // the board holds no program to compare with
    FileError,    // reading or writing the file failed part way
    Refused,      // a parameter the operation does not take
};

// The kind's name in lower case words apart by dashes ("no-answer", "out-of-step", ...).
const char* failureKindName(FailureKind kind);

// A failed operation: its kind, the loop's message for it and up to two notes under it
// (why a file failed, where an image goes wrong); a note not given is empty.
struct Failure {
    FailureKind kind = FailureKind::Refused;
    std::string message;
    std::string note;
    std::string secondNote;
    std::uint64_t wordsMoved = 0;  // words a transfer moved before it failed
};

// A failure of `kind` with the loop's `message`, its notes, and the words moved before it.
Failure failureOf(FailureKind kind, std::string message, std::string note = {},
                  std::string secondNote = {}, std::uint64_t wordsMoved = 0);
// "<what> <file>: <why>", the note that names a file an operation could not use.
std::string fileNote(const char* what, const char* file, const char* why);

// An operation's value, or its failure.
template <typename T>
class Result {
  public:
    // A result holding `value`.
    Result(T value) : v_(std::move(value)) {}  // NOLINT: a value converts to its result
    // A result holding `failure`.
    Result(Failure failure) : v_(std::move(failure)) {}  // NOLINT: so does a failure

    // True when it holds a value.
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // The value; only when ok().
    const T& value() const { return std::get<0>(v_); }
    T& value() { return std::get<0>(v_); }
    const T* operator->() const { return &value(); }
    // The failure; only when !ok().
    const Failure& failure() const { return std::get<1>(v_); }

  private:
    std::variant<T, Failure> v_;
};

// The value of an operation that has nothing to give but its success.
struct Done {};

// The failure of the packet exchange that just failed, by what xmitPacket says of it, with
// `message` for the loop.
Failure exchangeFailure(const char* message);

// --- Queries -----------------------------------------------------------------------------

// The status record from the board. Fails "Status - comm error - press any key to continue".
Result<OFP_STATUS> readStatus(std::int16_t debug);

// A RAM test: pattern 1..6 over 2^addressBits words (0..19) from `address`.
struct RamTest {
    std::uint16_t pattern = 1;
    std::int32_t address = 0;
    std::int16_t addressBits = 0;
};
// Why `test` cannot run ("Invalid pattern type.", "Invalid memory size."); null when it can.
const char* ramTestRefusal(const RamTest& test);
// Runs `test` on the board; its answer. Refused as ramTestRefusal says (nothing sent), else
// fails "Status - comm error - press any key to continue".
Result<TEST_STATUS> ramTest(const RamTest& test, std::int16_t debug);

// --- Memory --------------------------------------------------------------------------------

// The most words one read gives.
inline constexpr std::uint16_t kMaxReadWords = 128;
// `count` (1..kMaxReadWords) words of target memory from `address`. Fails "Examine - comm
// error - press any key to continue"; a count outside 1..kMaxReadWords is refused.
Result<std::vector<std::uint32_t>> readMemory(std::uint32_t address, std::uint16_t count,
                                              std::int16_t debug);
// Writes `word` at `address`. Fails "Write error - press any key to continue".
Result<Done> writeMemory(std::uint32_t address, std::uint32_t word, std::int16_t debug);

// A fill: `word` into every word from the word at `start` through the word at `end`, at
// `width` bytes per address (1, 2 or 4) as the map gives it at the start.
struct Fill {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::int16_t width = 4;
    std::uint32_t word = 0;
};
// The most words a fill covers: every address of the 24-bit bus at width 4.
inline constexpr std::uint64_t kMaxFillWords = std::uint64_t{1} << 24;
// The words `fill` covers (its end below its start covers one word).
std::uint64_t fillWords(const Fill& fill);
// The fill as the map aligns it: start and end aligned down to their word at the width of
// the map entry that holds `start`, an end below the start moved up to it.
Fill alignedFill(const MEM_MAP* map, std::uint32_t start, std::uint32_t end, std::uint32_t word);
// Fills as `fill` says, a packet at a time; the address after the last word sent (also of a
// refused packet: the board may have taken some of it). A range over kMaxFillWords is
// refused "Fill range too large." (TooLarge, nothing sent); a packet refused fails "Write
// error - press any key to continue" and `next` then tells where it stopped.
Result<Done> fillMemory(const Fill& fill, std::uint32_t& next, std::int16_t debug);

// Sets the page map flags (the low 16 bits of `flags`, sign-widened as the board takes them).
// Fails "Misc - comm error - press any key to continue".
Result<Done> setPageMap(std::uint32_t flags, std::int16_t debug);

// --- Program and test ----------------------------------------------------------------------

// Starts the default program in the EEPROM. Fails "Misc - comm error - press any key to
// continue".
Result<Done> boot(std::int16_t debug);
// Erases the program EEPROM, waiting as long as `status`'s EEPROM type takes. Fails "Misc -
// comm error - press any key to continue".
Result<Done> erase(const OFP_STATUS& status, std::int16_t debug);

// What a burn wrote.
struct Burned {
    std::uint32_t words = 0;  // the program section's words
};
// Burns the program section of the image `file`, once it was read whole, onto the board that
// `status` describes (a width of 0: a board that never answered, whose size is not known).
// Refused (nothing sent) "Burn refused - nothing burned - press any key to continue": a short
// or garbled image (BadImage, note the reader's message, secondNote where it goes wrong), a
// program larger than the program area (TooLarge). "Burn - file not found - press any key to
// continue" (FileRefused); a packet without ACK "Burn error - press any key to continue".
Result<Burned> burnProgram(const char* file, const OFP_STATUS& status, TransferProgress& progress,
                           std::int16_t debug);

// What a verify found.
struct Verified {
    std::int16_t differences = 0;  // words that differ, up to where the progress stopped it
};
// Compares the program section of `file` with the board's EEPROM, after refreshing `status`
// from the board. Refused "Verify refused - nothing compared - press any key to continue"
// (BadImage, notes as burnProgram); fails "Status error." when the status query fails, "No
// program in memory." (NoProgram) when the board holds none, "File not found."
// (FileRefused), "Comm error." when a block read fails.
Result<Verified> verifyProgram(const char* file, OFP_STATUS& status, TransferProgress& progress,
                               std::int16_t debug);

// Loads every section of the image `file` into RAM and runs it. Refused "Run refused -
// nothing loaded - press any key to continue" (BadImage, notes as burnProgram); fails "Run -
// file not found - press any key to continue" (FileRefused), "Run - comm error - press any
// key to continue" when a packet went unacknowledged or nothing was loaded.
Result<Done> loadAndRun(const char* file, TransferProgress& progress, std::int16_t debug);

// --- EEPROM blocks -------------------------------------------------------------------------

// `count` (1..kMaxReadWords) words of the serial EEPROM from `address`;
// progress.blockPacketAnswered() after the read. Fails "Comm error - press any key to continue".
Result<std::vector<std::uint32_t>> readSerialEeprom(std::uint32_t address, std::uint16_t count,
                                                    TransferProgress& progress, std::int16_t debug);
// Writes `word` at serial EEPROM address `address`; progress.blockPacketAnswered() once it was
// acknowledged. Fails "Write error.".
Result<Done> writeSerialEeprom(std::uint32_t address, std::uint32_t word,
                               TransferProgress& progress, std::int16_t debug);
// Why `block` cannot be saved ("Block size not 0 to 512 words."); null when it can.
const char* blockRefusal(const EEP_BLOCK& block);
// Reads `block` from the board (a parallel one at the map's widths, a serial one a word an
// address; progress.blockPacketAnswered() after each packet) and saves it as a block file in the
// current directory with `comment` (comments `cm` for "!n"); `fileName` (room for kEepNameSize)
// gets the file's name when it was made. Refused as blockRefusal says; fails "Comm error - press
// any key to continue", "Cannot create NAME - press any key to continue" (FileRefused),
// "Writing NAME failed, file removed - press any key to continue" (FileError).
Result<Done> saveEepBlock(const EEP_BLOCK& block, const char* comment, const FILE_NAMES* cm,
                          const MEM_MAP* map, TransferProgress& progress, std::int16_t debug,
                          char* fileName);
// Writes the block file `file` into `block` (progress.blockFileRead() once the file is read,
// blockPacketAnswered() after each acknowledged packet). Fails "File not found." (FileRefused, note
// why), "File size incorrect." (FileError: not exactly the block's words), "Write error." (a packet
// without ACK; those before it stay written).
Result<Done> burnEepBlock(const char* file, const EEP_BLOCK& block, const MEM_MAP* map,
                          TransferProgress& progress, std::int16_t debug);

// --- Intel HEX load and store --------------------------------------------------------------

// Where a load or a store stands: how far it got, also when it failed.
struct HexCursor {
    std::int32_t targetAddress = 0;  // the next target address
    std::int32_t fileAddress = 0;    // the next file address
    std::int32_t lastRecord = 0;     // the file address of the chunk last read (a load)
    std::uint64_t words = 0;         // words moved
};
// What a load passed over or doubted, as notes the loop shows ("" when none).
struct HexNotes {
    std::string skipped;       // lines that could not be read
    std::string badChecksums;  // records with a wrong checksum
};
// Loads the Intel HEX file `file` into target memory, file address F to target address
// F / 4 + offset, at the map's widths (a chunk that starts or ends inside a word takes the
// rest of the word from the board first); progress.hexFileOpened() once the file is open.
// Fails "Load error - press any key to continue"
// (FileRefused "Cannot open FILE: why"; FileError "Reading FILE: why"), "Load comm error -
// press any key to continue" with the notes.
Result<HexNotes> loadHexFile(const char* file, std::int32_t offset, const MEM_MAP* map,
                             HexCursor& cursor, TransferProgress& progress, std::int16_t debug);
// Stores the target words from `start` through `end` (aligned, at the width of `start`) into
// the Intel HEX file `file`, target address `offset` at file address 0;
// progress.hexFileOpened() once the file is made. Fails "Store error -
// press any key to continue" (FileRefused "Cannot create FILE: why"; FileError "Writing FILE:
// why", the file incomplete), "Store comm error - press any key to continue".
Result<Done> storeHexFile(const char* file, std::int32_t start, std::int32_t end,
                          std::int32_t offset, const MEM_MAP* map, HexCursor& cursor,
                          TransferProgress& progress, std::int16_t debug);

}  // namespace board
