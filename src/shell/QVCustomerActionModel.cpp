/*
 * Gives each new action record a UUID from kit::UUID::make() and returns the fixed names of its
 * table and key column.
 */
#include "shell/QVCustomerActionModel.h"

#include "kit/foundation/UUID.h"

QVCustomerActionModel::QVCustomerActionModel() : UUID_(kit::UUID::make()) {}

std::string QVCustomerActionModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerActionModel::getTableName() { return "qv_action"; }
