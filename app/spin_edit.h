#pragma once
// A spin edit for any signed 32-bit integer. Its value is the integer its
// text spells, 0 for a text that spells none; nothing is ever brought into
// a range. The program writes its text only through setValue: what the user
// leaves in the field stays there as typed. (QSpinBox would rewrite the text
// as its last valid value on Enter, on leaving the field and on showing it.)

#include <QAbstractSpinBox>

class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    // The value as its text spells it (0 when it spells no integer), also
    // while the text is half typed.
    int Value() const;
    // Writes the value as decimal text.
    void setValue(int value);

    static int TextValue(const QString& text);

    // The arrows, the Up and Down keys and the wheel: the value plus `steps`,
    // never past the 32-bit range.
    void stepBy(int steps) override;

signals:
    void textChanged(const QString& text);

protected:
    StepEnabled stepEnabled() const override;
    // Typing keeps the text a sign and digits, within the 32-bit range.
    QValidator::State validate(QString& input, int& pos) const override;
    // The wheel goes to the focused control: a field without the focus ignores it.
    void wheelEvent(QWheelEvent* event) override;
};
