#include "shell/QVCustomerAttributeDAOModel.h"

