/*
 * Manages the samples of one signal behind a shared pointer with copy-on-write, together with its
 * naming and running statistics. Every change of samples takes mMutex, gets a writable vector
 * through ownValues() or swaps the pointer, and then calls samplesChanged() so that the cached
 * finite bounds are derived again. Afterwards min, max and monotone are either updated for the one
 * new value or derived again by recompute(), which runs scan. Readers take a snapshot through
 * samples(), which raises the share count, so the next write copies first and the snapshot does
 * not change. Names go through validName; the type is kept as its text name.
 */
#include "MyIO.h"

#include "SampleBuffer.h"

#include <QDebug>
#include <QMutexLocker>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <limits>
#include <stdexcept>
#include <string>

// The enum is stored by its name, e.g. IOType::Channel becomes "Channel", and goes through the
// string constructor.
MyIO::MyIO(QObject* source, const QString& name, const IOType& type, const QString& unit,
    std::vector<double> values)
    : MyIO(source, name, QString::fromLatin1(toString(type, IOTypeNames)), unit, std::move(values))
{
}

MyIO::MyIO(QObject* source, const QString& name, const QString& type, const QString& unit,
    std::vector<double> values)
    : mValues(std::make_shared<std::vector<double>>(std::move(values)))
{
    // Sets both the guarded pointer and the "Source" attribute.
    setSource(source);
    mAttributes.originalName.set(name);
    // The original text is kept; the name used everywhere else is its valid form, e.g. "Drück
    // Kraft" becomes "Drueck_Kraft".
    mAttributes.name.set(validName(name));
    mAttributes.type.set(type);
    mAttributes.unit.set(unit);
    // For empty samples min, max and monotone keep their defaults of 0, 0 and true.
    recompute();
}

MyIO::MyIO(QObject* source, const QString& name, const IOType& type, const QString& unit,
    std::vector<double> values, const Summary& summary)
    : mValues(std::make_shared<std::vector<double>>(std::move(values)))
{
    setSource(source);
    mAttributes.originalName.set(name);
    mAttributes.name.set(validName(name));
    mAttributes.type.set(QString::fromLatin1(toString(type, IOTypeNames)));
    mAttributes.unit.set(unit);
    // For empty samples the summary is ignored and the defaults stay.
    if (!mValues->empty()) {
        mAttributes.min.set(summary.min);
        mAttributes.max.set(summary.max);
        mAttributes.monotone.set(!summary.decreases);
    }
}

MyIO::MyIO(const MyIO& io)
    : QObject()
{
    // Only names, unit, type and source are copied; min, max and monotone come from the shared
    // samples by recompute.
    copyHead(io);
    {
        // Shared: the copy takes its own samples only when one of the two changes them.
        QMutexLocker other(&io.mMutex);
        // The other IO's mutex is held so that its pointer is not swapped while it is read.
        mValues = io.mValues;
    }
    recompute();
}

MyIO::MyIO(MyIO&& io) noexcept
    : QObject()
{
    copyHead(io);
    {
        QMutexLocker other(&io.mMutex);
        // io gets a fresh empty vector, so its mValues is never null; its cached bounds are
        // dropped under its own lock.
        mValues = std::exchange(io.mValues, std::make_shared<std::vector<double>>());
        io.samplesChanged();
    }
    // These are the same "no samples" values that clear() sets.
    io.mAttributes.min.set(std::numeric_limits<double>::max());
    io.mAttributes.max.set(std::numeric_limits<double>::lowest());
    io.mAttributes.monotone.set(true);
    recompute();
}

MyIO::MyIO(QSharedPointer<MyIO> io)
    : MyIO(*io)
{
}

MyIO::~MyIO() = default;

void MyIO::copyHead(const MyIO& io)
{
    mAttributes.source = io.mAttributes.source;
    mAttributes.originalName = io.mAttributes.originalName;
    mAttributes.name = io.mAttributes.name;
    mAttributes.type = io.mAttributes.type;
    mAttributes.unit = io.mAttributes.unit;
    mSource = io.mSource;
    // The attribute follows the guarded pointer, so it is null when the source is already gone.
    mAttributes.source.set(mSource.data());
}

bool MyIO::operator<(MyIO* other) const
{
    // other must not be null; it is dereferenced.
    return operator<(*other);
}

