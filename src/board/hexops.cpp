// The Intel HEX load and store: file address F stands for target address F / 4 + offset, and
// every address step takes its width from the memory map.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/operations.h"
#include "board/query.h"
#include "board/xmit.h"
#include "files/dumplink.h"
#include "files/getlink.h"
#include "platform/regular_file.h"
#include "platform/whole_file.h"

namespace board {

namespace {

constexpr std::int16_t kChunkBytes = kPacketDataBytes;
constexpr char kLoadError[] = "Load error - press any key to continue";
constexpr char kStoreError[] = "Store error - press any key to continue";
constexpr std::size_t kNoteBytes = 256;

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

// SM's file: a new whole file that takes the name once the store is complete, or the discard
// and the full disk, written directly, which take a store without keeping it (a read of the
// board alone, a full disk's report). A FIFO, a terminal, any other device and a directory
// are refused; null with errno set as platform::WholeFile::open sets it.
std::FILE* createStoreFile(const char* name, platform::WholeFile& whole) {
    if (whole.open(name)) return whole.stream();
    if (errno != EINVAL) return nullptr;
    return platform::streamOf(openDiscardDevice(name), "w");
}

// Ends SM's file `out`: the whole file takes its name only when `keep`, else it is removed;
// the discard and the full disk are closed. False with errno set when what was kept could not
// be written whole.
bool finishStoreFile(std::FILE* out, platform::WholeFile& whole, bool keep) {
    if (whole.stream() == nullptr) return std::fclose(out) == 0 || !keep;
    if (keep) return whole.commit();
    whole.discard();
    return true;
}

// a + b in 32 bits, wrapping as the target's addresses do.
std::int32_t plus(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The note `format` makes of the count, the first line and the file name when the reader
// counted such lines; "" when it counted none.
__attribute__((format(printf, 2, 0))) std::string linesNote(const HEX_LINES& lines,
                                                            const char* format, const char* file) {
    if (lines.records == 0) return {};
    char note[kNoteBytes];
    std::snprintf(note, sizeof note, format, static_cast<long>(lines.records),
                  static_cast<long>(lines.firstLine), file);
    return note;
}

// The chunk of `n` bytes in `chunk`, from file address cursor.fileAddress to the word at
// cursor.targetAddress, put into `pack`. A chunk that begins or ends inside a word (a file of
// another tool) takes the rest of that word from the target first, so that every packet
// holds whole words and each byte lands at its place in its word. `lead`: the chunk's bytes
// before it in its first word. False when such a read went unanswered.
bool fillPacket(const HexCursor& cursor, const std::uint8_t* chunk, PACKET& pack, std::int16_t n,
                std::int16_t width, int& lead, std::int16_t debug) {
    lead = static_cast<int>(static_cast<std::uint32_t>(cursor.fileAddress) & 3u);
    const int total = lead + n;
    const int tail = (4 - total % 4) % 4;
    const int lastWord = (total + tail) / 4 - 1;
    auto* bytes = reinterpret_cast<std::uint8_t*>(pack.data);
    const auto first = static_cast<std::uint32_t>(cursor.targetAddress);
    if (lead > 0 && !GetDataBlock(READ_MEMORY, bytes, 1, first, debug)) return false;
    if (tail > 0 && (lastWord > 0 || lead == 0) &&
        !GetDataBlock(READ_MEMORY, bytes + 4 * lastWord, 1,
                      first + static_cast<std::uint32_t>(lastWord) * wordSpan(width), debug))
        return false;
    std::memcpy(bytes + lead, chunk, static_cast<std::size_t>(n));
    pack.head.length = static_cast<std::int16_t>(total + tail + kPacketHeadBytes);
    return true;
}

// Sends every chunk of the open file `in`; false when an exchange with the target failed.
bool sendChunks(std::FILE* in, std::int32_t offset, const MEM_MAP* map, HexCursor& cursor,
                std::int16_t debug) {
    PACKET pack{};
    pack.head.command = WRITE_MEMORY;
    pack.head.blockNum = 0;
    std::uint8_t chunk[kChunkBytes];
    std::int16_t n = 0;
    getLink(in, &cursor.fileAddress, &n, chunk, kChunkBytes, 1, debug);
    cursor.targetAddress = plus(cursor.fileAddress / 4, offset);
    std::int16_t width = widthAt(map, static_cast<std::uint32_t>(cursor.targetAddress));
    while (n > 0) {
        int lead = 0;
        if (!fillPacket(cursor, chunk, pack, n, width, lead, debug)) return false;
        pack.head.aux = static_cast<std::uint32_t>(cursor.targetAddress);
        if (!xmitPacket(&pack, ackWait(WRITE_MEMORY), debug)) return false;
        cursor.words += static_cast<std::uint64_t>(pack.head.length - kPacketHeadBytes) / 4;
        cursor.targetAddress = plus(cursor.targetAddress, (lead + n) / width);
        cursor.fileAddress = plus(cursor.fileAddress, n);
        getLink(in, &cursor.lastRecord, &n, chunk, kChunkBytes, 0, debug);
        if (n > 0 && cursor.lastRecord != cursor.fileAddress) {  // the file jumps
            cursor.fileAddress = cursor.lastRecord;
            cursor.targetAddress = plus(cursor.fileAddress / 4, offset);
            width = widthAt(map, static_cast<std::uint32_t>(cursor.targetAddress));
        }
    }
    return true;
}

// Reads the store range word block by word block and writes it as hex records to `out`.
// 1 done, 0 a read from the target failed, -1 writing the file failed.
int storeChunks(std::FILE* out, std::int32_t start, std::int32_t end, std::int32_t offset,
                const MEM_MAP* map, HexCursor& cursor, std::int16_t debug) {
    // Whole words: the word at the start address through the word at the end address.
    const std::int16_t width = widthAt(map, static_cast<std::uint32_t>(start));
    const std::uint64_t words =
        std::uint64_t{static_cast<std::uint32_t>(end) - static_cast<std::uint32_t>(start)} /
            wordSpan(width) +
        1;
    std::uint64_t remaining = words * 4;
    cursor.targetAddress = start;
    cursor.fileAddress = static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(start) - static_cast<std::uint32_t>(offset)) * 4u);
    std::uint8_t chunk[kChunkBytes];
    std::int16_t flags = kDumpFirstRun;
    while (remaining > 0) {
        const auto n = static_cast<std::int16_t>(remaining < kChunkBytes ? remaining : kChunkBytes);
        if (static_cast<std::uint64_t>(n) == remaining) flags |= kDumpLastRun;
        if (!GetDataBlock(READ_MEMORY, chunk, static_cast<std::int16_t>(n / 4),
                          static_cast<std::uint32_t>(cursor.targetAddress), debug))
            return 0;
        if (dumpLink(out, cursor.fileAddress, n, chunk, flags, debug) < 0) return -1;
        cursor.words += static_cast<std::uint64_t>(n) / 4;
        flags = static_cast<std::int16_t>(flags & ~kDumpFirstRun);
        cursor.targetAddress = plus(cursor.targetAddress, n / width);
        cursor.fileAddress = plus(cursor.fileAddress, n);
        remaining -= static_cast<std::uint64_t>(n);
    }
    return 1;
}

}  // namespace

