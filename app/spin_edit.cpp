/*
 * Keeps no number of its own: the line edit's text is the whole state. Value() parses it on each
 * call, setValue() overwrites it, and stepping does one after the other. validate() limits what
 * can be typed.
 */
#include "app/spin_edit.h"

#include <QLineEdit>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    // Click or Tab give the focus, the wheel alone does not.
    setFocusPolicy(Qt::StrongFocus);
    // Passes on the line edit's signal, so typing and setValue() both report, but only when the
    // text really changes.
    connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::textChanged);
}

// Plain digits and "-", whatever the desktop's locale, as the value is read.
int TSpinEdit::TextValue(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

int TSpinEdit::Value() const { return TextValue(lineEdit()->text()); }

void TSpinEdit::setValue(int value) { lineEdit()->setText(QString::number(value)); }

void TSpinEdit::stepBy(int steps) {
    // The sum is made in 64 bits, as an int would overflow: 2147483647 + 1 becomes 2147483648 and
    // is clamped back to 2147483647.
    setValue(static_cast<int>(std::clamp<qint64>(qint64{Value()} + steps, INT_MIN, INT_MAX)));
    if (style()->styleHint(QStyle::SH_SpinBox_SelectOnStep, nullptr, this)) selectAll();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    if (isReadOnly()) return StepNone;
    const int v = Value();
    StepEnabled enabled = StepNone;
    if (v < INT_MAX) enabled |= StepUpEnabled;
    if (v > INT_MIN) enabled |= StepDownEnabled;
    return enabled;
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
    const qsizetype first = input.startsWith(QLatin1Char('-')) || input.startsWith(QLatin1Char('+')) ? 1 : 0;
    for (qsizetype i = first; i < input.size(); ++i)
        if (input[i] < QLatin1Char('0') || input[i] > QLatin1Char('9')) return QValidator::Invalid;
    // Intermediate lets the user empty the field or begin with a sign.
    if (first == input.size()) return QValidator::Intermediate;  // "", "-" or "+"
    bool ok = false;
    input.toInt(&ok, 10);
    // Only digits remain here, so a failure means out of range: 2147483647 passes, 2147483648 is
    // refused.
    return ok ? QValidator::Acceptable : QValidator::Invalid;
}

void TSpinEdit::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QAbstractSpinBox::wheelEvent(event);
}
