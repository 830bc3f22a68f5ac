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

    explicit Private(FontFamiliesComboBox* box);
    static Private* get(FontFamiliesComboBox* box) { return box->d.get(); }

    // Milliseconds the fill has taken so far, read once per family; tests replace it to cross the
    // limit at a chosen family.
    static std::function<qint64(const QElapsedTimer&)>& fillClock();

    void fillCombo(const QVector<SX::FontsHelper::UiComboFont>& fonts);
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
};
