/*
 * Shows short messages in one bar at the bottom of a window, one after another. The toast
 * functions find a window, take its host through SnackBarHost::of, schedule a delayed hide and
 * queue the message. showNext moves the front of m_queue into m_current, starts its expiry and
 * lets place cut and position the text. Expiry and delayed hides both end in hideCurrentSnackBar,
 * which calls showNext again until the queue is empty and the host hides itself.
 */
#include "framework/ui/app_utils.h"

#include "framework/ui/base_state_widget.h"
#include "framework/ui/row_text.h"
#include "i18n/localization.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QTextDocument>

namespace qv {

using namespace std::chrono_literals;

SnackBarHost::SnackBarHost(QWidget *window) : OverlayLayer(window, false)
{
    // of() looks the host up by this name: with different strings each call would make another
    // host.
    setObjectName(QStringLiteral("snackBarHost"));
    setAttribute(Qt::WA_StyledBackground, false);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("snackBar"));
    m_bar->setAttribute(Qt::WA_StyledBackground, true);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(16, 12, 16, 12);
    m_label = new QLabel(m_bar);
    m_label->setObjectName(QStringLiteral("snackBarText"));
    m_label->setWordWrap(true);
    // Toasts carry the service's msg: markup in it shows as typed.
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label);
    m_bar->hide();
    hide();
}

SnackBarHost *SnackBarHost::of(QWidget *window, bool create)
{
    if (!window)
        return nullptr;
    // Direct children only, so a host that belongs to a window nested deeper is not taken for this
    // one's.
    if (auto *h = window->findChild<SnackBarHost *>(QStringLiteral("snackBarHost"), Qt::FindDirectChildrenOnly))
        return h;
    return create ? new SnackBarHost(window) : nullptr;
}

void SnackBarHost::showSnackBar(SnackBarOptions options)
{
    m_queue.push_back(std::move(options));
    // While a bar is shown the new entry just waits; calling showNext here would cut the current
    // one short.
    if (!m_current)
        showNext();
}

// Ends the current bar's turn. m_current is empty exactly when no bar is up, and showSnackBar,
// hideCurrentSnackBar and place all test it for that.
void SnackBarHost::showNext()
{
    m_expiry.reset();
    if (m_queue.empty()) {
        m_current.reset();
        m_bar->hide();
        hide();
        return;
    }
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    // The duration counts from now, not from queueing: an entry that waited behind another still
    // gets its own full time.
    m_expiry = Platform<Clock>::get().singleShot(m_current->duration, [this] { hideCurrentSnackBar(); });
    bringToFront();
    // Needs m_current set above, and comes before show so that the bar appears with its text and
    // geometry ready.
    place();
    m_bar->show();
}

void SnackBarHost::hideCurrentSnackBar()
{
    // A late hide may find nothing shown; it then leaves the host alone.
    if (m_current)
        showNext();
}

void SnackBarHost::hideLater(std::chrono::milliseconds delay, QWidget *context)
{
    // The context may be deleted during the delay; the guarded pointer then reads null and the
    // hide does nothing.
    QPointer<QWidget> ctx(context);
    // Finished timers are dropped at the next call, so the list holds little more than the hides
    // still pending.
    std::erase_if(m_hides, [](const auto &t) { return !t->isActive(); });
    m_hides.push_back(Platform<Clock>::get().singleShot(delay, [this, ctx] {
        if (ctx && ctx->isVisible())
            hideCurrentSnackBar();
    }));
}

void SnackBarHost::resizeEvent(QResizeEvent *event)
{
    OverlayLayer::resizeEvent(event);
    // Another width wraps differently, so the text is cut again from the full message in
    // m_current, not from the label's shortened one.
    place();
}

