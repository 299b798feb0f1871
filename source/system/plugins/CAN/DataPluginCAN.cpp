#include "DataPluginCAN.h"

#include "DBCReaderLib.h"
#include "FileConverterLOG.h"
#include "FileConverterMDF.h"
#include "FileConverterTRC.h"
#include "MyIO.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <exception>

DataPluginCAN::DataPluginCAN(QObject* parent)
    : DataSource(parent)
{
    mName = QStringLiteral("DataPluginCAN");
}

DataPluginCAN::~DataPluginCAN()
{
    DeleteDbcReaders();
}

std::vector<QSharedPointer<MyIO>>* DataPluginCAN::GetIoList()
{
    return &mIOs;
}

QSharedPointer<MyIO> DataPluginCAN::GetTimeIo() const
{
    return mT;
}

void DataPluginCAN::init(const QString&)
{
}

void DataPluginCAN::init(std::istream*)
{
}

QString DataPluginCAN::getFileFilter()
{
    return QStringLiteral("CAN Data File (*.mf4 *.mfc *.trc *.log)");
}

bool DataPluginCAN::bDbcLoaded() const
{
    return m_bDbcLoaded;
}

const std::list<DBCReaderLib*>& DataPluginCAN::oGetDbcReaders() const
{
    return m_oDbcReaders;
}

const sFileStatistic& DataPluginCAN::sGetFileStatistic() const
{
    return m_sFileStatistic;
}

void DataPluginCAN::SetFinalPause(std::chrono::milliseconds pause)
{
    m_oFinalPause = pause;
}

void DataPluginCAN::SetThreadLimit(int threads)
{
    m_iThreadLimit = threads;
}

void DataPluginCAN::SetMemoryProbe(std::function<std::uint64_t()> probe)
{
    m_oMemoryProbe = std::move(probe);
}

void DataPluginCAN::CancelConversion()
{
    m_bCancel = true;
}

void DataPluginCAN::DeleteDbcReaders()
{
    for (DBCReaderLib* reader : m_oDbcReaders)
        delete reader;
    m_oDbcReaders.clear();
}

bool DataPluginCAN::LoadDbcFiles(const QStringList& files)
{
    m_bDbcLoaded = false;
    DeleteDbcReaders();
    m_bDbcLoaded = true;
    for (const QString& file : files) {
        m_oDbcReaders.push_back(new DBCReaderLib());
        try {
            m_bDbcLoaded = m_oDbcReaders.back()->bLoadDBC(QFile::encodeName(file).toStdString())
                && m_bDbcLoaded;
            if (!m_bDbcLoaded) {
                qWarning("Invalid DBC file: '%s'", qUtf8Printable(file));
                break;
            }
        } catch (const std::exception& error) {
            qInfo().noquote() << QStringLiteral("DBC-File Exception: ")
                    + QString::fromLocal8Bit(error.what());
            m_bDbcLoaded = false;
            break;
        }
    }
    return m_bDbcLoaded;
}

std::unique_ptr<FileConverterBase> DataPluginCAN::oCreateConverter(const QString& suffix,
    std::atomic<int>* progress)
{
    if (suffix == QLatin1String("trc"))
        return std::make_unique<FileConverterTRC>(this, mFileName, progress, &m_oDbcReaders,
            &m_bCancel);
    if (suffix == QLatin1String("log"))
        return std::make_unique<FileConverterLOG>(this, mFileName, progress, &m_oDbcReaders,
            &m_bCancel);
    if (suffix == QLatin1String("mf4") || suffix == QLatin1String("mfc"))
        return std::make_unique<FileConverterMDF>(this, mFileName, progress, &m_oDbcReaders,
            &m_bCancel);
    return nullptr;
}

void DataPluginCAN::ConfigureConverter(FileConverterBase& converter) const
{
    converter.SetFinalPause(m_oFinalPause);
    if (m_iThreadLimit > 0)
        converter.SetThreadLimit(m_iThreadLimit);
    if (m_oMemoryProbe)
        converter.SetMemoryProbe(m_oMemoryProbe);
}

void DataPluginCAN::Convert(std::atomic<int>* progress)
{
    m_bCancel = false;
    try {
        if (!m_bDbcLoaded)
            return;
        QSharedPointer<MyIO> time(
            new MyIO(this, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), {}));
        // The worker creates it; it belongs to the source's thread like every IO handed over.
        time->moveToThread(thread());
        mT = time;
        mIOs.push_back(time);

        const QString suffix = QFileInfo(mFileName).suffix();
        qInfo("Input file extension: '%s'", qUtf8Printable(suffix));
        std::unique_ptr<FileConverterBase> converter = oCreateConverter(suffix.toLower(), progress);
        if (!converter) {
            qWarning("File type not supported: '%s'", qUtf8Printable(mFileName));
            return;
        }
        ConfigureConverter(*converter);
        converter->Convert();
        m_sFileStatistic = converter->sGetFileStatistic();
    } catch (const std::exception& error) {
        qCritical().noquote() << QStringLiteral("Conversion failed: ")
                + QString::fromLocal8Bit(error.what());
    }
}
