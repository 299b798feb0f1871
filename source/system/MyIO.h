#pragma once

#include "Attribute.h"
#include "MyEnum.h"
#include "SampleBuffer.h"
#include "ScopelixV2DataExport.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <vector>

class DataSource;

// One recorded signal: a named vector of double samples with unit, type name and the running
// minimum, maximum and monotone flag of its samples. It has no Qt parent; its owner is the source
// kept in "Source". The mutex guards the samples only: names, unit, type and the running values
// are read without it. Copies of an IO (channels made from it) share its samples until one of
// them changes its own: recordings of millions of samples are then stored once.
class SCOPELIXV2DATA_EXPORT MyIO : public QObject
{
    Q_OBJECT

public:
    // Minimum, maximum and whether any sample is smaller than the one before, as appending the
    // samples one at a time finds them.
    struct Summary
    {
        double min = 0.0;
        double max = 0.0;
        bool decreases = false;
    };
    // The summary of samples (not empty); thread-safe, so a loading thread can take it.
    static Summary summarize(const std::vector<double>& samples);

    MyIO(QObject* source, const QString& name, const IOType& type, const QString& unit,
        std::vector<double> values);
    // Takes samples whose summary is known already: no pass over them.
    MyIO(QObject* source, const QString& name, const IOType& type, const QString& unit,
        std::vector<double> values, const Summary& summary);
    MyIO(QObject* source, const QString& name, const QString& type, const QString& unit,
        std::vector<double> values);
    MyIO(const MyIO& io);
    // Takes the samples of io instead of copying them; io keeps its names and is left empty.
    MyIO(MyIO&& io) noexcept;
    explicit MyIO(QSharedPointer<MyIO> io);
    ~MyIO() override;

    MyIO& operator=(const MyIO&) = delete;
    MyIO& operator=(MyIO&&) = delete;

    bool operator<(MyIO* other) const;
    bool operator<(const MyIO& other) const;

    // Replaces umlauts by their two-letter forms and every other character that is no ASCII
    // letter, digit or underscore by one underscore per character (code point).
    static QString validName(const QString& text);

    // The longest name, in bytes, of a signal in a file the program writes and reads back: the
    // trace text reader refuses a longer column name. Names are written in their valid form, one
    // byte per character.
    static constexpr int kMaxNameBytes = 4094;
    // Whether the valid form of text is longer than kMaxNameBytes. A text of more than twice as
    // many characters is too long whatever it holds, and is not looked at.
    static bool nameTooLong(const QString& text);
    // "the name of column <column> has <bytes> bytes, more than the 4094 a column name may have":
    // why trace text with such a header is neither read nor written.
    static QString columnNameTooLong(qint64 column, qint64 bytes);

    // Moving forms beside the copying slots below, for sources that hand over large vectors.
    void append(std::vector<double>&& values);
    void setArray(std::vector<double>&& array);

    // The smallest and largest finite sample; found false (and both 0) when there is none.
    // Derived once and kept until the samples change, without copying them.
    struct FiniteBounds
    {
        double lo = 0;
        double hi = 0;
        bool found = false;
    };
    FiniteBounds getFiniteBounds() const;

public slots:
    virtual std::vector<BaseAttribute*> getAttributes();
    virtual bool setAttribute(const QString& name, const QString& value);
    virtual QString setName(const QString& pname, bool refresh);
    virtual void setUnit(const QString& unit);

    // Sample operations; each holds the IO's mutex for its whole run.
    // Throws std::out_of_range for an index beyond the end.
    void insert(int idx, double value);
    // pos must point into this IO's own samples.
    void insert(std::vector<double>::iterator pos, std::vector<double>::iterator first,
        std::vector<double>::iterator last);
    void append(double value);
    void append(std::vector<double>::iterator first, std::vector<double>::iterator last);
    void append(QSharedPointer<MyIO> io);
    // Drops samples from the front; the last sample always stays.
    void remove(unsigned int end);
    int size() const;
    // Throws std::out_of_range for an index beyond the end.
    double at(unsigned int i) const;
    void clear();
    // A copy of the samples, for callers that change it; readers take samples() instead.
    std::vector<double> getArray() const;
    // The samples as they are now, shared: no copy. Later changes of this IO leave them as
    // they are.
    SampleBuffer::Shared samples() const;
    // Takes the samples of io (shared, no copy), with minimum, maximum and the monotone flag
    // found from them alone.
    void share(const MyIO& io);
    // Replaces the samples; minimum, maximum and the monotone flag stay as they were.
    void setArray(const std::vector<double>& array);

    const QString& getName() const;
    const QString& getOriginalName() const;
    const QString& getUnit() const;
    QString getTypename() const;
    IOType getType() const;
    double getMin() const;
    double getMax() const;
    bool isMonotone() const;
    QObject* getSource() const;

    QString setOriginalName(const QString& name);
    void setType(const IOType& type);
    void setType(const QString& type);
    void setSource(QObject* source);

protected:
    struct IOAttributes
    {
        Attribute<QString> name { QStringLiteral("Name"), QString(), true, 0 };
        Attribute<QString> originalName { QStringLiteral("OriginalName"), QString(), false, 0 };
        Attribute<QString> unit { QStringLiteral("Unit"), QString(), true, 0 };
        Attribute<QString> type { QStringLiteral("Type"), QStringLiteral("Double"), false, 0 };
        Attribute<double> min { QStringLiteral("Min"), 0.0, false, 0 };
        Attribute<double> max { QStringLiteral("Max"), 0.0, false, 0 };
        Attribute<bool> monotone { QStringLiteral("Monotone"), true, false, 0 };
        Attribute<QObject*> source { QStringLiteral("Source"), nullptr, false, 0 };
        Attribute<QString> data { QStringLiteral("Data"), QStringLiteral("0 Points"), false, -4 };
    };

    // Minimum and maximum from the samples, the monotone flag cleared at any decrease. The
    // caller holds mMutex; an empty IO keeps its values.
    void recompute();
    // Forgets what was derived from the samples alone; the caller holds mMutex.
    void samplesChanged() { mBoundsKnown = false; }
    // The samples for reading; the caller holds mMutex.
    const std::vector<double>& values() const { return *mValues; }
    // The samples for writing, first copied where another IO or reader shares them (with room
    // for extra more, so that appending does not copy again); the caller holds mMutex.
    std::vector<double>& ownValues(std::size_t extra = 0);
    // Replaces the samples; the caller holds mMutex.
    void setValues(std::vector<double>&& values);

    IOAttributes mAttributes;
    // Never null; shared with other IOs and readers, so written only through ownValues().
    std::shared_ptr<std::vector<double>> mValues;
    mutable QMutex mMutex;
    // getFiniteBounds' answer while mBoundsKnown; both guarded by mMutex.
    mutable FiniteBounds mBounds;
    mutable bool mBoundsKnown = false;
    // "Source" as a guarded pointer: IOs and channels outlive their source in undo commands.
    QPointer<QObject> mSource;

private:
    friend class DataSource;
    // Hands the samples over to the source that appends this IO; leaves this IO empty.
    std::vector<double> takeArray();
    void copyHead(const MyIO& io);
};
