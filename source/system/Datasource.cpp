/*
 * Keeps a source's IOs, merged by name, with the IO named "t" held apart in mT, and a registry of
 * channels filed by level: 0 for a channel with no formula, -1 for a formula that is not valid,
 * and otherwise one above the highest level of the channels the formula names. Every append merges
 * incoming IOs into those of the same name, evaluates the formulas again through updateChannels
 * and emits dataChanged. addChannel, removeChannel and the registry readers share mChannelMutex.
 * Between beginChannelBatch and endChannelBatch, registrations are only filed; the outermost end
 * orders the formulas by what they name, evaluates the outdated ones once and refiles them.
 * restoreChannels rebinds plain channels to the current IOs by original name and then re-files and
 * evaluates the rest.
 */
#include "Datasource.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>

DataSource::DataSource(QObject* parent)
    : QObject(parent)
{
}

DataSource::DataSource(const QString& name, QObject* parent)
    : QObject(parent)
    , mName(name)
{
}

DataSource::~DataSource() = default;

std::vector<BaseAttribute*> DataSource::getAttributes()
{
    // A newly allocated attribute on every call; the source keeps no pointer to it.
    return { new Attribute<QString>(QStringLiteral("Source"), mName, false, 0) };
}

bool DataSource::setAttribute(const QString& name, const QString& value)
{
    // The base class accepts no attribute: every name is logged as critical and refused.
    qCritical() << "invalid Attribute:" << name << value;
    return false;
}

QString DataSource::getName()
{
    return mName;
}

QString DataSource::getFileName()
{
    return mFileName;
}

QSharedPointer<MyIO> DataSource::getT() const
{
    return mT;
}

int DataSource::getIOCount() const
{
    return static_cast<int>(mIOs.size());
}

QSharedPointer<MyIO> DataSource::getIO(QString name) const
{
    // "<source>_<name>" is matched as the prefix and the rest, without building the joined name
    // for every IO.
    const QString prefix = mName + QLatin1Char('_');
    // Example: source "run1" and name "run1_V" give rest "V", which matches an IO named or
    // originally named "V"; the full name is still compared too, so an IO literally named "run1_V"
    // matches as well.
    const bool prefixed = name.startsWith(prefix);
    const QStringRef rest = prefixed ? name.midRef(prefix.size()) : QStringRef();
    for (const QSharedPointer<MyIO>& io : mIOs) {
        const QString& ioName = io->getName();
        const QString& originalName = io->getOriginalName();
        if ((prefixed && (rest == ioName || rest == originalName)) || name == ioName
            || name == originalName)
            return io;
    }
    // An empty pointer when no IO matches.
    return {};
}

std::vector<QSharedPointer<MyIO>> DataSource::getIOs(const QString& prefix) const
{
    if (prefix.isEmpty())
        return mIOs;
    // Plain text comparisons: source names are file names, full of characters that a regular
    // expression would read as operators.
    if (!prefix.startsWith(mName))
        return {};
    // QString::remove drops every occurrence of "<source>_", not only the leading one. With source
    // "a" and prefix "a_V", rest is "V" and the IOs whose names start with "V" are returned; with
    // prefix "a", nothing is removed and rest stays "a".
    QString rest = prefix;
    rest.remove(mName + QLatin1Char('_'));
    std::vector<QSharedPointer<MyIO>> result;
    for (const QSharedPointer<MyIO>& io : mIOs) {
        if (io->getName().startsWith(rest))
            result.push_back(io);
    }
    return result;
}

void DataSource::clearIOs()
{
    // mT is kept, unlike in dropIOs.
    mIOs.clear();
}

void DataSource::dropIOs()
{
    mIOs.clear();
    // Resetting mT lets the next IO named "t" create a new time IO instead of appending to the old
    // one.
    mT.reset();
}

void DataSource::replaceIOs(std::vector<MyIO>&& ios)
{
    dropIOs();
    append(std::move(ios));
}

ViewType DataSource::getView() const
{
    return mView;
}

void DataSource::setView(ViewType view)
{
    mView = view;
}

bool DataSource::getAutoReload() const
{
    return mAutoReload;
}

void DataSource::setAutoReload(bool reload)
{
    // The signal is emitted only on a real change.
    if (mAutoReload == reload)
        return;
    mAutoReload = reload;
    emit reloadChanged(reload);
}

