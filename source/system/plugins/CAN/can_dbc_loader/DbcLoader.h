#pragma once

// The DBC reader and writer: everything a caller needs, in the namespace AS::CAN::DbcLoader.

#include "DbcAttribute.h"
#include "DbcBusNode.h"
#include "DbcComment.h"
#include "DbcDatabase.h"
#include "DbcExceptions.h"
#include "DbcMessage.h"
#include "DbcObj.h"
#include "DbcSignl.h"
#include "DbcTranscoder.h"
