// The user's feedback ("/myFeedback"): the entries written so far, each flagged when an
// administrator's reply to it is unread, a new entry through a text dialog, and the sheet with
// the replies to one entry. Texts from the service are plain text.
#pragma once

#include "data/feedback.h"
#include "framework/guarded_task.h"
#include "framework/keyed_list_model.h"
#include "framework/ui/base_state_widget.h"
#include "framework/ui/bottom_sheet.h"
#include "framework/ui/record_sheet.h"

#include <QSet>
#include <QStyledItemDelegate>

class QListView;

namespace qv {

using FeedbackListModel = KeyedListModel<Feedback, qint64>;

// The longest feedback text, in characters as the user counts them.
inline constexpr int kFeedbackMaxCharacters = 256;

// One row (FeedbackItem): the text, under it the date and a red reply mark when the entry has
// an unread reply, and the "see" button at the end.
class FeedbackItem : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit FeedbackItem(const QSet<qint64> *unreadTimes, QObject *parent = nullptr)
        : QStyledItemDelegate(parent), m_unreadTimes(unreadTimes)
    {
    }
    static constexpr int kSeeWidth = 72;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    static bool isSeeButton(const QRect &row, int x) { return x >= row.right() - kSeeWidth; }
    bool flagged(const Feedback &entry) const { return m_unreadTimes->contains(entry.createTime); }

private:
    const QSet<qint64> *m_unreadTimes;
};

class UserFeedbackPage : public BaseStateWidget
{
    Q_OBJECT
public:
    explicit UserFeedbackPage(QWidget *parent = nullptr, ProviderContainer *container = nullptr);
    QListView *listView() const { return m_list; }
    FeedbackListModel *model() const { return m_model; }
    bool hasUnreadReply(int row) const;

    // The creation times of entries with at least one unread reply: replies are tied to entries
    // by "createTime" alone.
    static QSet<qint64> unreadReplyTimes(const QList<Feedback> &replies);

protected:
    void buildWidget(BuildContext &context, WidgetRef &ref) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListView *m_list = nullptr;
    FeedbackListModel *m_model = nullptr;
    QSet<qint64> m_unreadTimes;
};

// Asks for a new feedback text (at most kFeedbackMaxCharacters) and sends it, empty too.
QCoro::Task<> createUserFeedback(QWidget *context, ProviderContainer *container);

class _ShowBottomFeedbackReplyDialog : public RecordSheet<Feedback>
{
    Q_OBJECT
public:
    explicit _ShowBottomFeedbackReplyDialog(Feedback feedback, QWidget *parent = nullptr);

protected:
    double setHeight(BuildContext &context, WidgetRef &ref) override;
    void buildChild(BuildContext &context, WidgetRef &ref) override;

private:
    GuardedTask<> load();

    std::optional<QList<Feedback>> m_replies; // none until loaded
};

QCoro::Task<> showBottomFeedbackReplyDialog(QWidget *context, Feedback feedback);

} // namespace qv