bool MyIO::operator<(const MyIO& other) const
{
    // Valid names are compared case-insensitively, so "abc" sorts before "ABD".
    return QString::compare(getName(), other.getName(), Qt::CaseInsensitive) < 0;
}

QString MyIO::validName(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case 0x00E4: // a umlaut
            result += QLatin1String("ae");
            continue;
        case 0x00F6: // o umlaut
            result += QLatin1String("oe");
            continue;
        case 0x00FC: // u umlaut
            result += QLatin1String("ue");
            continue;
        case 0x00C4:
            result += QLatin1String("Ae");
            continue;
        case 0x00D6:
            result += QLatin1String("Oe");
            continue;
        case 0x00DC:
            result += QLatin1String("Ue");
            continue;
        default:
            break;
        }
        // Only ASCII letters, digits and underscore pass unchanged; e.g. "Temp °C" becomes
        // "Temp__C".
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '_') {
            result += c;
            continue;
        }
        // A character outside the Basic Multilingual Plane is two UTF-16 units but one character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        result += QLatin1Char('_');
    }
    return result;
}

bool MyIO::nameTooLong(const QString& text)
{
    // Every character of the valid form comes from at most two UTF-16 units of the text.
    if (text.size() > 2 * kMaxNameBytes)
        return true;
    // E.g. 2048 "ä" pass the first test but become 4096 characters, more than 4094, so the name is
    // too long.
    return validName(text).size() > kMaxNameBytes;
}

QString MyIO::columnNameTooLong(qint64 column, qint64 bytes)
{
    // The arguments fill %1, %2 and %3 in order: column, bytes and the limit.
    return QStringLiteral("the name of column %1 has %2 bytes, more than the %3 a column name may "
                          "have")
        .arg(column)
        .arg(bytes)
        .arg(kMaxNameBytes);
}

namespace {

// One pass over n >= 1 samples with the rules of a sample appended one at a time: a value
// replaces the minimum when it is smaller, the maximum when it is larger (a NaN never does; a
// NaN first sample stays), and any value smaller than the one before is a decrease. With SSE2
// two samples are taken at once: MINPD and MAXPD keep their second operand on equality and NaN,
// which is that rule, and the lanes start from the first sample, so their results combine into
// the sequential one. A source's open runs this over every column on the GUI thread.
MyIO::Summary scan(const double* p, std::size_t n)
{
    double lo = p[0];
    double hi = p[0];
    bool decreases = false;
    std::size_t i = 1;
#if defined(__SSE2__)
    // With fewer samples the scalar loop below does the whole pass.
    if (n >= 5) {
        __m128d vlo = _mm_set1_pd(lo);
        __m128d vhi = vlo;
        __m128d down = _mm_setzero_pd();
        // Pairs are taken while both exist; e.g. for n = 6 the pairs start at 1 and 3, and sample
        // 5 is left to the scalar loop.
        for (; i + 2 <= n; i += 2) {
            const __m128d v = _mm_loadu_pd(p + i);
            // Loaded one sample earlier, so each lane compares a sample with its predecessor.
            const __m128d before = _mm_loadu_pd(p + i - 1);
            vlo = _mm_min_pd(v, vlo);
            vhi = _mm_max_pd(v, vhi);
            // A comparison with NaN is false, as with the scalar "<", so a NaN never counts as a
            // decrease.
            down = _mm_or_pd(down, _mm_cmplt_pd(v, before));
        }
        alignas(16) double l[2];
        alignas(16) double h[2];
        _mm_store_pd(l, vlo);
        _mm_store_pd(h, vhi);
        // Lane 0 has seen samples 1, 3, 5…, lane 1 samples 2, 4, 6…, and both started from p[0].
        lo = l[1] < l[0] ? l[1] : l[0];
        hi = h[1] > h[0] ? h[1] : h[0];
        decreases = _mm_movemask_pd(down) != 0;
    }
#endif
    // This continues at the index where the pairs stopped, or at 1 when none were taken.
    for (; i < n; ++i) {
        const double v = p[i];
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
        if (v < p[i - 1])
            decreases = true;
    }
    return { lo, hi, decreases };
}

} // namespace

MyIO::Summary MyIO::summarize(const std::vector<double>& samples)
{
    // Empty samples give the default Summary: 0, 0 and no decrease.
    return samples.empty() ? Summary() : scan(samples.data(), samples.size());
}

