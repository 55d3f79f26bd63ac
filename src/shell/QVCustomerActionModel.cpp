#include "shell/QVCustomerActionModel.h"

#include "shell/UUIDText.h"

QVCustomerActionModel::QVCustomerActionModel() : UUID_(UUIDText::make()) {}

std::string QVCustomerActionModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerActionModel::getTableName() { return "qv_action"; }
