#pragma once

#include <QApplication>

// The program's application object. The single-instance service (joining a group per
// configuration-tool connection and handing a second instance's command line to the first) is
// not part of it yet: it is a plain QApplication.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int& argc, char** argv);
    ~SingleApplication() override;
};
