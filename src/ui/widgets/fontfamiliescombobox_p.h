#pragma once
// The font family combo box's own state, reachable by its tests.

#include "ui/widgets/fontfamiliescombobox.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QTimer>

#include <functional>

class WynLineEdit;

class FontFamiliesComboBox::Private {
public:
    // Past this, the remaining families are no longer drawn in their own typeface.
    static constexpr qint64 FillTimeLimitMs = 2000;
    static constexpr int FilterDelayMs = 150;
    static constexpr int SampleGraphemes = 8;
    static constexpr qint64 StyleSliceMs = 15; // one slice of the fill: the GUI thread stays responsive

    explicit Private(FontFamiliesComboBox* box);
    static Private* get(FontFamiliesComboBox* box) { return box->d.get(); }

    // Milliseconds the fill has taken so far, read once per family; tests replace it to cross the
    // limit at a chosen family.
    static std::function<qint64(const QElapsedTimer&)>& fillClock();

    // Adds every family as an item; their own faces are put on in slices of the event loop (or at
    // once by finishFill), since loading several hundred faces holds the GUI thread for long.
    void fillCombo(const QVector<SX::FontsHelper::UiComboFont>& fonts);
    // Puts their own faces on the items still without, for at most budgetMs (< 0: all of them).
    void styleItems(qint64 budgetMs);
    void finishFill() { styleItems(-1); }
    bool filled() const { return nextStyled >= fonts.size(); }
    void sendTimingsMetric(int total, int processed);
    void applyFilter();
    void focusOnOpen();
    void restoreOnClose();

    FontFamiliesComboBox* owner;
    WynLineEdit* filterEdit = nullptr;
    QPointer<QWidget> previousFocus;
    QTimer filterTimer;
    QString appliedFilter;
    QString pendingFilter;
    QElapsedTimer openTimer;
    QVector<SX::FontsHelper::UiComboFont> fonts;
    int nextStyled = 0;
    qint64 fillSpentMs = 0;  // styling time of the slices before the current one
    bool tooLong = false;
    bool fillDone = false;
    QFont plainFont;         // the look of an item left to the style
    QTimer styleTimer;
};
