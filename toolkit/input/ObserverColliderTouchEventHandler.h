// The touch event type shared by touchable colliders and the observer's non-collider events:
// a multicast callback receiving the finger's touch record. Subscribe with
// `collider->TouchDown += {this, &screen::processButtonsDown};`.
#pragma once

#include "toolkit/input/MulticastDelegate.h"

class ObserverTouch;

using ObserverColliderTouchEventHandler = MulticastDelegate<ObserverTouch&>;
