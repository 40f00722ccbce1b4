// A paint device for tests of painted rows: it keeps what is drawn on it instead of pixels.
#pragma once

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace qv::test {

// A paint device that keeps what is drawn on it: texts, pictures and shapes, each with where it
// starts and the opacity it was drawn at.
class PaintRecorder : public QPaintDevice
{
public:
    enum class Kind { text, picture, shape };
    struct Item {
        Kind kind;
        QRectF rect;
        qreal opacity;
        QString text;
    };

    PaintRecorder() : m_engine(this) { }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<Item> items;
    // The texts, each run of glyphs as the text it shows.
    QStringList texts() const
    {
        QStringList out;
        for (const Item &item : items)
            if (item.kind == Kind::text)
                out << item.text;
        return out;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 400;
        case PdmHeight:
            return 77;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        explicit Engine(PaintRecorder *to) : QPaintEngine(AllFeatures), to(to) { }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyOpacity)
                opacity = state.opacity();
        }
        void add(Kind kind, const QRectF &rect, const QString &text = {})
        {
            to->items.push_back({kind, rect, opacity, text});
        }
        void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { add(Kind::picture, r); }
        void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
        {
            add(Kind::picture, r);
        }
        void drawPath(const QPainterPath &path) override { add(Kind::shape, path.boundingRect()); }
        void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
        {
            add(Kind::shape, QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
        }
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            add(Kind::text, QRectF(p, QSizeF(1, 1)), item.text());
        }
        Type type() const override { return User; }
        PaintRecorder *to;
        qreal opacity = 1.0;
    };
    mutable Engine m_engine;
};

} // namespace qv::test
