#include "location/XWMAAroundAnnotation.h"
