// The size classes now live with the aircraft records of the engine.
#pragma once
#include "engine/size_class.h"
