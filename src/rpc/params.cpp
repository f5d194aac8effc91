#include "rpc/params.h"

namespace rpc {

Params::Params(const Json& params) : params_(params) {}

const Json* Params::member(const char* name) {
    read_.insert(name);
    const auto found = params_.find(name);
    return found == params_.end() ? nullptr : &*found;
}

void Params::refuse(const char* name, const std::string& what) {
    if (failed_) return;
    failed_ = true;
    error_ = invalidParams(std::string("\"") + name + "\" " + what);
}

std::uint64_t Params::number(const char* name, std::uint64_t least, std::uint64_t most) {
    const Json* value = member(name);
    if (value == nullptr) {
        refuse(name, "is missing");
        return least;
    }
    return number(name, least, most, least);
}

std::uint64_t Params::number(const char* name, std::uint64_t least, std::uint64_t most,
                             std::uint64_t fallback) {
    const Json* value = member(name);
    if (value == nullptr) return fallback;
    // A negative integer parses as a signed one, a fraction or an exponent as a float.
    if (!value->is_number_unsigned() || value->get<std::uint64_t>() < least ||
        value->get<std::uint64_t>() > most) {
        refuse(name,
               "must be an integer from " + std::to_string(least) + " to " + std::to_string(most));
        return fallback;
    }
    return value->get<std::uint64_t>();
}

bool Params::flag(const char* name, bool fallback) {
    const Json* value = member(name);
    if (value == nullptr) return fallback;
    if (!value->is_boolean()) {
        refuse(name, "must be true or false");
        return fallback;
    }
    return value->get<bool>();
}

std::string Params::fileName(const char* name) {
    const Json* value = member(name);
    if (value == nullptr) {
        refuse(name, "is missing");
        return "";
    }
    if (!value->is_string() || value->get_ref<const std::string&>().empty()) {
        refuse(name, "must be a file name");
        return "";
    }
    const std::string& text = value->get_ref<const std::string&>();
    // A zero byte would end the name early: another file than the one asked for.
    if (text.find('\0') != std::string::npos) {
        refuse(name, "must not hold a zero byte");
        return "";
    }
    return text;
}

std::size_t Params::choice(const char* name, const std::vector<const char*>& choices) {
    const Json* value = member(name);
    std::string listed;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (value != nullptr && value->is_string() && *value == choices[i]) return i;
        listed += std::string(i == 0                    ? ""
                              : i + 1 == choices.size() ? " or "
                                                        : ", ") +
                  "\"" + choices[i] + "\"";
    }
    refuse(name, value == nullptr ? std::string("is missing") : "must be " + listed);
    return 0;
}

std::vector<std::uint32_t> Params::words(const char* name, std::size_t least, std::size_t most) {
    const Json* value = member(name);
    const std::string range = "must be an array of " + std::to_string(least) + " to " +
                              std::to_string(most) + " words from 0 to 4294967295";
    if (value == nullptr) {
        refuse(name, "is missing");
        return {};
    }
    if (!value->is_array() || value->size() < least || value->size() > most) {
        refuse(name, range);
        return {};
    }
    std::vector<std::uint32_t> out;
    out.reserve(value->size());
    for (const Json& word : *value) {
        if (!word.is_number_unsigned() || word.get<std::uint64_t>() > 0xFFFFFFFFu) {
            refuse(name, range);
            return {};
        }
        out.push_back(static_cast<std::uint32_t>(word.get<std::uint64_t>()));
    }
    return out;
}

bool Params::ok() {
    if (failed_) return false;
    for (const auto& [name, value] : params_.items()) {
        if (read_.count(name) == 0) {
            refuse(name.c_str(), "is not a parameter of this method");
            break;
        }
    }
    return !failed_;
}

}  // namespace rpc
