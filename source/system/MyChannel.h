#pragma once

#include "Attribute.h"
#include "MyIO.h"
#include "ScopelixV2DataExport.h"

#include <QColor>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class ChannelEvaluator;
class DataSource;

// A plotted signal: an IO with a process-wide unique id that either copies one IO of its source
// or holds a formula over the source's IOs and named channels. Formulas are evaluated through the
// current ChannelEvaluator. Like MyIO it has no Qt parent, and it shares MyIO's meta-object: the
// virtual slots it overrides are reached through that.
class SCOPELIXV2DATA_EXPORT MyChannel : public MyIO
{
public:
    explicit MyChannel(QSharedPointer<MyIO> io);
    // The channel keeps its own copy of io as its input: io belongs to the caller.
    explicit MyChannel(MyIO& io);
    MyChannel(QObject* source, const QString& function);
    explicit MyChannel(QSharedPointer<MyChannel> channel);
    ~MyChannel() override;

    // Process-wide id counter; ids are never reused within a process.
    static int sMaxId;

    std::vector<BaseAttribute*> getAttributes() override;
    bool setAttribute(const QString& name, const QString& value) override;
    QString setName(const QString& name, bool refresh) override;
    void setUnit(const QString& unit) override;

    bool setFunction(const QString& function, bool refresh);
    // A false custom leaves the custom-colour flag as it was.
    void setColor(const QColor& color, bool custom);

    // Evaluates function for this channel (GUI thread); true when the channel is valid and has
    // no error text afterwards.
    bool updateFunction(const QString& function, bool progress);
    // Binds a channel without formula to io again after its source re-read its file: io's
    // samples and type, and its unit unless the user chose one; io becomes the only input and
    // the channel is valid. A null io (the IO is gone) leaves the channel without samples and
    // invalid, with an error naming the IO it showed.
    void rebind(const QSharedPointer<MyIO>& io);

    int getId() const { return mId; }
    QString getFunction() const { return mFunction; }
    QString getError() const { return mError; }
    QColor getColor() const { return mColor.get(); }
    bool hasCustomName() const { return mCustomName; }
    bool hasCustomUnit() const { return mCustomUnit; }
    bool hasCustomColor() const { return mCustomColor; }
    bool isValid() const { return mValid; }
    bool isWorking() const { return mWorking; }
    bool isCalculated() const { return mCalculated; }
    QVector<QSharedPointer<MyIO>> getInputs() const { return mInputs; }

    // The owning source, or null when it is gone or "Source" is no data source.
    DataSource* getDataSource() const;

private:
    friend class ChannelEvaluator;

    int mId;
    QString mFunction;
    bool mCalculated = false;
    bool mCustomName = false;
    bool mCustomUnit = false;
    bool mCustomColor = false;
    bool mValid = true;
    bool mWorking = false;
    QString mError;
    Attribute<int> mIdAttribute { QStringLiteral("ID"), 0, false, 1 };
    Attribute<QString> mFunctionAttribute { QStringLiteral("Function"), QString(), true, 1 };
    Attribute<QColor> mColor { QStringLiteral("Color"), QColor(Qt::white), true, -1 };
    QVector<QSharedPointer<MyIO>> mInputs;
};