QHash<QString, MyIO*> DataSource::indexByName() const
{
    QHash<QString, MyIO*> byName;
    // Only the first IO of each name is indexed, so later appends of that name go to it.
    byName.reserve(static_cast<int>(mIOs.size()));
    for (const QSharedPointer<MyIO>& io : mIOs) {
        const QString name = io->getName();
        if (!byName.contains(name))
            byName.insert(name, io.data());
    }
    return byName;
}

void DataSource::appendIO(MyIO&& io, QHash<QString, MyIO*>& byName)
{
    // The source owns what it files, whatever the incoming IO said.
    const QString name = io.getName();
    // The time IO is found through mT, not through byName: the first "t" becomes mT and joins
    // mIOs, and every later "t" adds its samples to it.
    if (name == QLatin1String("t")) {
        if (!mT) {
            mT = QSharedPointer<MyIO>::create(std::move(io));
            mT->setSource(this);
            mIOs.push_back(mT);
        } else {
            mT->append(io.takeArray());
        }
        return;
    }
    const auto existing = byName.constFind(name);
    if (existing != byName.constEnd()) {
        (*existing)->append(io.takeArray());
        return;
    }
    QSharedPointer<MyIO> added = QSharedPointer<MyIO>::create(std::move(io));
    added->setSource(this);
    mIOs.push_back(added);
    // Indexing the new IO makes a second IO of the same name in the same call merge into it.
    byName.insert(name, added.data());
}

void DataSource::append(const std::vector<MyIO*>& ios)
{
    QHash<QString, MyIO*> byName = indexByName();
    for (MyIO* io : ios) {
        // Null entries are skipped; each IO is copied, so the caller's objects stay untouched.
        if (io)
            appendIO(MyIO(*io), byName);
    }
    updateChannels({});
    emit dataChanged(this);
}

void DataSource::append(const std::vector<MyIO>& ios)
{
    QHash<QString, MyIO*> byName = indexByName();
    for (const MyIO& io : ios)
        appendIO(MyIO(io), byName);
    updateChannels({});
    emit dataChanged(this);
}

void DataSource::append(MyIO* io)
{
    // Even for a null io the formulas are evaluated again and dataChanged is emitted.
    if (io) {
        QHash<QString, MyIO*> byName = indexByName();
        appendIO(MyIO(*io), byName);
    }
    updateChannels({});
    emit dataChanged(this);
}

void DataSource::append(std::vector<MyIO>&& ios)
{
    QHash<QString, MyIO*> byName = indexByName();
    // Each element is moved from, so ios holds moved-from IOs afterwards.
    for (MyIO& io : ios)
        appendIO(std::move(io), byName);
    updateChannels({});
    emit dataChanged(this);
}

void DataSource::run() { }

void DataSource::stop() { }

void DataSource::update()
{
    updateChannels({});
    emit dataChanged(this);
}

QSharedPointer<MyIO> DataSource::ioOfOriginalName(const QString& name) const
{
    for (const QSharedPointer<MyIO>& candidate : mIOs) {
        // The first IO whose original name matches wins.
        if (candidate->getOriginalName() == name)
            return candidate;
    }
    return {};
}

void DataSource::bindToCurrentIO(MyChannel& channel) const
{
    // Only plain channels of this source are rebound; formula channels are left as they are.
    if (!channel.getFunction().isEmpty() || channel.getSource() != this)
        return;
    const QVector<QSharedPointer<MyIO>> inputs = channel.getInputs();
    const bool current =
        std::any_of(inputs.cbegin(), inputs.cend(), [this](const QSharedPointer<MyIO>& input) {
            // One input still among the current IOs is enough to leave the channel alone.
            return std::find(mIOs.cbegin(), mIOs.cend(), input) != mIOs.cend();
        });
    if (current)
        return;
    // One whose IO the file no longer has keeps what it shows.
    if (const QSharedPointer<MyIO> io = ioOfOriginalName(channel.getOriginalName()))
        channel.rebind(io);
}

