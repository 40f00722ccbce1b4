/*
 * Checks shared by the envelope templates, independent of the payload type: a missing or mistyped
 * code or msg ends the read with an EnvelopeError.
 */
#include "http/base_resp.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace qv {

Q_LOGGING_CATEGORY(baseRespLogger, "_baseRespLogger", QtCriticalMsg)

namespace envelope {

// The result points into obj and must not outlive it; an absent key gives nullptr, but a key
// holding JSON null gives a valid pointer.
const Json *member(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

void requireObject(const Json &reply)
{
    if (!reply.is_object())
        throw EnvelopeError("reply is not a JSON object");
}

int readCode(const Json &reply)
{
    const Json *code = member(reply, "code");
    // Both 200.0 and "200" are refused here, since neither is parsed as an integer.
    if (!code || !code->is_number_integer())
        throw EnvelopeError("code is not an integer");
    const auto v = code->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EnvelopeError("code is out of range");
    return int(v);
}

QString readMsg(const Json &reply)
{
    const Json *msg = member(reply, "msg");
    if (!msg || !msg->is_string())
        throw EnvelopeError("msg is not a text");
    return QString::fromStdString(msg->get_ref<const std::string &>());
}

QString typeLabel(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter; if it fails, the
    // mangled name is returned instead.
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

} // namespace envelope
} // namespace qv