std::vector<double>& MyIO::ownValues(std::size_t extra)
{
    // Other holders only ever drop their share meanwhile (taking one needs mMutex): a count
    // that falls below 2 after the test costs a needless copy at worst.
    const bool shared = mValues.use_count() > 1;
    // The last reader's reads happen before it let go of the samples, and before the writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (shared) {
        const std::vector<double>& shared = *mValues;
        // Asks SampleBuffer for room for the copy plus extra; the other holders keep the old
        // vector untouched.
        std::vector<double> own = SampleBuffer::reserved(shared.size() + extra);
        own.insert(own.end(), shared.begin(), shared.end());
        mValues = std::make_shared<std::vector<double>>(std::move(own));
    }
    return *mValues;
}

void MyIO::setValues(std::vector<double>&& values)
{
    // When shared, a new vector replaces the pointer so that other holders keep theirs; otherwise
    // the vector is replaced in place. min, max and monotone are not touched.
    if (mValues.use_count() > 1)
        mValues = std::make_shared<std::vector<double>>(std::move(values));
    else
        *mValues = std::move(values);
    samplesChanged();
}

void MyIO::recompute()
{
    const std::vector<double>& values = *mValues;
    if (values.empty())
        return;
    const Summary summary = scan(values.data(), values.size());
    mAttributes.min.set(summary.min);
    mAttributes.max.set(summary.max);
    // The flag can only be cleared here, never set, so callers that want it from the samples alone
    // set it true first.
    mAttributes.monotone.set(mAttributes.monotone.get() && !summary.decreases);
}

std::vector<BaseAttribute*> MyIO::getAttributes()
{
    // The "Data" attribute is refreshed first, e.g. 1200 samples give "1200 Points".
    mAttributes.data.set(QString::number(size()) + QLatin1String(" Points"));
    return { mAttributes.name.copy(), mAttributes.originalName.copy(), mAttributes.unit.copy(),
        mAttributes.type.copy(), mAttributes.max.copy(), mAttributes.min.copy(),
        mAttributes.data.copy() };
}

bool MyIO::setAttribute(const QString& name, const QString& value)
{
    // Only "Name" and "Unit" are accepted. The name is set as given, without validName, and the
    // original name stays.
    if (name == QLatin1String("Name")) {
        mAttributes.name.set(value);
        return true;
    }
    if (name == QLatin1String("Unit")) {
        mAttributes.unit.set(value);
        return true;
    }
    qDebug() << "invalid Attribute:" << name;
    return false;
}

QString MyIO::setName(const QString& pname, bool refresh)
{
    // Sets the original name and returns its valid form.
    return setOriginalName(pname);
}

void MyIO::setUnit(const QString& unit)
{
    mAttributes.unit.set(unit);
}

void MyIO::insert(int idx, double value)
{
    QMutexLocker lock(&mMutex);
    // idx equal to the size is allowed and inserts at the end.
    if (idx < 0 || static_cast<std::size_t>(idx) > mValues->size())
        throw std::out_of_range("MyIO::insert: index " + std::to_string(idx) + " beyond "
            + std::to_string(mValues->size()) + " samples");
    std::vector<double>& samples = ownValues(1);
    samples.insert(samples.begin() + idx, value);
    samplesChanged();
    // The first sample sets both min and max; later ones only widen them.
    if (samples.size() > 1) {
        if (value < mAttributes.min.get())
            mAttributes.min.set(value);
        if (value > mAttributes.max.get())
            mAttributes.max.set(value);
    } else {
        mAttributes.min.set(value);
        mAttributes.max.set(value);
    }
    // Checks every neighbouring pair; the flag is only ever cleared.
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i] < samples[i - 1]) {
            mAttributes.monotone.set(false);
            break;
        }
    }
}

void MyIO::insert(std::vector<double>::iterator pos, std::vector<double>::iterator first,
    std::vector<double>::iterator last)
{
    QMutexLocker lock(&mMutex);
    // pos points into the samples as they are: they are not shared, or pos would be another's.
    const auto at = pos - mValues->begin();
    // The offset is taken before ownValues, since a copy would leave pos pointing into the old
    // vector.
    std::vector<double>& samples = ownValues(static_cast<std::size_t>(last - first));
    samples.insert(samples.begin() + at, first, last);
    samplesChanged();
    recompute();
}