void DataSource::addChannel(QWeakPointer<MyChannel> channel, bool emitChanged)
{
    QSharedPointer<MyChannel> strong = channel.toStrongRef();
    if (!strong) {
        qWarning() << "Channel does not exist";
        return;
    }
    bindToCurrentIO(*strong);
    // A channel with neither a custom name nor a formula cannot be named by any formula, so it
    // goes to level 0 with no evaluation and no dataChanged; one already registered is not filed
    // twice.
    if (!strong->hasCustomName() && strong->getFunction().isEmpty()) {
        QMutexLocker lock(&mChannelMutex);
        // Inserting into a multimap puts the newest entry of a level first.
        if (std::find(mChannels.cbegin(), mChannels.cend(), strong) == mChannels.cend())
            mChannels.insert(0, strong);
        mBatchRegistered = mBatchRegistered || mChannelBatch > 0;
        return;
    }
    if (mChannelBatch > 0) {
        // Filed for now; the end of the batch finds the level.
        QMutexLocker lock(&mChannelMutex);
        // removeChannel takes mChannelMutex again while it is held here, and so does the call at
        // the next removal below.
        removeChannel(strong.toWeakRef());
        // Valid channels wait at level 0 and invalid ones at -1; settleBatch works out the real
        // levels.
        mChannels.insert(strong->isValid() ? 0 : -1, strong);
        mBatchRegistered = true;
        return;
    }
    {
        QMutexLocker lock(&mChannelMutex);
        removeChannel(strong.toWeakRef());
        // Out of a batch, the level is computed at once from the channels already filed.
        mChannels.insert(strong->isValid() ? levelIn(mChannels, *strong) : -1, strong);
    }
    // Only the formulas are evaluated again here, and with a non-empty changed, updateChannels
    // skips this channel itself.
    updateChannels(strong);
    if (emitChanged)
        emit dataChanged(this);
}

QSharedPointer<MyChannel> DataSource::registeredChannel(int id) const
{
    QMutexLocker lock(&mChannelMutex);
    // The first channel with the id is returned; a null entry is passed over.
    for (const QSharedPointer<MyChannel>& channel : qAsConst(mChannels)) {
        if (channel && channel->getId() == id)
            return channel;
    }
    return QSharedPointer<MyChannel>();
}

void DataSource::addChannel(int id, bool emitChanged)
{
    const QSharedPointer<MyChannel> found = registeredChannel(id);
    if (!found) {
        qWarning() << "Channel does not exist";
        return;
    }
    addChannel(found.toWeakRef(), emitChanged);
}

void DataSource::removeChannel(QWeakPointer<MyChannel> channel)
{
    QSharedPointer<MyChannel> strong = channel.toStrongRef();
    if (!strong) {
        qWarning() << "Channel does not exist";
        return;
    }
    QMutexLocker lock(&mChannelMutex);
    // Only the first entry holding the channel is erased.
    for (auto it = mChannels.begin(); it != mChannels.end(); ++it) {
        if (it.value() == strong) {
            mChannels.erase(it);
            return;
        }
    }
}

void DataSource::removeChannel(int id)
{
    const QSharedPointer<MyChannel> found = registeredChannel(id);
    if (!found) {
        qWarning() << "Channel does not exist";
        return;
    }
    removeChannel(found.toWeakRef());
}

QList<QSharedPointer<MyChannel>> DataSource::getChannels() const
{
    QMutexLocker lock(&mChannelMutex);
    return mChannels.values();
}

void DataSource::clearChannels()
{
    QMutexLocker lock(&mChannelMutex);
    mChannels.clear();
}

bool DataSource::hasChannelName(QWeakPointer<MyChannel> channel, const QString& name) const
{
    QSharedPointer<MyChannel> strong = channel.toStrongRef();
    if (!strong) {
        qWarning() << "Channel does not exist";
        return false;
    }
    return hasChannelName(strong->getId(), name);
}

bool DataSource::hasChannelName(int id, const QString& name) const
{
    Registry registry;
    {
        QMutexLocker lock(&mChannelMutex);
        // The registry is copied under the lock, so the channels' names are read without holding
        // it.
        registry = mChannels;
    }
    for (const QSharedPointer<MyChannel>& channel : qAsConst(registry)) {
        // The channel with the id itself is left out, so a channel keeping its own name reports no
        // clash.
        if (channel && channel->getId() != id && channel->getName() == name)
            return true;
    }
    return false;
}

