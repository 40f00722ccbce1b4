// The pop-up menu that answers with an index, and the cache-clearing confirmation.
#pragma once

#include "framework/ui/dialogs.h"

#include <QPointF>
#include <QStringList>

#include <optional>

class QMenu;

namespace qv {

enum class ClearCacheAction { bxbp };

// A menu at the anchor's top-left corner (moved by -setOffset), one translated item per text;
// the chosen index, or none when the menu is dismissed.
QCoro::Task<std::optional<int>> showIntPopmenu(QWidget *anchor, QWidget *menuContext, QStringList texts,
                                               std::optional<QPointF> setOffset = std::nullopt);
// The menu showIntPopmenu has open now (tests choose from it).
QMenu *openIntPopmenu();

// Asks which cache to clear; bxbp when confirmed with the choice selected, none when cancelled.
QCoro::Task<std::optional<ClearCacheAction>> showBottomClearCacheDialog(QWidget *context);

} // namespace qv
