// AppConfigData: the application configuration (agreement and help links, share switch). The
// reply carries further keys, which the reader ignores.
#pragma once

#include "framework/record.h"

namespace qv {

// Only isOpen has to be in the reply. A reply with just that key reads as empty texts and
// openShare false, so code that shows a link or an agreement must be ready for an empty one.
class AppConfigData : public BaseEntity
{
public:
    bool isOpen = false;
    QString serverAgreement;
    QString privacyAgreement;
    QString userAgreement;
    QString banquanAgreement;
    QString invitationCodeUrl;
    QString faqUrl;
    QString qunLink;
    QString serviceLink;
    QString serviceContent;
    // An absent key reads as false, the same as a switch the service has turned off.
    bool openShare = false;

    static constexpr std::string_view typeName = "AppConfigData";
    static constexpr auto fields()
    {
        using R = AppConfigData;
        using namespace rec;
        // The text in each entry is the key the service sends. A member can be renamed freely, but
        // its key must stay as it is.
        return std::tuple{field<&R::isOpen>("isOpen", Required),
                          field<&R::serverAgreement>("serverAgreement"),
                          field<&R::privacyAgreement>("privacyAgreement"),
                          field<&R::userAgreement>("userAgreement"),
                          field<&R::banquanAgreement>("banquanAgreement"),
                          field<&R::invitationCodeUrl>("invitationCodeUrl"),
                          field<&R::faqUrl>("faqUrl"),
                          field<&R::qunLink>("qunLink"),
                          field<&R::serviceLink>("serviceLink"),
                          field<&R::serviceContent>("serviceContent"),
                          field<&R::openShare>("openShare")};
    }
    QV_RECORD(AppConfigData)
};

} // namespace qv
