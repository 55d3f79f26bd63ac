#include "kit/ui/TapGestureRecognizer.h"
