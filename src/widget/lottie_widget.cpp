/*
 * Plays a Lottie animation by rendering its frames with rlottie into images and painting the parts
 * that change. Showing the widget starts a timer; each tick picks the frame from the clock,
 * compares its picture with m_shown and asks for a repaint, and paintEvent draws the frame and
 * records it in m_shown. No timer means stopped, a timer without m_idle means playing, and a timer
 * with m_idle means a slow check on whether the widget is still covered. m_frame outlasts hiding
 * and covering, so play resumes where it stopped.
 */
#include "widget/lottie_widget.h"

#include "framework/clock.h"
#include "framework/ui/overlay_layer.h"
#include "widget/svg_widget.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <rlottie_capi.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace qv {

namespace {

constexpr std::chrono::milliseconds kIdlePoll{250};

// Bounding box of the pixels in which two pictures of one size differ.
QRect changedRect(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return b.rect();
    // These start values are an empty box turned inside out, so the first differing row sets all
    // four sides. The row size below assumes four bytes a pixel, as in the format frameImage uses.
    int top = -1, bottom = -1, left = b.width(), right = -1;
    const qsizetype rowBytes = qsizetype(b.width()) * 4;
    for (int y = 0; y < b.height(); ++y) {
        const auto *ra = reinterpret_cast<const quint32 *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const quint32 *>(b.constScanLine(y));
        if (std::memcmp(ra, rb, size_t(rowBytes)) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x0 = 0;
        // Only pixels outside the box found so far are compared. With left at 10, a later row is
        // scanned from 0 to 9 and can only move left outwards.
        while (x0 < left && ra[x0] == rb[x0])
            ++x0;
        int x1 = b.width() - 1;
        while (x1 > right && ra[x1] == rb[x1])
            --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    if (top < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// rlottie, opened the first time an animation is made (an activity dialog), not with the program.
struct Rlottie {
    decltype(&::lottie_animation_from_data) fromData = nullptr;
    decltype(&::lottie_animation_destroy) destroy = nullptr;
    decltype(&::lottie_animation_get_size) size = nullptr;
    decltype(&::lottie_animation_get_totalframe) totalFrame = nullptr;
    decltype(&::lottie_animation_get_framerate) frameRate = nullptr;
    decltype(&::lottie_animation_render) render = nullptr;
};

const Rlottie &rlottie()
{
    // Runs once, and a failed load is remembered as well, so it is not tried again. The library
    // stays open because the pointers are used from then on.
    static const Rlottie loaded = [] {
        Rlottie r;
        void *lib = ::dlopen("librlottie.so.0-1", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return r;
        auto get = [lib](auto &f, const char *name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(::dlsym(lib, name));
        };
        get(r.fromData, "lottie_animation_from_data");
        get(r.destroy, "lottie_animation_destroy");
        get(r.size, "lottie_animation_get_size");
        get(r.totalFrame, "lottie_animation_get_totalframe");
        get(r.frameRate, "lottie_animation_get_framerate");
        get(r.render, "lottie_animation_render");
        // All or nothing: with one symbol missing every pointer is cleared, so testing fromData is
        // enough for the constructor.
        if (!r.fromData || !r.destroy || !r.size || !r.totalFrame || !r.frameRate || !r.render)
            r = {};
        return r;
    }();
    return loaded;
}

} // namespace

// Runs only for a non-null animation, which exists only if the library loaded, so destroy is set
// here.
void LottieWidget::AnimationFree::operator()(Lottie_Animation_S *animation) const
{
    rlottie().destroy(animation);
}

// If the asset or the library cannot be opened, m_animation stays null; the widget then neither
// ticks nor paints.
LottieWidget::LottieWidget(const QString &assetPath, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFile file(assetResource(assetPath));
    if (file.open(QIODevice::ReadOnly) && rlottie().fromData) {
        // No resource path: an animation of ours never reaches for files outside it. The key is
        // the asset's own path: rlottie keeps the parsed animation under it for the next dialog.
        const QByteArray data = file.readAll();
        const QByteArray key = assetPath.toUtf8();
        m_animation.reset(rlottie().fromData(data.constData(), key.constData(), ""));
    }
}

LottieWidget::~LottieWidget() = default;

int LottieWidget::frameCount() const
{
    return m_animation ? int(rlottie().totalFrame(m_animation.get())) : 0;
}

double LottieWidget::frameRate() const
{
    const double rate = m_animation ? rlottie().frameRate(m_animation.get()) : 0.0;
    // The fallback keeps the rate above zero, as startTicking and tick divide by it.
    return rate > 0 ? rate : 30.0;
}

void LottieWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startTicking();
}

void LottieWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopTicking();
}

void LottieWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The old picture no longer fits the new size; with none to compare, the next tick repaints
    // the whole widget.
    m_shown = QImage();
    update();
}

void LottieWidget::startTicking()
{
    // An idle timer passes this test, so that it can be replaced by one at full rate.
    if (!m_animation || frameCount() <= 0 || (m_timer && !m_idle))
        return;
    double rate = frameRate();
    // A frame more often than the display shows one is never seen.
    if (QScreen *s = screen(); s && s->refreshRate() > 1)
        rate = std::min(rate, s->refreshRate());
    // Moves the start back so that the clock yields m_frame again: frame 45 at 30 a second puts it
    // 1500 ms ago. When leaving idle the timer still exists, and tick has already done this.
    if (!m_timer)
        m_startMs = Platform<Clock>::get().nowMs() - qint64(m_frame * 1000.0 / frameRate());
    m_idle = false;
    // A rate of 60 gives 16 ms, and 120 gives 10 instead of 8. The interval does not set the speed
    // of play, since tick takes the frame from the elapsed time.
    m_timer = Platform<Clock>::get().periodic(std::chrono::milliseconds(std::max(10, int(1000.0 / rate))),
                                              [this] { tick(); });
}

void LottieWidget::stopTicking()
{
    m_timer.reset();
    m_idle = false;
}

bool LottieWidget::covered() const
{
    QWidget *w = window();
    if (w->isMinimized())
        return true;
    if (QWindow *handle = w->windowHandle(); handle && !handle->isExposed())
        return true;
    // A modal layer above the one this animation is on (a dialog over the card).
    OverlayLayer *top = OverlayLayer::topModal(w);
    // An animation inside the top modal layer itself is not covered by it.
    return top && !top->isAncestorOf(this);
}

void LottieWidget::tick()
{
    if (covered()) {
        if (!m_idle) {
            // Only a slow look now and then to notice when it may play again. The timer is
            // replaced after this tick: it is the one calling.
            m_idle = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The widget may have been hidden, or hidden and shown again, before this
                    // queued call runs; the test then leaves the timer as it is.
                    if (m_idle && m_timer)
                        m_timer = Platform<Clock>::get().periodic(kIdlePoll, [this] { tick(); });
                },
                Qt::QueuedConnection);
        }
        return;
    }
    if (m_idle) {
        // Played on from where it stopped.
        m_startMs = Platform<Clock>::get().nowMs() - qint64(m_frame * 1000.0 / frameRate());
        // m_idle stays set until startTicking runs, which would otherwise return at its first
        // test.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_idle && m_timer)
                    startTicking();
            },
            Qt::QueuedConnection);
        return;
    }
    // A clock that was set back would give a negative time and so a negative frame index. At 30
    // frames a second, 2500 ms is frame 75, which in a loop of 60 is frame 15.
    const qint64 elapsed = std::max<qint64>(0, Platform<Clock>::get().nowMs() - m_startMs);
    const int next = int(qint64(double(elapsed) * frameRate() / 1000.0) % frameCount());
    if (next == m_frame && !m_shown.isNull())
        return;
    m_frame = next;
    const QImage image = frameImage(m_frame);
    if (m_shown.isNull()) {
        m_lastDirty = rect();
        update();
        return;
    }
    const QRect px = changedRect(m_shown, image);
    if (px.isEmpty()) {
        m_lastDirty = QRect();
        // No paint follows here, so m_shown is moved on by hand; in the other cases paintEvent
        // does it.
        m_shown = image;
        return;
    }
    const qreal dpr = image.devicePixelRatio();
    const QRect content = contentRect();
    // Rounded outwards to whole units: at a ratio of 2, pixels 5 to 8 span 2.5 to 4.5 and become 2
    // to 5. The margin of one unit added next takes in the edges.
    const QRect logical = QRectF(px.x() / dpr, px.y() / dpr, px.width() / dpr, px.height() / dpr).toAlignedRect();
    m_lastDirty = logical.translated(content.topLeft()).adjusted(-1, -1, 1, 1) & rect();
    update(m_lastDirty);
}

