// What a list shows when it has nothing to show or is still loading.
#pragma once

#include "framework/clock.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace qv {

// A smiling face over one translated line, centred in the area it is given.
class PlaceholderWidget : public QWidget
{
    Q_OBJECT
public:
    // centred: the text is centred and kept 20 pixels from the sides.
    PlaceholderWidget(const QString &textId, bool centred, QWidget *parent = nullptr);
    QString text() const;

protected:
    QLabel *m_text;
};

class EmptyDataWidget : public PlaceholderWidget
{
    Q_OBJECT
public:
    explicit EmptyDataWidget(QWidget *parent = nullptr);
};

class NotDownloadDataWidget : public PlaceholderWidget
{
    Q_OBJECT
public:
    explicit NotDownloadDataWidget(QWidget *parent = nullptr);
};

// With a text button "去上传文件" that asks for the add-task sheet (no parent folder); the screen
// showing it opens the sheet on addTaskRequested.
class NotUploadDataWidget : public PlaceholderWidget
{
    Q_OBJECT
public:
    explicit NotUploadDataWidget(QWidget *parent = nullptr);
    QPushButton *uploadButton() const { return m_button; }

Q_SIGNALS:
    void addTaskRequested();

private:
    QPushButton *m_button;
};

class NotMessageDataWidget : public PlaceholderWidget
{
    Q_OBJECT
public:
    explicit NotMessageDataWidget(QWidget *parent = nullptr);
};

class NotShareDataWidget : public PlaceholderWidget
{
    Q_OBJECT
public:
    explicit NotShareDataWidget(QWidget *parent = nullptr);
};

// A turning ring, 35 x 35 with a 4-pixel stroke.
class CircularProgress : public QWidget
{
    Q_OBJECT
public:
    explicit CircularProgress(QWidget *parent = nullptr);
    ~CircularProgress() override;

    // Drawn at this opacity (a fade that needs no graphics effect).
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<TimerHandle> m_timer;
    qreal m_opacity = 1;
};

// A loading state filling its area; with showBack, a white back arrow and title at the top
// left (the video player's, over a dark picture).
class LoadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingWidget(bool showBack = false, const QString &title = {}, std::function<void()> backCall = {},
                           QWidget *parent = nullptr);
    // A page's own loading state, in its body (how screens make their children): no back row.
    // Without it a parent given alone would turn into showBack and leave the widget unparented.
    explicit LoadingWidget(QWidget *parent) : LoadingWidget(false, {}, {}, parent) { }

private:
    std::function<void()> m_backCall;
};

} // namespace qv
