/*
 * Darkens a window and shows a box with a spinner and a text while something loads. show() records
 * the text and the state, finds the window to cover and puts a Layer in it, reusing the present
 * one if the window is the same; dismiss() only hides that layer. installLoadingOverlay registers
 * one shared instance with Platform.
 */
#include "framework/ui/loading_overlay_widget.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

class LoadingOverlayWidget::Layer : public OverlayLayer
{
public:
    explicit Layer(QWidget *window) : OverlayLayer(window, true)
    {
        setObjectName(QStringLiteral("loadingOverlay"));
        auto *outer = new QVBoxLayout(this);
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("loadingBox"));
        box->setAttribute(Qt::WA_StyledBackground, true);
        box->setStyleSheet(QStringLiteral("#loadingBox { background: rgba(30,30,30,230); border-radius: 10px; }"
                                          "QLabel { color: white; font-size: 14px; }"));
        box->setMinimumSize(140, 110);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(20, 18, 20, 16);
        m_spinner = new Spinner(box);
        inner->addWidget(m_spinner, 0, Qt::AlignHCenter);
        m_label = new QLabel(box);
        m_label->setObjectName(QStringLiteral("loadingText"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setWordWrap(true);
        m_label->setMaximumWidth(260);
        inner->addWidget(m_label);
        outer->addStretch();
        outer->addWidget(box, 0, Qt::AlignCenter);
        outer->addStretch();
        setFocusPolicy(Qt::StrongFocus);
    }
    void setText(const QString &t) { m_label->setText(t); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 128));
    }

private:
    class Spinner : public QWidget
    {
    public:
        explicit Spinner(QWidget *parent) : QWidget(parent)
        {
            setFixedSize(36, 36);
            // Twelve steps of 80 ms make a full turn in 0.96 s.
            m_timer.setInterval(80);
            QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
                m_step = (m_step + 1) % 12;
                update();
            });
            m_timer.start();
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(width() / 2.0, height() / 2.0);
            for (int i = 0; i < 12; ++i) {
                QColor c(Qt::white);
                // The line at m_step is the faintest, at 0.15, and the one before it is fully
                // white. Adding 12 keeps the remainder from going negative: i 0 with m_step 11
                // gives 1, an alpha of about 0.23.
                c.setAlphaF(0.15 + 0.85 * (((i - m_step + 12) % 12) / 11.0));
                p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(0, -9), QPointF(0, -15));
                p.rotate(30);
            }
        }

    private:
        QTimer m_timer;
        int m_step = 0;
    };
    Spinner *m_spinner;
    QLabel *m_label;
};

void LoadingOverlayWidget::show(const QString &text)
{
    m_text = text;
    m_showing = true;
    QWidget *window = hostWindowFor(nullptr);
    // A layer is a child of its window, so another window needs a new one. With no window at all
    // the old layer goes too, and only the text and the state stay recorded.
    if (m_layer && m_layer->parentWidget() != window) {
        m_layer->deleteLater();
        m_layer = nullptr;
    }
    if (!window)
        return;
    if (!m_layer)
        m_layer = new Layer(window);
    m_layer->setText(text);
    m_layer->setGeometry(window->rect());
    m_layer->bringToFront();
    m_layer->setFocus();
}

void LoadingOverlayWidget::dismiss()
{
    m_showing = false;
    // Calls are not counted: one dismiss ends several shows.
    if (m_layer)
        m_layer->hide();
}

QWidget *LoadingOverlayWidget::layer() const
{
    return m_layer.data();
}

LoadingOverlayWidget &installLoadingOverlay()
{
    // A static object lives until the process ends, so the borrowed pointer stays valid meanwhile,
    // and later calls register the same object.
    static LoadingOverlayWidget overlay;
    Platform<LoadingOverlay>::setBorrowed(&overlay);
    return overlay;
}

} // namespace qv
