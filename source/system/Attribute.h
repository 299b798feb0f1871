#pragma once

#include "ScopelixV2DataExport.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>

#include <utility>

// One named, typed property that the property table shows and may let the user edit. Objects
// hand out fresh copies through getAttributes(); the caller deletes them.
class SCOPELIXV2DATA_EXPORT BaseAttribute
{
public:
    BaseAttribute(const QString& name, bool editable, int orderNum);
    BaseAttribute(const BaseAttribute&) = default;
    BaseAttribute& operator=(const BaseAttribute&) = default;
    virtual ~BaseAttribute();

    virtual QVariant getValue() const = 0;
    // A new attribute of the same kind with the same four fields; the caller owns it.
    virtual BaseAttribute* copy() const = 0;

    QString getName() const { return mName; }
    bool isEditable() const { return mEditable; }
    // Lists are shown by descending order number.
    int getOrderNum() const { return mOrderNum; }

private:
    QString mName;
    bool mEditable;
    int mOrderNum;
};

template <typename T> class SCOPELIXV2DATA_EXPORT Attribute : public BaseAttribute
{
public:
    Attribute(const QString& name, T value, bool editable, int orderNum)
        : BaseAttribute(name, editable, orderNum)
        , mValue(std::move(value))
    {
    }
    Attribute(const Attribute&) = default;
    Attribute& operator=(const Attribute&) = default;

    QVariant getValue() const override { return QVariant::fromValue(mValue); }
    BaseAttribute* copy() const override { return new Attribute<T>(*this); }

    const T& get() const { return mValue; }
    void set(const T& value) { mValue = value; }

private:
    T mValue;
};

// One instance of each in the library, so that their type information is shared with the
// program and the plug-ins.
extern template class SCOPELIXV2DATA_EXPORT Attribute<QString>;
extern template class SCOPELIXV2DATA_EXPORT Attribute<QColor>;
extern template class SCOPELIXV2DATA_EXPORT Attribute<QObject*>;
extern template class SCOPELIXV2DATA_EXPORT Attribute<bool>;
extern template class SCOPELIXV2DATA_EXPORT Attribute<double>;
extern template class SCOPELIXV2DATA_EXPORT Attribute<int>;
