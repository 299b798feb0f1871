#pragma once

#include "MyEnum.h"
#include "ScopelixV2DataExport.h"

#include <QObject>

// The user's display options, read once from the settings store (organisation "VIRDAK",
// application "Scopelix", group "V2") and written back key by key when a value changes. A value
// that cannot be read or lies outside its range reads as its default: a damaged store must never
// stop the program from starting.
class SCOPELIXV2DATA_EXPORT Settings : public QObject
{
    Q_OBJECT

public:
    // The range of the display scale; a stored value outside it reads as 1.0.
    static constexpr double minScale = 0.5;
    static constexpr double maxScale = 5.0;

    static Settings* getInstance();
    ~Settings() override;

    bool getHardwareRendering() const;
    bool getGridLines() const;
    int getAntialiasing() const;
    double getScale() const;
    bool getHighDpiScaling() const;
    ViewType getViewType() const;
    double getLineWidth() const;
    // The negation of "NU" in "localsettings.ini" beside the program.
    bool getLocal() const;
    // The crash-report service's address ("reportDsn"); empty keeps reports local. It holds the
    // service's key: never log it.
    QString getReportDsn() const;

    void setHardwareRendering(bool hardwareRendering);
    void setGridLines(bool gridLines);
    void setAntialiasing(int antialiasing);
    void setScale(double scale);
    void setHighDpiScaling(bool highDpiScaling);
    void setViewType(ViewType viewType);
    void setLineWidth(double lineWidth);

    // True in a remote session (an SSH connection), where hardware rendering is off.
    static bool IsRemoteSession();

protected:
    // Reads the store; protected so that a test can read a fresh store without the singleton.
    Settings();

private:
    bool mHardwareRendering = true;
    bool mGridLines = true;
    int mAntialiasing = 0;
    double mScale = 1.0;
    bool mHighDpiScaling = false;
    bool mLocal = true;
    ViewType mViewType = ViewType::Auto;
    double mLineWidth = 1.0;
    QString mReportDsn;
};
