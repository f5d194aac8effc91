#include "board/ofpfile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "frame/fatal.h"
#include "platform/console.h"
#include "platform/regular_file.h"
#include "platform/shown_text.h"

std::int16_t sel_bin_file = 0;

namespace {

// The reader's one way out: once the image is short or garbled no operation can finish.
// The status is the -1 of the tool's design as the process reports it.
constexpr int kReaderStatus = 255;

// No board holds more words than its 24-bit word addresses reach: an image whose sizes
// promise more is refused from those sizes, before its data is read.
constexpr std::uint64_t kMostWords = std::uint64_t(1) << 24;

// What decoding the next byte gave.
struct Decoded {
    enum Kind { Byte, End, NotHex } kind;
    std::uint8_t byte;
    int hi, lo;  // the pair that is not hex text
};

// The reader's message for what decoding gave instead of a byte.
void describe(const Decoded& d, char* message, std::size_t size) {
    if (d.kind == Decoded::NotHex)
        std::snprintf(message, size, "Error - not a hex pair: 0x%02X 0x%02X .",
                      unsigned(d.hi & 0xFF), unsigned(d.lo & 0xFF));
    else
        std::snprintf(message, size, "Error - unexpected end of file %d .", EOF);
}

// The end of a run the image cannot finish: the reader's message and, when the caller knows
// them, the file and where in it the image went wrong (a second line, on standard error).
[[noreturn]] void imageEnds(const char* message, const char* file = nullptr,
                            const char* where = nullptr) {
    fatalBegin();
    platform::errPrintf("%s\n", message);
    if (file != nullptr)
        platform::errPrintf("quendar: %s: %s\n", platform::shownText(file).c_str(), where);
    fatalEnd(kReaderStatus, "", message);
}

[[noreturn]] void badImage(const Decoded& d) {
    char message[sizeof OfpFault::message];
    describe(d, message, sizeof message);
    imageEnds(message);
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool lineBreak(int c) {
    return c == '\r' || c == '\n';
}

// Line breaks may stand before a pair; a break as its second character ends a one-digit pair.
Decoded hexByte(std::FILE* f) {
    int hi;
    do hi = std::getc(f);
    while (lineBreak(hi));
    if (hi == EOF) return {Decoded::End, 0, 0, 0};
    int lo = std::getc(f);
    if (lo == EOF) return {Decoded::End, 0, 0, 0};
    if (hexValue(hi) < 0 || (hexValue(lo) < 0 && !lineBreak(lo)))
        return {Decoded::NotHex, 0, hi, lo};
    return {Decoded::Byte,
            std::uint8_t(lineBreak(lo) ? hexValue(hi) : hexValue(hi) * 16 + hexValue(lo)), 0, 0};
}

Decoded decodeByte(std::FILE* f) {
    if (!sel_bin_file) return hexByte(f);
    const int c = std::getc(f);
    if (c == EOF) return {Decoded::End, 0, 0, 0};
    return {Decoded::Byte, std::uint8_t(c), 0, 0};
}

std::uint32_t readWord(std::FILE* f) {
    std::uint8_t b[4];
    Read_file_bytes(f, b, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

// Walks an image as the operation that reads it would, remembering where it stands, so that a
// short or garbled image is reported with the place it ends. Each step is false once the
// image went wrong, with the fault told.
class ImageWalk {
  public:
    ImageWalk(std::FILE* f, OfpFault* fault) : f_(f), fault_(fault) {}

    // The next 32-bit field into *value; `what` names it ("the size", "the address").
    bool field(int section, const char* what, bool sectionMayEndHere, std::uint32_t* value) {
        std::uint8_t b[4];
        for (int i = 0; i < 4; ++i) {
            const Decoded d = decodeByte(f_);
            if (d.kind == Decoded::Byte) {
                b[i] = d.byte;
                continue;
            }
            if (d.kind == Decoded::End && i == 0 && sectionMayEndHere && section == 1)
                return fail(d, "holds no section, %s", endNote_);
            if (d.kind == Decoded::End && i == 0 && sectionMayEndHere)
                return fail(d, "ends after section %d, %s", section - 1, endNote_);
            return fail(d, "%s in %s of section %d", problem(d), what, section);
        }
        *value = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                 std::uint32_t(b[3]) << 24;
        return true;
    }

    // The data of a section of `size` words.
    bool data(int section, std::uint32_t size) {
        for (std::uint32_t w = 0; w < size; ++w) {
            for (int i = 0; i < 4; ++i) {
                const Decoded d = decodeByte(f_);
                if (d.kind == Decoded::Byte) continue;
                if (d.kind == Decoded::End)
                    return fail(d, "ends in section %d: its size promises %lu words, %lu found",
                                section, static_cast<unsigned long>(size),
                                static_cast<unsigned long>(w));
                return fail(d, "not hex text in word %lu of section %d",
                            static_cast<unsigned long>(w), section);
            }
        }
        return true;
    }

    // The size of `section` added to those before it; false when they promise more words
    // than any board holds.
    bool promise(int section, std::uint32_t size) {
        promised_ += size;
        if (promised_ <= kMostWords) return true;
        std::snprintf(fault_->message, sizeof fault_->message,
                      "Error - the image is larger than any board .");
        std::snprintf(fault_->where, sizeof fault_->where,
                      "its sizes promise %llu words by section %d, a board holds at most %llu",
                      static_cast<unsigned long long>(promised_), section,
                      static_cast<unsigned long long>(kMostWords));
        return false;
    }

    void endNote(const char* note) { endNote_ = note; }

  private:
    static const char* problem(const Decoded& d) {
        return d.kind == Decoded::End ? "ends" : "not hex text";
    }

    __attribute__((format(printf, 3, 4))) bool fail(const Decoded& d, const char* fmt, ...) {
        describe(d, fault_->message, sizeof fault_->message);
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(fault_->where, sizeof fault_->where, fmt, ap);
        va_end(ap);
        return false;
    }

    std::FILE* f_;
    OfpFault* fault_;
    const char* endNote_ = "";
    std::uint64_t promised_ = 0;
};

}  // namespace

std::int16_t openOfpFile(std::FILE** oFile, const char* filename) {
    // The file's own name decides, not its directories: a.serial/prog.bin is raw.
    const char* slash = std::strrchr(filename, '/');
    const char* own = slash ? slash + 1 : filename;
    if (std::strstr(own, ".ser")) {
        sel_bin_file = 0;
    } else if (std::strstr(own, ".bin")) {
        sel_bin_file = 1;
    }
    *oFile = platform::openRegularFile(filename, sel_bin_file ? "rb" : "r");
    return *oFile ? 0 : -1;
}

const char* ofpOpenProblem(const char* filename) {
    const int fd = platform::openRegular(filename);
    if (fd >= 0) {
        ::close(fd);
        return "it can be opened now: it changed meanwhile";
    }
    return platform::openProblem(errno);
}

std::int16_t inspectOfpFile(const char* filename, OfpUse use, std::uint32_t* programWords,
                            OfpFault* fault) {
    std::FILE* f;
    if (openOfpFile(&f, filename) != 0) return -1;
    ImageWalk walk(f, fault);
    walk.endNote(use == OfpUse::Burn
                     ? "but a program image has five sections, the fifth the program"
                     : "without the zero size that ends a load image");
    std::uint32_t size = 0;
    bool whole = true;
    for (int section = 1; whole; ++section) {
        whole = walk.field(section, "the size", true, &size);
        if (!whole || (use == OfpUse::Load && std::int32_t(size) <= 0)) break;
        std::uint32_t address = 0;
        whole = walk.promise(section, size) &&
                walk.field(section, "the address", false, &address) && walk.data(section, size);
        if (use == OfpUse::Burn && section == OFP_SEG) break;
    }
    std::fclose(f);
    if (!whole) return -2;
    if (programWords) *programWords = size;
    return 0;
}

std::int16_t checkOfpFile(const char* filename, OfpUse use, std::uint32_t* programWords) {
    OfpFault fault;
    const std::int16_t result = inspectOfpFile(filename, use, programWords, &fault);
    if (result == -2) imageEnds(fault.message, filename, fault.where);
    return result;
}

std::int16_t Get_1_byte(std::FILE* ofp_file, std::uint8_t* outbuf) {
    const Decoded d = decodeByte(ofp_file);
    if (d.kind != Decoded::Byte) badImage(d);
    *outbuf = d.byte;
    return 0;
}

void Read_file_bytes(std::FILE* ofp_file, void* outbuf, std::int16_t num_bytes) {
    auto* out = static_cast<std::uint8_t*>(outbuf);
    for (std::int16_t i = 0; i < num_bytes; ++i) Get_1_byte(ofp_file, out + i);
}

void Skip_file_bytes(std::FILE* ofp_file, std::uint32_t num_bytes) {
    std::uint8_t dropped;
    for (std::uint32_t i = 0; i < num_bytes; ++i) Get_1_byte(ofp_file, &dropped);
}

std::uint32_t Position_to_OFP_segment(std::FILE* ofp_file, std::int16_t debug) {
    std::uint32_t seg_size = 0;
    for (int seg_num = 1; seg_num <= OFP_SEG; ++seg_num) {
        seg_size = readWord(ofp_file);
        if (debug > 0)
            platform::conPrintf("\nseg %3d    size %8lx hex", seg_num,
                                static_cast<unsigned long>(seg_size));
        // The address, then (before the program section) the data, word by word: a size
        // near 2^32 must run into the end of the file, not wrap to a short skip.
        Skip_file_bytes(ofp_file, 4);
        if (seg_num != OFP_SEG)
            for (std::uint32_t w = 0; w < seg_size; ++w) Skip_file_bytes(ofp_file, 4);
    }
    return seg_size;
}
