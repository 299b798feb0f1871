#pragma once

#include "Attribute.h"
#include "MyChannel.h"
#include "MyEnum.h"
#include "MyIO.h"
#include "ScopelixV2DataExport.h"

#include <QHash>
#include <QList>
#include <QMultiMap>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QWeakPointer>

#include <iosfwd>
#include <vector>

// Base of every data source and the interface of the data plug-ins. A source owns the IOs of one
// recording (one of them the time IO "t") and the registry of the channels defined over them.
//
// The registry files every channel under an evaluation level: -1 for a channel that was invalid
// when filed, 0 for plain channels and formulas that name no registered channel, else 1 + the
// highest level among the registered channels the formula names as a whole word. Re-evaluating in
// ascending level order evaluates a channel after the channels it names. The registry mutex is
// never held while a channel is evaluated: the evaluation itself asks the registry for names.
//
// Threading: sources live on the GUI thread and emit their signals there; a live plug-in's own
// thread may call append(). The IO list and the time IO have no lock.
class SCOPELIXV2DATA_EXPORT DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(QObject* parent = nullptr);
    DataSource(const QString& name, QObject* parent = nullptr);
    ~DataSource() override;

    QSharedPointer<MyIO> getT() const;
    int getIOCount() const;
    // The first IO that name equals as source name + "_" + IO name, source name + "_" + original
    // name, IO name or original name (all four tried per IO); null when none does.
    QSharedPointer<MyIO> getIO(QString name) const;
    std::vector<QSharedPointer<MyIO>> getIOs(const QString& prefix) const;
    // Empties the IO list; the time IO stays.
    void clearIOs();
    // The IOs become ios: the list is emptied and the time IO let go (see dropIOs), then
    // append(std::move(ios)), which updates the channels and emits dataChanged.
    void replaceIOs(std::vector<MyIO>&& ios);

    ViewType getView() const;
    void setView(ViewType view);
    bool getAutoReload() const;
    void setAutoReload(bool reload);

    void addChannel(QWeakPointer<MyChannel> channel, bool emitChanged);
    void addChannel(int id, bool emitChanged);
    void removeChannel(QWeakPointer<MyChannel> channel);
    void removeChannel(int id);
    QList<QSharedPointer<MyChannel>> getChannels() const;
    void clearChannels();
    bool hasChannelName(QWeakPointer<MyChannel> channel, const QString& name) const;
    bool hasChannelName(int id, const QString& name) const;
    int findIndex(QSharedPointer<MyChannel> channel) const;
    // Re-evaluates every registered formula channel but changed, in level order; true when any of
    // them changed its validity. An evaluation that runs out of memory ends it (true).
    bool updateChannels(QSharedPointer<MyChannel> changed);

    // Registering many channels at once (a channel selection). While a batch is open, addChannel
    // files a channel without evaluating the others and without emitting dataChanged: each
    // registration would otherwise evaluate every formula of the source again, and a selection
    // of n named formulas would take n * n evaluations. Batches nest; the end of the outermost
    // one evaluates, once each and in the order of what they name, the formulas whose evaluation
    // began before a channel they name changed (was made, evaluated or renamed), files every
    // channel at its level and emits dataChanged once when anything was registered.
    void beginChannelBatch();
    void endChannelBatch();
    // Whether a batch is open.
    bool inChannelBatch() const { return mChannelBatch > 0; }

    // The number of the source's memory in the settings group "Sources", -1 while it has none.
    // The main window sets it when it reopens a remembered source or writes the memory; this
    // library never touches it.
    int settingsId = -1;

public slots:
    virtual std::vector<BaseAttribute*> getAttributes();
    virtual bool setAttribute(const QString& name, const QString& value);
    virtual QString getName();
    virtual QString getFileName();
    // The incoming IOs are copied; an IO named like one the source has extends it, an IO "t"
    // becomes or extends the time IO.
    virtual void append(const std::vector<MyIO*>& ios);
    virtual void append(const std::vector<MyIO>& ios);
    virtual void append(MyIO* io);
    virtual void run();
    virtual void stop();
    virtual void update();
    virtual void init(const QString& path) = 0;
    virtual void init(std::istream* stream) = 0;
    virtual void open(const QString& path) = 0;
    virtual void close() = 0;
    virtual QString getFileFilter() = 0;
    virtual void reload() = 0;