void SnackBarHost::place()
{
    if (!m_current)
        return;
    const SnackBarOptions &s = *m_current;
    m_bar->setStyleSheet(QStringLiteral("#snackBar { background: #323232; border-radius: %1px; }"
                                        "#snackBarText { color: white; font-size: 14px; }")
                             .arg(s.floating ? 6 : 0));
    m_label->setAlignment(s.textAlignment);
    const int margin = s.floating ? 16 : 0;
    // Floating in a window 400 wide gives min(368, 560) = 368, with x at 16; in one 1000 wide it
    // gives 560, with x at 220. A bar that does not float spans the window.
    const int width = s.floating ? std::min(this->width() - 2 * margin, 560) : this->width();
    // Cut to maxLines with an ellipsis; a message of the service is measured only as far as its
    // lines can show.
    const QFontMetrics fm(m_label->font());
    // 32 is the row's left and right margins (16 + 16). The floor of 40 keeps the wrapping width
    // positive in a very narrow window.
    const int textWidth = std::max(40, width - 32);
    QString text = boundedText(s.text, s.maxLines > 0 ? shownLength(textWidth, s.maxLines) : kBodyLength);
    if (s.maxLines > 0) {
        const auto fits = [&](const QString &t) {
            return fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, t).height()
                <= fm.lineSpacing() * s.maxLines;
        };
        if (!fits(text)) {
            // The longest start that fits with an ellipsis after it, by halving.
            qsizetype fitting = 0, tooLong = text.size();
            // Invariant: the start of length tooLong does not fit with the ellipsis, and fitting
            // does or is 0. With 10 characters of which 6 fit: (0, 10), (5, 10), (5, 7), (6, 7),
            // and 6 are kept.
            while (tooLong - fitting > 1) {
                const qsizetype mid = fitting + (tooLong - fitting) / 2;
                if (fits(text.left(mid) + QStringLiteral("…")))
                    fitting = mid;
                else
                    tooLong = mid;
            }
            text = text.left(fitting) + QStringLiteral("…");
        }
    }
    m_label->setText(text);
    // 24 is the row's top and bottom margins (12 + 12); the height must be taken from the cut
    // text.
    const int h = fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text).height() + 24;
    m_bar->setGeometry((this->width() - width) / 2, this->height() - h - margin, width, h);
}

void AppUtils::toast(QWidget *context, const QString &text)
{
    QWidget *window = hostWindowFor(context);
    SnackBarHost *host = SnackBarHost::of(window);
    if (!host)
        return;
    // The hide is scheduled first so that, 3 seconds on, it runs before the bar's own expiry
    // and hides this bar (not the next one in the queue).
    hide(context ? context : window);
    host->showSnackBar({Localization::i18n(text), 3s});
}

void AppUtils::toast(const BuildContext &context, const QString &text)
{
    toast(context.screen(), text);
}

void AppUtils::hide(QWidget *context)
{
    if (SnackBarHost *host = SnackBarHost::of(hostWindowFor(context)))
        host->hideLater(3s, context);
}

void AppUtils::floatingToast(const QString &text, int maxLines, Qt::Alignment align, std::chrono::milliseconds shown)
{
    QWidget *root = rootWindow();
    if (!root)
        return;
    // A widget's window() is never null and of() makes a missing host, so the result needs no
    // check.
    SnackBarHost *host = SnackBarHost::of(root->window());
    host->hideLater(3s, root);
    host->showSnackBar({Localization::i18n(text), shown, true, maxLines, align});
}

// The Ref is not read here: the message goes to the root window whichever holder sends it. The
// other global toasts do the same.
void AppUtils::globalToast(const Ref &, const QString &text)
{
    floatingToast(text, 3, Qt::AlignHCenter | Qt::AlignTop, 3s);
}

void AppUtils::globalToast(ProviderContainer &, const QString &text)
{
    floatingToast(text, 3, Qt::AlignHCenter | Qt::AlignTop, 3s);
}

void AppUtils::globalToast2(const Ref &, const QString &text)
{
    floatingToast(text, 2, Qt::AlignHCenter | Qt::AlignTop, 3s);
}

void AppUtils::globalToast3(const Ref &, const QString &text)
{
    floatingToast(text, 2, Qt::AlignCenter, 2s);
}

void AppUtils::globalToast3(ProviderContainer &, const QString &text)
{
    floatingToast(text, 2, Qt::AlignCenter, 2s);
}

QString AppUtils::plainToolTip(const QString &text)
{
    // Escaped and wrapped in a paragraph: read as rich text, it shows the characters themselves.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(boundedText(text, kBodyLength), Qt::WhiteSpaceNormal);
}

} // namespace qv
