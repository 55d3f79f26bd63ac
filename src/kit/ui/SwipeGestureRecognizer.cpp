#include "kit/ui/SwipeGestureRecognizer.h"
