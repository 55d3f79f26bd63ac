#include "shell/QVCustomerRelationShipDAOModel.h"

#include "shell/UUIDText.h"

QVCustomerRelationShipDAOModel::QVCustomerRelationShipDAOModel() : UUID_(UUIDText::make()) {}

std::string QVCustomerRelationShipDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerRelationShipDAOModel::getTableName() { return "qv_customer_ex_relation"; }
