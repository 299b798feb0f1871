#pragma once

#include "ScopelixV2DataExport.h"

#include <QByteArray>

#include <string>

// The machine description that goes with every report. The user and the host appear only as
// digests: reports of one user or machine stay recognisable without naming anyone.
struct SCOPELIXV2DATA_EXPORT SysInfo
{
    SysInfo();

    std::string userId;
    std::string hostId;
    std::string osName;
    std::string osType;
    std::string osVersion;
    std::string kernelVersion;
    std::string architecture;
    std::string appVersion;

    // Lower-case hex MD5 digest of the raw 64 bytes of the SHA-512 digest of text.
    static std::string anonymise(const QByteArray& text);
    // USER, else USERNAME, else empty (the tests and CI run without either).
    static QByteArray loginName();
};
