/*
 * Dialogs awaited as coroutines. Each show function builds a widget, connects its buttons to
 * popRoute with or without a value, opens the widget in a ModalRoute and waits for the route's
 * answer. The alerts turn a missing answer into cancel, while the others pass it on as none. The
 * centred dialogs share DialogCard for their look and button row; the action sheet styles a plain
 * widget of its own. Options are taken by value, so they live in the coroutine's frame while it
 * waits.
 */
#include "framework/ui/dialogs.h"
#include "framework/ui/row_text.h"

#include "i18n/localization.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// An empty label means the caller gave none, and the translation of key takes its place.
QString orText(const QString &given, const char *key)
{
    return given.isEmpty() ? Localization::i18n(QString::fromLatin1(key)) : given;
}

// A card with rounded corners in the theme's base colour: title, message, body, buttons at the bottom right.
class DialogCard : public QWidget
{
public:
    explicit DialogCard(const QString &title, const QString &message)
    {
        setObjectName(QStringLiteral("dialogCard"));
        // Colours of the theme: the card follows a dark theme like the page under it.
        setStyleSheet(QStringLiteral(
            "#dialogTitle { font-size: 17px; font-weight: 600; color: palette(window-text); }"
            "#dialogMessage { font-size: 14px; color: palette(text); }"
            "QPushButton { min-width: 72px; min-height: 32px; border-radius: 6px; padding: 0 14px; font-size: 14px; }"
            "QPushButton#okButton { background: palette(highlight); color: palette(highlighted-text); border: none; }"
            "QPushButton#okButton:disabled { background: palette(mid); }"
            "QPushButton#cancelButton { background: transparent; color: palette(highlight); border: none; }"
            "QLineEdit { min-height: 30px; border: 1px solid palette(mid); border-radius: 6px; padding: 0 8px;"
            " background: palette(base); color: palette(text); }"
            "QLineEdit:focus { border-color: palette(highlight); }"));
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(24, 22, 24, 16);
        m_column->setSpacing(12);
        // An empty title or message gets no label at all, so the column keeps no gap for it.
        if (!title.isEmpty()) {
            auto *t = new QLabel(boundedText(title), this);
            t->setObjectName(QStringLiteral("dialogTitle"));
            t->setTextFormat(Qt::PlainText); // texts may come from the service
            t->setWordWrap(true);
            m_column->addWidget(t);
        }
        if (!message.isEmpty()) {
            auto *m = new QLabel(boundedText(message, kBodyLength), this);
            m->setObjectName(QStringLiteral("dialogMessage"));
            m->setTextFormat(Qt::PlainText);
            m->setWordWrap(true);
            m_column->addWidget(m);
        }
        // Callers fill this part through body(), with choices or input fields between the message
        // and the buttons; the alerts leave it empty.
        m_body = new QVBoxLayout;
        m_body->setSpacing(8);
        m_column->addLayout(m_body);
        m_buttons = new QHBoxLayout;
        // The stretch comes first and pushes the buttons to the right, where they line up in the
        // order of the addButton calls: cancel, then OK.
        m_buttons->addStretch();
        m_column->addSpacing(4);
        m_column->addLayout(m_buttons);
        setMinimumWidth(320);
        setMaximumWidth(480);
    }
    QVBoxLayout *body() const { return m_body; }
    QPushButton *addButton(const QString &text, const char *name)
    {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCursor(Qt::PointingHandCursor);
        m_buttons->addWidget(b);
        return b;
    }
    QSize sizeHint() const override
    {
        // The wrapping labels make the height depend on the width, so the width is settled first:
        // a hint of 300 becomes 360, one of 700 becomes 480. heightForWidth answers -1 when
        // nothing in the layout depends on the width, and the height of the plain hint stands.
        QSize s = QWidget::sizeHint();
        s.setWidth(std::clamp(s.width(), 360, 480));
        s.setHeight(heightForWidth(s.width()) > 0 ? heightForWidth(s.width()) : s.height());
        return s;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is read at each paint, so a new palette shows at the next one.
        paintCard(p, QRectF(rect()), palette().color(QPalette::Base));
    }

private:
    QVBoxLayout *m_column;
    QVBoxLayout *m_body;
    QHBoxLayout *m_buttons;
};

ModalRoute *openCard(QWidget *context, DialogCard *card, bool barrierDismissible)
{
    // An alpha of 138 out of 255 darkens the page by about 54 %.
    return openModalRoute(context, card, ModalRoute::Placement::centre, QColor(0, 0, 0, 138), barrierDismissible);
}

} // namespace