void MyIO::append(double value)
{
    QMutexLocker lock(&mMutex);
    // The room to grow is half the current size and at least one, e.g. 1000 shared samples are
    // copied with room for 500 more.
    std::vector<double>& samples = ownValues(std::max<std::size_t>(1, mValues->size() / 2));
    // This is taken before push_back, against the old last sample.
    const bool decrease = !samples.empty() && samples.back() > value;
    samples.push_back(value);
    samplesChanged();
    if (samples.size() == 1) {
        mAttributes.min.set(value);
        mAttributes.max.set(value);
    } else {
        if (value < mAttributes.min.get())
            mAttributes.min.set(value);
        if (value > mAttributes.max.get())
            mAttributes.max.set(value);
    }
    if (decrease)
        mAttributes.monotone.set(false);
}

void MyIO::append(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    QMutexLocker lock(&mMutex);
    std::vector<double>& samples = ownValues(static_cast<std::size_t>(last - first));
    samples.insert(samples.end(), first, last);
    samplesChanged();
    recompute();
}

void MyIO::append(QSharedPointer<MyIO> io)
{
    if (!io)
        return;
    // Taken before this IO's mutex is: io may be this IO itself.
    const SampleBuffer::Shared values = io->samples();
    QMutexLocker lock(&mMutex);
    // An empty IO takes io's vector as it is, shared and without a copy.
    if (mValues->empty()) {
        mValues = std::const_pointer_cast<std::vector<double>>(values);
    } else {
        std::vector<double>& samples = ownValues(values->size());
        samples.insert(samples.end(), values->begin(), values->end());
    }
    samplesChanged();
    recompute();
}

void MyIO::append(std::vector<double>&& values)
{
    QMutexLocker lock(&mMutex);
    if (mValues->empty()) {
        // When empty, the vector is moved in and not copied.
        setValues(std::move(values));
    } else {
        std::vector<double>& samples = ownValues(values.size());
        samples.insert(samples.end(), values.begin(), values.end());
    }
    samplesChanged();
    recompute();
}

void MyIO::remove(unsigned int end)
{
    QMutexLocker lock(&mMutex);
    if (mValues->empty())
        return;
    // Capped at size - 1, e.g. size 10 and end 20 give 9, so one sample stays.
    const std::size_t count = std::min<std::size_t>(end, mValues->size() - 1);
    if (count > 0 && mValues.use_count() > 1) {
        // Shared: the rest alone is copied, not everything before the front is dropped.
        const std::vector<double>& shared = *mValues;
        // Room for the rest plus half the old size, e.g. 1000 samples with 400 dropped give 600
        // samples and room for 500 more.
        std::vector<double> rest = SampleBuffer::reserved(shared.size() - count + shared.size() / 2);
        rest.insert(rest.end(), shared.begin() + static_cast<std::ptrdiff_t>(count), shared.end());
        mValues = std::make_shared<std::vector<double>>(std::move(rest));
    } else {
        // Unshared: erased in place; a count of 0 changes nothing.
        mValues->erase(mValues->begin(), mValues->begin() + static_cast<std::ptrdiff_t>(count));
    }
    samplesChanged();
    // min and max come from the remaining samples; monotone stays false once it was cleared.
    recompute();
}

int MyIO::size() const
{
    QMutexLocker lock(&mMutex);
    return static_cast<int>(mValues->size());
}

double MyIO::at(unsigned int i) const
{
    QMutexLocker lock(&mMutex);
    // vector::at throws std::out_of_range for i at or beyond the size.
    return mValues->at(i);
}

void MyIO::clear()
{
    QMutexLocker lock(&mMutex);
    // When shared, a new empty vector lets the other holders keep their samples.
    if (mValues.use_count() > 1)
        mValues = std::make_shared<std::vector<double>>();
    else
        mValues->clear();
    samplesChanged();
    // max and lowest mean "no samples", as in the move constructor and takeArray.
    mAttributes.min.set(std::numeric_limits<double>::max());
    mAttributes.max.set(std::numeric_limits<double>::lowest());
    mAttributes.monotone.set(true);
}

std::vector<double> MyIO::getArray() const
{
    QMutexLocker lock(&mMutex);
    return SampleBuffer::copy(mValues->data(), mValues->size());
}