void DataSource::registerAgain(const Registry& registry)
{
    {
        QMutexLocker lock(&mChannelMutex);
        // The newest entry of a level comes first: filing from the back keeps the order.
        for (auto it = registry.cend(); it != registry.cbegin();) {
            --it;
            const QSharedPointer<MyChannel>& channel = it.value();
            // Null entries and channels already registered are skipped, so calling this twice
            // files nothing twice.
            if (!channel
                || std::find(mChannels.cbegin(), mChannels.cend(), channel) != mChannels.cend())
                continue;
            const bool plain = !channel->hasCustomName() && channel->getFunction().isEmpty();
            // A negative level in the old registry is not kept for a valid formula; refileChannels
            // finds its real level.
            int level = qMax(it.key(), 0);
            if (plain)
                level = 0;
            else if (!channel->isValid())
                level = -1;
            mChannels.insert(level, channel);
        }
    }
    // Levels unchanged by the re-read settle in one round.
    refileChannels();
}

int DataSource::levelIn(const Registry& registry, const MyChannel& channel)
{
    const QString formula = channel.getFunction();
    int result = -1;
    for (auto it = registry.cbegin(); it != registry.cend(); ++it) {
        const QSharedPointer<MyChannel>& named = it.value();
        // A channel never waits for itself; an empty name would match everywhere.
        if (!named || named.data() == &channel || it.key() <= result)
            continue;
        const QString& name = named->getName();
        if (name.isEmpty())
            continue;
        // The whole-word test keeps a name from matching inside a longer one, so "Power" is not
        // named by "PowerFactor".
        if (namesWord(formula, name))
            result = it.key();
    }
    return result + 1;
}

bool DataSource::namesWord(const QString& formula, const QString& name)
{
    // Every occurrence counts: "PowerFactor*Power" names Power after the PowerFactor prefix.
    for (int at = formula.indexOf(name); at >= 0; at = formula.indexOf(name, at + 1)) {
        const int after = at + name.size();
        // Any character that is no letter or digit is a boundary, including "_", spaces and
        // operators.
        const bool boundaryBefore = at == 0 || !formula.at(at - 1).isLetterOrNumber();
        const bool boundaryAfter = after >= formula.size() || !formula.at(after).isLetterOrNumber();
        if (boundaryBefore && boundaryAfter)
            return true;
    }
    return false;
}

void DataSource::beginChannelBatch()
{
    // Batches nest: only the outermost begin clears the flags of the batch.
    if (mChannelBatch++ == 0) {
        mBatchRegistered = false;
        mBatchOutdatedBefore = 0;
    }
}

void DataSource::endChannelBatch()
{
    // An end without a begin is ignored.
    if (mChannelBatch == 0)
        return;
    if (mChannelBatch > 1) {
        --mChannelBatch;
        return;
    }
    // Still open while it settles: what the evaluations register is filed, not evaluated again.
    const bool registered = mBatchRegistered;
    // The counter is decremented only after settling, so updateChannels calls made by the
    // evaluations in settleBatch only stamp and return.
    if (registered)
        settleBatch();
    --mChannelBatch;
    if (registered)
        emit dataChanged(this);
}

