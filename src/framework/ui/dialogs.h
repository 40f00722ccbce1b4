// Ready-made dialogs: alert, OK/cancel, confirmation with choices, text input and action sheet.
// Each is awaited for its answer:
//
//   if (co_await showOkCancelAlertDialog(this, i18n(u"注意"_s), i18n(u"是否清空回收站？"_s)) == OkCancelResult::ok) ...
//   auto texts = co_await showTextInputDialog(this, {.title = u"账号注销"_s, .textFields = {{.hintText = hint}}});
//
// Buttons carry object names ("okButton", "cancelButton"), fields "field0".., choices "choice0"..
// Labels default to the translations of "ok" and "cancel".
#pragma once

#include "framework/ui/modal_route.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QPainterPath;
class QRectF;
class QColor;

class QLineEdit;

namespace qv {

enum class OkCancelResult { ok, cancel };

struct DialogTextField {
    QString hintText;
    QString initialText;
    bool obscureText = false;
    int maxLength = 0; // characters as the user counts them (an emoji is one); 0: no limit
};

struct DialogOptions {
    QString title;
    QString message;
    QString okLabel; // empty: the translation of "ok"
    QString cancelLabel; // empty: the translation of "cancel"
    bool barrierDismissible = true;
};

struct TextInputOptions {
    QString title;
    QString message;
    QString okLabel;
    QString cancelLabel;
    bool barrierDismissible = true;
    QList<DialogTextField> textFields;
};

struct ChoiceAction {
    int key = 0;
    QString label;
};

struct ActionSheetEntry {
    QString label;
    QIcon icon;
    int key = 0;
};

// OK only; dismissing answers cancel.
QCoro::Task<OkCancelResult> showOkAlertDialog(QWidget *context, DialogOptions options);
// OK and cancel; dismissing answers cancel.
QCoro::Task<OkCancelResult> showOkCancelAlertDialog(QWidget *context, DialogOptions options);
// A titled list of choices with OK and cancel; the chosen key, or none when cancelled or dismissed.
QCoro::Task<std::optional<int>> showConfirmationDialog(QWidget *context, DialogOptions options,
                                                       QList<ChoiceAction> actions,
                                                       std::optional<int> initialSelectedKey = std::nullopt);
// The number of characters of text as the user counts them (grapheme clusters).
int userCharacters(const QString &text);
// Keeps edit at most max such characters long; what goes past the end is cut off.
void limitCharacters(QLineEdit *edit, int max);
// The texts of the fields in order, or none when cancelled or dismissed.
QCoro::Task<std::optional<QStringList>> showTextInputDialog(QWidget *context, TextInputOptions options);
// A bottom list of entries with a cancel row; the chosen key, or none.
QCoro::Task<std::optional<int>> showModalActionSheet(QWidget *context, QString title, QList<ActionSheetEntry> entries,
                                                     QString cancelLabel = QString());

// Fills rect as a dialog card, corners of radius; answers its outline, to clip what lies on it.
QPainterPath paintCard(QPainter &painter, const QRectF &rect, const QColor &fill, double radius = 10);

} // namespace qv
