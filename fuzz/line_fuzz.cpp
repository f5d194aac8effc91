// The serial line's bytes into the exchange: the input is what the board sends, read by the
// driver (the receive ring and its parity marks) in pieces, through the handshake, the status,
// memory and RAM test queries and plain packets, on the fake clock. The first byte picks
// whether the handshake runs and how big the device's reads are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/query.h"
#include "board/xmit.h"
#include "link/comm.h"
#include "link/conf.h"
#include "link/hshak.h"
#include "link/io.h"
#include "link/link.h"
#include "platform/serial.h"
#include "support/fake_clock.h"
#include "support/fake_terminal.h"

namespace {

// A device that reads the board's bytes from the input, at most `chunk` at a time, and takes
// every byte sent.
class FuzzLine : public platform::SerialLine {
  public:
    FuzzLine(const std::uint8_t* data, std::size_t size, std::size_t chunk)
        : data_(data), size_(size), chunk_(chunk) {
        platform::setSerialLine(this);
    }
    ~FuzzLine() override { platform::setSerialLine(nullptr); }
    FuzzLine(const FuzzLine&) = delete;
    FuzzLine& operator=(const FuzzLine&) = delete;

    int open(const char*) override { return 0; }
    int configure(const platform::LineSettings&) override { return 0; }
    long read(void* buf, std::size_t n) override {
        const std::size_t k = std::min({n, chunk_, size_ - at_});
        std::memcpy(buf, data_ + at_, k);
        at_ += k;
        return long(k);
    }
    long write(const void*, std::size_t n) override { return long(n); }
    void dropOutput() override {}
    int fd() const override { return -1; }
    void close() override {}

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t chunk_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    static test::FakeTerminal term;
    term.clearOutput();
    test::FakeClock clock;
    FuzzLine line(data + 1, size - 1, 1 + (mode >> 1) % 64);

    COM_PORT_TYPE com{};
    com.baud = 115200;
    com.parity = 1;
    com.data_bits = 3;
    std::strcpy(com.device, "fuzz");
    chooseLineKind(com.device);
    renewLine();  // each input is a board of its own: nothing learnt of the last one holds
    if (config_rs232(&com) == 0) std::abort();

    const std::int16_t debug = (mode & 0x80) != 0 ? 1 : -1;
    if ((mode & 1) != 0) (void)Send_startup_bytes(&com, debug);
    OFP_STATUS status{};
    (void)GetStatus(&status, sizeof status, debug);
    std::uint32_t words[128];
    (void)GetDataBlock(READ_MEMORY, words, 128, 0x809800, debug);
    TEST_STATUS test{};
    (void)GetRAMtest(&test, 0x809800, 1, 4, debug);
    PACKET pack{};
    pack.head.length = kPacketHeadBytes;
    pack.head.command = std::int8_t(BOOT_DEFAULT);
    (void)xmitPacket(&pack, 1.0f, debug);
    (void)GetDataBlock(READ_SERIAL_EEPROM, words, 1, 0, debug);
    Reset_IO(0);
    return 0;
}
