#pragma once

#include "Controller.h"

// Sets the controller's save suppression for as long as it lives: the views an open command
// builds must not overwrite the channel selection stored in "chs". Blocks nest: each gives back
// what it found, so an inner block's end leaves the outer one (or the window's own) in force.
class ChsSaveBlock
{
public:
    explicit ChsSaveBlock(Controller* controller)
        : mController(controller)
        , mWasBlocked(controller->chsSaveBlocked)
    {
        mController->chsSaveBlocked = true;
    }
    ~ChsSaveBlock() { mController->chsSaveBlocked = mWasBlocked; }
    ChsSaveBlock(const ChsSaveBlock&) = delete;
    ChsSaveBlock& operator=(const ChsSaveBlock&) = delete;

private:
    Controller* mController;
    bool mWasBlocked;
};
