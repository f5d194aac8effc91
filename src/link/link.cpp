// The installed link, and the local serial device behind the driver as the default.
#include "link/link.h"

#include <atomic>

#include "link/drv.h"
#include "link/io.h"

namespace {

class SerialDeviceLink : public Link {
  public:
    bool open(const COM_PORT_TYPE& port) override { return config_rs232(&port) != 0; }
    const char* why() const override { return RS232why(); }
    std::int16_t receive(void* buf, std::int16_t nBytes, float waitSec) override {
        return RS232_rec_bytes(static_cast<char*>(buf), nBytes, waitSec * 1000.0f);
    }
    void send(const void* buf, std::int16_t nBytes) override {
        RS232_xmit_bytes(static_cast<const char*>(buf), nBytes);
    }
    void close() override { RS232end(); }
};

constinit SerialDeviceLink serialDevice;
// Read by the signal handlers' close, so one load that nothing can tear.
constinit std::atomic<Link*> installed{nullptr};
std::uint32_t generation = 0;

}  // namespace

Link& installedLink() {
    Link* l = installed.load();
    return l != nullptr ? *l : serialDevice;
}

Link* setLink(Link* link) {
    renewLine();
    return installed.exchange(link);
}

void renewLine() {
    ++generation;
}

std::uint32_t lineGeneration() {
    return generation;
}
