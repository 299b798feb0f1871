#include "SingleApplication.h"

SingleApplication::SingleApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

SingleApplication::~SingleApplication() = default;
