#include "Attribute.h"

BaseAttribute::BaseAttribute(const QString& name, bool editable, int orderNum)
    : mName(name)
    , mEditable(editable)
    , mOrderNum(orderNum)
{
}

BaseAttribute::~BaseAttribute() = default;

template class Attribute<QString>;
template class Attribute<QColor>;
template class Attribute<QObject*>;
template class Attribute<bool>;
template class Attribute<double>;
template class Attribute<int>;
