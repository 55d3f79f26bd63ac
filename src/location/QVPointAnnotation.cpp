#include "location/QVPointAnnotation.h"

// Everything of the pin annotation lives in its header.