Result<HexNotes> loadHexFile(const char* file, std::int32_t offset, const MEM_MAP* map,
                             HexCursor& cursor, TransferProgress& progress, std::int16_t debug) {
    // Only a regular file: a device or a FIFO would feed the load without end or block it.
    std::FILE* in = platform::openRegularFile(file, "r");
    if (in == nullptr)
        return failureOf(FailureKind::FileRefused, kLoadError,
                         fileNote("Cannot open", file, platform::openProblem(errno)));
    progress.hexFileOpened();
    const bool sent = sendChunks(in, offset, map, cursor, debug);
    const bool readFailed = std::ferror(in) != 0;
    const int readError = errno;
    std::fclose(in);
    HexNotes notes{
        linesNote(hexSkipped(), "Skipped %ld unreadable line(s), the first at line %ld of %s",
                  file),
        linesNote(hexBadChecksums(),
                  "%ld records with a wrong checksum, the first at line %ld of %s", file)};
    if (!sent) {
        Failure f = exchangeFailure("Load comm error - press any key to continue");
        f.note = notes.skipped;
        f.secondNote = notes.badChecksums;
        f.wordsMoved = cursor.words;
        return f;
    }
    // What came before the fault is in the target; the rest of the file is not.
    if (readFailed)
        return failureOf(FailureKind::FileError, kLoadError,
                         fileNote("Reading", file, std::strerror(readError)), {}, cursor.words);
    return notes;
}

Result<Done> storeHexFile(const char* file, std::int32_t start, std::int32_t end,
                          std::int32_t offset, const MEM_MAP* map, HexCursor& cursor,
                          TransferProgress& progress, std::int16_t debug) {
    platform::WholeFile whole;
    std::FILE* out = createStoreFile(file, whole);
    if (out == nullptr)
        return failureOf(FailureKind::FileRefused, kStoreError,
                         fileNote("Cannot create", file, platform::openProblem(errno)));
    progress.hexFileOpened();
    const int stored = storeChunks(out, start, end, offset, map, cursor, debug);
    int writeError = errno;
    const bool closed = finishStoreFile(out, whole, stored == 1);
    if (stored == 1 && !closed) writeError = errno;
    if (stored == 0) {
        Failure f = exchangeFailure("Store comm error - press any key to continue");
        f.wordsMoved = cursor.words;
        return f;
    }
    // The store is incomplete (a full disk shows at the flush of the last run or the sync):
    // the name keeps what it held.
    if (stored < 0 || !closed)
        return failureOf(FailureKind::FileError, kStoreError,
                         fileNote("Writing", file, std::strerror(writeError)), {}, cursor.words);
    return Done{};
}

}  // namespace board
