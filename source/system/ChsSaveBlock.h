#pragma once

#include "Controller.h"

// Sets the controller's save suppression for as long as it lives: the views an open command
// builds must not overwrite the channel selection stored in "chs".
class ChsSaveBlock
{
public:
    explicit ChsSaveBlock(Controller* controller)
        : mController(controller)
    {
        mController->chsSaveBlocked = true;
    }
    ~ChsSaveBlock() { mController->chsSaveBlocked = false; }
    ChsSaveBlock(const ChsSaveBlock&) = delete;
    ChsSaveBlock& operator=(const ChsSaveBlock&) = delete;

private:
    Controller* mController;
};