void DataSource::settleBatch()
{
    Registry registry;
    {
        QMutexLocker lock(&mChannelMutex);
        registry = mChannels;
    }
    // The channels in registry order, and which of them each formula names (by the rule of the
    // levels). Names are compared through a hash of the words of each formula first: a name
    // that is no word of the formula cannot be named by it, and most are not.
    QVector<QSharedPointer<MyChannel>> channels;
    for (const QSharedPointer<MyChannel>& channel : qAsConst(registry)) {
        if (channel)
            channels.append(channel);
    }
    const int n = channels.size();
    // Several channels may share a name; a formula naming it then names all of them.
    QHash<QString, QVector<int>> byName;
    for (int i = 0; i < n; ++i) {
        const QString name = channels.at(i)->getName();
        if (!name.isEmpty())
            byName[name].append(i);
    }
    // A name is letters and digits in pieces joined by "_": one that occurs in a formula as a
    // whole word has each of its pieces among the formula's pieces, and a name without pieces
    // needs a run of "_" as long as itself.
    const auto pieces = [](const QString& text) {
        QStringList found;
        int start = -1;
        for (int k = 0; k <= text.size(); ++k) {
            // The pass runs one step past the end with a 0 character, so a piece that ends the
            // text is still closed.
            const ushort u = k < text.size() ? text.at(k).unicode() : 0;
            // Pieces are ASCII letters and digits only; every other character ends a piece.
            const bool inPiece =
                (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
            if (inPiece && start < 0)
                start = k;
            if (!inPiece && start >= 0) {
                found << text.mid(start, k - start);
                start = -1;
            }
        }
        return found;
    };
    const auto longestUnderscores = [](const QString& text) {
        int longest = 0;
        int run = 0;
        for (const QChar c : text) {
            run = c == QLatin1Char('_') ? run + 1 : 0;
            longest = qMax(longest, run);
        }
        return longest;
    };
    QHash<QString, QStringList> piecesOf;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        piecesOf.insert(it.key(), pieces(it.key()));
    QVector<QVector<int>> names(n);
    QVector<QVector<int>> namedBy(n);
    for (int i = 0; i < n; ++i) {
        const QString formula = channels.at(i)->getFunction();
        if (formula.isEmpty())
            continue;
        const QStringList found = pieces(formula);
        const QSet<QString> formulaPieces(found.cbegin(), found.cend());
        const int underscores = longestUnderscores(formula);
        for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
            const QStringList& needed = piecesOf[it.key()];
            // A cheap filter before namesWord. Example: "Power_A" has pieces Power and A; the
            // formula "Power_A*2" has pieces Power, A and 2, so it passes and namesWord confirms
            // it.
            if (needed.isEmpty() ? it.key().size() > underscores
                                 : !std::all_of(needed.cbegin(), needed.cend(),
                                     [&](const QString& piece) { return formulaPieces.contains(piece); }))
                continue;
            if (!namesWord(formula, it.key()))
                continue;
            for (int j : it.value()) {
                // A channel is never counted as naming itself.
                if (j != i) {
                    names[i].append(j);
                    namedBy[j].append(i);
                }
            }
        }
    }

    // Dependency order (what is named first), ties in registry order; channels in a circle
    // follow in registry order.
    QVector<int> waiting(n);
    QVector<int> order;
    order.reserve(n);
    for (int i = 0; i < n; ++i) {
        // waiting counts the named channels not yet placed; channels naming none start the order
        // in registry order.
        waiting[i] = names.at(i).size();
        if (waiting[i] == 0)
            order.append(i);
    }
    for (int k = 0; k < order.size(); ++k) {
        for (int dependent : namedBy.at(order.at(k))) {
            // A dependent joins the order once every channel it names is placed.
            if (--waiting[dependent] == 0)
                order.append(dependent);
        }
    }
    // A shorter order means some channels wait on each other in a circle; they are appended below
    // in registry order.
    const bool circle = order.size() < n;
    for (int i = 0; i < n; ++i) {
        if (waiting.at(i) > 0)
            order.append(i);
    }

    // A formula is evaluated again only when something it names changed after its evaluation
    // began; one evaluated here changes in turn, so what names it follows.
    for (int i : qAsConst(order)) {
        const QSharedPointer<MyChannel>& channel = channels.at(i);
        if (channel->getFunction().isEmpty())
            continue;
        // A stamp of 0 means the formula was never evaluated; mBatchOutdatedBefore is set by
        // updateChannels calls without a changed channel during the batch.
        bool outdated = channel->evaluatedAt() < mBatchOutdatedBefore || channel->evaluatedAt() == 0;
        for (int j : names.at(i))
            outdated = outdated || channels.at(j)->changedAt() > channel->evaluatedAt();
        if (outdated)
            channel->updateFunction(channel->getFunction(), false);
    }

    // Levels in the same order: 1 + the highest level named, -1 for an invalid formula.
    QVector<int> level(n, 0);
    for (int i : qAsConst(order)) {
        const QSharedPointer<MyChannel>& channel = channels.at(i);
        // A channel without a formula keeps level 0.
        if (channel->getFunction().isEmpty())
            continue;
        if (!channel->isValid()) {
            level[i] = -1;
            continue;
        }
        int highest = -1;
        // An invalid named channel contributes -1 and so raises nothing, as in levelIn.
        for (int j : names.at(i))
            highest = qMax(highest, level.at(j));
        level[i] = highest + 1;
    }
    if (circle)
        qWarning() << "Channel levels do not settle: formulas name each other in a circle";

    QHash<MyChannel*, int> levelOf;
    for (int i = 0; i < n; ++i)
        levelOf.insert(channels.at(i).data(), level.at(i));
    QMutexLocker lock(&mChannelMutex);
    // What the evaluations let through may have changed the registry: channels filed meanwhile
    // keep their place.
    Registry filed;
    // Iterating from the back and inserting each entry first in its level keeps the order within
    // every level.
    for (auto it = mChannels.cend(); it != mChannels.cbegin();) {
        --it;
        const auto known = levelOf.constFind(it.value().data());
        // A channel registered during the evaluations is not in levelOf and keeps the level it was
        // filed at.
        filed.insert(known != levelOf.cend() ? *known : it.key(), it.value());
    }
    mChannels = filed;
}

