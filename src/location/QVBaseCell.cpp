#include "location/QVBaseCell.h"
