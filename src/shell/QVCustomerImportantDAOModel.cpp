/*
 * Gives each new important-date record a UUID from kit::UUID::make() and returns the fixed names
 * of its table and key column.
 */
#include "shell/QVCustomerImportantDAOModel.h"

#include "kit/foundation/UUID.h"

QVCustomerImportantDAOModel::QVCustomerImportantDAOModel() : UUID_(kit::UUID::make()) {}

std::string QVCustomerImportantDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerImportantDAOModel::getTableName() { return "qv_customer_ex_important"; }
