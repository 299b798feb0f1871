#include "FunctionEdit.h"

FunctionEdit::FunctionEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
}