int DataSource::findIndex(QSharedPointer<MyChannel> channel) const
{
    // A null channel gets level 0.
    if (!channel)
        return 0;
    Registry registry;
    {
        QMutexLocker lock(&mChannelMutex);
        registry = mChannels;
    }
    return levelIn(registry, *channel);
}

void DataSource::refileChannels()
{
    QMutexLocker lock(&mChannelMutex);
    // Rounds are capped at one more than the number of channels: in a circle such as A naming B
    // and B naming A, each move raises the other's level, so the loop would not otherwise end.
    const int rounds = mChannels.size() + 1;
    for (int round = 0; round < rounds; ++round) {
        bool moved = false;
        const Registry before = mChannels;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QSharedPointer<MyChannel>& channel = it.value();
            if (!channel || channel->getFunction().isEmpty())
                continue;
            // levelIn reads the live registry, so a move made earlier in the round is seen by the
            // channels after it.
            const int level = channel->isValid() ? levelIn(mChannels, *channel) : -1;
            // The current level is looked up by value, since the channel may have moved during
            // this round; the key of the snapshot is only the fallback.
            const int current = mChannels.key(channel, it.key());
            if (level == current)
                continue;
            // Only this channel's entry at its old level is removed.
            mChannels.remove(current, channel);
            mChannels.insert(level, channel);
            moved = true;
        }
        if (!moved)
            return;
    }
    qWarning() << "Channel levels do not settle: formulas name each other in a circle";
}

bool DataSource::updateChannels(QSharedPointer<MyChannel> changed)
{
    // Only channels with a custom name can be named by a formula.
    if (changed && !changed->hasCustomName())
        return false;
    if (mChannelBatch > 0) {
        // The end of the batch evaluates what is out of date; a channel that changed makes the
        // formulas naming it so by itself.
        if (!changed) {
            // A full refresh marks every formula evaluated before this stamp as out of date at the
            // end of the batch.
            mBatchOutdatedBefore = MyChannel::nextStamp();
            mBatchRegistered = true;
        }
        return false;
    }

    bool result = false;
    int passes = 0;
    {
        QMutexLocker lock(&mChannelMutex);
        // Passes are capped like the rounds of refileChannels.
        passes = mChannels.size() + 1;
    }
    for (int pass = 0; pass < passes; ++pass) {
        // Levels are refiled before each pass, because a change of validity moves a formula
        // between -1 and a level.
        refileChannels();
        const QList<QSharedPointer<MyChannel>> snapshot = getChannels();
        bool validityChanged = false;
        for (const QSharedPointer<MyChannel>& channel : snapshot) {
            // The changed channel itself is not evaluated again here.
            if (!channel || channel == changed || channel->getFunction().isEmpty())
                continue;
            const bool wasValid = channel->isValid();
            channel->updateFunction(channel->getFunction(), false);
            if (channel->ranOutOfMemory()) {
                // Every pass would start over and run out again: the formulas not evaluated yet
                // keep what they hold.
                qWarning() << "Channel evaluation stopped: not enough memory";
                // Returning true ends all passes, so the remaining formulas are not evaluated.
                return true;
            }
            if (channel->isValid() != wasValid) {
                result = true;
                validityChanged = true;
                // A formula that turned valid or invalid changes the levels of what names it, so
                // the pass starts over from refiling.
                break;
            }
        }
        if (!validityChanged)
            return result;
    }
    qWarning() << "Channel evaluation stopped after" << passes
               << "passes: the validity of the formulas keeps changing";
    return result;
}

void DataSource::restoreChannels(const QMultiMap<int, QSharedPointer<MyChannel>>& registry)
{
    for (const QSharedPointer<MyChannel>& channel : registry) {
        // Only plain channels are rebound here; formulas are evaluated again below.
        if (!channel || !channel->getFunction().isEmpty())
            continue;
        // A channel whose original name no current IO holds is rebound with an empty pointer.
        channel->rebind(ioOfOriginalName(channel->getOriginalName()));
    }
    // All channels first, then one pass in level order: every formula is evaluated once unless a
    // change of validity asks for another pass.
    registerAgain(registry);
    updateChannels({});
}
