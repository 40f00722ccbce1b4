// The player's two side panels, modal layers of the window sliding in from the right: the play
// list (pick another video, load further pages) and the more-settings panel (a subtitle file, the
// loop mode). Both find the player screen from the context they are opened with, and close on
// Escape or a back request as well.
#pragma once

#include "framework/ui/overlay_layer.h"

#include <QPointer>

#include <memory>

class QListView;
class QPropertyAnimation;

namespace qv {

class MainDesktopVideoPlayerState;
class TimerHandle;

// A panel over the right part of the window: left edge at half the width plus leftExtra.
class PlayerSidePanel : public OverlayLayer
{
    Q_OBJECT
public:
    PlayerSidePanel(QWidget *window, int leftExtra, int slideMs);
    QWidget *content() const { return m_content; }
    void close();

protected:
    void escapePressed() override { close(); }
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

Q_SIGNALS:
    void resized();

private:
    QRect panelRect() const;
    QWidget *m_content;
    int m_leftExtra;
    QPropertyAnimation *m_slide;
};

// Both do nothing when context lies under no player screen.
PlayerSidePanel *showDesptopPlayerPlayInfoDialog(QWidget *context);
PlayerSidePanel *showRightDesptopMoreConfigDialog(QWidget *context);

// Row height of the play list; the list scrolls to index x this 300 ms after every build.
inline constexpr int kPlayListRowHeight = 55;

} // namespace qv
