// The per-user holders of the user centre that a log-out empties and the next session fills.
#pragma once

#include "data/activity.h"
#include "data/app_user_config.h"
#include "data/family_disk_data.h"
#include "data/feedback.h"
#include "data/message.h"
#include "data/search_config_data.h"
#include "data/vip_config.h"
#include "framework/state.h"

#include <QList>

#include <optional>

namespace qv {

inline const StateProvider<std::optional<AppUserConfig>> appUserConfigProvider{
    QStringLiteral("appUserConfigProvider"), [](Ref &) { return std::optional<AppUserConfig>(); }};

inline const StateProvider<std::optional<Activity>> newActivityProvider{
    QStringLiteral("newActivityProvider"), [](Ref &) { return std::optional<Activity>(); }};

// Starts as a record of defaults (both quotas 0), not as none.
inline const StateProvider<std::optional<VipConfig>> vipConfigProvider{
    QStringLiteral("vipConfigProvider"), [](Ref &) { return std::optional<VipConfig>(VipConfig()); }};

// None: not loaded yet.
inline const StateProvider<std::optional<QList<Message>>> myMessageProvider{
    QStringLiteral("myMessageProvider"), [](Ref &) { return std::optional<QList<Message>>(); }};

inline const StateProvider<std::optional<FamilyDiskData>> myFamilyDiskProvider{
    QStringLiteral("myFamilyDiskProvider"), [](Ref &) { return std::optional<FamilyDiskData>(); }};

inline const StateProvider<std::optional<SearchConfigData>> searchConfigDataProvider{
    QStringLiteral("searchConfigDataProvider"), [](Ref &) { return std::optional<SearchConfigData>(); }};

// The user's own feedback entries (level 0) and the administrators' replies (level 1), each in
// the order of the last reply; emptied at log-out so the next account never sees them.
inline const StateProvider<QList<Feedback>> userFeedbackDataProvider{QStringLiteral("userFeedbackDataProvider"),
                                                                     [](Ref &) { return QList<Feedback>(); }};
inline const StateProvider<QList<Feedback>> feedbackReplyDataProvider{QStringLiteral("feedbackReplyDataProvider"),
                                                                      [](Ref &) { return QList<Feedback>(); }};

} // namespace qv
