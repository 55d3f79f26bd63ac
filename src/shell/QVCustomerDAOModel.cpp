/*
 * Gives each new customer record a UUID from kit::UUID::make() and returns the fixed names of its
 * table and key column.
 */
#include "shell/QVCustomerDAOModel.h"

#include "kit/foundation/UUID.h"

QVCustomerDAOModel::QVCustomerDAOModel() : UUID_(kit::UUID::make()) {}

std::string QVCustomerDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerDAOModel::getTableName() { return "qv_customer"; }
