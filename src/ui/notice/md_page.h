// The Markdown page of activities: the page header and the text rendered as Markdown. Links
// drive small actions (close the page, copy or share a text, open a web page outside, fetch a
// new text, go to a location); images come only from our assets or the web, never from local
// files.
//
//   spawn(NavigationExt::to(this, new MDPage(activity.message, activity.title)));
#pragma once

#include "framework/seam.h"
#include "framework/ui/base_state_widget.h"
#include "framework/guarded_task.h"

#include <QTextBrowser>

#include <functional>
#include <optional>

namespace qv {

// Text operations on link targets.
class MDO
{
public:
    static MDO &instance();
    // The text with every "copy://" removed, then percent-decoded; none for a bad sequence.
    std::optional<QString> cutCopy(const QString &text) const;
    std::optional<QString> cutShare(const QString &text) const;
    // Percent-decoding of a URI component: "%" must be followed by two hexadecimal digits and
    // the bytes must be UTF-8; "+" stays "+".
    static std::optional<QString> decodeComponent(const QString &text);
};

// What an image link of the page shows, by its address.
struct MarkdownImage {
    enum class Kind { asset, web, bad };
    Kind kind = Kind::bad;
    QString location; // the asset path, or the web address
    QSize size; // the size shown
    bool toWidth = false; // the picture fills the width (cut to the height); else it fits inside
    static MarkdownImage from(const QString &address);
};

class MarkdownView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit MarkdownView(QWidget *parent = nullptr);
    void setMarkdownText(const QString &text);

    QVariant loadResource(int type, const QUrl &name) override;

Q_SIGNALS:
    // A link's target exactly as written.
    void linkTapped(const QString &target);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void imageFailed(const QString &address);
};

// UserViewModel::fetchActivityData: the text of a "request" link, or none; unwired, every
// request fails.
inline const Seam<QCoro::Task<std::optional<QString>>(QString url)> fetchActivityDataSeam{
    QStringLiteral("fetchActivityDataSeam")};

class MDPage : public BaseStateWidget
{
    Q_OBJECT
public:
    MDPage(QString text, QString title, QWidget *parent = nullptr);

    const QString &currentText() const { return m_current; }
    MarkdownView *view() const { return m_view; }
    // What a tap on a link with this target does.
    void onLink(const QString &target);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;

private:
    GuardedTask<void> request(QString url);
    QString m_title;
    QString m_current;
    QString m_shown;
    MarkdownView *m_view = nullptr;
};

} // namespace qv
