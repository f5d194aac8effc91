#include "files/eepblks.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/console.h"
#include "platform/regular_file.h"

namespace {

// The comment the head carries: an entry of the command line's list picked by "!n", or the
// text itself.
const char* headComment(const char* comment, const FILE_NAMES* cm, std::size_t* length) {
    if (!comment) {
        *length = 0;
        return nullptr;
    }
    if (comment[0] == '!' && comment[1] >= '0' && comment[1] <= '9' &&
        cm->nNames > comment[1] - '0') {
        const char* picked = cm->name[comment[1] - '0'];
        *length = strnlen(picked, sizeof cm->name[0]);
        return picked;
    }
    *length = strnlen(comment, kEepCommentBytes - 1);
    return comment;
}

// Creates the block file under the name of `stamp`'s step, or when a file has that name, of
// the first free step after it, into fileName; an existing file (a FIFO, a device, a link
// too) is never opened. Null (errno set) when none could be created: fileName then names the
// file whose create failed, or the stamp's own when every name was taken.
std::FILE* createFresh(char* fileName, std::uint32_t stamp, const char* ext) {
    for (std::uint32_t step = 0; step <= kEepNameSteps; ++step) {
        eepFileName(fileName, stamp + step * 8, ext);
        const int fd = platform::openWritable(fileName, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return nullptr;
        std::FILE* f = platform::streamOf(fd, "wb");
        if (f == nullptr) {
            const int why = errno;
            std::remove(fileName);
            errno = why;
        }
        return f;
    }
    eepFileName(fileName, stamp, ext);
    errno = EEXIST;
    return nullptr;
}

bool writeAll(std::FILE* f, const void* data, std::size_t n) {
    return n == 0 || std::fwrite(data, 1, n, f) == n;
}

}  // namespace

void eepFileName(char* name, std::uint32_t stamp, const char* ext) {
    std::snprintf(name, kEepNameSize, "I%07lX%.7s", static_cast<unsigned long>(stamp >> 3), ext);
}

std::int16_t saveEep(const EEP_BLOCK* block, const char* comment, const void* buf,
                     const FILE_NAMES* cm, std::int16_t diagLevel, char* fileName) {
    std::uint8_t head[kEepHeadBytes] = {};
    const std::uint32_t stamp = static_cast<std::uint32_t>(std::time(nullptr));
    for (int i = 0; i < 4; ++i) head[i] = std::uint8_t(stamp >> (8 * i));
    char ext[sizeof block->ext + 1] = {};
    std::memcpy(ext, block->ext, sizeof block->ext);  // the field need not end in a zero
    std::size_t length;
    if (const char* text = headComment(comment, cm, &length)) std::memcpy(head + 4, text, length);

    const std::size_t dataBytes = block->size > 0 ? std::size_t(block->size) * 4 : 0;
    std::FILE* f = createFresh(fileName, stamp, ext);
    if (diagLevel > 2) platform::conPrintf("saveEep: %s : %d bytes\n", fileName, int(dataBytes));
    if (!f) return -1;
    const bool written = writeAll(f, head, sizeof head) && writeAll(f, buf, dataBytes);
    if (std::fclose(f) != 0 || !written) {
        std::remove(fileName);
        return -2;
    }
    return 0;
}

std::int16_t loadEep(const char* filename, std::int16_t* size, void* buf, std::int16_t diagLevel) {
    std::FILE* f = platform::openRegularFile(filename, "rb");
    if (!f) return -1;
    if (std::fseek(f, kEepHeadBytes, SEEK_SET) != 0) {
        std::fclose(f);
        return -2;
    }
    const std::size_t n = std::fread(buf, 1, kEepBufBytes, f);
    std::int16_t result = 0;
    if (std::ferror(f))
        result = -2;
    else if (n == kEepBufBytes && std::getc(f) != EOF)
        result = -3;
    std::fclose(f);
    if (result == -2) return result;
    *size = std::int16_t(n);
    if (diagLevel > 2) platform::conPrintf("loadEep: %s : %d bytes read\n", filename, *size);
    return result;
}
