// The thumbnail and picture control of file rows, albums, family disks and play-history rows:
// the file kind's placeholder fading to the loaded image, clipped to rounded corners; an
// address that failed once shows the kind's default image for the rest of the process.
#pragma once

#include "enmus/enums.h"
#include "framework/guarded_task.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <QCoro/QCoroTask>

class QVariantAnimation;

namespace qv {

enum class BoxFit { cover, contain, fill };

// An asset picture drawn at the widget's size.
class AssetImage : public QWidget
{
    Q_OBJECT
public:
    AssetImage(QString assetPath, QSize size, QWidget *parent = nullptr);
    const QString &assetPath() const { return m_path; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_path;
};

class Ximage : public QWidget
{
    Q_OBJECT
public:
    Ximage(QString address, double width, double height, BoxFit fit = BoxFit::cover, double radius = 0,
           FileType fileType = FileType::other, QWidget *parent = nullptr);

    enum class Shown { placeholder, image, fallback };
    Shown shown() const { return m_shown; }
    const QString &address() const { return m_address; }
    // The default image shown after a failure (CloudFileImage::getDefaultImage).
    QWidget *fallback() const { return m_fallback; }

    // The placeholder asset of a file kind.
    static QString placeholder(FileType type);

Q_SIGNALS:
    void settled(); // the image or the default image is shown

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GuardedTask<> load();
    void showFallback();

    QString m_address;
    BoxFit m_fit;
    double m_radius;
    FileType m_fileType;
    QPixmap m_placeholder;
    QImage m_image;
    double m_fade = 0; // 0: placeholder, 1: image
    QVariantAnimation *m_animation = nullptr;
    QWidget *m_fallback = nullptr;
    Shown m_shown = Shown::placeholder;
};

} // namespace qv
