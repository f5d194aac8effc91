// Memory load and store: LM sends an Intel HEX file into target memory, SM writes a range of
// target memory into one. File address F stands for target address F / 4 + offset.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/packet.h"
#include "board/query.h"
#include "board/xmit.h"
#include "cmdloop/commands.h"
#include "cmdloop/display.h"
#include "cmdloop/layout.h"
#include "cmdloop/loopstate.h"
#include "cmdloop/messages.h"
#include "cmdloop/tally.h"
#include "files/dumplink.h"
#include "files/getlink.h"
#include "frame/screenio.h"
#include "platform/regular_file.h"

namespace {

constexpr std::int16_t kChunkBytes = kPacketDataBytes;
constexpr const char* kLoadError = "Load error - press any key to continue";
constexpr const char* kStoreError = "Store error - press any key to continue";

// Whether `st` is the discard (/dev/null) or the full disk (/dev/full), under any name.
bool isDiscardDevice(const struct stat& st) {
    if (!S_ISCHR(st.st_mode)) return false;
    for (const char* device : {"/dev/null", "/dev/full"}) {
        struct stat known {};
        if (::stat(device, &known) == 0 && S_ISCHR(known.st_mode) && known.st_rdev == st.st_rdev)
            return true;
    }
    return false;
}

// `name` opened for writing when it is the discard or the full disk; -1 with errno EINVAL
// for every other name. Nothing else is opened, so no other device sees an open.
int openDiscardDevice(const char* name) {
    struct stat st {};
    if (::stat(name, &st) != 0 || !isDiscardDevice(st)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The name may lead elsewhere since the look: what opened decides.
    if (::fstat(fd, &st) != 0 || !isDiscardDevice(st)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// SM's file: a regular file, made or emptied, or the discard and the full disk, which take a
// store without keeping it (a read of the board alone, a full disk's report). A FIFO, a
// terminal, any other device and a directory are refused; null with errno set as
// platform::openWritable sets it.
std::FILE* createStoreFile(const char* name) {
    int fd = platform::openWritable(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 && errno == EINVAL) fd = openDiscardDevice(name);
    return platform::streamOf(fd, "w");
}

// `address` aligned down to the first address of its word at `width` bytes per address.
std::int32_t alignedDown(std::int32_t address, std::int16_t width) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(address) & ~(wordSpan(width) - 1));
}

// a + b in 32 bits, wrapping as the target's addresses do.
std::int32_t plus(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The target address of file address `fileAddress`.
std::int32_t targetAddress(const LOOP_STATE& st, std::int32_t fileAddress) {
    return plus(fileAddress / 4, st.loadOffset);
}

// The packet of the chunk of `n` bytes in st.dataBuf, from file address st.tempAddress to the
// word at st.depositAddress. A chunk that begins or ends inside a word (a file of another
// tool) takes the rest of that word from the target first, so that every packet holds whole
// words and each byte lands at its place in its word. `lead`: the chunk's bytes before it in
// its first word. False when such a read went unanswered.
bool fillPacket(LOOP_STATE& st, PACKET& pack, std::int16_t n, std::int16_t width, int& lead) {
    lead = static_cast<int>(static_cast<std::uint32_t>(st.tempAddress) & 3u);
    const int total = lead + n;
    const int tail = (4 - total % 4) % 4;
    const int lastWord = (total + tail) / 4 - 1;
    auto* bytes = reinterpret_cast<std::uint8_t*>(pack.data);
    const auto first = static_cast<std::uint32_t>(st.depositAddress);
    if (lead > 0 && !GetDataBlock(READ_MEMORY, bytes, 1, first, st.diagLevel)) return false;
    if (tail > 0 && (lastWord > 0 || lead == 0) &&
        !GetDataBlock(READ_MEMORY, bytes + 4 * lastWord, 1,
                      first + static_cast<std::uint32_t>(lastWord) * wordSpan(width), st.diagLevel))
        return false;
    std::memcpy(bytes + lead, st.dataBuf, static_cast<std::size_t>(n));
    pack.head.length = static_cast<std::int16_t>(total + tail + kPacketHeadBytes);
    return true;
}

// `message` for a file that did not open, with the note "<what> <file>: <why>".
void sayNotOpened(const char* message, const char* what, const char* fileName, const char* why) {
    char note[kNoteSize];
    fileNote(note, what, fileName, why);
    operationMessage(message, note);
}

// The file prompt of LM and SM into st.fileName; false when the name typed is longer than the
// field, which is refused with the command's file error (the prompts after it still take
// their answers, so that none of them runs as a command).
bool askFileName(LOOP_STATE& st, const char* prompt) {
    return st.input.getFName(prompt, st.fileName, kParamRow, st.fn) || st.input.endOfInput();
}

// Refuses the name askFileName would not take: `message` and why, and no operation.
void refuseFileName(LOOP_STATE& st, const char* message) {
    char note[kNoteSize];
    longNameNote(note, sizeof st.fileName - 1);
    operationMessage(message, note);
    st.message_type = MSG_NONE;
}

// The note `format` makes of the count, the first line and the file name when the reader
// counted such lines; null when it counted none.
__attribute__((format(printf, 3, 0))) const char* linesNote(char* note, const HEX_LINES& lines,
                                                            const char* format,
                                                            const char* fileName) {
    if (lines.records == 0) return nullptr;
    std::snprintf(note, kNoteSize, format, static_cast<long>(lines.records),
                  static_cast<long>(lines.firstLine), fileName);
    return note;
}

// Sends every chunk of the open file `in`; false when an exchange with the target failed.
bool sendChunks(LOOP_STATE& st, std::FILE* in) {
    PACKET pack{};
    pack.head.command = WRITE_MEMORY;
    pack.head.blockNum = 0;
    std::int16_t n = 0;
    getLink(in, &st.tempAddress, &n, st.dataBuf, kChunkBytes, 1, st.diagLevel);
    st.depositAddress = targetAddress(st, st.tempAddress);
    std::int16_t width = widthAt(st.mem, static_cast<std::uint32_t>(st.depositAddress));
    while (n > 0) {
        int lead = 0;
        if (!fillPacket(st, pack, n, width, lead)) return false;
        pack.head.aux = static_cast<std::uint32_t>(st.depositAddress);
        if (!xmitPacket(&pack, ackWait(WRITE_MEMORY), st.diagLevel)) return false;
        st.wordsMoved += static_cast<std::uint64_t>(pack.head.length - kPacketHeadBytes) / 4;
        st.depositAddress = plus(st.depositAddress, (lead + n) / width);
        st.tempAddress = plus(st.tempAddress, n);
        getLink(in, &st.data, &n, st.dataBuf, kChunkBytes, 0, st.diagLevel);
        if (n > 0 && st.data != st.tempAddress) {  // the file jumps
            st.tempAddress = st.data;
            st.depositAddress = targetAddress(st, st.tempAddress);
            width = widthAt(st.mem, static_cast<std::uint32_t>(st.depositAddress));
        }
    }
    return true;
}

// Reads the store range word block by word block and writes it as hex records to `out`.
// 1 done, 0 a read from the target failed, -1 writing the file failed.
int storeChunks(LOOP_STATE& st, std::FILE* out) {
    // Whole words: the word at the start address through the word at the end address.
    const std::int16_t width = widthAt(st.mem, static_cast<std::uint32_t>(st.storeAddressStart));
    const std::uint64_t words = std::uint64_t{static_cast<std::uint32_t>(st.storeAddressEnd) -
                                              static_cast<std::uint32_t>(st.storeAddressStart)} /
                                    wordSpan(width) +
                                1;
    std::uint64_t remaining = words * 4;
    st.examineAddress = st.storeAddressStart;
    st.tempAddress = static_cast<std::int32_t>((static_cast<std::uint32_t>(st.storeAddressStart) -
                                                static_cast<std::uint32_t>(st.storeOffset)) *
                                               4u);
    std::int16_t flags = kDumpFirstRun;
    while (remaining > 0) {
        const auto n = static_cast<std::int16_t>(remaining < kChunkBytes ? remaining : kChunkBytes);
        if (static_cast<std::uint64_t>(n) == remaining) flags |= kDumpLastRun;
        if (!GetDataBlock(READ_MEMORY, st.dataBuf, static_cast<std::int16_t>(n / 4),
                          static_cast<std::uint32_t>(st.examineAddress), st.diagLevel))
            return 0;
        if (dumpLink(out, st.tempAddress, n, st.dataBuf, flags, st.diagLevel) < 0) return -1;
        st.wordsMoved += static_cast<std::uint64_t>(n) / 4;
        flags = static_cast<std::int16_t>(flags & ~kDumpFirstRun);
        st.examineAddress = plus(st.examineAddress, n / width);
        st.tempAddress = plus(st.tempAddress, n);
        remaining -= static_cast<std::uint64_t>(n);
    }
    return 1;
}

}  // namespace

void loadMemoryParams(LOOP_STATE& st) {
    const bool named = askFileName(st, "Load file: ");
    st.input.askAddress("Offset address (hex): ", st.loadOffset, kParamRow);
    st.loadOffset =
        alignedDown(st.loadOffset, widthAt(st.mem, static_cast<std::uint32_t>(st.loadOffset)));
    st.message_type = MSG_LOAD_MEMORY;
    if (!named) refuseFileName(st, kLoadError);
}

void storeMemoryParams(LOOP_STATE& st) {
    st.input.askAddress("Start address (hex): ", st.storeAddressStart, kParamRow);
    const std::int16_t width = widthAt(st.mem, static_cast<std::uint32_t>(st.storeAddressStart));
    st.storeAddressStart = alignedDown(st.storeAddressStart, width);
    st.input.askAddress("End address (hex): ", st.storeAddressEnd, kParamRow);
    st.storeAddressEnd = alignedDown(st.storeAddressEnd, width);
    if (static_cast<std::uint32_t>(st.storeAddressEnd) <
        static_cast<std::uint32_t>(st.storeAddressStart))
        st.storeAddressEnd = st.storeAddressStart;
    const bool named = askFileName(st, "Store file: ");
    // '.' here starts the file at file address 0: the offset becomes the start address.
    st.input.getInput("Offset address (hex): ", st.answer, kParamRow);
    if (st.answer[0] == '.')
        st.storeOffset = st.storeAddressStart;
    else
        scanHex(st.answer, st.storeOffset);
    st.storeOffset = alignedDown(st.storeOffset, width);
    st.message_type = MSG_STORE_MEMORY;
    if (!named) refuseFileName(st, kStoreError);
}

void loadMemoryOperation(LOOP_STATE& st) {
    // Only a regular file: a device or a FIFO would feed the load without end or block it.
    std::FILE* in = platform::openRegularFile(st.fileName, "r");
    if (in == nullptr) {
        sayNotOpened(kLoadError, "Cannot open", st.fileName, platform::openProblem(errno));
        return;
    }
    showTransferTitle("Load memory in Progress", 29, st.fileName);
    const bool sent = sendChunks(st, in);
    const bool readFailed = std::ferror(in) != 0;
    const int readError = errno;
    std::fclose(in);
    char skippedText[kNoteSize];
    char checksumText[kNoteSize];
    const char* skipped =
        linesNote(skippedText, hexSkipped(),
                  "Skipped %ld unreadable line(s), the first at line %ld of %s", st.fileName);
    const char* badChecksums =
        linesNote(checksumText, hexBadChecksums(),
                  "%ld records with a wrong checksum, the first at line %ld of %s", st.fileName);
    if (!sent) {
        operationMessage("Load comm error - press any key to continue", skipped, badChecksums);
    } else if (readFailed) {
        // What came before the fault is in the target; the rest of the file is not.
        char note[kNoteSize];
        fileNote(note, "Reading", st.fileName, std::strerror(readError));
        operationMessage(kLoadError, note);
    } else {
        // Such records are loaded as they stand; a run without an operator must not pass
        // them for a clean load.
        if (badChecksums != nullptr) noteFailure("Load memory complete", badChecksums);
        completionMessage("Load memory complete", skipped, badChecksums);
    }
}

void storeMemoryOperation(LOOP_STATE& st) {
    std::FILE* out = createStoreFile(st.fileName);
    if (out == nullptr) {
        sayNotOpened(kStoreError, "Cannot create", st.fileName, platform::openProblem(errno));
        return;
    }
    showTransferTitle("Store memory in Progress", 29, st.fileName);
    const int stored = storeChunks(st, out);
    int writeError = errno;
    const bool closed = std::fclose(out) == 0;
    if (stored == 1 && !closed) writeError = errno;
    if (stored == 0) {
        operationMessage("Store comm error - press any key to continue");
    } else if (stored < 0 || !closed) {
        // The file is incomplete (a full disk shows at the flush of the last run or the close).
        char note[kNoteSize];
        fileNote(note, "Writing", st.fileName, std::strerror(writeError));
        operationMessage(kStoreError, note);
    } else {
        completionMessage("Store memory complete");
    }
}