QCoro::Task<OkCancelResult> showOkAlertDialog(QWidget *context, DialogOptions options)
{
    auto *card = new DialogCard(options.title, options.message);
    QPushButton *ok = card->addButton(orText(options.okLabel, "ok"), "okButton");
    QObject::connect(ok, &QPushButton::clicked, card, [card] { popRoute(card, OkCancelResult::ok); });
    ok->setDefault(true);
    // The button pops the same type that is awaited here. A dismissal brings no value, and that
    // counts as cancel although this card has no cancel button.
    auto r = co_await awaitRoute<OkCancelResult>(openCard(context, card, options.barrierDismissible));
    co_return r.value_or(OkCancelResult::cancel);
}

QCoro::Task<OkCancelResult> showOkCancelAlertDialog(QWidget *context, DialogOptions options)
{
    auto *card = new DialogCard(options.title, options.message);
    QPushButton *cancel = card->addButton(orText(options.cancelLabel, "cancel"), "cancelButton");
    QPushButton *ok = card->addButton(orText(options.okLabel, "ok"), "okButton");
    // Cancel pops the same value as the fallback below, so a caller cannot tell the button from a
    // dismissal.
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { popRoute(card, OkCancelResult::cancel); });
    QObject::connect(ok, &QPushButton::clicked, card, [card] { popRoute(card, OkCancelResult::ok); });
    ok->setDefault(true);
    auto r = co_await awaitRoute<OkCancelResult>(openCard(context, card, options.barrierDismissible));
    co_return r.value_or(OkCancelResult::cancel);
}

QCoro::Task<std::optional<int>> showConfirmationDialog(QWidget *context, DialogOptions options,
                                                       QList<ChoiceAction> actions,
                                                       std::optional<int> initialSelectedKey)
{
    auto *card = new DialogCard(options.title, options.message);
    auto *group = new QButtonGroup(card);
    for (int i = 0; i < actions.size(); ++i) {
        auto *radio = new QRadioButton(actions[i].label, card);
        radio->setObjectName(QStringLiteral("choice%1").arg(i));
        radio->setChecked(initialSelectedKey && *initialSelectedKey == actions[i].key);
        // The button id is the index, not the key, because QButtonGroup uses -1 for no button;
        // keys may then be any number. With keys 10 and 20, the second choice has id 1 and answers
        // 20.
        group->addButton(radio, i);
        card->body()->addWidget(radio);
    }
    QPushButton *cancel = card->addButton(orText(options.cancelLabel, "cancel"), "cancelButton");
    QPushButton *ok = card->addButton(orText(options.okLabel, "ok"), "okButton");
    // Set once by hand, because a choice checked in the loop was toggled before the connection
    // below exists. Without a matching initial key, OK stays disabled until something is chosen.
    ok->setEnabled(group->checkedId() >= 0);
    QObject::connect(group, &QButtonGroup::idToggled, ok, [ok, group] { ok->setEnabled(group->checkedId() >= 0); });
    // Popped without a value, so the caller gets none, as after a dismissal.
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { popRoute(card); });
    QObject::connect(ok, &QPushButton::clicked, card, [card, group, actions] {
        const int i = group->checkedId();
        if (i >= 0)
            popRoute(card, actions[i].key);
    });
    co_return co_await awaitRoute<int>(openCard(context, card, options.barrierDismissible));
}

int userCharacters(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    // toNextBoundary answers the position after the next cluster, and -1 at the end, so an empty
    // text counts 0. A letter followed by an emoji of two UTF-16 units has boundaries at 1 and 3
    // and counts 2.
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

void limitCharacters(QLineEdit *edit, int max)
{
    // QLineEdit::setMaxLength counts UTF-16 units: an emoji would count two or more.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, max](const QString &text) {
        if (userCharacters(text) <= max)
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        int end = 0;
        // The text has more than max characters here, so each step finds a boundary. With max 2, a
        // letter, a two-unit emoji and another letter give an end of 3: the last letter goes and
        // the emoji is not split.
        for (int i = 0; i < max; ++i)
            end = int(finder.toNextBoundary());
        // Read before setText, which moves the cursor to the end; a cursor inside the cut part
        // lands at the new end.
        const int cursor = qMin(edit->cursorPosition(), end);
        // Keeps setText from running this handler again. Other listeners of textChanged get no
        // second signal for the shortened text either.
        const QSignalBlocker block(edit);
        edit->setText(text.left(end));
        edit->setCursorPosition(cursor);
    });
}