public:
    // As append(const std::vector<MyIO>&), but the samples of ios are taken over, not copied.
    virtual void append(std::vector<MyIO>&& ios);

signals:
    void dataChanged(DataSource* source);
    void reloadChanged(bool reload);
    void sourceReloaded(DataSource* source);

protected:
    // Empties the IO list and lets go of the time IO too: the next IO "t" appended becomes a new
    // time IO rather than extending the old one.
    void dropIOs();
    // Files one incoming IO; its samples are taken over. byName indexes the source's IOs by name
    // (the first of a name), kept up to date here: a file may hold tens of thousands of IOs, and
    // a search through the list for each would take quadratic time.
    void appendIO(MyIO&& io, QHash<QString, MyIO*>& byName);
    QHash<QString, MyIO*> indexByName() const;
    // Files the channels of an earlier copy of the registry again without evaluating any (after
    // a re-read emptied it): the plain ones under 0, the invalid ones under -1, the others at
    // their earlier levels, checked against each other; the order within a level is kept.
    // Channels already registered stay as they are.
    void registerAgain(const QMultiMap<int, QSharedPointer<MyChannel>>& registry);
    // After a re-read: binds the plain channels of an earlier copy of the registry to the new IO
    // of their original name (a plain channel never becomes a formula), files them all again and
    // re-evaluates the formulas in one pass.
    void restoreChannels(const QMultiMap<int, QSharedPointer<MyChannel>>& registry);

    QString mName;
    QString mFileName;
    std::vector<QSharedPointer<MyIO>> mIOs;
    QSharedPointer<MyIO> mT;
    // Never taken here; live sources use it to hand samples over.
    QMutex mMutex;
    ViewType mView = ViewType::Tree;
    QMultiMap<int, QSharedPointer<MyChannel>> mChannels;
    mutable QRecursiveMutex mChannelMutex;
    bool mAutoReload = false;

private:
    using Registry = QMultiMap<int, QSharedPointer<MyChannel>>;
    // The IO of exactly this original name (names differing only in case are different IOs), or
    // null.
    QSharedPointer<MyIO> ioOfOriginalName(const QString& name) const;
    // A plain channel of this source that was out of the registry while its file was read again
    // (held by an undo step) still holds the samples of the IO of before: registered again, it
    // is bound to the IO of its original name now, as the registered ones were at the re-read
    // (where the file still has one).
    void bindToCurrentIO(MyChannel& channel) const;
    // The registered channel with this id, or null.
    QSharedPointer<MyChannel> registeredChannel(int id) const;
    static int levelIn(const Registry& registry, const MyChannel& channel);
    // Whether formula names name as a whole word (letters and digits around it end it).
    static bool namesWord(const QString& formula, const QString& name);
    void refileChannels();
    // The end of a batch: see endChannelBatch.
    void settleBatch();

    int mChannelBatch = 0;
    // A channel was registered, or the data changed, while the batch was open.
    bool mBatchRegistered = false;
    // Formulas whose evaluation began before this place (MyChannel::nextStamp) are out of date:
    // the source's data changed meanwhile.
    quint64 mBatchOutdatedBefore = 0;
};

// The channels of list still alive, in order.
template <typename T> QVector<QSharedPointer<T>> toStrongRef(const QVector<QWeakPointer<T>>& list)
{
    QVector<QSharedPointer<T>> result;
    result.reserve(list.size());
    for (const QWeakPointer<T>& weak : list) {
        if (QSharedPointer<T> strong = weak.toStrongRef())
            result.append(strong);
    }
    return result;
}

#define DataSource_iid "com.Virdak.Scopelix.DataSource"
Q_DECLARE_INTERFACE(DataSource, DataSource_iid)
