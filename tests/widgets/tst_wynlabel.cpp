// Labels: line feeds into rich text, eliding of one line and of the last wrapped line, the height
// that follows the text and the width, dimmed disabled looks, and the icon label's size.

#include "painting/wyniconsprovider.h"
#include "widgets/wynlabel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// The pixel size does not depend on the screen's resolution. Without antialiasing a glyph's pixel
// is either fully painted or left out, which the alpha checks in disabledLooks() rely on.
QFont pinnedFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// DrawChildren without DrawWindowBackground keeps the background out of the image, so any alpha
// above 0 comes from the widget's own painting.
QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Unites the painted pixels one by one. A blank image gives a null rectangle of height 0, so the
// checks for a minimum ink height fail on it.
QRect inkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int maxAlpha(const QImage& image)
{
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = qMax(best, qAlpha(image.pixel(x, y)));
    return best;
}

void setUp(WynLabel& label)
{
    label.setFont(pinnedFont());
    label.setColor(Qt::black);
}

// A word-wrapped label in a shown host, so that resizes reach it at once.
WynLabel& wrappedLabelIn(QWidget& host)
{
    host.resize(1100, 600);
    // The host owns the label, so the returned reference is valid as long as the host lives.
    auto* label = new WynLabel(&host);
    host.show();
    setUp(*label);
    label->setWordWrap(true);
    return *label;
}

// Fits one line at 1000 pixels in the pinned font but has to wrap at 120, which the height tests
// depend on.
const QString LongText = QStringLiteral("The quick brown fox jumps over the lazy dog and keeps on running far away");

} // namespace

class TestWynLabel : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. The provider belongs to the test object, so it is there for the
    // icons made in later slots.
    void initTestCase() { new WynIconsProvider(this); }

    void lineFeedMakesRichText()
    {
        WynLabel label;
        setUp(label);
        label.setText(QStringLiteral("first\nsecond"));
        QCOMPARE(label.text(), QStringLiteral("first<br>second"));
        // The qualified call reads the base class directly, so both the label's own text() and the
        // string held by QLabel must carry the converted text.
        QCOMPARE(label.QLabel::text(), QStringLiteral("first<br>second"));
        const int spacing = QFontMetrics(pinnedFont()).lineSpacing();
        QVERIFY2(label.height() >= 2 * spacing, qPrintable(QString::number(label.height())));
        label.resize(200, label.height());
        const QRect ink = inkBounds(render(label));
        // More ink than one line spacing shows that the break was painted, not just counted in the
        // height.
        QVERIFY(ink.height() > spacing);
    }

    // Elided, the label looks exactly like a label showing the elided text.
    void elidesOneLine()
    {
        const int width = 90;
        WynLabel label;
        setUp(label);
        label.setElideMode(Qt::ElideRight);
        label.setText(LongText);
        label.resize(width, label.height());

        WynLabel reference;
        setUp(reference);
        // Elides by hand for the same font and width and shows the result in a label without an
        // elide mode. Both labels get the same size, because images of different sizes compare as
        // unequal.
        reference.setText(QFontMetrics(pinnedFont()).elidedText(LongText, Qt::ElideRight, width));
        reference.resize(width, label.height());
        QCOMPARE(render(label), render(reference));

        // Without an elide mode the text is cut at the edge instead.
        label.setElideMode(Qt::ElideNone);
        QVERIFY(render(label) != render(reference));
    }

    void heightFollowsTextAndWidth()
    {
        QWidget host;
        WynLabel& label = wrappedLabelIn(host);
        label.resize(1000, 10);
        label.setText(QStringLiteral("short"));
        const int oneLine = label.height();
        label.setText(LongText);
        QVERIFY(label.height() == oneLine); // fits one line at 1000 pixels
        // Passes the current height along, so the growth checked next must come from the label
        // itself reacting to the narrower width.
        label.resize(120, label.height());
        QVERIFY2(label.height() > oneLine, qPrintable(QString::number(label.height())));
        QCOMPARE(label.height(), label.heightForWidth(120));
        // The flag tells layouts to ask for heightForWidth(), while the fixed vertical policy
        // keeps them from stretching the label beyond it.
        QVERIFY(label.sizePolicy().hasHeightForWidth());
        QCOMPARE(label.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }

    // With a taller line height every line still shows: the last line needs only the font's height.
    void tallLinesAllShow()
    {
        const int spacing = QFontMetrics(pinnedFont()).lineSpacing();
        QWidget host;
        WynLabel& label = wrappedLabelIn(host);
        label.setElideMode(Qt::ElideRight);
        // With the text at the top, spare room would gather below it. Ink within the last line
        // spacing of the label therefore shows that no line is missing and no empty strip is left.
        label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label.setLineHeight(200);
        label.resize(120, 10);
        label.setText(LongText);
        QVERIFY(label.height() > 4 * spacing);
        const QRect ink = inkBounds(render(label));
        QVERIFY2(ink.bottom() > label.height() - spacing,
                 qPrintable(QStringLiteral("ink bottom %1, height %2").arg(ink.bottom()).arg(label.height())));
    }

    void disabledLooks()
    {
        WynLabel label;
        setUp(label);
        label.setText(QStringLiteral("Disabled"));
        label.resize(120, label.height());
        QCOMPARE(maxAlpha(render(label)), 255);
        label.setEnabled(false);
        // 102 is 0.4 of 255; the tolerance of 1 allows for rounding while blending.
        QVERIFY(qAbs(maxAlpha(render(label)) - 102) <= 1);
        // The expected value goes through QColor too, so both sides are rounded in the same way
        // when the alpha is stored.
        QCOMPARE(label.disabledColor().alphaF(), QColor::fromRgbF(0, 0, 0, 0.9).alphaF());

        QPixmap red(10, 10);
        red.fill(Qt::red);
        WynIconLabel icon;
        icon.setIcon(WynIcon(QIcon(red)));
        icon.resize(10, 10);
        QCOMPARE(qAlpha(render(icon).pixel(5, 5)), 255);
        icon.setEnabled(false);
        // The icon is dimmed less than the text: 0.7 of 255 is 178.5, so 178 and 179 both pass.
        QVERIFY(qAbs(qAlpha(render(icon).pixel(5, 5)) - 178) <= 1);
    }

    void iconLabelSize()
    {
        QPixmap pixmap(12, 8);
        pixmap.fill(Qt::red);
        WynIconLabel icon;
        icon.setIcon(WynIcon(QIcon(pixmap)));
        icon.setContentsMargins(1, 2, 3, 4);
        // The margins are added to the pixmap's 12 by 8: 12 + 1 + 3 = 16 and 8 + 2 + 4 = 14. With
        // an icon size of 20 by 20 set, the same margins give 24 by 26.
        QCOMPARE(icon.sizeHint(), QSize(16, 14));
        icon.setIconSize(QSize(20, 20));
        QCOMPARE(icon.sizeHint(), QSize(24, 26));
        QCOMPARE(icon.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

        // Tinted, and placed by the alignment.
        icon.setIconSize(QSize(4, 4));
        icon.setColor(Qt::blue);
        icon.setAlignment(Qt::AlignRight | Qt::AlignBottom);
        // A 4 by 4 icon in the lower right corner covers columns and rows 16 to 19, so (18, 18)
        // lies on it and (2, 2) stays empty. The red pixmap must come out fully blue there.
        icon.resize(20, 20);
        const QImage image = render(icon);
        QCOMPARE(image.pixel(18, 18), QColor(Qt::blue).rgba());
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
    }
};

QTEST_MAIN(TestWynLabel)
#include "tst_wynlabel.moc"
