// A bottom sheet about one record (an album, a share link, a history entry, a feedback), which
// it keeps as m_record, and the flat action buttons such sheets list.
//
//   class OpenLogOperationSheet : public RecordSheet<OpenLog> {
//       Q_OBJECT
//   public:
//       using RecordSheet::RecordSheet;
//       ...
//       void buildChild(BuildContext &context, WidgetRef &) override {
//           auto *column = context.layout<QVBoxLayout>();
//           sheetAction(context, column, u"deleteButton"_s, QStyle::SP_TrashIcon, u"delete"_s, [this] { ... });
//       }
//   };
#pragma once

#include "framework/ui/bottom_sheet.h"

#include <QPushButton>
#include <QStyle>

#include <functional>
#include <utility>

namespace qv {

template <class Record> class RecordSheet : public BaseBottomDialog
{
public:
    explicit RecordSheet(Record record, QWidget *parent = nullptr)
        : BaseBottomDialog(parent), m_record(std::move(record))
    {
    }

protected:
    Record m_record;
};

// Inside a sheet's buildChild: the flat button made once by key under column, with the sheet's
// standard icon and the text of textId (also its accessible name); a click runs onClick while the
// sheet lives.
QPushButton *sheetAction(BuildContext &context, QLayout *column, const QString &key, QStyle::StandardPixmap icon,
                         const QString &textId, std::function<void()> onClick);

} // namespace qv
