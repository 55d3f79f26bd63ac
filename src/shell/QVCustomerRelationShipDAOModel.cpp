/*
 * Gives each new relation record a UUID from kit::UUID::make() and returns the constant names of
 * its table and key column.
 */
#include "shell/QVCustomerRelationShipDAOModel.h"

#include "kit/foundation/UUID.h"

QVCustomerRelationShipDAOModel::QVCustomerRelationShipDAOModel() : UUID_(kit::UUID::make()) {}

std::string QVCustomerRelationShipDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerRelationShipDAOModel::getTableName() { return "qv_customer_ex_relation"; }
