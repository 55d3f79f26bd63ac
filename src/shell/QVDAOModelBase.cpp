#include "shell/QVDAOModelBase.h"
