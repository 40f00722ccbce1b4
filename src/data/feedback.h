// Feedback: one feedback entry of the user (level 0) or an administrator's reply (level 1).
// Every key is optional. Its read flag travels as "isread", all lower-case.
#pragma once

#include "framework/record.h"

namespace qv {

class Feedback : public BaseEntity
{
public:
    qint64 feedbackId = 0;
    bool isread = false;
    qint64 level = 0;
    QString messages;
    QString title;
    qint64 createTime = 0;

    static constexpr std::string_view typeName = "Feedback";
    static constexpr auto fields()
    {
        using R = Feedback;
        using namespace rec;
        return std::tuple{field<&R::feedbackId>("feedbackId"), field<&R::isread>("isread"),
                          field<&R::level>("level"),           field<&R::messages>("messages"),
                          field<&R::title>("title"),           field<&R::createTime>("createTime")};
    }
    QV_RECORD(Feedback)
};

} // namespace qv
