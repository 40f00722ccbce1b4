// Message: one message to the user: a notice, or a request the user accepts or declines.
// Every key is required.
#pragma once

#include "framework/record.h"

namespace qv {

class Message
{
public:
    QString msg;
    qint64 time = 0;
    qint64 messageId = 0;
    QString title;
    qint64 messageType = 0;
    qint64 taskType = 0;
    qint64 messageResult = 0; // 1 accepted, 2 declined, anything else not answered
    bool isRead = false;
    bool resultOk = false;

    static constexpr std::string_view typeName = "Message";
    static constexpr auto fields()
    {
        using R = Message;
        using namespace rec;
        return std::tuple{field<&R::msg>("msg", Required),
                          field<&R::time>("time", Required),
                          field<&R::messageId>("messageId", Required),
                          field<&R::title>("title", Required),
                          field<&R::messageType>("messageType", Required),
                          field<&R::taskType>("taskType", Required),
                          field<&R::messageResult>("messageResult", Required),
                          field<&R::isRead>("isRead", Required),
                          field<&R::resultOk>("resultOk", Required)};
    }
    QV_RECORD(Message)

    // The list row shows the body as its second line only for plain messages.
    bool showsBodyInList() const { return messageType == 0; }
    bool isAnswered() const { return messageResult == 1 || messageResult == 2; }
    // A request that still waits for the user's answer.
    bool offersAnswers() const { return taskType != 0 && !isAnswered(); }
};

} // namespace qv
