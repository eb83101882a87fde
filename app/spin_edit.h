#pragma once
// A spin edit for any signed 32-bit integer. Its value is the integer its
// text spells, 0 for a text that spells none; nothing is ever brought into
// a range.

#include <QSpinBox>

class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    // The value as its text spells it (0 when it spells no integer), also
    // while the text is half typed.
    int Value() const;

    static int TextValue(const QString& text);

protected:
    // Leaving a text that spells no integer shows 0, as the value reads.
    void fixup(QString& input) const override;
};