QCoro::Task<std::optional<QStringList>> showTextInputDialog(QWidget *context, TextInputOptions options)
{
    auto *card = new DialogCard(options.title, options.message);
    QList<QLineEdit *> edits;
    for (int i = 0; i < options.textFields.size(); ++i) {
        const DialogTextField &f = options.textFields[i];
        auto *edit = new QLineEdit(card);
        edit->setObjectName(QStringLiteral("field%1").arg(i));
        edit->setPlaceholderText(f.hintText);
        edit->setText(f.initialText);
        if (f.maxLength > 0)
            limitCharacters(edit, f.maxLength);
        if (f.obscureText)
            edit->setEchoMode(QLineEdit::Password);
        card->body()->addWidget(edit);
        edits << edit;
    }
    QPushButton *cancel = card->addButton(orText(options.cancelLabel, "cancel"), "cancelButton");
    QPushButton *ok = card->addButton(orText(options.okLabel, "ok"), "okButton");
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { popRoute(card); });
    QObject::connect(ok, &QPushButton::clicked, card, [card, edits] {
        // A field left empty gives an empty string, so the list has one entry per field, in their
        // order.
        QStringList texts;
        for (QLineEdit *e : edits)
            texts << e->text();
        popRoute(card, texts);
    });
    ModalRoute *route = openCard(context, card, options.barrierDismissible);
    // The card is built without a parent, so the focus is set only after the route has been opened
    // with it.
    if (!edits.isEmpty())
        edits.first()->setFocus();
    co_return co_await awaitRoute<QStringList>(route);
}

QCoro::Task<std::optional<int>> showModalActionSheet(QWidget *context, QString title, QList<ActionSheetEntry> entries,
                                                     QString cancelLabel)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("actionSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    // White on a light palette; the palette's surface and texts on a dark one (made at each opening).
    const QPalette palette = context ? context->palette() : QPalette();
    const QColor surface = palette.color(QPalette::Base);
    const bool light = surface.lightness() >= 128;
    // The colours go in by position: %1 surface, %2 hovered row, %3 title, %4 row text. On a dark
    // palette the hovered row is the surface made 40 % brighter.
    sheet->setStyleSheet(
        QStringLiteral("#actionSheet { background: %1; border-top-left-radius: 10px; border-top-right-radius: 10px; }"
                       "QPushButton { text-align: left; padding: 0 20px; min-height: 48px; border: none; font-size: "
                       "15px; background: transparent; color: %4; }"
                       "QPushButton:hover { background: %2; }"
                       "#actionSheetTitle { color: %3; font-size: 13px; padding: 12px 20px 4px 20px; }")
            .arg(light ? QStringLiteral("white") : surface.name(),
                 light ? QStringLiteral("#f1f3f6") : surface.lighter(140).name(),
                 light ? QStringLiteral("#666") : palette.color(QPalette::PlaceholderText).name(),
                 palette.color(QPalette::ButtonText).name()));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 6, 0, 8);
    column->setSpacing(0);
    if (!title.isEmpty()) {
        auto *t = new QLabel(boundedText(title), sheet);
        t->setObjectName(QStringLiteral("actionSheetTitle"));
        t->setTextFormat(Qt::PlainText); // may name a file
        column->addWidget(t);
    }
    for (int i = 0; i < entries.size(); ++i) {
        auto *b = new QPushButton(entries[i].icon, entries[i].label, sheet);
        b->setObjectName(QStringLiteral("action%1").arg(i));
        // The answer is the entry's key; the index serves only for the object name, so keys need
        // not be in order or start at 0.
        const int key = entries[i].key;
        QObject::connect(b, &QPushButton::clicked, sheet, [sheet, key] { popRoute(sheet, key); });
        column->addWidget(b);
    }
    auto *cancel = new QPushButton(orText(cancelLabel, "cancel"), sheet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { popRoute(sheet); });
    column->addWidget(cancel);
    ModalRoute *route = openModalRoute(context, sheet, ModalRoute::Placement::bottomSheet, QColor(0, 0, 0, 31), true);
    co_return co_await awaitRoute<int>(route);
}

QPainterPath paintCard(QPainter &painter, const QRectF &rect, const QColor &fill, double radius)
{
    // The hint stays on for whatever the caller paints next with this painter.
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(rect, radius, radius);
    painter.fillPath(outline, fill);
    return outline;
}

} // namespace qv
