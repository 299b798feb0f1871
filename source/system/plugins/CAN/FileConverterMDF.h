#pragma once

#include "FileConverterBase.h"

#include "mdf4/MdfFile.h"

#include <boost/filesystem/path.hpp>

// Converts a data logger's MDF 4 recording (".mf4"), or its compressed container (".mfc"),
// which is unpacked into a temporary folder of its own first. Only CAN data frames become
// samples; LIN frames are counted. The logger's metadata become information lines of the
// statistic.
//
// The temporary folder (and the unpacked file in it) is removed whenever the converter ends:
// by Cleanup after a conversion, else when the converter is destroyed after a failed step or an
// abort. Unpacked recordings are large, and a temporary folder is often in memory.
class FileConverterMDF : public FileConverterBase
{
public:
    FileConverterMDF(DataPluginCAN* source, QString path, std::atomic<int>* progress,
        std::list<DBCReaderLib*>* dbcs, const std::atomic<bool>* abort = nullptr);
    ~FileConverterMDF() override;

    bool FilePreparation() override;
    bool Parse() override;
    bool Cleanup() override;

private:
    // Makes the temporary folder, exclusively and for this user only; false (reported) when it
    // cannot.
    bool bCreateTemporaryFolder();
    // Removes the unpacked file and its folder; false (reported) when either stays.
    bool bRemoveTemporary();
    // A stop of the reader's reading becomes the stop of the read end (with the byte of the file
    // read, for a container that of its unpacked file), the frames converted not only those
    // before it.
    void TellStop(const mdf::ReadEnd& end);

    // The input path names an unpacked temporary file.
    bool m_bTemporary = false;
    mdf::FileInfo m_sFileInfo;
    // The folder made for the unpacked file; empty when there is none (any more).
    boost::filesystem::path m_oTemporaryFolder;
};
