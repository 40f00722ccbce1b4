/*
 * Builds a sheet's action button through the context, tying its click to the sheet.
 */
#include "framework/ui/record_sheet.h"

#include "i18n/localization.h"

namespace qv {

QPushButton *sheetAction(BuildContext &context, QLayout *column, const QString &key, QStyle::StandardPixmap icon,
                         const QString &textId, std::function<void()> onClick)
{
    QWidget *sheet = context.screen();
    auto *b = context.child<QPushButton>(key, column, [&](QPushButton *button) {
        button->setFlat(true);
        button->setIcon(sheet->style()->standardIcon(icon));
        QObject::connect(button, &QPushButton::clicked, sheet, std::move(onClick));
    });
    // Set outside the creation callback, so each call refreshes the text and accessible name of a
    // button made earlier.
    b->setText(Localization::i18n(textId));
    b->setAccessibleName(b->text());
    return b;
}

} // namespace qv
