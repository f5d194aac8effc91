// The installed link, and the kinds of line it defaults to: the local serial device behind the
// driver, or a serial server's line.
#include "link/link.h"

#include <atomic>

#include "link/drv.h"
#include "link/io.h"
#include "link/netlink.h"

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
    std::string setModemLine(ModemLine which, bool on) override { return RS232modem(which, on); }
    void close() override { RS232end(); }
};

constinit SerialDeviceLink serialDevice;
// Read by the signal handlers' close, so one load that nothing can tear.
constinit std::atomic<Link*> installed{nullptr};
constinit std::atomic<Link*> chosen{&serialDevice};
std::uint32_t generation = 0;

}  // namespace

std::string Link::setModemLine(ModemLine, bool) {
    return "this kind of line has no modem lines";
}

Link& installedLink() {
    Link* l = installed.load();
    return l != nullptr ? *l : *chosen.load();
}

Link* setLink(Link* link) {
    renewLine();
    return installed.exchange(link);
}

void chooseLineKind(const char* device) {
    Link* kind = isNetLine(device) ? &netLink(device) : &serialDevice;
    Link* before = chosen.exchange(kind);
    if (before != kind) before->close();
}

void renewLine() {
    ++generation;
}

std::uint32_t lineGeneration() {
    return generation;
}
