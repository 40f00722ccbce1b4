// Envelopes of payloads the decoder table cannot read must not compile. Built once per case by
// the tests in ../CMakeLists.txt; QV_CASE 0 is the control that must compile.
#include "data/user.h"
#include "http/base_resp.h"

namespace {

struct Unregistered {
    qint64 id = 0;
    static constexpr std::string_view typeName = "Unregistered";
    static constexpr auto fields() { return std::tuple{qv::rec::field<&Unregistered::id>("id")}; }
    QV_RECORD(Unregistered)
};

} // namespace

int readOne(const qv::Json &reply)
{
#if QV_CASE == 0
    return int(qv::BaseResp<qv::User>::fromJson(reply).code + qv::BaseRespPage<qv::User>::fromJson(reply).code
               + qv::BaseRespList<qv::User>::fromJson(reply).code + qv::BaseRespList<QString>::fromJson(reply).code);
#elif QV_CASE == 1
    return qv::BaseResp<Unregistered>::fromJson(reply).code;
#elif QV_CASE == 2
    return qv::BaseRespPage<Unregistered>::fromJson(reply).code;
#elif QV_CASE == 3
    return qv::BaseRespList<Unregistered>::fromJson(reply).code;
#elif QV_CASE == 4
    return qv::BaseRespPage<qint64>::fromJson(reply).code; // a page has no raw form
#endif
}
