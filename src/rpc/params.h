// A request's parameters by name, taken as the types a method needs. The first one that is
// missing, of the wrong type or out of its range is the request's invalid-params error; every
// later read only gives its default, so a method reads all it needs and then asks ok() once,
// before anything is sent to the board.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "rpc/protocol.h"

namespace rpc {

class Params {
  public:
    // The parameters of `params`, an object.
    explicit Params(const Json& params);

    // The unsigned integer `name`, from `least` to `most`: a fraction, a negative number or
    // a string is refused. A missing one is refused unless `fallback` is given.
    std::uint64_t number(const char* name, std::uint64_t least, std::uint64_t most);
    std::uint64_t number(const char* name, std::uint64_t least, std::uint64_t most,
                         std::uint64_t fallback);
    // The boolean `name`; `fallback` when it is missing.
    bool flag(const char* name, bool fallback);
    // The string `name`, not empty and holding no zero byte (it names a file); refused when
    // missing.
    std::string fileName(const char* name);
    // The string `name`, one of `choices`; its index there.
    std::size_t choice(const char* name, const std::vector<const char*>& choices);
    // The array `name` of `least` to `most` words (0..0xFFFFFFFF each).
    std::vector<std::uint32_t> words(const char* name, std::size_t least, std::size_t most);

    // True while every parameter read was good and, once all are read, none is left unread.
    bool ok();
    // The invalid-params error of the first bad parameter; only when !ok().
    const Error& error() const { return error_; }

  private:
    // The member `name`, marked as read; null when missing.
    const Json* member(const char* name);
    // Notes the first fault: `name` and what is wrong with it.
    void refuse(const char* name, const std::string& what);

    const Json& params_;
    std::set<std::string> read_;
    bool failed_ = false;
    Error error_;
};

}  // namespace rpc
