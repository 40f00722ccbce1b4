// Activity: one notice or activity. A code that begins with "1" marks a full-screen activity.
#pragma once

#include "framework/record.h"

#include <optional>

namespace qv {

class Activity
{
public:
    QString title;
    QString subtitle;
    QString message; // notice text, or the Markdown text of the activity page
    QString img;
    QString code;
    std::optional<QString> url;

    static constexpr std::string_view typeName = "Activity";
    static constexpr auto fields()
    {
        using R = Activity;
        using namespace rec;
        return std::tuple{field<&R::title>("title", Required),     field<&R::subtitle>("subtitle", Required),
                          field<&R::message>("message", Required), field<&R::img>("img", Required),
                          field<&R::code>("code", Required),       field<&R::url>("url")};
    }
    QV_RECORD(Activity)
};

} // namespace qv
