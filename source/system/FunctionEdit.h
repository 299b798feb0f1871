#pragma once

#include <QPlainTextEdit>

// The text editor of formulas and channel selections. It says calculate() when its text is to
// be applied.
class FunctionEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit FunctionEdit(QWidget* parent = nullptr);

signals:
    void calculate();
};
