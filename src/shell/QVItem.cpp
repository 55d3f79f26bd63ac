#include "shell/QVItem.h"