QRect LottieWidget::contentRect() const
{
    // rlottie keeps the animation's aspect: it fills the centred rectangle of that aspect.
    size_t w = 0, h = 0;
    if (m_animation)
        rlottie().size(m_animation.get(), &w, &h);
    if (w == 0 || h == 0)
        return rect();
    // A 200 x 100 animation in a 100 x 100 widget is fitted to 100 x 50 and placed at (0, 25).
    const QSize fitted = QSize(int(w), int(h)).scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QImage LottieWidget::frameImage(int frame)
{
    const qreal dpr = devicePixelRatioF();
    const QSize px = (QSizeF(contentRect().size()) * dpr).toSize();
    if (px.isEmpty())
        return {};
    // The size is in device pixels, so moving to a display with another scale also empties the
    // cache.
    if (px != m_cacheSize) {
        m_cache.assign(size_t(frameCount()), QImage());
        m_cacheSize = px;
        m_cacheBytes = 0;
    }
    if (!m_cache[size_t(frame)].isNull())
        return m_cache[size_t(frame)];
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so it is cleared before rendering.
    image.fill(Qt::transparent);
    rlottie().render(m_animation.get(), size_t(frame), reinterpret_cast<uint32_t *>(image.bits()), size_t(px.width()),
                     size_t(px.height()), size_t(image.bytesPerLine()));
    ++m_renders;
    image.setDevicePixelRatio(dpr);
    // At 400 x 400 pixels a frame takes 640,000 bytes, so 104 frames fit. Later ones are returned
    // without being stored.
    if (m_cacheBytes + image.sizeInBytes() <= kCacheBytes) {
        m_cache[size_t(frame)] = image;
        m_cacheBytes += image.sizeInBytes();
    }
    return image;
}

void LottieWidget::paintEvent(QPaintEvent *event)
{
    if (!m_animation || width() <= 0 || height() <= 0 || frameCount() <= 0)
        return;
    const QImage image = frameImage(m_frame);
    if (image.isNull())
        return;
    m_shown = image;
    QPainter p(this);
    p.setClipRegion(event->region());
    p.drawImage(contentRect().topLeft(), image);
}

} // namespace qv
