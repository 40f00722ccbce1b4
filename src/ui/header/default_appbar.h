// Page headers: the default header (back button, title, actions) and the headers that cross-fade
// between a page's normal header and the file list's multi-selection header.
//
//   column->addWidget(defaultAppbar(this, u"回收站"_s, {.isNeedBack = true}));
//   column->addWidget(defaultLinkedloudListAppBar(selecting, normalHeader, selectionHeader, this));
#pragma once

#include "framework/ui/base_state_widget.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QToolButton;
class QVariantAnimation;

namespace qv {

struct AppbarOptions {
    QList<QWidget *> actions; // shown at the end of the row; the header takes them over
    std::function<void()> backCall; // the back button runs this instead of popping
    bool isNeedBack = false;
    bool titleAsWritten = false; // a title made of user data: never looked up in the catalogues
};

// A title of at most this many UTF-8 bytes is translated and shown bold (cut with an ellipsis);
// a longer one is shown as it is and scrolls.
inline constexpr int kAppbarTitleMaxBytes = 30;

// The page header of context's page (a row 60 high with a 5-pixel inset).
QWidget *defaultAppbar(QWidget *context, const QString &title, AppbarOptions options = {});

// The back action of a header: the router's pop when it can, else the nearest navigator's.
void appbarPop(QWidget *context);

// A header action: a flat button showing the vector icon iconAsset ("assets/svg/search.svg") in the
// text colour at 24 x 24, named `label` for assistive tools and its tooltip.
QToolButton *appbarAction(QWidget *parent, const QString &objectName, const QString &iconAsset, const QString &label);

// Shows one of two headers, fading between them in 300 ms.
class CrossFadeHeader : public QWidget
{
    Q_OBJECT
public:
    explicit CrossFadeHeader(QWidget *parent = nullptr);
    // Takes both headers over; shows the one asked for at once.
    void setHeaders(QWidget *normal, QWidget *selection, bool showSelection);

    // Fades to the other header when on changes.
    void setShowSelection(bool on);
    bool showsSelection() const { return m_showSelection; }
    QWidget *normal() const { return m_normal; }
    QWidget *selection() const { return m_selection; }

    static constexpr int kFadeMs = 300;

private:
    void apply(double t); // 0: normal shown, 1: selection shown

    QWidget *m_normal = nullptr;
    QWidget *m_selection = nullptr;
    QGraphicsOpacityEffect *m_normalFade = nullptr;
    QGraphicsOpacityEffect *m_selectionFade = nullptr;
    QVariantAnimation *m_animation;
    bool m_showSelection = false;
};

// Inside a screen's build: the header made once (by key, from the two factories) that follows
// the slot, showing the selection header while it holds true.
CrossFadeHeader *defaultMultipleSelectionAppBar(BuildContext &context, const StateSlot<bool> &slot,
                                                const std::function<QWidget *()> &normal,
                                                const std::function<QWidget *()> &selection,
                                                const QString &key = QStringLiteral("multipleSelectionAppBar"));
// The same driven by a value taken at build.
CrossFadeHeader *defaultLinkedloudListAppBar(bool flag, QWidget *normal, QWidget *selection, QWidget *parent = nullptr);

// What a default header takes when it is made and keeps: the language of its title and whether
// the window is dark (its arrow's colour). A page whose key changed makes its header again.
QString appbarLookKey(const QWidget *page);
// Puts header at the top of page's column (a QVBoxLayout), in place of the header named name when
// there is one, and names it so.
void setTopAppbar(QWidget *page, QWidget *header, const QString &name);

} // namespace qv
