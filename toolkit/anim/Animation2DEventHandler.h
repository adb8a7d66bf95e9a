// The callback type of every sprite animation callback: it receives the Animation2D that raised it.
#pragma once

#include "toolkit/input/MulticastDelegate.h"

class Animation2D;
using Animation2DEventHandler = MulticastDelegate<Animation2D&>;