SampleBuffer::Shared MyIO::samples() const
{
    QMutexLocker lock(&mMutex);
    // The returned pointer raises the share count, so this IO's next write copies first.
    return mValues;
}

void MyIO::share(const MyIO& io)
{
    // Sharing with itself would change nothing.
    if (&io == this)
        return;
    // io's mutex is taken and released inside samples() before this one is locked, so the two are
    // never held together.
    const SampleBuffer::Shared values = io.samples();
    QMutexLocker lock(&mMutex);
    // Nobody writes to shared samples: ownValues() copies them first.
    mValues = std::const_pointer_cast<std::vector<double>>(values);
    samplesChanged();
    // Reset first, so that recompute derives min, max and monotone from the new samples alone.
    mAttributes.min.set(std::numeric_limits<double>::max());
    mAttributes.max.set(std::numeric_limits<double>::lowest());
    mAttributes.monotone.set(true);
    recompute();
}

void MyIO::setArray(const std::vector<double>& array)
{
    QMutexLocker lock(&mMutex);
    setValues(std::vector<double>(array));
}

void MyIO::setArray(std::vector<double>&& array)
{
    QMutexLocker lock(&mMutex);
    setValues(std::move(array));
}

std::vector<double> MyIO::takeArray()
{
    QMutexLocker lock(&mMutex);
    // Samples that another IO shares stay with it: this one hands over a copy.
    std::vector<double> values = mValues.use_count() > 1
        ? SampleBuffer::copy(mValues->data(), mValues->size())
        : std::move(*mValues);
    // A fresh empty vector keeps mValues from ever being null.
    mValues = std::make_shared<std::vector<double>>();
    samplesChanged();
    mAttributes.min.set(std::numeric_limits<double>::max());
    mAttributes.max.set(std::numeric_limits<double>::lowest());
    mAttributes.monotone.set(true);
    return values;
}

const QString& MyIO::getName() const
{
    return mAttributes.name.get();
}

const QString& MyIO::getOriginalName() const
{
    return mAttributes.originalName.get();
}

const QString& MyIO::getUnit() const
{
    return mAttributes.unit.get();
}

QString MyIO::getTypename() const
{
    return mAttributes.type.get();
}

IOType MyIO::getType() const
{
    // An unknown name gives the first value, e.g. "Float" gives IOType::Bool.
    return fromString<IOType>(mAttributes.type.get().toStdString(), IOTypeNames, false);
}

double MyIO::getMin() const
{
    return mAttributes.min.get();
}

double MyIO::getMax() const
{
    return mAttributes.max.get();
}

MyIO::FiniteBounds MyIO::getFiniteBounds() const
{
    QMutexLocker lock(&mMutex);
    // The cache is derived again only after samplesChanged has cleared mBoundsKnown.
    if (!mBoundsKnown) {
        FiniteBounds bounds;
        bounds.lo = std::numeric_limits<double>::max();
        bounds.hi = std::numeric_limits<double>::lowest();
        for (const double value : *mValues) {
            // NaN and infinities are skipped, e.g. {NaN, 3, inf, -1} gives lo -1 and hi 3.
            if (!std::isfinite(value))
                continue;
            bounds.lo = std::min(bounds.lo, value);
            bounds.hi = std::max(bounds.hi, value);
            bounds.found = true;
        }
        // With no finite sample both bounds are 0 and found stays false.
        if (!bounds.found)
            bounds.lo = bounds.hi = 0;
        mBounds = bounds;
        mBoundsKnown = true;
    }
    return mBounds;
}

bool MyIO::isMonotone() const
{
    return mAttributes.monotone.get();
}

QObject* MyIO::getSource() const
{
    return mSource.data();
}

QString MyIO::setOriginalName(const QString& name)
{
    mAttributes.originalName.set(name);
    mAttributes.name.set(validName(name));
    // Returns the valid form that was stored.
    return mAttributes.name.get();
}

void MyIO::setType(const IOType& type)
{
    mAttributes.type.set(QString::fromLatin1(toString(type, IOTypeNames)));
}

void MyIO::setType(const QString& type)
{
    mAttributes.type.set(type);
}

void MyIO::setSource(QObject* source)
{
    mSource = source;
    mAttributes.source.set(source);
}
