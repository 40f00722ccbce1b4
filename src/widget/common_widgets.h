// Small shared pieces: dividers, caption rows, text styles and the menu texts.
#pragma once

#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace qv {

// font at factor of its size, whether the size is in points or in pixels (the application font
// is set in pixels: its point size is -1, and setPointSizeF of a product of it only warns).
QFont scaledFont(QFont font, double factor);
// Fills page with a column (no margins, no spacing) holding one frameless scroll area ("scroll")
// whose content ("content") follows its width; answers the content's column, equally bare.
QVBoxLayout *scrolledColumn(QWidget *page);
// The font of small print (85 %, at least 9 pixels), whether it is sized in points or in pixels.
QFont smallerFont(QFont f);

// font made smaller, a pixel at a time, until text fits in width on one line, but never below
// minPixelSize (a text still too long is cut by whoever draws it).
QFont shrunkToFit(QFont font, const QString &text, int width, int minPixelSize);

// A bar across the width, black at 12 % on a light window and white at 12 % on a dark one.
// Heights below a pixel (0.2, 0.1) are drawn as a hairline.
class CustomDivider : public QWidget
{
    Q_OBJECT
public:
    explicit CustomDivider(double height = 0.2, QWidget *parent = nullptr);
    double barHeight() const { return m_height; }
    // The colour drawn now (it follows the palette).
    QColor color() const { return colorOn(this); }
    // The colour a divider draws over widget (painted rows draw their own with it).
    static QColor colorOn(const QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_height;
};

// A grey caption row in the small body style, 8 pixels from the left and the top. The text is
// shown as it is given (plain text).
class PaddingText : public QLabel
{
    Q_OBJECT
public:
    explicit PaddingText(const QString &text, QWidget *parent = nullptr);
};

// Plain text in at most maxLines lines of the label's width, the last one cut with an ellipsis
// when the text goes on; laid out again whenever the width changes. The whole text is its tooltip
// once cut.
class ElidedLinesLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLinesLabel(int maxLines, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_text; }
    int maxLines() const { return m_maxLines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStringList linesFor(int width, bool *fits = nullptr) const;
    void relayout();

    int m_maxLines;
    QString m_text;
};

struct Styles {
    // The theme's medium title style (ThemeLook::mediumTitle) in context's font.
    static QFont mediumTitleStyle(const QWidget *context);
    // The file names of the file, folder, system-entry, transfer, download and album rows: the
    // medium title style.
    static QFont cloudFileTitleStyle(const QWidget *context);
    // Light-blue fill, corners of radius 5 (share rows), as a style sheet body.
    static QString blue50BackgroundBoxDecoration();
};

// Translation identifiers of menus and choices, in the order of their enumerations.
struct StringArrays {
    static const QStringList selectMenus; // CloudFileMenuAction
    static const QStringList cloudFileSortMenus; // FileSort
    static const QStringList playerLoopModel;
    static const QStringList homeDiskRoles; // FamilyDiskRole
};

} // namespace qv
